// The queue of desktop input: first in, first out, one item at a time, images scanned off the
// UI thread.
#pragma once

#include "desktop/intake.h"

#include <QList>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

namespace intake {

// Holds what arrived (arguments, hand-overs, drops, pastes, captures) and hands it out one item
// at a time while the app is ready and the editor is free. Knows nothing of the app: it signals,
// the app shows.
//
// - A totp link (given or read from a QR code) is emitted by linkReady; the queue then counts
//   as busy until setBusy(false) says the editor let go of it (saved or cancelled).
// - A transfer code is emitted by migrationReady; busy likewise until setBusy(false).
// - A refusal is emitted by failed and the next item follows at once.
// - An image is scanned on a worker thread; its codes take its place at the front, in reading
//   order (a code that appears twice in one image counts once).
// Lives on the UI thread; every signal is emitted there.
class IntakeQueue : public QObject {
    Q_OBJECT
public:
    // Scans an image for its codes' texts; runs on a worker thread. The default is qr::decodeImage.
    using Decoder = std::function<QStringList(const QImage&)>;

    explicit IntakeQueue(QObject* parent = nullptr);
    ~IntakeQueue() override;

    void enqueue(const QList<Item>& items);
    void enqueue(const Item& item) { enqueue(QList<Item>{item}); }

    // Ready: the app can show link data (false until the ready mark, and while paused).
    void setReady(bool ready);
    bool isReady() const { return m_ready; }
    // Busy: the editor holds a link or input the user has not saved.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    // Items waiting (a scan under way counts its image until its codes are queued).
    qsizetype pending() const { return qsizetype(m_items.size()) + (m_scanning ? 1 : 0); }
    bool isScanning() const { return m_scanning; }
    // Drops everything waiting; a scan under way finishes unseen.
    void clear();

    void setDecoder(Decoder decoder) { m_decoder = std::move(decoder); }

signals:
    void linkReady(const QString& link);
    void migrationReady(const QString& link);
    void failed(const QString& sentence, const QString& detail);
    // A scan started or ended (for a busy indicator).
    void scanningChanged(bool scanning);

private:
    void dispatch();
    void handleText(const Item& item);
    void scan(const Item& item);
    void scanned(quint64 generation, const QList<Item>& items);

    std::deque<Item> m_items;
    Decoder m_decoder;
    bool m_ready = false;
    bool m_busy = false;
    bool m_scanning = false;
    bool m_dispatching = false;
    quint64 m_generation = 0; // bumped by clear(): a scan started before it is ignored
};

} // namespace intake
