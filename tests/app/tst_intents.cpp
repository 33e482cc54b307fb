// Link intake on a simulated Android device (and its inactive mode elsewhere): links kept until
// the app is ready, shown in the editor on the UI thread, errors in their own modal popups.
#include "add_account_screen.h"
#include "main_screen.h"
#include "support/app/simulated_android.h"
#include "support/app_harness.h"
#include "support/temp_env.h"

#include <QSignalSpy>
#include <QThread>
#include <memory>
#include <thread>

namespace {
// Must stay equal to the secret inside kLinkA and recordA: cleanup searches the log for this exact
// text, so changing one copy alone would make that search pass for the wrong reason.
const QString kSecretA = QStringLiteral("JBFHX9CSUMMI2IFV");
const QString kSecretB = QStringLiteral("GEZDGNBVGY3TQOJQ");
// Digits 8 and period 45 differ from the 6 and 30 that recordB expects when a link names neither,
// so a match with recordA shows that the values were read from the link.
const QString kLinkA = QStringLiteral(
    "otpauth://totp/Acme:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Acme&digits=8&period=45");
// Covers three parsing cases at once: the parameters come in another order, digits and period are
// left out, and "Beta%20Corp" has to be decoded to "Beta Corp" and win over the label's "Beta".
const QString kLinkB =
    QStringLiteral("otpauth://totp/Beta:bob?issuer=Beta%20Corp&secret=GEZDGNBVGY3TQOJQ");
const QString kNoSecretLink = QStringLiteral("otpauth://totp/Acme:carol?issuer=Acme&digits=6");
// Two prefixes are stacked here: the popup's own "Error processing the link:" line, then the
// parser's "Error in the link format: ". The log line for the same failure carries only the
// second, after its own "Error in handle_intent: ".
const QString kNoSecretMessage =
    QStringLiteral("Error processing the link:\nError in the link format: "
                   "El enlace no contiene un secret válido");

// The account kLinkA has to parse to; tests compare the whole record, so a change to the link
// needs the same change here.
Account recordA() {
    return makeAccount({{"name", "alice@example.com"},
                        {"secret", "JBFHX9CSUMMI2IFV"},
                        {"issuer", "Acme"},
                        {"digits", 8},
                        {"period", 45}});
}
Account recordB() {
    return makeAccount({{"name", "bob"},
                        {"secret", "GEZDGNBVGY3TQOJQ"},
                        {"issuer", "Beta Corp"},
                        {"digits", 6},
                        {"period", 30}});
}

// Android delivers new intents on a thread of its own.
void deliverFromAndroidThread(SimulatedAndroid& sim, const AndroidIntent& intent) {
    // Joining keeps the captured references valid and makes calls in a row arrive in order. The UI
    // thread is blocked meanwhile, so delivery must not wait for it, and whatever it queues there
    // runs only once the test spins the event loop.
    std::thread t([&] { sim.deliverNewIntent(intent); });
    t.join();
}

// Counts whole lines equal to the text, level prefix included; a line that merely contains it does
// not count.
int countLines(const QString& line) {
    return int(logging::history().count(line));
}

// The app on a simulated Android device: the app is built with its bridge and the platform
// named "android".
struct AndroidRun {
    // Platform and bridge are set before the app starts, and starting is left to the test so that
    // it can first choose a launch intent or make the device fail.
    explicit AndroidRun(bool withLayout = false) {
        h = std::make_unique<AppHarness>(withLayout);
        h->platformName = QStringLiteral("android");
        h->android = &sim;
    }
    // This and the accessors below go through h->app, so tests call them only after h->start().
    OTPApp* app() const { return h->app.get(); }
    IntentManager* manager() const { return h->app->intentManager(); }
    AddAccountScreen* editor() const { return h->app->addScreen(); }
    QString current() const { return h->app->sm()->current(); }
    // Start, then move time on to the ready mark of the start step.
    void startReady() {
        // With true, the harness runs the start step as well; tests that call start() without it
        // run on_start themselves or go without it.
        h->start(true);
        // The clock is simulated and moves only through advance. The ready mark falls at 1000 ms,
        // which launchIntentHandledAtReadyMark pins down by checking 999 and 1000.
        h->scheduler->advance(1000);
        // A failing QVERIFY returns from this helper only; the calling test is marked as failed
        // but still runs on.
        QVERIFY(manager()->appReady());
    }

    // Declared before h so that it is destroyed after it: the harness holds a pointer to this
    // object, which has to stay valid while the app is torn down.
    SimulatedAndroid sim;
    std::unique_ptr<AppHarness> h;
};
} // namespace

class TestIntents : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }
    // Runs before each test function and each data row. The log history is shared, and exact
    // counts such as "1" would break if lines of an earlier row were still in it.
    void init() { logging::clearHistory(); }

    // No line of any run may carry a link's secret.
    void cleanup() {
        // Runs after each data row too, before init empties the history for the next one. Lines
        // that a test clears itself are no longer seen here.
        for (const QString& line : logging::history()) {
            QVERIFY2(!line.contains(kSecretA), qPrintable(line));
            QVERIFY2(!line.contains(kSecretB), qPrintable(line));
        }
    }

    void launchIntentHandledAtReadyMark_data() {
        QTest::addColumn<bool>("viewLink");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("shown");
        QTest::newRow("otpauth link") << true << kLinkA << true;
        // With viewLink false the uri column is not used to build the intent.
        QTest::newRow("launcher start") << false << QString() << false;
        QTest::newRow("web link") << true << QStringLiteral("https://example.com/?secret=x")
                                  << false;
        // The scheme match is case-sensitive, so this link opens nothing. It still carries
        // kSecretA, and since view intents are logged whatever their scheme, cleanup also checks
        // that its secret was blanked.
        QTest::newRow("upper-case scheme")
            << true << QStringLiteral("OTPAUTH://totp/Acme:alice?secret=JBFHX9CSUMMI2IFV") << false;
    }
    void launchIntentHandledAtReadyMark() {
        QFETCH(bool, viewLink);
        QFETCH(QString, uri);
        QFETCH(bool, shown);
        AndroidRun run;
        run.sim.setLaunchIntent(viewLink ? SimulatedAndroid::viewIntent(uri)
                                         : SimulatedAndroid::launcherIntent());
        // Called without the start step, so the spy and the lambda below are connected before
        // on_start can trigger anything.
        run.h->start();
        // A marker value: if the link path set a direction of its own, the check for "right" after
        // the switch would fail.
        run.app()->sm()->setTransitionDirection(QStringLiteral("right"));
        QSignalSpy popups(run.app(), &OTPApp::errorPopupRequested);
        // Stays -1 if no screen change happens; otherwise holds the simulated time of the latest
        // one.
        qint64 shownAfter = -1;
        connect(run.app()->sm(), &ScreenManager::currentChanged, this,
                [&] { shownAfter = run.h->scheduler->now(); });

        run.app()->on_start();
        // The start step only keeps the launch intent.
        QVERIFY(run.manager()->pendingIntent().has_value());
        // This holds for the launcher start and the web link too: intents are stored unfiltered,
        // and whether one is a usable link is decided when it is handled.
        QCOMPARE(countLines("INFO: INTENTS: App not ready, storing intent for later"), 1);
        QCOMPARE(countLines("INFO: Verificación de intents al iniciar completada"), 1);
        // One millisecond short of the mark. Events are processed so that a screen switch queued
        // too early would show up in the checks below.
        run.h->scheduler->advance(999);
        QCoreApplication::processEvents();
        QVERIFY(!run.manager()->appReady());
        QCOMPARE(run.current(), QStringLiteral("main"));

        run.h->scheduler->advance(1);
        // The stored intent is already consumed when advance returns, whereas the screen change
        // may still be waiting in the event loop, which is why the check for "add_account" polls.
        QVERIFY(run.manager()->appReady());
        QVERIFY(!run.manager()->pendingIntent().has_value());
        QCOMPARE(countLines("INFO: INTENTS: App marked as ready for intents"), 1);
        if (shown) {
            QTRY_COMPARE(run.current(), QStringLiteral("add_account"));
            // Polling does not move the simulated clock, so the switch reads 999 + 1 = 1000 even
            // though it ran from the event loop.
            QCOMPARE(shownAfter, 1000);
            QVERIFY(run.editor()->from_intent());
            QCOMPARE(run.editor()->intent_data(), std::optional<Account>(recordA()));
            // The link path sets no slide direction.
            QCOMPARE(run.app()->sm()->transitionDirection(), QStringLiteral("right"));
            // Redaction keeps the "secret=" key and drops only its value; the account line checked
            // next leaves the secret out altogether.
            QVERIFY(logging::history().contains(
                "INFO: INTENTS: URI received: otpauth://totp/Acme:alice@example.com"
                "?secret=&issuer=Acme&digits=8&period=45"));
            QVERIFY(logging::history().contains(
                "INFO: INTENTS: Account data to populate: {'name': 'alice@example.com', "
                "'issuer': 'Acme', 'digits': 8, 'period': 45}"));
            QVERIFY(logging::history().contains("INFO: INTENTS: Add screen found: True"));
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(run.current(), QStringLiteral("main"));
            QVERIFY(!run.editor()->from_intent());
            QCOMPARE(countLines("INFO: INTENTS: otpauth scheme detected!"), 0);
            // A view intent is logged as received, whatever its scheme.
            QCOMPARE(countLines("INFO: INTENTS: URI received: " + logging::redactLink(uri)),
                     viewLink ? 1 : 0);
        }
        // Applies to all four rows: an intent that is no otpauth link is ignored without an error.
        QCOMPARE(popups.count(), 0);
    }

    void onlyTheLaterOfTwoEarlyLinksIsHandled() {
        AndroidRun run;
        run.sim.setLaunchIntent(SimulatedAndroid::launcherIntent());
        run.h->start(true);
        deliverFromAndroidThread(run.sim, SimulatedAndroid::viewIntent(kLinkA));
        deliverFromAndroidThread(run.sim, SimulatedAndroid::viewIntent(kLinkB));
        // One for the launcher intent and one for each link. There is a single pending slot, so
        // each arrival replaces the one before: launcher, then link A, then link B.
        QCOMPARE(countLines("INFO: INTENTS: App not ready, storing intent for later"), 3);
        // Would let a link that was wrongly handled early reach the screen before the check that
        // "main" is still shown.
        QCoreApplication::processEvents();
        QCOMPARE(run.current(), QStringLiteral("main"));

        run.h->scheduler->advance(1000);
        QTRY_COMPARE(run.current(), QStringLiteral("add_account"));
        QCOMPARE(run.editor()->intent_data(), std::optional<Account>(recordB()));
        QCOMPARE(countLines("INFO: INTENTS: Processing pending intent"), 1);
        QCOMPARE(countLines("INFO: INTENTS: Showing add account screen with data"), 1);

        // Handling the pending intent dropped it: a second ready mark does nothing more.
        run.manager()->set_app_ready(true);
        QCoreApplication::processEvents();
        QCOMPARE(countLines("INFO: INTENTS: Processing pending intent"), 1);
        QCOMPARE(countLines("INFO: INTENTS: Showing add account screen with data"), 1);
    }

    void linkWhilePausedIsHandledAtResume() {
        AndroidRun run;
        run.startReady();
        QVERIFY(run.app()->on_pause());
        QVERIFY(!run.manager()->appReady());
        // The app was ready once already, so this shows that pausing sends new links back to the
        // pending slot and does not just clear a flag.
        deliverFromAndroidThread(run.sim, SimulatedAndroid::viewIntent(kLinkA));
        QCoreApplication::processEvents();
        QCOMPARE(run.current(), QStringLiteral("main"));
        QVERIFY(run.manager()->pendingIntent().has_value());

        run.app()->on_resume();
        QVERIFY(run.manager()->appReady());
        QVERIFY(!run.manager()->pendingIntent().has_value());
        QTRY_COMPARE(run.current(), QStringLiteral("add_account"));
        QCOMPARE(run.editor()->intent_data(), std::optional<Account>(recordA()));
        const QStringList log = logging::history();
        // The start already logged one "ready state: True", so the search begins at the pause line
        // to find the one from the resume. indexOf gives -1 when there is no match.
        const qsizetype resumed =
            log.indexOf("INFO: INTENTS: App ready state: True",
                        log.indexOf("INFO: INTENTS: App paused. State saved."));
        QVERIFY(resumed > 0);
        // The flag must be set before the pending intent is handled, or the link would be stored
        // again instead of shown.
        QCOMPARE(log.at(resumed + 1), QStringLiteral("INFO: INTENTS: Processing pending intent"));
    }

    void pauseAndResumeWithoutLinkOnlyToggleTheFlag() {
        AndroidRun run;
        run.startReady();
        QSignalSpy popups(run.app(), &OTPApp::errorPopupRequested);
        // Drops the lines logged while starting, so the counts below cover just one pause and one
        // resume.
        logging::clearHistory();
        run.app()->on_pause();
        QVERIFY(!run.manager()->appReady());
        run.app()->on_resume();
        QVERIFY(run.manager()->appReady());
        QCoreApplication::processEvents();
        QCOMPARE(run.current(), QStringLiteral("main"));
        QCOMPARE(popups.count(), 0);
        QCOMPARE(countLines("INFO: INTENTS: Processing pending intent"), 0);
        QCOMPARE(countLines("INFO: INTENTS: App paused, marked as not ready"), 1);
        QCOMPARE(countLines("INFO: INTENTS: App resumed, marked as ready"), 1);
    }

    void linkWithoutSecretRequestsErrorPopup() {
        AndroidRun run;
        run.startReady();
        QSignalSpy popups(run.app(), &OTPApp::errorPopupRequested);
        deliverFromAndroidThread(run.sim, SimulatedAndroid::viewIntent(kNoSecretLink));
        // The app is ready, so the link is handled on arrival, but the request comes from another
        // thread and has to pass through the event loop first.
        QTRY_COMPARE(popups.count(), 1);
        QCOMPARE(popups.at(0).at(0).toString(), QStringLiteral("Error en enlace OTP"));
        QCOMPARE(popups.at(0).at(1).toString(), kNoSecretMessage);
        QCOMPARE(run.current(), QStringLiteral("main"));
        QVERIFY(!run.editor()->from_intent());
        QVERIFY(logging::history().contains(
            "ERROR: INTENTS: Error in handle_intent: Error in the link format: "
            "El enlace no contiene un secret válido"));
    }

    // With the real layout: every error opens its own modal popup, closed only by "Aceptar".
    void errorPopupsInTheLayout() {
        // The real layout is needed here because the popups are looked up as objects in its
        // window.
        AndroidRun run(true);
        run.startReady();
        QQuickWindow* window = run.app()->window();
        window->resize(500, 700); // the size of the device's screen
        // The same faulty link twice: a second error must open a second popup and not reuse or
        // replace the first.
        deliverFromAndroidThread(run.sim, SimulatedAndroid::viewIntent(kNoSecretLink));
        deliverFromAndroidThread(run.sim, SimulatedAndroid::viewIntent(kNoSecretLink));

        // Searches by object name at any depth and filters on "opened", because a popup object may
        // exist while closed. "opened" turns true only when the enter transition has ended, so
        // waiting on the count also waits for the animation.
        auto openPopups = [&] {
            QList<QObject*> open;
            for (QObject* p : window->findChildren<QObject*>("intent_error_popup"))
                if (p->property("opened").toBool())
                    open << p;
            return open;
        };
        QTRY_COMPARE(openPopups().size(), 2);
        QObject* popup = openPopups().constFirst();
        QCOMPARE(popup->property("modal").toBool(), true);
        QCOMPARE(popup->property("closePolicy").toInt(), 0); // Popup.NoAutoClose
        // At 500 x 700 this gives a popup of 400 x 280; the message's limit of 400 further down is
        // that same width.
        QCOMPARE(popup->property("width").toReal(), window->width() * 0.8);
        QCOMPARE(popup->property("height").toReal(), window->height() * 0.4);
        auto* title = popup->findChild<QQuickItem*>("intent_error_title");
        auto* message = popup->findChild<QQuickItem*>("intent_error_message");
        auto* accept = popup->findChild<QQuickItem*>("intent_error_accept");
        QVERIFY(title && message && accept);
        QCOMPARE(title->property("text").toString(), QStringLiteral("Error en enlace OTP"));
        QCOMPARE(message->property("text").toString(), kNoSecretMessage);
        QCOMPARE(message->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
        QVERIFY(message->width() <= 400);
        QCOMPARE(accept->property("text").toString(), QStringLiteral("Aceptar"));
        // The message takes 0.7 and the button 0.3 of the box.
        QVERIFY(accept->height() > 20);
        // 0.7 / 0.3 is 7/3, about 2.33; the tolerance leaves room for pixel rounding. The height
        // check before it keeps the divisor away from zero.
        QVERIFY(qAbs(message->height() / accept->height() - 7.0 / 3.0) < 0.05);
        QVERIFY(message->isVisible() && accept->isVisible());

        // Screenshots are taken only when the variable names a directory. The window goes back to
        // 500 x 700 afterwards, so the clicks below run at the same size either way.
        if (const QString dir = qEnvironmentVariable("VORLIX_SCREENSHOT_DIR"); !dir.isEmpty()) {
            // Both popups are open (their transitions done); a grab lays out what it draws.
            window->grabWindow().save(dir + "/intent_error_popup_500x700.png");
            window->resize(300, 600);
            // The popup must follow the window: 300 * 0.8 = 240. Polling gives the bindings time
            // to update before the grab.
            QTRY_COMPARE(popup->property("width").toReal(), 300 * 0.8);
            window->grabWindow().save(dir + "/intent_error_popup_300x600.png");
            window->resize(500, 700);
        }

        // A tap outside closes nothing.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        QCOMPARE(openPopups().size(), 2);

        // "Aceptar" of the top popup closes that one only.
        QObject* top = openPopups().constLast();
        auto* topAccept = top->findChild<QQuickItem*>("intent_error_accept");
        // The click goes to the window at the button's centre in scene coordinates, not to the
        // button itself, so it takes the same route as a real tap, through the stacked modal
        // popups.
        QTest::mouseClick(
            window, Qt::LeftButton, {},
            topAccept->mapToScene(QPointF(topAccept->width() / 2, topAccept->height() / 2))
                .toPoint());
        QTRY_COMPARE(openPopups().size(), 1);

        // QML warnings name their source as "file.qml:line", so a binding or type error in the
        // layout fails the test even if the popups look right.
        for (const QString& line : logging::history())
            QVERIFY2(!line.contains(".qml:"), qPrintable(line));
    }

    void linkWhileEditorOpenFillsItInPlace() {
        AndroidRun run;
        run.startReady();
        AddAccountScreen* editor = run.editor();
        // constFirst needs a non-empty list, so the harness has to start with at least one
        // account.
        const Account edited = run.app()->mainScreen()->accounts().constFirst();
        editor->load_account_data(edited);
        run.app()->sm()->switchTo(QStringLiteral("add_account"), QStringLiteral("left"));
        // Created after the switch to the editor, so that only screen changes caused by the link
        // are counted.
        QSignalSpy switches(run.app()->sm(), &ScreenManager::currentChanged);

        deliverFromAndroidThread(run.sim, SimulatedAndroid::viewIntent(kLinkA));
        // Waits on from_intent and not on the current screen, which is already "add_account"
        // before the link arrives.
        QTRY_VERIFY(editor->from_intent());
        QCOMPARE(editor->intent_data(), std::optional<Account>(recordA()));
        // The link's data replaces the edit: the account loaded before must no longer be attached
        // to the form.
        QVERIFY(!editor->editing_account_data().has_value());
        QCOMPARE(run.current(), QStringLiteral("add_account"));
        QCOMPARE(switches.count(), 0);
    }

    // A link from Android's thread reaches the interface only on the UI thread.
    void interfaceWorkRunsOnTheUiThread() {
        AndroidRun run;
        run.startReady();
        QList<QThread*> threads;
        // Notes the thread that emits the signal, which holds only because of the direct
        // connections below. A default connection would queue the lambda to the test object's
        // thread and hide an emission from the wrong one.
        auto record = [&] { threads << QThread::currentThread(); };
        connect(run.app()->sm(), &ScreenManager::currentChanged, this, record,
                Qt::DirectConnection);
        connect(run.editor(), &AddAccountScreen::name_textChanged, this, record,
                Qt::DirectConnection);
        connect(run.editor(), &AddAccountScreen::status_textChanged, this, record,
                Qt::DirectConnection);
        connect(run.app(), &OTPApp::errorPopupRequested, this, record, Qt::DirectConnection);
        // Both links come from one thread, so the one that opens the editor is delivered before
        // the one that fails.
        std::thread android([&] {
            run.sim.deliverNewIntent(SimulatedAndroid::viewIntent(kLinkA));
            run.sim.deliverNewIntent(SimulatedAndroid::viewIntent(kNoSecretLink));
        });
        // The list has no lock; it is read only after the delivering thread has ended.
        android.join();
        QTRY_COMPARE(run.current(), QStringLiteral("add_account"));
        QTRY_VERIFY(threads.size() >= 2); // the switch and the popup
        for (QThread* t : threads)
            QCOMPARE(t, qApp->thread());
        // Calls queued to the manager run in the thread it belongs to, so it has to live on the UI
        // thread.
        QCOMPARE(run.manager()->thread(), qApp->thread());
    }

    // Without the Android layer the manager is inactive on every platform.
    void inactiveWithoutAndroidLayer_data() {
        QTest::addColumn<QString>("platformName");
        QTest::newRow("linux") << QStringLiteral("linux");
        QTest::newRow("win") << QStringLiteral("win");
        QTest::newRow("macosx") << QStringLiteral("macosx");
        // The platform name alone does not activate the manager; a bridge is needed too. This is
        // the one row that also logs the warning about Android modules.
        QTest::newRow("android without bridge") << QStringLiteral("android");
    }
    void inactiveWithoutAndroidLayer() {
        QFETCH(QString, platformName);
        // Never handed to the harness, although it holds a link that would open the editor; its
        // callback must stay unregistered.
        SimulatedAndroid unused;
        unused.setLaunchIntent(SimulatedAndroid::viewIntent(kLinkA));
        AppHarness h;
        h.platformName = platformName;
        h.start(true);
        QSignalSpy popups(h.app.get(), &OTPApp::errorPopupRequested);
        IntentManager* m = h.app->intentManager();
        QVERIFY(!m->android_available);
        QCOMPARE(countLines("INFO: INTENTS: Intent manager running in dummy mode (not on Android)"),
                 1);
        QCOMPARE(countLines("INFO: Intent manager configurado exitosamente"), 1);
        QCOMPARE(countLines("WARNING: INTENTS: Android modules not available: "
                            "no Android bridge installed"),
                 platformName == "android" ? 1 : 0);
        QVERIFY(!unused.callbackRegistered());

        h.scheduler->advance(1000);
        QCOMPARE(countLines("INFO: INTENTS: App ready state: True"), 1);
        // The entry points are called directly, first while ready and then while paused, to show
        // that the inactive manager neither handles an intent nor stores it for later.
        m->check_intent_on_start();
        m->on_new_intent(SimulatedAndroid::viewIntent(kLinkA));
        m->handle_intent(SimulatedAndroid::viewIntent(kNoSecretLink));
        h.app->on_pause();
        QCOMPARE(countLines("INFO: INTENTS: App ready state: False"), 1);
        m->handle_intent(SimulatedAndroid::viewIntent(kLinkA));
        QVERIFY(!m->pendingIntent().has_value());
        h.app->on_resume();
        // Two in total: one from the ready mark and one from the resume. The flag is tracked even
        // in the inactive mode.
        QCOMPARE(countLines("INFO: INTENTS: App ready state: True"), 2);
        QCoreApplication::processEvents();
        QCOMPARE(h.app->sm()->current(), QStringLiteral("main"));
        QCOMPARE(popups.count(), 0);
        for (const QString& line : logging::history())
            QVERIFY2(!line.contains("INTENTS: Handling intent"), qPrintable(line));
    }

    void dummyManagerWarns() {
        // Constructing the object is enough to log the warning.
        DummyIntentManager dummy;
        QVERIFY(logging::history().contains(
            "WARNING: Using dummy intent manager for non-Android platform"));
    }

    void listenerFailureLeavesTheLaunchIntent() {
        AndroidRun run;
        // Registering the callback for new intents fails, but the launch intent is read
        // separately, so its link must still open the editor at the ready mark.
        run.sim.failRegister = true;
        run.sim.setLaunchIntent(SimulatedAndroid::viewIntent(kLinkA));
        run.h->start(true);
        QVERIFY(logging::history().contains(
            "ERROR: INTENTS: Error setting up intent listener: activity.bind failed"));
        QVERIFY(!run.sim.callbackRegistered());
        run.h->scheduler->advance(1000);
        QTRY_COMPARE(run.current(), QStringLiteral("add_account"));
    }

    // A failure before the link is read (here: no activity to take the launch intent from).
    void launchIntentFailureShowsPopup() {
        AndroidRun run;
        // The start step is left out so that check_intent_on_start runs just once, below, under
        // the failure set up for it.
        run.h->start();
        QSignalSpy popups(run.app(), &OTPApp::errorPopupRequested);
        // Marked ready by hand, since the scheduler is not advanced here.
        run.manager()->set_app_ready(true);
        run.sim.failActivity = true;
        run.manager()->check_intent_on_start();
        QVERIFY(logging::history().contains(
            "ERROR: INTENTS: Error in handle_intent: no current activity"));
        QTRY_COMPARE(popups.count(), 1);
        QCOMPARE(popups.at(0).at(1).toString(),
                 QStringLiteral("Error processing the link:\nno current activity"));
    }

    void linkWithoutAppInstanceIsDropped() {
        SimulatedAndroid sim;
        IntentManager m(&sim);
        QSignalSpy shown(&m, &IntentManager::linkParsed);
        QSignalSpy popups(&m, &IntentManager::errorPopupRequested);
        // Without this the link would be stored as pending and never reach the check for an app
        // instance.
        m.set_app_ready(true);
        m.handle_intent(SimulatedAndroid::viewIntent(kLinkA));
        QVERIFY(logging::history().contains("WARNING: INTENTS: No url_data or app instance"));
        // Neither an editor nor a popup can be shown without the app.
        m.show_add_account_screen(recordA());
        // Reporting an error needs the app as well, so this ends as a log line and no popup
        // signal.
        m.show_error_popup(QStringLiteral("x"));
        QTRY_VERIFY(logging::history().contains(
            "ERROR: INTENTS: Error showing popup: no application instance"));
        QCOMPARE(countLines("INFO: INTENTS: Account data to populate: "
                            "{'name': 'alice@example.com', 'issuer': 'Acme', 'digits': 8, "
                            "'period': 45}"),
                 0);
        QCOMPARE(shown.count(), 0);
        QCOMPARE(popups.count(), 0);
    }

    // An app whose screens are not built: the editor cannot be opened.
    void missingEditorShowsPopup() {
        SimulatedAndroid sim;
        IntentManager m(&sim);
        QTemporaryDir dir;
        // Built with empty services and never started, so it has no "add_account" screen. Being
        // declared after the manager and the directory, it is destroyed before both.
        OTPApp bare(dir.filePath("data"), AppServices{}, &m);
        QSignalSpy popups(&m, &IntentManager::errorPopupRequested);
        m.set_app_instance(&bare);
        // The test makes this connection itself; without it the parsed link would not reach the
        // app and no error would arise.
        connect(&m, &IntentManager::linkParsed, &bare, &OTPApp::showLinkInEditor);
        m._show_add_account_screen(recordA());
        QVERIFY(logging::history().contains("INFO: INTENTS: Add screen found: False"));
        QVERIFY(logging::history().contains("ERROR: INTENTS: Error showing add account screen: "
                                            "No screen with name \"add_account\""));
        QTRY_COMPARE(popups.count(), 1);
        // The popup shows a general text, while the cause, the screen that was not found, goes to
        // the log only.
        QCOMPARE(popups.at(0).at(1).toString(),
                 QStringLiteral("Error al abrir el formulario de cuenta"));
    }
};

// Creates the application object that supplies the UI thread and event loop, then runs the slots.
// As the Q_OBJECT class sits in a .cpp file, the .moc include below is needed for its meta-object
// code.
QTEST_MAIN(TestIntents)
#include "tst_intents.moc"
