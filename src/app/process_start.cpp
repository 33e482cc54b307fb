// Process start in the order the system relies on; SIGTERM ends the main loop cleanly.
#include "process_start.h"

#include "accounts_repository.h"
#include "core/export_utils.h"
#include "core/logging.h"
#include "core/text_rules.h"
#include "core/translations.h"
#include "desktop/instance.h"
#include "intake_controller.h"
#include "intent_manager.h"
#include "otp_app.h"
#include "platform/android_bridge.h"
#include "platform/platform.h"
#include "vault/core_dumps.h"
#include "window_search.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <vector>
#ifdef VORLIX_FONTCONFIG
#include <QtConcurrent/QtConcurrentRun>
#include <fontconfig/fontconfig.h>
#endif

namespace {
int g_termPipe[2] = {-1, -1};

void onSigterm(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_termPipe[1], &c, 1);
}

// The toolkit's own command-line options, which QGuiApplication takes out of the arguments; the
// hand-over runs before there is one, so it leaves them out itself.
bool isToolkitOption(const QString& argument, bool* takesValue) {
    static const QStringList withValue{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowicon"),     QStringLiteral("icon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("title"),
        QStringLiteral("display"),         QStringLiteral("name"),
        QStringLiteral("session"),         QStringLiteral("style"),
        QStringLiteral("stylesheet")};
    static const QStringList alone{QStringLiteral("reverse"),     QStringLiteral("nograb"),
                                   QStringLiteral("dograb"),      QStringLiteral("sync"),
                                   QStringLiteral("widgetcount"), QStringLiteral("testability")};
    if (!argument.startsWith(u'-'))
        return false;
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    if (name.startsWith(QLatin1String("qmljsdebugger=")) || alone.contains(name)) {
        *takesValue = false;
        return true;
    }
    if (withValue.contains(name)) {
        *takesValue = true;
        return true;
    }
    return false;
}

// What the window takes from the command line: everything after the program's name but the
// toolkit's options.
QStringList windowArguments(int argc, char** argv) {
    QStringList out;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        bool takesValue = false;
        if (isToolkitOption(argument, &takesValue)) {
            if (takesValue)
                ++i;
            continue;
        }
        out << argument;
    }
    return out;
}

// The arguments that may carry a secret (a link, or what a typing mistake left of one): every
// local user can read a process's arguments for as long as it runs, so these are overwritten
// once read. Found before the toolkit takes its options out of the list.
std::vector<char*> secretArguments(int argc, char** argv) {
    std::vector<char*> out;
    for (int i = 1; i < argc; ++i)
        if (logging::mayHoldSecret(QString::fromLocal8Bit(argv[i])))
            out.push_back(argv[i]);
    return out;
}

void wipeArguments(const std::vector<char*>& arguments) {
    for (char* argument : arguments)
        std::memset(argument, 0, std::strlen(argument));
}

// The data folder of this user, as the window and the command line find it.
QString dataDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Another window of this user and data folder runs: the arguments go to it and this process
// ends. Returns the exit code, or nothing when this process is to become the window.
std::optional<int> handOver(const QStringList& arguments) {
    // The account the desktop's search asked for is no path: it goes as it came.
    QStringList files = arguments;
    const std::optional<qsizetype> selection = window_search::takeSelection(files);
    QStringList absolute = intake::absoluteArguments(files, QDir::currentPath());
    if (selection)
        absolute.prepend(window_search::selectionArgument(*selection));
    switch (instance::sendToRunning(dataDirectory(), absolute)) {
    case instance::HandOver::Delivered:
        return 0;
    case instance::HandOver::NoInstance:
        return std::nullopt;
    case instance::HandOver::Refused:
        std::fputs("vorlix: the running Vorlix did not take the arguments\n", stderr);
        return 1;
    case instance::HandOver::NoAnswer:
        std::fputs("vorlix: the running Vorlix did not answer\n", stderr);
        return 1;
    }
    return 1;
}

// Arguments of this start or of a later one: the account the desktop's search asked to show,
// then the links and files for the intake.
void takeArguments(OTPApp& app, QStringList arguments, const QString& baseDir = QString()) {
    if (const std::optional<qsizetype> position = window_search::takeSelection(arguments))
        window_search::showAccountAt(app, *position);
    app.intake()->take_arguments(arguments, baseDir);
}

// Once the first frame is shown, this window listens for the arguments of later starts, and takes
// its own. A window that started at the same moment as another and lost the socket to it hands
// its arguments over and closes.
void listenAfterFirstFrame(OTPApp& app, const QStringList& arguments) {
    QObject::connect(
        &app, &OTPApp::firstFrameShown, &app,
        [&app, arguments] {
            auto* server = new instance::Server(&app);
            switch (server->listen(instance::socketPath(dataDirectory()))) {
            case instance::Server::ListenResult::Listening:
                QObject::connect(server, &instance::Server::argumentsReceived, app.intake(),
                                 [&app](const QStringList& handed) { takeArguments(app, handed); });
                QObject::connect(server, &instance::Server::activateRequested, &app,
                                 &OTPApp::activateWindow);
                // The one window answers the desktop's search from now on (a search process
                // started meanwhile hands the name over).
                (new WindowSearch(&app))->service()->publish(QDBusConnection::sessionBus(), true);
                break;
            case instance::Server::ListenResult::AnotherInstance:
                delete server;
                if (handOver(arguments) == 0) {
                    qCInfo(lcMain).noquote() << "Another Vorlix window took the arguments";
                    QGuiApplication::quit();
                    return;
                }
                break;
            case instance::Server::ListenResult::Failed:
                delete server; // runs without hand-over
                break;
            }
            takeArguments(app, arguments, QDir::currentPath());
        },
        Qt::SingleShotConnection);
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
#ifdef __GLIBC__
    // The heap grows in steps of 32 MiB rather than 128 KiB (the pages are taken only when
    // touched): the start's threads no longer stall each other on every step. First paint, one
    // account 65.7 -> 63.0 ms, 10,000 accounts 73.4 -> 70.5 ms; resident memory +0.4 and +2 MB
    // (medians of 8 and 10 interleaved gui-metrics runs).
    mallopt(M_TOP_PAD, 32 << 20);
#endif
    // Decrypted accounts and keys live in this process's memory while it runs.
    vault::disableCoreDumps();
    // The logger writes nowhere by default (VORLIX_LOG=1 turns the console on).
    logging::install();

    // A window of this user already runs: hand over and end, before anything else is set up.
    QGuiApplication::setApplicationName(QStringLiteral("vorlix"));
    const QStringList arguments = windowArguments(argc, argv);
    const std::vector<char*> secrets = secretArguments(argc, argv);
    if (const std::optional<int> handed = handOver(arguments))
        return *handed;
    // The accounts file is read on another core while the toolkit starts.
    QFuture<std::shared_ptr<AccountsStore>> accountsAhead = AccountsRepository::readAhead(
        QDir(dataDirectory()).filePath(QString::fromLatin1(accounts_file::kFileName)));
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

    QGuiApplication::setDesktopFileName(QStringLiteral(VORLIX_APP_ID));
#ifdef VORLIX_FONTCONFIG
    // The system's font configuration is read on another core while the toolkit starts; the
    // first text laid out would read it on this thread (one account: the first paint 66.0 ->
    // 62.9 ms, medians of 10 interleaved gui-metrics runs).
    QFuture<void> fontConfiguration = QtConcurrent::run([] { FcInit(); });
#endif
    QGuiApplication application(argc, argv);
#ifdef VORLIX_FONTCONFIG
    fontConfiguration.waitForFinished();
#endif
    // The toolkit has read its options and `arguments` holds the rest: the process's own list
    // keeps no link (QCoreApplication::arguments() shows them blank from here on).
    wipeArguments(secrets);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_termPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application,
                         [] { QGuiApplication::quit(); });
        std::signal(SIGTERM, onSigterm);
    }

    OTPApp app(dataDirectory(), AppServices{}, intents.get());
    app.takeAccountsReadAhead(std::move(accountsAhead));
    QQmlApplicationEngine engine;
    app.build(&engine);
    if (!app.window())
        return 1;
    app.window()->show();
    listenAfterFirstFrame(app, arguments);
    app.on_start();
#ifdef __GLIBC__
    // What the start freed (the accounts file's text and the parse on the reading thread, the
    // layout's compilation) goes back to the system once the first frame is up, after the rest of
    // that moment's work: resident memory, one account 55.0 -> 54.5 MB, 10,000 accounts 66.3 ->
    // 64.0 MB (medians of 5 interleaved gui-metrics runs).
    QObject::connect(
        &app, &OTPApp::firstFrameShown, &app, [] { malloc_trim(0); }, Qt::SingleShotConnection);
#endif
    return application.exec();
}
} // namespace process_start
