// Timed one-shot callbacks behind an interface, so tests run them without waiting.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `fn` once, `ms` milliseconds from now, on the context's thread; nothing runs when the
    // context is gone by then.
    virtual void singleShot(int ms, QObject* context, std::function<void()> fn) = 0;
};

// The toolkit's own timers.
class RealScheduler : public Scheduler {
public:
    void singleShot(int ms, QObject* context, std::function<void()> fn) override {
        QTimer::singleShot(ms, context, std::move(fn));
    }
};
