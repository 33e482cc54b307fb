// Process start in the order the system relies on; SIGTERM ends the main loop cleanly.
#include "process_start.h"

#include "core/export_utils.h"
#include "core/logging.h"
#include "core/text_rules.h"
#include "core/translations.h"
#include "intent_manager.h"
#include "otp_app.h"
#include "platform/android_bridge.h"
#include "platform/platform.h"
#include "vault/core_dumps.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_termPipe[2] = {-1, -1};

void onSigterm(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_termPipe[1], &c, 1);
}

QString executableDir(const char* argv0) {
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.symLinkTarget()).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}
} // namespace

namespace process_start {
void ignore_sigint(int) {}

int run(int argc, char** argv) {
    // Decrypted accounts and keys live in this process's memory while it runs.
    vault::disableCoreDumps();
    // The logger writes nowhere by default (VORLIX_LOG=1 turns the console on).
    logging::install();

    // The export module's platform probe: Android storage only where the Android layer exists.
    export_utils::probeAndroid(android::bridge() ? android::bridge()->storage() : nullptr);

    const QString translationsDir =
        QDir(executableDir(argc > 0 ? argv[0] : "")).filePath(QStringLiteral("totp_translations"));
    translations::setTranslationsDir(translationsDir);
    qCInfo(lcMain).noquote() << QStringLiteral("TRANSLATIONS_DIR: %1").arg(translationsDir);

    const bool androidLayer = android::bridge() != nullptr;
    std::unique_ptr<DummyIntentManager> dummy;
    std::unique_ptr<IntentManager> intents;
    if (androidLayer) // listening for new intents from here on
        intents = std::make_unique<IntentManager>(android::bridge());
    else
        dummy = std::make_unique<DummyIntentManager>();
    qCInfo(lcMain).noquote()
        << QStringLiteral("ANDROID: %1").arg(text_rules::trueFalse(androidLayer));
    qCInfo(lcMain).noquote() << "Recursos empaquetados en el ejecutable (directorio base :/)";

    std::signal(SIGINT, ignore_sigint);

    // Software scene graph on desktops: measured faster to first paint and far lighter in memory
    // than OpenGL through a software rasteriser; the environment can still choose another.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") &&
        platform::name() != QLatin1String("android"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    QGuiApplication::setApplicationName(QStringLiteral("vorlix"));
    QGuiApplication::setDesktopFileName(QStringLiteral(VORLIX_APP_ID));
    QGuiApplication application(argc, argv);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_termPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application,
                         [] { QGuiApplication::quit(); });
        std::signal(SIGTERM, onSigterm);
    }

    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    OTPApp app(dataDir, AppServices{}, intents.get());
    QQmlApplicationEngine engine;
    app.build(&engine);
    if (!app.window())
        return 1;
    app.window()->show();
    app.on_start();
    return application.exec();
}
} // namespace process_start
