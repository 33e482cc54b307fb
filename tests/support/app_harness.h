// App-test helpers: an OTPApp on a temporary data directory (optionally with its real layout
// loaded offscreen), with services a test controls (timers it moves on, a clipboard that can
// fail, a browser that records, a platform name and an Android device of its choosing), and
// object lookup by objectName.
#pragma once

#include "accounts_repository.h"
#include "app_services.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/translations.h"
#include "intent_manager.h"
#include "otp_app.h"
#include "platform/android_bridge.h"
#include "platform/clipboard.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class MemoryClipboard : public ClipboardService {
public:
    void setText(const QString& text) override {
        if (failSet)
            throw VorlixError(QStringLiteral("clipboard is not available"));
        value = text;
        secret = false;
    }
    QString text() override {
        if (failGet)
            throw VorlixError(QStringLiteral("clipboard is not available"));
        return value;
    }
    // What a paste reads: the image (when set) and the text.
    std::unique_ptr<QMimeData> content() override {
        auto mime = std::make_unique<QMimeData>();
        if (!image.isNull())
            mime->setImageData(image);
        if (!text().isEmpty())
            mime->setText(value);
        return mime;
    }
    QImage image;
    void setSecretText(const QString& text) override {
        setText(text);
        secret = true;
    }
    void clearIfStill(const QString& text) override {
        if (value == text) {
            value.clear();
            secret = false;
        }
    }
    // Another program's copy: plain text, not ours.
    void copyFromElsewhere(const QString& text) {
        value = text;
        secret = false;
    }
    QString value;
    // Whether the clip was marked as a secret for clipboard managers.
    bool secret = false;
    bool failSet = false;
    bool failGet = false;
};

class AppHarness {
public:
    // `withLayout` loads the real otp_app layout offscreen.
    // `dataDir` reuses a data directory (a restart); by default each harness has its own.
    explicit AppHarness(bool withLayout = false, const QString& dataDir = QString())
        : m_withLayout(withLayout), m_dataDir(dataDir) {
        logging::install();
        // The tests read back what a whole start logged.
        logging::setHistoryLimit(100000);
        translations::setTranslationsDir(
            QStringLiteral(VORLIX_BINARY_DIR "/bin/totp_translations"));
        clipboard_ = std::make_shared<MemoryClipboard>();
        scheduler = std::make_shared<ManualScheduler>();
    }
    ~AppHarness() {
        engine.reset(); // the layout goes first, as in the real program
        app.reset();
    }

    // What the app is built with; a test may change these before start().
    AppServices services() {
        AppServices s;
        s.scheduler = scheduler;
        s.clipboard = clipboard_;
        s.openUrl = [this](const QUrl& url) { openedUrls.append(url); };
        s.platformName = platformName;
        s.android = android;
        s.settingsPath = dir.filePath(QStringLiteral("config/vorlix.conf"));
        if (clock)
            s.clock = clock;
        return s;
    }
    // The wall clock the app reads (unset: the real one).
    std::function<double()> clock;
    QString platformName = QStringLiteral("linux");
    // start() reads the accounts file on another thread while it builds, as the program does.
    bool readAhead = false;
    AndroidBridge* android = nullptr;
    QList<QUrl> openedUrls;
    std::shared_ptr<ManualScheduler> scheduler;

    QString dataDir() const {
        return m_dataDir.isEmpty() ? dir.filePath(QStringLiteral("data")) : m_dataDir;
    }
    // The accounts file, once the saves the app started are on disk: they are written beside
    // the UI thread, and a test reads the file as the app last left it.
    QString accountsFile() const {
        finishSaves();
        return QDir(dataDir()).filePath(QStringLiteral("accounts.json"));
    }
    // Waits until the saves the app started are written and their outcome has come back (the
    // rows follow what was saved).
    void finishSaves() const {
        AccountsRepository* repo = app ? app->accountsRepository() : nullptr;
        while (repo && repo->isSaving()) {
            repo->waitUntilWritten();
            QCoreApplication::processEvents();
        }
    }
    // Writes accounts.json before the start.
    void writeAccountsFile(const QByteArray& json) {
        QDir().mkpath(dataDir());
        QFile f(accountsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json);
    }

    // Build (and, with the layout, show) the app; `callStart` also runs on_start.
    void start(bool callStart = false) {
        app = std::make_unique<OTPApp>(dataDir(), services());
        if (readAhead) // as the program starts: the file is read on another thread meanwhile
            app->takeAccountsReadAhead(AccountsRepository::readAhead(
                QDir(dataDir()).filePath(QStringLiteral("accounts.json"))));
        if (m_withLayout)
            engine = std::make_unique<QQmlApplicationEngine>();
        app->build(engine.get());
        if (m_withLayout) {
            QVERIFY(app->window());
            // Screens switch without their slide, so no test waits for an animation.
            app->window()->setProperty("animated", false);
            app->window()->show();
            QVERIFY(QTest::qWaitForWindowExposed(app->window()));
        }
        if (callStart)
            app->on_start();
    }

    // The first item with that objectName, searched through the visual tree (list rows
    // included), then through the object tree (popups).
    template <typename T = QQuickItem> T* item(const QString& objectName) const {
        if (!app || !app->window())
            return nullptr;
        if (QQuickItem* found = findVisual(app->window()->contentItem(), objectName))
            if (T* typed = qobject_cast<T*>(found))
                return typed;
        return app->window()->findChild<T*>(objectName);
    }
    // The timer that closes a popup after its lifetime, fired at once; false when none with that
    // interval is running.
    static bool fireCloseTimer(QObject* popup, int interval) {
        for (QObject* o : popup->findChildren<QObject*>()) {
            if (qstrcmp(o->metaObject()->className(), "QQmlTimer") == 0 &&
                o->property("interval").toInt() == interval && o->property("running").toBool()) {
                QMetaObject::invokeMethod(o, "triggered");
                return true;
            }
        }
        return false;
    }
    // Open popups with that objectName, newest last.
    QList<QObject*> openPopups(const QString& objectName) const {
        QList<QObject*> open;
        if (app && app->window())
            for (QObject* o : app->window()->findChildren<QObject*>(objectName))
                if (o->property("opened").toBool())
                    open << o;
        return open;
    }

    // Every item with that objectName in the visual tree, in tree order.
    QList<QQuickItem*> items(const QString& objectName) const {
        QList<QQuickItem*> out;
        if (app && app->window())
            collectVisual(app->window()->contentItem(), objectName, out);
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryClipboard> clipboard_;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<OTPApp> app;

private:
    static QQuickItem* findVisual(QQuickItem* root, const QString& name) {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems())
            if (QQuickItem* found = findVisual(child, name))
                return found;
        return nullptr;
    }
    static void collectVisual(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
        if (!root)
            return;
        if (root->objectName() == name)
            out.append(root);
        for (QQuickItem* child : root->childItems())
            collectVisual(child, name, out);
    }

    bool m_withLayout;
    QString m_dataDir;
};
