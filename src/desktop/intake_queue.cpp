// The desktop intake queue: order, readiness, and scans on the thread pool.
#include "desktop/intake_queue.h"

#include "core/logging.h"
#include "desktop/desktop_log.h"
#include "desktop/qr_decoder.h"

#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace intake {
namespace {

// Runs on a worker thread: the image (read from its file when it is one), its codes as items.
QList<Item> scanItem(const Item& item, const IntakeQueue::Decoder& decoder) {
    const QString where = item.kind == Item::Kind::File
                              ? logging::shownText(QDir::toNativeSeparators(item.text))
                              : QString();
    QImage image = item.image;
    if (item.kind == Item::Kind::File) {
        qr::Loaded loaded = qr::loadImageFile(item.text);
        switch (loaded.status) {
        case qr::Status::Unreadable:
            return {Item::failure(kFileUnreadable, where)};
        case qr::Status::NotAnImage:
            return {Item::failure(kNotAnImage, where)};
        case qr::Status::Read:
            image = std::move(loaded.image);
            break;
        }
    }
    const QStringList codes = decoder(image);
    if (codes.isEmpty())
        return {Item::failure(item.fromScreen ? kNoCodeOnScreen : kNoCodeInImage, where)};
    QList<Item> items;
    QStringList seen;
    for (const QString& code : codes) {
        if (seen.contains(code))
            continue; // the same code shown twice is one account
        seen.append(code);
        items.append(Item::code(code));
    }
    return items;
}

} // namespace

IntakeQueue::IntakeQueue(QObject* parent) : QObject(parent), m_decoder(qr::decodeImage) {}

IntakeQueue::~IntakeQueue() = default;

void IntakeQueue::enqueue(const QList<Item>& items) {
    for (const Item& item : items)
        m_items.push_back(item);
    dispatch();
}

void IntakeQueue::setReady(bool ready) {
    m_ready = ready;
    dispatch();
}

void IntakeQueue::setBusy(bool busy) {
    m_busy = busy;
    dispatch();
}

void IntakeQueue::clear() {
    m_items.clear();
    ++m_generation;
    if (m_scanning) {
        m_scanning = false;
        emit scanningChanged(false);
    }
}

void IntakeQueue::dispatch() {
    // A slot may enqueue or change the state while we emit: the loop below picks that up.
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (m_ready && !m_busy && !m_scanning && !m_items.empty()) {
        const Item item = std::move(m_items.front());
        m_items.pop_front();
        switch (item.kind) {
        case Item::Kind::Link:
        case Item::Kind::Code:
            handleText(item);
            break;
        case Item::Kind::File:
        case Item::Kind::Image:
            scan(item);
            break;
        case Item::Kind::Failure:
            qCInfo(lcDesktop).noquote() << "DESKTOP: Refused: " + item.text;
            emit failed(item.text, item.detail);
            break;
        }
    }
    m_dispatching = false;
}

void IntakeQueue::handleText(const Item& item) {
    const QString text = item.text.trimmed();
    switch (classify(text)) {
    case TextKind::OtpauthTotp:
        qCInfo(lcDesktop).noquote() << "DESKTOP: Link for the editor: " + logging::redactLink(text);
        m_busy = true; // until the editor lets go of it
        emit linkReady(text);
        return;
    case TextKind::Migration:
        // A transfer code is nothing but secrets: not even its redacted form is logged.
        qCInfo(lcDesktop).noquote() << "DESKTOP: Transfer code for the import";
        m_busy = true;
        emit migrationReady(text);
        return;
    case TextKind::OtpauthOther:
        qCInfo(lcDesktop).noquote() << "DESKTOP: Refused: " + kNotTimeBased;
        emit failed(kNotTimeBased, describe(text));
        return;
    case TextKind::Other: {
        const QString& sentence =
            item.kind == Item::Kind::Code ? kNotAuthenticatorCode : kNotAuthenticatorLink;
        qCInfo(lcDesktop).noquote() << "DESKTOP: Refused: " + sentence;
        emit failed(sentence, describe(text));
        return;
    }
    }
}

void IntakeQueue::scan(const Item& item) {
    m_scanning = true;
    emit scanningChanged(true);
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<QList<Item>>(this);
    connect(watcher, &QFutureWatcher<QList<Item>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        scanned(generation, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([item, decoder = m_decoder]() -> QList<Item> {
        try {
            return scanItem(item, decoder);
        } catch (const std::exception&) {
            // Out of memory on a huge image, most likely: the user hears no code was read.
            return {Item::failure(item.fromScreen ? kNoCodeOnScreen : kNoCodeInImage)};
        }
    }));
}

void IntakeQueue::scanned(quint64 generation, const QList<Item>& items) {
    if (generation != m_generation)
        return;
    m_scanning = false;
    emit scanningChanged(false);
    qCInfo(lcDesktop).noquote()
        << QStringLiteral("DESKTOP: Scan done: %1 item(s)").arg(items.size());
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        m_items.push_front(*it);
    dispatch();
}

} // namespace intake
