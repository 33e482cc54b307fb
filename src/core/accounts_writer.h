// The thread the accounts file is written on, so that a save of a long list never holds up the
// thread that asked for it.
#pragma once

#include "core/accounts_store.h"

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>

// A pool of one thread for the whole run, one save at a time: the owner starts the next only
// after the last one's outcome came back, so the file is written in the order the saves were
// asked for. The outcome comes back on the owner's thread, from its event loop, or at once from
// finish(). (QtCore alone, like the rest of the core; the other background work of the program
// runs as tasks of the shared pool in the same way.)
class AccountsWriter {
public:
    struct Outcome {
        AccountsStore::Written written; // set when the file was written
        QString error;                  // why not, otherwise
        bool needsPassword = false;     // the error was accounts_file::NeedsPassword
        bool ok() const { return error.isEmpty(); }
    };
    using Done = std::function<void(Outcome)>;

    AccountsWriter();
    // Waits for the write under way; its outcome is dropped (the owner is going away).
    ~AccountsWriter();
    AccountsWriter(const AccountsWriter&) = delete;
    AccountsWriter& operator=(const AccountsWriter&) = delete;

    // Starts writing `save`; `done` runs on `context`'s thread afterwards (never when `context`
    // is gone). Only when idle(); `context` owns the writer.
    void start(AccountsStore::Save save, QObject* context, Done done);
    // No write under way, or its outcome already handed over.
    bool idle() const { return !m_job; }
    // Blocks until the write under way is on disk and hands its outcome over now.
    void finish();
    // Blocks until the write under way is on disk; its outcome still comes from the event loop.
    void waitUntilWritten();
    // Lets go of `garbage` on the writer's thread when this is its last holder: a long list's
    // content takes milliseconds to free.
    void release(std::shared_ptr<const void> garbage);

private:
    struct Job;
    // By value: it may be the one m_job held, let go inside.
    void deliver(std::shared_ptr<Job> job);
    std::shared_ptr<Job> m_job;
    // One thread: its tasks run one after another, in the order they were started.
    QThreadPool m_pool;
};
