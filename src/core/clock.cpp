// Wall clock with a test override.
#include "core/clock.h"

#include <QDateTime>

namespace {
vclock::Clock& current() {
    // Built on the first call, so static initialisers in other files can already use it. An empty
    // function, the state before setClock() and after resetClock(), means the system clock.
    static vclock::Clock clock;
    return clock;
}
} // namespace

namespace vclock {
double now() {
    if (current())
        return current()();
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}
qint64 nowWhole() {
    if (current())
        return static_cast<qint64>(current()());
    return QDateTime::currentSecsSinceEpoch();
}
void setClock(Clock clock) {
    current() = std::move(clock);
}
void resetClock() {
    current() = nullptr;
}
} // namespace vclock
