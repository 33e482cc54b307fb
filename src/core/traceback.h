// The "Traceback: " log text of a caught failure.
#pragma once

#include <QString>
#include <exception>

// C++ exceptions carry no stack trace, so the line holds the failure's type name and message
// ("Traceback: VorlixError: ..."), which is what identifies where it came from.
QString tracebackText(const std::exception& e);
