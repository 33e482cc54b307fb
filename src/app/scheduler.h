// Timed one-shot callbacks behind an interface, so tests run them without waiting.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `fn` once, `ms` milliseconds from now, on the context's thread; nothing runs when the
    // context is gone by then.
    virtual void singleShot(int ms, QObject* context, std::function<void()> fn) = 0;
    // Milliseconds on the scheduler's own steady clock (not the wall clock, which can jump), for
    // deadlines that many events push back (idle time).
    virtual qint64 elapsedMs() const {
        static const QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed();
    }
};

// The toolkit's own timers.
class RealScheduler : public Scheduler {
public:
    void singleShot(int ms, QObject* context, std::function<void()> fn) override {
        QTimer::singleShot(ms, context, std::move(fn));
    }
};
