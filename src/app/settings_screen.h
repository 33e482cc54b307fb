// The settings screen: the password (on, changed, off), the lock and clipboard delays, and what
// the program is (version, licence, libraries, data folder).
#pragma once

#include "screen_manager.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <initializer_list>

class AppSettings;

class SettingsScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(bool is_protected READ isProtected NOTIFY is_protectedChanged)
    // A password operation is running (a key is being derived).
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // The outcome of the last operation, or why it was refused.
    Q_PROPERTY(QString status_text READ statusText NOTIFY status_textChanged)
    Q_PROPERTY(bool status_ok READ statusOk NOTIFY status_okChanged)
    Q_PROPERTY(AppSettings* settings READ settings CONSTANT)
    // About: the program's version and licence, the libraries it uses with theirs, its data folder.
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString license READ license CONSTANT)
    // One line per library.
    Q_PROPERTY(QString libraries READ libraries CONSTANT)
    Q_PROPERTY(QString data_folder READ dataFolder CONSTANT)
public:
    // `openUrl` opens the data folder `dataFolder` in the desktop's file manager.
    SettingsScreen(AppSettings* settings, std::function<void(const QUrl&)> openUrl,
                   const QString& dataFolder, QObject* parent = nullptr);

    bool isProtected() const { return m_protected; }
    bool isBusy() const { return m_busy; }
    QString statusText() const { return m_status; }
    bool statusOk() const { return m_statusOk; }
    AppSettings* settings() const { return m_settings; }

    // The settings' actions; the passwords are checked here (given, typed twice alike) and the
    // work is asked for by the signals below. Whatever comes of an attempt, it ends with the
    // typed texts overwritten (vault::wipe, which reaches the fields' own copies) and the fields
    // emptied.
    Q_INVOKABLE void turn_protection_on(QString password, QString repeat);
    Q_INVOKABLE void change_password(QString current, QString password, QString repeat);
    Q_INVOKABLE void turn_protection_off(QString current);
    Q_INVOKABLE void go_back();
    Q_INVOKABLE void open_data_folder();

    QString version() const;
    QString license() const;
    QString libraries() const;
    QString dataFolder() const { return m_dataFolder; }

    // What the lock reports.
    void setProtected(bool on);
    void onPasswordOperationFinished(bool ok, const QString& message);
    // Forgets everything typed here and the last status (the app locked, or the screen was left).
    void drop();

    void on_leave() override;

signals:
    void is_protectedChanged();
    void busyChanged();
    void status_textChanged();
    void status_okChanged();
    // The password fields are to be emptied.
    void fieldsCleared();
    // Taken at once (a direct connection): the texts are overwritten when the signal returns.
    void protectionOnRequested(const QString& password);
    void passwordChangeRequested(const QString& current, const QString& password);
    void protectionOffRequested(const QString& current);

private:
    // Whether the work may be asked for now; otherwise the status says why not.
    bool startAttempt(const QString& problem);
    // Overwrites the typed texts and has the fields emptied.
    void forget(std::initializer_list<QString*> typed);
    void setStatus(const QString& text, bool ok);
    void setBusy(bool busy);

    AppSettings* m_settings;
    std::function<void(const QUrl&)> m_openUrl;
    QString m_dataFolder;
    bool m_protected = false;
    bool m_busy = false;
    QString m_status;
    bool m_statusOk = false;
};
