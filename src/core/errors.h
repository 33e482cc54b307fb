// The one failure type of the core: an exception whose what() is the UTF-8 message.
#pragma once

#include <QString>
#include <stdexcept>

class VorlixError : public std::runtime_error {
public:
    explicit VorlixError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit VorlixError(const std::string& message) : std::runtime_error(message) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The text of any caught failure, as the log lines and popups show it.
inline QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}
