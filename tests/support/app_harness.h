// App-test helpers: an OTPApp on a temporary data directory (optionally with its real layout
// loaded offscreen), a clipboard that can fail, and object lookup by objectName.
#pragma once

#include "core/errors.h"
#include "core/logging.h"
#include "core/translations.h"
#include "intent_manager.h"
#include "otp_app.h"
#include "platform/android_bridge.h"
#include "platform/clipboard.h"
#include "platform/platform.h"

#include <QDir>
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
    }
    QString text() override {
        if (failGet)
            throw VorlixError(QStringLiteral("clipboard is not available"));
        return value;
    }
    QString value;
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
        translations::setTranslationsDir(
            QStringLiteral(VORLIX_BINARY_DIR "/bin/totp_translations"));
        clipboard_ = std::make_shared<MemoryClipboard>();
        clipboard::setInstance(clipboard_);
        totp_android_intents::resetIntentManager();
    }
    ~AppHarness() {
        engine.reset(); // the layout goes first, as in the real program
        app.reset();
        totp_android_intents::resetIntentManager();
        clipboard::setInstance(nullptr);
        android::setBridge(nullptr);
        platform::setNameOverride(QString());
    }

    QString dataDir() const {
        return m_dataDir.isEmpty() ? dir.filePath(QStringLiteral("data")) : m_dataDir;
    }
    QString accountsFile() const {
        return QDir(dataDir()).filePath(QStringLiteral("accounts.json"));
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
        app = std::make_unique<OTPApp>(dataDir());
        if (m_withLayout)
            engine = std::make_unique<QQmlApplicationEngine>();
        app->build(engine.get());
        if (m_withLayout) {
            QVERIFY(app->window());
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
