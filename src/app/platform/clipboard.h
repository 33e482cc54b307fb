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
};

namespace clipboard {
// The system clipboard through the toolkit.
std::shared_ptr<ClipboardService> system();
} // namespace clipboard
