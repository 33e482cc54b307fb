// Whether the system clock is set automatically, asked once of timedate1 on the system bus.
#pragma once

#include <QObject>

class ClockSyncCheck : public QObject {
    Q_OBJECT
public:
    explicit ClockSyncCheck(QObject* parent = nullptr);

    // Asks for NTPSynchronized without waiting for the answer; false when there is no system bus
    // to ask. A bus without timedate1, or an answer that is not a truth value, says nothing.
    bool start();

signals:
    // The answer came: the clock is not synchronised.
    void clockNotSynchronised();
};
