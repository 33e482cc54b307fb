// Accounts writer: a save's text, sealing and crash-safe write on the worker thread, its outcome
// handed back to the owner's thread exactly once.
#include "core/accounts_writer.h"

#include <QMetaObject>
#include <QMutex>
#include <QWaitCondition>

struct AccountsWriter::Job {
    AccountsStore::Save save;
    QObject* context = nullptr;
    Done done;
    Outcome outcome;
    bool delivered = false;
    // Set on the worker thread once the file is written (or the write failed).
    QMutex mutex;
    QWaitCondition writtenCondition;
    bool written = false;
};

AccountsWriter::AccountsWriter() {
    m_pool.setMaxThreadCount(1);
}

AccountsWriter::~AccountsWriter() {
    // The write under way, and whatever release() handed over, are done on the way out.
    m_pool.waitForDone();
}

void AccountsWriter::release(std::shared_ptr<const void> garbage) {
    if (garbage.use_count() != 1)
        return; // someone else still holds it
    m_pool.start([garbage = std::move(garbage)]() mutable { garbage.reset(); });
}

void AccountsWriter::start(AccountsStore::Save save, QObject* context, Done done) {
    Q_ASSERT(idle());
    auto job = std::make_shared<Job>();
    job->save = std::move(save);
    job->context = context;
    job->done = std::move(done);
    m_job = job;
    // The task holds the job until it is written; the context outlives the writer (it owns
    // it), and a deleted object's posted calls are dropped with it.
    m_pool.start([this, job] {
        Outcome outcome;
        try {
            outcome.written = AccountsStore::writeSave(job->save);
        } catch (const accounts_file::NeedsPassword& e) {
            outcome.error = e.message();
            outcome.needsPassword = true;
        } catch (const std::exception& e) {
            outcome.error = errorText(e);
        }
        // The list and the key go on this thread, not later on the owner's.
        job->save = AccountsStore::Save{};
        {
            const QMutexLocker lock(&job->mutex);
            job->outcome = std::move(outcome);
            job->written = true;
        }
        job->writtenCondition.wakeAll();
        QMetaObject::invokeMethod(
            job->context,
            [this, weak = std::weak_ptr<Job>(job)] {
                if (auto done = weak.lock())
                    deliver(done);
            },
            Qt::QueuedConnection);
    });
}

void AccountsWriter::waitUntilWritten() {
    if (!m_job)
        return;
    QMutexLocker lock(&m_job->mutex);
    while (!m_job->written)
        m_job->writtenCondition.wait(&m_job->mutex);
}

void AccountsWriter::finish() {
    if (!m_job)
        return;
    waitUntilWritten();
    deliver(m_job);
}

void AccountsWriter::deliver(std::shared_ptr<Job> job) {
    if (job->delivered || job != m_job)
        return;
    waitUntilWritten();
    job->delivered = true;
    m_job.reset();
    if (job->done)
        job->done(std::move(job->outcome));
}
