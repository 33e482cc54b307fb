// Lock tests' helpers: a protected accounts file written with the smallest key derivation
// limits, and the layout driven by objectName.
#pragma once

#include "core/accounts_store.h"
#include "support/app_harness.h"
#include "vault/file_protection.h"

#include <QProcess>
#include <QQuickItem>
#include <QStandardPaths>

namespace lock_fixture {

// A bus daemon of the test's own, for fakes of the desktop's D-Bus services.
class PrivateBus {
public:
    ~PrivateBus() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }
    static QString daemon() {
        return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    }
    // Starts it (see daemon()) and reads its address.
    void start() {
        m_process.start(daemon(), {"--session", "--print-address", "--nofork", "--nopidfile"});
        QVERIFY(m_process.waitForStarted());
        QTRY_VERIFY(m_process.canReadLine());
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }
    // Starts it as this process's bus named by `variable` (DBUS_SESSION_BUS_ADDRESS or
    // DBUS_SYSTEM_BUS_ADDRESS): call it before anything in the process opens that bus.
    void startAs(const char* variable) {
        start();
        qputenv(variable, m_address.toUtf8());
    }
    const QString& address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

// Seals a small accounts file under this password, then drives the running window with synthetic
// mouse and key events sent to items found by name. Tests that should open locked call
// writeProtected before starting the app.
inline const QByteArray kPassword("open sesame");

inline AccountList twoAccounts() {
    return {makeAccount({{"name", "Mail"}, {"secret", "JBSWY3DPEHPK3PXP"}, {"issuer", "Example"}}),
            makeAccount({{"name", "Bank"}, {"secret", "KRSXG5CTMVRXEZLU"}})};
}

// The accounts file of `h`, protected by kPassword (limits small enough for a test).
inline void writeProtected(AppHarness& h, const AccountList& list = twoAccounts()) {
    QDir().mkpath(h.dataDir());
    AccountsStore store(h.accountsFile(),
                        std::make_shared<vault::CipherProtection>(
                            vault::deriveKey(kPassword, vault::newKdfParams(1, 8192))));
    store.put("accounts", AccountsStore::toJsonArray(list));
}

// A file that cannot be opened gives the same empty result as an empty one.
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Mouse events take window coordinates, so the item's own centre is mapped to the scene.
inline QPoint centerOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A failed check returns from this helper only; the calling test is marked failed but runs on.
inline void click(AppHarness& h, const QString& name) {
    QQuickItem* item = h.item(name);
    QVERIFY2(item, qPrintable(name));
    QVERIFY2(item->isVisible(), qPrintable(name));
    QTest::mouseClick(h.app->window(), Qt::LeftButton, {}, centerOf(item));
}

inline void type(AppHarness& h, const QString& input, const QString& text) {
    QQuickItem* field = h.item(input);
    QVERIFY2(field, qPrintable(input));
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    // Characters travel as event text, so no key codes are needed.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, h.app->window(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

// A copy of what a field holds. It shares the field's characters (a copy of a QString is the same
// buffer until one of them changes), so it shows whether they were overwritten.
inline QString typedCopy(AppHarness& h, const QString& input) {
    QQuickItem* field = h.item(input);
    return field ? field->property("text").toString() : QString();
}

// After an attempt the field holds nothing of what was typed: no text, no undo history, and the
// characters it held (read through `typed`, from typedCopy) are zeros, not only let go.
inline void checkForgotten(AppHarness& h, const QString& input, const QString& typed) {
    QQuickItem* field = h.item(input);
    QVERIFY2(field, qPrintable(input));
    QCOMPARE(field->property("text").toString(), QString());
    QVERIFY2(!field->property("canUndo").toBool(), qPrintable(input));
    QVERIFY(!typed.isEmpty());
    QCOMPARE(typed, QString(typed.size(), QChar()));
}

inline QString text(AppHarness& h, const QString& name) {
    QObject* o = h.item<QObject>(name);
    // A missing item yields a telling text instead of a null dereference.
    return o ? o->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

} // namespace lock_fixture
