// Accounts writer: a save's text, sealing and crash-safe write off the owner's thread, its
// outcome handed back to the owner's thread exactly once.
#include "core/accounts_writer.h"

#include <QMetaObject>

struct AccountsWriter::Job {
    AccountsStore::Save save;
    QObject* context = nullptr;
    Done done;
    Outcome outcome;
    std::thread thread;
    bool delivered = false;
};

AccountsWriter::~AccountsWriter() {
    waitUntilWritten();
    if (m_sweeper.joinable())
        m_sweeper.join();
}

void AccountsWriter::release(std::shared_ptr<const void> garbage) {
    if (garbage.use_count() != 1)
        return; // someone else still holds it
    if (m_sweeper.joinable())
        m_sweeper.join();
    m_sweeper = std::thread([garbage = std::move(garbage)]() mutable { garbage.reset(); });
}

void AccountsWriter::start(AccountsStore::Save save, QObject* context, Done done) {
    Q_ASSERT(idle());
    auto job = std::make_shared<Job>();
    job->save = std::move(save);
    job->context = context;
    job->done = std::move(done);
    m_job = job;
    // The thread sees only the job, which outlives it: the owner joins it before letting go.
    job->thread = std::thread([this, raw = job.get(), weak = std::weak_ptr<Job>(job)] {
        try {
            raw->outcome.written = AccountsStore::writeSave(raw->save);
        } catch (const accounts_file::NeedsPassword& e) {
            raw->outcome.error = e.message();
            raw->outcome.needsPassword = true;
        } catch (const std::exception& e) {
            raw->outcome.error = errorText(e);
        }
        // The list and the key go with the thread, not later on the owner's thread.
        raw->save = AccountsStore::Save{};
        // The context outlives the writer (it owns it), and a deleted object's posted calls are
        // dropped with it.
        QMetaObject::invokeMethod(
            raw->context,
            [this, weak] {
                if (auto job = weak.lock())
                    deliver(job);
            },
            Qt::QueuedConnection);
    });
}

void AccountsWriter::waitUntilWritten() {
    if (m_job && m_job->thread.joinable())
        m_job->thread.join();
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
    if (job->thread.joinable())
        job->thread.join();
    job->delivered = true;
    m_job.reset();
    if (job->done)
        job->done(std::move(job->outcome));
}
