// The way back from a delete: the last deleted record and its place, offered for a few seconds.
#pragma once

#include "core/account.h"
#include "scheduler.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AccountsRepository;

class DeleteUndo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the main screen")
    // Whether the bar is shown, and what it says ("Deleted NAME").
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
public:
    static constexpr int OFFER_MS = 8000;

    DeleteUndo(AccountsRepository* repository, std::shared_ptr<Scheduler> scheduler,
               QObject* parent = nullptr);

    bool active() const { return m_record.has_value(); }
    QString message() const { return m_message; }

    // `record` was just deleted from position `index`: it replaces whatever was offered before.
    void offer(const Account& record, qsizetype index);
    // Puts the offered record back at its old place (or at the end when the list has grown
    // shorter since) and saves; nothing when nothing is offered.
    Q_INVOKABLE void undo();
    Q_INVOKABLE void dismiss();

signals:
    void activeChanged();
    void messageChanged();
    // The record is back in the list, with this identity.
    void restored(quint64 id);

private:
    AccountsRepository* m_repo;
    std::shared_ptr<Scheduler> m_scheduler;
    std::optional<Account> m_record;
    qsizetype m_index = 0;
    QString m_message;
    // Tells an expiry apart from the one of an offer made after it.
    quint64 m_offerId = 0;
};
