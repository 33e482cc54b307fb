// The wall clock as an injectable function, so tests can stand at any Unix time.
#pragma once

#include <QtGlobal>
#include <functional>

namespace vclock {
// Unix time in seconds, with fraction.
using Clock = std::function<double()>;

double now();
qint64 nowWhole(); // the fraction cut off
void setClock(Clock clock);
void resetClock();
} // namespace vclock
