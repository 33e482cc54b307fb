// Application object: builds the screens, loads the layout, runs start, pause and resume.
#include "otp_app.h"

#include "accounts_repository.h"
#include "add_account_screen.h"
#include "app_settings.h"
#include "appearance.h"
#include "backup_controller.h"
#include "brand_icons.h"
#include "clipboard_cleaner.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/text_rules.h"
#include "core/translations.h"
#include "fixed_texts.h"
#include "import_controller.h"
#include "intake_controller.h"
#include "intent_manager.h"
#include "lock_controller.h"
#include "main_screen.h"
#include "platform/android_bridge.h"
#include "platform/clock_sync.h"
#include "platform/color_scheme_portal.h"
#include "platform/platform.h"
#include "settings_screen.h"
#include "tray_menu.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QResource>
#include <cstdio>
#include <memory>
#include <utility>

namespace {
// The transfer codes as images, drawn from the backups' list at the size asked for.
class TransferCodeImages : public QQuickImageProvider {
public:
    explicit TransferCodeImages(BackupController* backups)
        : QQuickImageProvider(QQuickImageProvider::Image), m_backups(backups) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
        if (!m_backups)
            return QImage();
        const QImage image = m_backups->transferImage(
            id.section(u'?', 0, 0).toInt(), requested.width() > 0 ? requested.width() : 400);
        if (size)
            *size = image.size();
        return image;
    }

private:
    QPointer<BackupController> m_backups;
};

const QSize kFirstWindowSize(500, 700);
const QSize kMinimumWindowSize(300, 600);
struct FontEntry {
    const char* name;
    const char* file;
};
const FontEntry kFonts[] = {
    {"SourGummy", "images/SourGummy-Regular.ttf"},
    {"SourGummy-SemiBold", "images/SourGummy-SemiBold.ttf"},
    {"SourGummy-Bold", "images/SourGummy-Bold.ttf"},
    {"SourGummy-ExtraBold", "images/SourGummy-ExtraBold.ttf"},
    {"Roboto", "images/Roboto-Regular.ttf"},
    {"Roboto-Bold", "images/Roboto-Bold.ttf"},
    {"Icons", "images/materialdesignicons-webfont.ttf"},
};

// The font's bytes: the resources keep fonts uncompressed, so the font database reads them where
// the executable holds them instead of from a copy on the heap.
int addFont(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char*>(resource.data()), resource.size()));
    return QFontDatabase::addApplicationFont(path);
}

// Calls into the link intake manager are guarded: a failure is a warning, the step goes on.
template <typename Fn> void guarded(const QString& warning, Fn fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        qCWarning(lcMain).noquote() << warning.arg(errorText(e));
    }
}
} // namespace

OTPApp::OTPApp(const QString& dataDir, const AppServices& services, IntentManager* intents,
               QObject* parent)
    : QObject(parent), m_userDataDir(dataDir), m_services(services.withDefaults()),
      m_intents(intents) {
    QDir().mkpath(m_userDataDir);
    m_settings = new AppSettings(m_services.settingsPath, this);
    m_appearance = new Appearance(m_settings, this);
    m_clipboardCleaner = new ClipboardCleaner(m_services, m_settings, this);
    // Fonts are known by name before anything is registered, so the layout binds to stable names.
    for (const FontEntry& f : kFonts)
        m_fonts.insert(QString::fromLatin1(f.name), QString::fromLatin1(f.name));
}

OTPApp::~OTPApp() {
    // The screens and the lock go before the repository they were built on.
    delete m_tray;
    delete m_import;
    delete m_settingsScreen;
    delete m_sync;
    delete m_backups;
    delete m_add;
    delete m_groups;
    delete m_main;
    delete m_lock;
}

QString OTPApp::errorPopupAcceptText() const {
    return fixed_text::LINK_POPUP_ACCEPT;
}

bool OTPApp::isAndroid() const {
    return m_services.isAndroid();
}

ScreenManager* OTPApp::build(QQmlApplicationEngine* engine) {
    const QUrl layout(QStringLiteral("qrc:/Vorlix/qml/otp_app.qml"));
    // The layout's types are compiled on the engine's loading thread while the screens are built
    // below; the load further down waits for that compilation instead of starting it (first paint,
    // one account: 68.9 -> 67.1 ms, medians of 8 interleaved gui-metrics runs).
    std::unique_ptr<QQmlComponent> layoutAhead;
    if (engine)
        layoutAhead = std::make_unique<QQmlComponent>(engine, layout, QQmlComponent::Asynchronous);
    const QString platformName = m_services.platformName;
    m_savedSelectedAccount.reset();
    m_savedPauseTimestamp.reset();

    m_accounts = new AccountsRepository(
        QDir(m_userDataDir).filePath(QString::fromLatin1(accounts_file::kFileName)), this);
    if (m_accountsAhead.isValid())
        m_accounts->takeReadAhead(std::move(m_accountsAhead));
    // Before the main screen: a protected file is locked before anything tries to read it.
    m_lock = new LockController(m_accounts, m_settings, m_services, this);
    m_main = new MainScreen(m_accounts, m_services, m_userDataDir, this);
    m_sm.add_widget(m_main);
    m_groups = new AccountGroups(m_accounts, this);
    m_add = new AddAccountScreen(m_services, this);
    m_sm.add_widget(m_add);
    m_intake = new IntakeController(m_services, this);
    m_import = new ImportController(m_accounts, this);
    m_sm.add_widget(m_import);
    m_settingsScreen = new SettingsScreen(m_settings, m_services.openUrl, m_userDataDir, this);
    m_sm.add_widget(m_settingsScreen);
    m_backups = new BackupController(m_accounts, m_settings, m_services, this);
    m_sync = new SyncController(m_accounts, m_settings, m_services, this);
    m_tray = new TrayMenu(m_accounts, m_settings, this);

    guarded(QStringLiteral("No se pudo configurar intent manager: %1"), [this] {
        if (!m_intents) {
            if (!m_services.android && m_services.isAndroid())
                qCWarning(lcIntents).noquote()
                    << "INTENTS: Android modules not available: no Android bridge installed";
            m_intents = new IntentManager(m_services.android, this);
        }
        m_intents->set_app_instance(this);
        qCInfo(lcMain).noquote() << "Intent manager configurado exitosamente";
    });
    wire();

    if (engine) {
        QVariantMap initial{{QStringLiteral("app"), QVariant::fromValue(this)}};
        // The window is laid out once, at the size it opens with, not first at a default size.
        // The size the window had when the program last quit, else the first start's.
        const QRect kept =
            platformName != QLatin1String("android") ? m_settings->windowGeometry() : QRect();
        const QSize openSize =
            kept.isValid() ? kept.size().expandedTo(kMinimumWindowSize) : kFirstWindowSize;
        if (platformName != QLatin1String("android")) {
            initial.insert(QStringLiteral("width"), openSize.width());
            initial.insert(QStringLiteral("height"), openSize.height());
        }
        engine->setInitialProperties(initial);
        // The first frame is drawn in the scheme the settings keep.
        Appearance::provideTo(engine, m_appearance);
        // The transfer codes of "To a phone…", drawn when shown: image://vorlix-transfer/INDEX.
        engine->addImageProvider(QStringLiteral("vorlix-transfer"),
                                 new TransferCodeImages(m_backups));
        engine->addImageProvider(QStringLiteral("brand"), new BrandImageProvider);
        // The layout binds to the registered families from its first evaluation: a family not
        // registered yet would send every text set in it through the search for fallback fonts
        // (the icons above all), only to be laid out again once it is.
        registerFonts();
        // The texts are there from the first layout; the start step's load below then finds the
        // same table and nothing is laid out a second time.
        translations::preload_quietly();
        engine->load(layout);
        // A long list is read on another thread while the layout is built; its rows are laid out
        // before the first frame all the same (10,000 accounts: the first paint 89.8 -> 78.5 ms
        // against waiting for the read first, medians of 8 interleaved gui-metrics runs).
        m_main->take_start_list();
        if (!engine->rootObjects().isEmpty())
            m_window = qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
        if (m_window) {
            connect(
                m_window, &QQuickWindow::frameSwapped, this,
                [this] {
                    m_firstFrameWasShown = true;
                    emit firstFrameShown();
                },
                Qt::SingleShotConnection);
            // The icon is decoded and handed to the window manager once the first frame is up,
            // by the built-in PNG reader named outright: a reader left to guess the format asks
            // every image format plugin first, and so loads them all with their libraries.
            connect(
                this, &OTPApp::firstFrameShown, this,
                [this] {
                    QImageReader reader(get_image_path(QStringLiteral("logoVORLIXr.png")), "png");
                    reader.setAutoDetectImageFormat(false);
                    m_window->setIcon(QIcon(QPixmap::fromImage(reader.read())));
                },
                Qt::SingleShotConnection);
            if (platformName != QLatin1String("android")) {
                qCInfo(lcMain).noquote()
                    << QStringLiteral(
                           "OTPApp: Hace resize a la ventana de la app porque corre plataforma= %1")
                           .arg(platformName);
                m_window->resize(openSize);
                m_window->setMinimumSize(kMinimumWindowSize);
                // Its place too, while a screen still shows it (a monitor may have gone since).
                const QPoint center = QRect(kept.topLeft(), openSize).center();
                if (kept.isValid() && QGuiApplication::screenAt(center))
                    m_window->setPosition(kept.topLeft());
            }
        }
    }
    m_main->take_start_list();
    watchLifecycle();
    return &m_sm;
}

void OTPApp::on_start() {
    qCInfo(lcMain).noquote() << QStringLiteral("Vorlix version: %1").arg(VERSION);
    const QString systemLang = translations::get_system_language();
    qCInfo(lcMain).noquote() << QStringLiteral("Idioma del sistema detectado: %1").arg(systemLang);
    const QString language = translations::SUPPORTED_LANGUAGES.contains(systemLang)
                                 ? systemLang
                                 : translations::FALLBACK_LANGUAGE;
    qCInfo(lcMain).noquote() << QStringLiteral("Usando idioma para la app: %1").arg(language);
    const quint64 generation = translations::table_generation();
    translations::load_translations(language);
    if (translations::table_generation() != generation) {
        ++m_languageRevision;
        emit language_revisionChanged();
    }

    const QString roboto = get_resource_path(QStringLiteral("images/Roboto-Regular.ttf"));
    const QString layout = get_resource_path(QStringLiteral("Vorlix/qml/otp_app.qml"));
    const QString icon = get_image_path(QStringLiteral("logoVORLIXr.png"));
    qCInfo(lcMain).noquote() << QStringLiteral("Ruta de la fuente Roboto: %1").arg(roboto);
    qCInfo(lcMain).noquote() << QStringLiteral("Ruta del layout: %1").arg(layout);
    qCInfo(lcMain).noquote() << QStringLiteral("Ruta del icono: %1").arg(icon);
    qCInfo(lcMain).noquote() << QStringLiteral("¿Existe la fuente Roboto?: %1")
                                    .arg(text_rules::trueFalse(QFile::exists(roboto)));
    qCInfo(lcMain).noquote() << QStringLiteral("¿Existe el layout?: %1")
                                    .arg(text_rules::trueFalse(QFile::exists(layout)));

    registerFonts();
    qCInfo(lcMain).noquote() << QStringLiteral("Directorio de datos: %1").arg(m_userDataDir);
    initialize_app_features();

    if (isAndroid()) {
        guarded(QStringLiteral("Error verificando intents: %1"), [this] {
            intents()->check_intent_on_start();
            qCInfo(lcMain).noquote() << "Verificación de intents al iniciar completada";
        });
    }
    guarded(QStringLiteral("Error setting app ready: %1"), [this] {
        intents(); // must be reachable before the mark is scheduled
        m_services.scheduler->singleShot(1000, this, [this] { _mark_app_ready(); });
    });
    // Another program (the command line) may change the accounts file while the window is open.
    m_accounts->watchFile(true);
    // Opted in only: the keyring's answer arrives while the window starts, and the lock screen
    // gives way to the list when it brings a key that opens the file.
    m_lock->openFromKeyring();
    // Watching the session connects to the session and system buses and asks logind for this
    // session, blocking for up to 2 s: a window waits for its first frame to be up before that.
    afterFirstFrame([this] { m_lock->watchSession(); });
    afterFirstFrame([this] { m_backups->checkReminder(); });
    // The first pass (and the folder's watch) once the window is up.
    afterFirstFrame([this] { m_sync->start(); });
    connect(m_lock, &LockController::lockedChanged, m_sync, &SyncController::onLockedChanged);
    connect(m_main, &MainScreen::exported, m_backups, &BackupController::noteExport);
    connect(m_main, &MainScreen::qrRequested, m_backups, &BackupController::prepareAccountQr);
    connect(m_lock, &LockController::lockedChanged, m_backups, [this](bool locked) {
        if (!locked)
            m_backups->checkReminder();
    });
    // The tray: the module and its icon come only where the desktop has a tray to show them.
    if (!isAndroid())
        afterFirstFrame([this] { m_tray->lookForTray(); });
    // A clock not set automatically makes codes that servers may refuse: asked once, the answer
    // arriving whenever the bus gives it.
    afterFirstFrame([this] {
        auto* check = new ClockSyncCheck(this);
        connect(check, &ClockSyncCheck::clockNotSynchronised, m_main,
                &MainScreen::showClockWarning);
        check->start();
    });
    // The desktop's colour scheme, followed while the theme is "system"; the answer, and every
    // later change, are kept for the next start's first frame.
    afterFirstFrame([this] {
        auto* portal = new ColorSchemePortal(this);
        connect(portal, &ColorSchemePortal::preferenceChanged, m_appearance,
                &Appearance::setSystemDark);
        portal->start();
    });
}

void OTPApp::afterFirstFrame(const std::function<void()>& work) {
    if (m_window && !m_firstFrameWasShown)
        connect(this, &OTPApp::firstFrameShown, this, work, Qt::SingleShotConnection);
    else
        work();
}

void OTPApp::_mark_app_ready() {
    m_markedReady = true;
    if (m_lock->isLocked())
        return; // links wait for the unlock
    guarded(QStringLiteral("Error marking app ready: %1"), [this] {
        intents()->set_app_ready(true);
        qCInfo(lcIntents).noquote() << "INTENTS: App marked as ready for intents";
    });
    m_intake->setReady(true);
}

void OTPApp::initialize_app_features() {
    try {
        AndroidBridge* bridge = m_services.android;
        if (bridge && bridge->hasActivity())
            bridge->setRequestedOrientation(AndroidBridge::SCREEN_ORIENTATION_PORTRAIT);
    } catch (...) {
        // Orientation is a wish, not a need: every failure is ignored.
    }
}

bool OTPApp::on_pause() {
    m_savedSelectedAccount = m_main->selected_account();
    if (m_savedSelectedAccount)
        m_savedPauseTimestamp = m_services.now();
    m_main->cancelTick();
    guarded(QStringLiteral("Error marking app not ready on pause: %1"), [this] {
        intents()->set_app_ready(false);
        qCInfo(lcIntents).noquote() << "INTENTS: App paused, marked as not ready";
    });
    m_intake->setReady(false);
    qCInfo(lcIntents).noquote() << "INTENTS: App paused. State saved.";
    return true;
}

void OTPApp::on_resume() {
    initialize_app_features();
    if (m_savedSelectedAccount) {
        const std::optional<Account> now = m_main->selected_account();
        if (!now || now->id() != m_savedSelectedAccount->id() || *now != *m_savedSelectedAccount)
            m_main->set_selected_account(m_savedSelectedAccount);
        if (m_savedPauseTimestamp) {
            const double elapsed = m_services.now() - *m_savedPauseTimestamp;
            logging::printStdout(
                QStringLiteral("App resumed. Elapsed time: %1 seconds").arg(elapsed, 0, 'f', 2));
        }
        m_main->start_timer();
    }
    guarded(QStringLiteral("Error marking app ready on resume: %1"), [this] {
        intents()->set_app_ready(!m_lock->isLocked());
        qCInfo(lcIntents).noquote() << "INTENTS: App resumed, marked as ready";
    });
    m_intake->setReady(!m_lock->isLocked());
    qCInfo(lcIntents).noquote() << "INTENTS: App resumed. State restored.";
    m_main->update_otp_display();
}

void OTPApp::on_stop() {
    m_clipboardCleaner->clearNow();
    // A maximised or full-screen window keeps the size and place it had before.
    if (m_window && m_window->windowStates() == Qt::WindowNoState && !isAndroid())
        m_settings->setWindowGeometry(m_window->geometry());
    // Quitting waits for the last change to be on disk, and for its backup.
    if (m_accounts)
        m_accounts->flush();
    if (m_backups)
        m_backups->flush();
    if (m_sync)
        m_sync->waitForIdle();
}

void OTPApp::watchLifecycle() {
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, &OTPApp::on_stop);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Only a real suspend is a pause; focus changes on a desktop are not.
                if (state == Qt::ApplicationSuspended && !m_suspended) {
                    m_suspended = true;
                    on_pause();
                } else if (state == Qt::ApplicationActive && m_suspended) {
                    m_suspended = false;
                    on_resume();
                }
            });
}

void OTPApp::registerFonts() {
    if (!m_fontIds.isEmpty())
        return;
    for (const FontEntry& f : kFonts)
        m_fontIds << addFont(get_resource_path(QString::fromLatin1(f.file)));
    publishFonts();
}

void OTPApp::publishFonts() {
    QVariantMap families;
    for (qsizetype i = 0; i < std::size(kFonts); ++i) {
        const int id = i < m_fontIds.size() ? m_fontIds.at(i) : -1;
        const QStringList fam =
            id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        families.insert(QString::fromLatin1(kFonts[i].name),
                        fam.isEmpty() ? QString::fromLatin1(kFonts[i].name) : fam.constFirst());
    }
    if (families == m_fonts)
        return;
    m_fonts = families;
    emit fontsChanged();
}

QString OTPApp::get_resource_path(const QString& relative) const {
    return QStringLiteral(":/") + relative;
}

QString OTPApp::get_image_path(const QString& image_name) const {
    return get_resource_path(QStringLiteral("images/") + image_name);
}

AccountsStore& OTPApp::get_accounts_store() const {
    return m_accounts->store();
}

QString OTPApp::_(const QString& key) const {
    return translations::lookup(key);
}

bool OTPApp::dispatch_key(int key) {
    for (const auto& handler : m_keyHandlers)
        if (handler(key))
            return true;
    return false;
}

void OTPApp::bindKeyboard(std::function<bool(int)> handler) {
    m_keyHandlers.append(std::move(handler));
}

IntentManager* OTPApp::intents() const {
    if (!m_intents)
        throw VorlixError(QStringLiteral("The link intake manager is not set up"));
    return m_intents;
}

void OTPApp::wireOrganisation() {
    m_main->setSortOrder(m_settings->sortOrder());
    m_main->setGroupFilter(m_settings->groupFilter());
    connect(m_main, &MainScreen::sort_orderChanged, this,
            [this] { m_settings->setSortOrder(m_main->sortOrder()); });
    connect(m_main, &MainScreen::group_filterChanged, this,
            [this] { m_settings->setGroupFilter(m_main->groupFilter()); });
    connect(m_groups, &AccountGroups::renaming, m_main,
            [this](const QString& from, const QString& to) {
                if (m_main->groupFilter() == from)
                    m_main->setGroupFilter(to);
            });
    // A group no record is in any more (changed in the file by hand, say) filters nothing: the
    // list shows all. Not while the list is not there to say (locked, or still being read).
    const auto dropGone = [this] {
        const QString group = m_main->groupFilter();
        if (!group.isEmpty() && m_accounts->isOpen() && !m_accounts->isLocked() &&
            !m_groups->names().contains(group))
            m_main->setGroupFilter(QString());
    };
    connect(m_groups, &AccountGroups::namesChanged, m_main, dropGone);
}

void OTPApp::wire() {
    // Navigation: every screen asks, the screen manager switches.
    for (Screen* screen : {static_cast<Screen*>(m_main), static_cast<Screen*>(m_add)})
        connect(screen, &Screen::navigationRequested, &m_sm, &ScreenManager::switchTo);

    // Editor <-> main screen.
    connect(m_main, &MainScreen::editRequested, m_add, &AddAccountScreen::load_account_data);
    connect(m_add, &AddAccountScreen::newRecordSaved, m_main, &MainScreen::add_account_callback);
    connect(m_add, &AddAccountScreen::editedRecordSaved, m_main, &MainScreen::replace_account);
    m_add->setAccountsSource([this]() -> const AccountList& { return m_accounts->accounts(); });
    // An editor open on a record another device or program changed says so before it saves.
    connect(m_accounts, &AccountsRepository::reloadedFromDisk, m_add,
            &AddAccountScreen::checkEditedRecord);
    connect(m_add, &AddAccountScreen::copyFeedbackRequested, m_main,
            &MainScreen::show_copy_feedback);
    bindKeyboard([this](int key) { return m_add->on_keyboard(key); });
    wireSearch();

    // A copied code or secret leaves the clipboard after the set delay.
    connect(m_main, &MainScreen::secretCopied, m_clipboardCleaner, &ClipboardCleaner::secretCopied);
    connect(m_add, &AddAccountScreen::secretCopied, m_clipboardCleaner,
            &ClipboardCleaner::secretCopied);

    // Link intake -> editor, or an error popup.
    if (m_intents) {
        connect(m_intents, &IntentManager::linkParsed, this, &OTPApp::showLinkInEditor);
        connect(m_intents, &IntentManager::errorPopupRequested, this, &OTPApp::errorPopupRequested);
    }
    wireIntake();
    wireImport();
    wireLock();
    wireOrganisation();

    // The tray copies through the window's own copy, and brings the window back.
    connect(m_tray, &TrayMenu::copyRequested, m_main, &MainScreen::copy_code_of);
    connect(m_tray, &TrayMenu::showRequested, this, &OTPApp::activateWindow);
}

void OTPApp::wireIntake() {
    // Desktop intake -> the same editor path and link error popup; it waits while the editor is
    // busy. Its other refusals are the layout's to show (IntakeController::failurePopupRequested),
    // and transfer codes go to whoever connects to IntakeController::migrationReceived.
    connect(m_intake, &IntakeController::linkParsed, this, &OTPApp::showLinkInEditor);
    connect(m_intake, &IntakeController::errorPopupRequested, this, &OTPApp::errorPopupRequested);
    // It also waits while the import preview is open: a code or link that comes meanwhile (a
    // transfer batch spans several codes) joins the preview or follows it, never replaces it.
    const auto updateBusy = [this] {
        m_intake->setEditorBusy(m_add->isBusy() || m_sm.current() == ImportController::SCREEN_NAME);
    };
    connect(m_add, &AddAccountScreen::busyChanged, m_intake, updateBusy);
    connect(&m_sm, &ScreenManager::currentChanged, m_intake, updateBusy);
    // The window stays out of its own screen capture.
    m_intake->setCaptureHooks(
        [this] {
            if (m_window)
                m_window->hide();
        },
        [this] {
            if (m_window)
                m_window->show();
        });
}

void OTPApp::activateWindow() {
    if (!m_window)
        return;
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    // Where the window manager keeps the focus where it is, the task bar entry asks for it.
    m_window->alert(0);
}

void OTPApp::wireImport() {
    connect(m_import, &Screen::navigationRequested, &m_sm, &ScreenManager::switchTo);
    // The first record an import added becomes the main screen's selection.
    connect(m_import, &ImportController::selectionRequested, m_main, &MainScreen::show_account);
    bindKeyboard([this](int key) { return m_import->on_keyboard(key); });
    // Transfer codes and backup or export files that reach the desktop intake.
    connect(m_intake, &IntakeController::migrationReceived, m_import,
            [this](const QString& link) { m_import->importTransferLinks({link}); });
    // A file that comes while the accounts are locked waits for the unlock: its preview compares
    // against the list.
    connect(m_intake, &IntakeController::fileReceived, m_import, [this](const QString& path) {
        if (m_lock->isLocked())
            m_waitingImports.append(path);
        else
            m_import->importFile(path);
    });
}

void OTPApp::wireLock() {
    connect(m_settingsScreen, &Screen::navigationRequested, &m_sm, &ScreenManager::switchTo);
    // Lock <-> everything that holds accounts; settings <-> the password work of the lock.
    connect(m_lock, &LockController::lockedChanged, this, &OTPApp::onLockedChanged);
    const auto showProtection = [this] { m_settingsScreen->setProtected(m_lock->isProtected()); };
    showProtection();
    connect(m_lock, &LockController::is_protectedChanged, this, showProtection);
    connect(m_settingsScreen, &SettingsScreen::protectionOnRequested, m_lock,
            &LockController::setPassword);
    connect(m_settingsScreen, &SettingsScreen::passwordChangeRequested, m_lock,
            &LockController::changePassword);
    connect(m_settingsScreen, &SettingsScreen::protectionOffRequested, m_lock,
            &LockController::removePassword);
    connect(m_lock, &LockController::passwordOperationFinished, m_settingsScreen,
            &SettingsScreen::onPasswordOperationFinished);
    // A new list in place of a damaged protected file: the lock derives its key.
    connect(m_main, &MainScreen::protectedListRequested, m_lock, &LockController::protectNewList);
    connect(m_lock, &LockController::newListKeyReady, m_main, &MainScreen::startProtectedList);
    bindKeyboard([this](int key) {
        if (key != 27 || !m_settingsScreen->isCurrent())
            return false;
        m_settingsScreen->go_back();
        return true;
    });
}

void OTPApp::onLockedChanged(bool locked) {
    if (locked) {
        // The selection kept for a resume is an account too.
        m_savedSelectedAccount.reset();
        m_savedPauseTimestamp.reset();
        m_main->clear_selection();
        m_main->build_accounts_list();
        m_add->clear_fields();
        m_settingsScreen->drop();
        // An open import preview holds secrets too; codes and links wait for the unlock.
        m_import->cancel();
        m_intake->setReady(false);
        if (m_sm.current() != QLatin1String("main"))
            m_sm.switchTo(QStringLiteral("main"), QStringLiteral("right"));
        if (m_intents && m_markedReady)
            guarded(QStringLiteral("Error marking app not ready while locked: %1"),
                    [this] { m_intents->set_app_ready(false); });
        return;
    }
    if (m_intents && m_markedReady)
        guarded(QStringLiteral("Error marking app ready after unlocking: %1"),
                [this] { m_intents->set_app_ready(true); });
    if (m_markedReady)
        m_intake->setReady(true);
    for (const QString& path : std::exchange(m_waitingImports, {}))
        m_import->importFile(path);
    // Only the last link is shown, as when several arrive at once: each replaces the editor's.
    const QList<Account> waiting = std::exchange(m_waitingLinks, {});
    for (const Account& link : waiting)
        showLinkInEditor(link);
}

void OTPApp::showLinkInEditor(const Account& account_data) {
    if (m_lock && m_lock->isLocked()) {
        qCInfo(lcIntents).noquote() << "INTENTS: accounts locked, the link waits for the unlock";
        m_waitingLinks.append(account_data);
        return;
    }
    try {
        const QString name = QStringLiteral("add_account");
        Screen* screen = m_sm.get_screen(name);
        qCInfo(lcIntents).noquote() << QStringLiteral("INTENTS: Add screen found: %1")
                                           .arg(text_rules::trueFalse(screen != nullptr));
        if (!screen)
            throw VorlixError(QStringLiteral("No screen with name \"%1\"").arg(name));
        auto* editor = qobject_cast<AddAccountScreen*>(screen);
        if (!editor) {
            qCCritical(lcIntents).noquote() << "INTENTS: Add screen or populate method not found";
            return;
        }
        qCInfo(lcIntents).noquote() << "INTENTS: Calling populate_from_intent";
        editor->populate_from_intent(account_data);
        qCInfo(lcIntents).noquote() << "INTENTS: Setting current screen to add_account";
        // No direction: the slide keeps whatever direction the last switch had.
        m_sm.setCurrent(name);
    } catch (const std::exception& e) {
        qCCritical(lcIntents).noquote()
            << QStringLiteral("INTENTS: Error showing add account screen: %1").arg(errorText(e));
        m_intents->show_error_popup(fixed_text::LINK_EDITOR_ERROR);
    }
}

void OTPApp::wireSearch() {
    // After the editor's handler: Escape on the main screen clears its search.
    bindKeyboard([this](int key) { return m_main->on_keyboard(key); });
}
