// The system clipboard behind an interface, so tests can put one of their own (or a failing one)
// in its place.
#pragma once

#include <QString>
#include <memory>

class QMimeData;

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    virtual void setText(const QString& text) = 0; // throws on failure
    virtual QString text() = 0;                    // throws on failure
    // A copy of everything the clipboard holds (images too), for a scan; throws on failure.
    // Where only text can be had, the text alone.
    virtual std::unique_ptr<QMimeData> content();
    // Puts a secret (a code, a key) on the clipboard marked as one, so that clipboard managers
    // and histories leave it out. Throws on failure.
    virtual void setSecretText(const QString& text) = 0;
    // Empties the clipboard if it still holds `text`; what another program put there since is
    // left alone. Throws on failure.
    virtual void clearIfStill(const QString& text) = 0;
};

namespace clipboard {
// The system clipboard through the toolkit.
std::shared_ptr<ClipboardService> system();
// `text` with the marks this platform's clipboard managers know for a secret.
QMimeData* secretMimeData(const QString& text);
} // namespace clipboard
