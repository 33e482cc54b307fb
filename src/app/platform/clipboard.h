// The system clipboard behind an interface, so tests can put one of their own (or a failing one)
// in its place.
#pragma once

#include <QString>
#include <memory>

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    virtual void setText(const QString& text) = 0; // throws on failure
    virtual QString text() = 0;                    // throws on failure
};

namespace clipboard {
// The system clipboard through the toolkit.
std::shared_ptr<ClipboardService> system();
} // namespace clipboard
