// A scheduler that runs its one-shots only when a test moves its time on: no test waits for a
// timer.
#pragma once

#include "scheduler.h"

#include <QPointer>
#include <algorithm>
#include <vector>

class ManualScheduler : public Scheduler {
public:
    void singleShot(int ms, QObject* context, std::function<void()> fn) override {
        m_jobs.push_back({m_now + ms, m_seq++, QPointer<QObject>(context), std::move(fn)});
    }

    // Moves time on by `ms`, running every one-shot that falls due on the way, in time order
    // (one-shots scheduled by those run too when they fall due within the same span).
    void advance(qint64 ms) {
        const qint64 target = m_now + ms;
        for (;;) {
            auto next =
                std::min_element(m_jobs.begin(), m_jobs.end(), [](const Job& a, const Job& b) {
                    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
                });
            if (next == m_jobs.end() || next->due > target)
                break;
            Job job = std::move(*next);
            m_jobs.erase(next);
            m_now = job.due;
            if (job.context)
                job.fn();
        }
        m_now = target;
    }
    // Runs what is due now (zero-delay one-shots).
    void runDue() { advance(0); }
    qint64 now() const { return m_now; }
    qint64 elapsedMs() const override { return m_now; }
    int pending() const { return int(m_jobs.size()); }
    // Milliseconds until the next one-shot, or -1 when none is waiting.
    qint64 nextDue() const {
        if (m_jobs.empty())
            return -1;
        qint64 due = m_jobs.front().due;
        for (const Job& j : m_jobs)
            due = std::min(due, j.due);
        return due - m_now;
    }

private:
    struct Job {
        qint64 due;
        quint64 seq;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    std::vector<Job> m_jobs;
    qint64 m_now = 0;
    quint64 m_seq = 0;
};
