// The desktop session locking its screen, heard on D-Bus: the screen saver's ActiveChanged(true)
// on the session bus, or logind's Lock for this session on the system bus, where either exists.
#pragma once

#include <QObject>

class SessionLockWatcher : public QObject {
    Q_OBJECT
public:
    explicit SessionLockWatcher(QObject* parent = nullptr);

    // Starts listening on whichever buses are there; true when at least one listens. Without a
    // bus (a bare container, another platform) nothing happens and nothing is logged as an error.
    bool start();
    // Whether start() found a bus to listen on.
    bool isListening() const { return m_started; }

signals:
    void sessionLocked();

private slots:
    void onScreenSaverActive(bool active);
    void onLogindLock();

private:
    bool m_started = false;
};
