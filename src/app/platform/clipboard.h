// The system clipboard behind an interface, so tests can make it fail.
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
ClipboardService& instance();
void setInstance(std::shared_ptr<ClipboardService> service); // null: back to the system clipboard
} // namespace clipboard
