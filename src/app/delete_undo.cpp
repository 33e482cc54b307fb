// Undo of the last delete: one offer at a time, withdrawn after its time.
#include "delete_undo.h"

#include "account_list_model.h"
#include "accounts_repository.h"
#include "fixed_texts.h"

DeleteUndo::DeleteUndo(AccountsRepository* repository, std::shared_ptr<Scheduler> scheduler,
                       QObject* parent)
    : QObject(parent), m_repo(repository), m_scheduler(std::move(scheduler)) {}

void DeleteUndo::offer(const Account& record, qsizetype index) {
    m_record = record;
    m_index = index;
    m_message = fixed_text::DELETED.arg(AccountListModel::displayName(record));
    const quint64 id = ++m_offerId;
    // Earlier timers are not cancelled. With offers at 0 s and 5 s, the first timer fires at 8 s,
    // finds a newer id and does nothing; the second offer ends at 13 s.
    m_scheduler->singleShot(OFFER_MS, this, [this, id] {
        if (id == m_offerId)
            dismiss();
    });
    emit activeChanged();
    emit messageChanged();
}

void DeleteUndo::dismiss() {
    // The timer of an offer already undone or dismissed ends here, without signals.
    if (!m_record)
        return;
    m_record.reset();
    m_message.clear();
    emit activeChanged();
    emit messageChanged();
}

void DeleteUndo::undo() {
    if (!m_record)
        return;
    // Copied out first, because dismiss() empties m_record.
    const Account record = *m_record;
    const qsizetype at = std::min(m_index, m_repo->accounts().size());
    dismiss();
    if (const quint64 id = m_repo->insertAt(at, record))
        emit restored(id);
}
