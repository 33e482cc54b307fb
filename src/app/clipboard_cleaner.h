// Takes a copied secret off the clipboard after the delay the user set, and at quit.
#pragma once

#include "app_services.h"

#include <QObject>

class AppSettings;

// Clears only what it was told about and only while the clipboard still holds it: a copy made by
// another program (or the user) since is never touched. A delay of 0 means the secret stays.
class ClipboardCleaner : public QObject {
    Q_OBJECT
public:
    ClipboardCleaner(const AppServices& services, AppSettings* settings, QObject* parent = nullptr);

    // `text` has just been put on the clipboard: it goes after `clipboard/clear_seconds`. A
    // later copy replaces an earlier one, whose clearing is then dropped.
    void secretCopied(const QString& text);
    // Clears the last secret now if it is still there (quit).
    void clearNow();

signals:
    // The secret it was told about went off the clipboard (or was left there by another copy).
    void cleared();

private:
    AppServices m_services;
    AppSettings* m_settings;
    QString m_pending;
    quint64 m_generation = 0;
};
