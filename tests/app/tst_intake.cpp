// Desktop intake in the app: arguments, hand-overs, pastes, drops and QR images go one at a time
// into the editor's link mode once the app is ready and the editor is free; refusals are popups a
// screen reader can read; no secret reaches the log.
#include "accounts_repository.h"
#include "add_account_screen.h"
#include "desktop/intake_messages.h"
#include "desktop/qr_fixtures.h"
#include "fixed_texts.h"
#include "import_controller.h"
#include "intake_controller.h"
#include "support/app_harness.h"

#include <QAccessible>
#include <QBuffer>
#include <QSignalSpy>

namespace {
using fixtures::kHotpLink;
using fixtures::kLinkA; // alice@example.com, Acme
using fixtures::kLinkB; // bob, Globex, 8 digits
using fixtures::kMigrationLink;

const QString kNoSecretLink = QStringLiteral("otpauth://totp/Acme:carol?issuer=Acme");
const QStringList kSecrets{QStringLiteral("JBSWY3DPEHPK3PXP"), QStringLiteral("GEZDGNBVGY3TQOJQ"),
                           QStringLiteral("KRSXG5CTMVRXEZLU"),
                           QStringLiteral("CjEKCkhlbGxvId6tvu8SGGFsaWNlQGV4YW1wbGUuY29t")};

// One or more codes side by side on a white image (reading order: left to right).
QImage codesImage(const QStringList& texts) {
    QList<QPair<QPoint, QImage>> parts;
    int x = 20;
    for (const QString& text : texts) {
        const QImage code = fixtures::qrCode(text);
        parts.append({QPoint(x, 20), code});
        x += code.width() + 40;
    }
    return fixtures::canvas(QSize(std::max(x, 200), 400), parts);
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QAccessibleInterface* findAccessible(QAccessibleInterface* node, QAccessible::Role role,
                                     const QString& name) {
    if (!node)
        return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name && !node->state().invisible)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(node->child(i), role, name))
            return found;
    return nullptr;
}

// The app with its intake; the ready mark is a step of the test's clock.
struct Run {
    explicit Run(bool withLayout = false) : h(withLayout) {}
    void startReady() {
        h.start(true);
        h.scheduler->advance(1000);
    }
    IntakeController* intake() const { return h.app->intake(); }
    AddAccountScreen* editor() const { return h.app->addScreen(); }
    QString current() const { return h.app->sm()->current(); }
    QString name() const { return editor()->inputText(QStringLiteral("name_input")); }
    QString imageFile(const QStringList& texts, const QString& file = QStringLiteral("qr.png")) {
        const QString path = h.dir.filePath(file);
        codesImage(texts).save(path);
        return path;
    }
    AppHarness h;
};
} // namespace

// The editor shows this link record, in link mode.
#define VERIFY_LINK_SHOWN(run, account)                                                            \
    do {                                                                                           \
        QTRY_COMPARE((run).name(), QString(account));                                              \
        QCOMPARE((run).current(), QStringLiteral("add_account"));                                  \
        QCOMPARE((run).editor()->mode(), QStringLiteral("link"));                                  \
    } while (false)

class TestIntake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!fixtures::haveQrencode())
            QSKIP("qrencode is not installed (scripts/setup.sh installs it)");
    }
    void init() { logging::clearHistory(); }
    void cleanup() {
        for (const QString& line : logging::history() + logging::stdoutHistory())
            for (const QString& secret : kSecrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    void linksWaitForTheReadyMarkAndComeInOrder() {
        Run r;
        r.h.start(true);
        r.intake()->take_arguments({kLinkA, kLinkB}, r.h.dir.path());
        r.h.scheduler->advance(999);
        QCoreApplication::processEvents();
        QCOMPARE(r.current(), QStringLiteral("main"));

        r.h.scheduler->advance(1); // the ready mark
        VERIFY_LINK_SHOWN(r, "alice@example.com");
        QCOMPARE(r.editor()->inputText(QStringLiteral("issuer_input")), QStringLiteral("Acme"));
        QCoreApplication::processEvents();
        QCOMPARE(r.name(), QStringLiteral("alice@example.com")); // the second waits its turn

        r.editor()->on_cancel();
        VERIFY_LINK_SHOWN(r, "bob");
        QCOMPARE(r.editor()->inputText(QStringLiteral("digits_input")), QStringLiteral("8"));
        r.editor()->on_cancel();
        QTRY_COMPARE(r.current(), QStringLiteral("main"));
        QCOMPARE(r.intake()->queue()->pending(), 0);

        // Paused, the app keeps what arrives until it resumes.
        r.h.app->on_pause();
        r.intake()->take_arguments({kLinkA});
        QCoreApplication::processEvents();
        QCOMPARE(r.current(), QStringLiteral("main"));
        r.h.app->on_resume();
        VERIFY_LINK_SHOWN(r, "alice@example.com");
    }

    // However the editor lets go of a link, the next one comes in link mode, and a saved one is
    // in the list.
    void theNextLinkFollowsSaveOrCancel_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("saved");
        QTest::newRow("save") << "save" << 1;
        QTest::newRow("cancel") << "cancel" << 0;
        QTest::newRow("escape") << "escape" << 0;
    }
    void theNextLinkFollowsSaveOrCancel() {
        QFETCH(QString, how);
        QFETCH(int, saved);
        Run r;
        r.startReady();
        r.intake()->take_arguments({kLinkA, kLinkB});
        VERIFY_LINK_SHOWN(r, "alice@example.com");
        if (how == QLatin1String("save"))
            r.editor()->on_save_account();
        else if (how == QLatin1String("cancel"))
            r.editor()->on_cancel();
        else
            QVERIFY(r.h.app->dispatch_key(27));
        VERIFY_LINK_SHOWN(r, "bob");
        QCOMPARE(r.h.app->accountsRepository()->accounts().size(), 1 + saved);
        r.editor()->on_save_account();
        QTRY_COMPARE(r.current(), QStringLiteral("main"));
        QCOMPARE(r.h.app->accountsRepository()->accounts().size(), 2 + saved);
    }

    // What the user typed is never overwritten: a link waits for it; an empty form takes the link
    // at once.
    void anEditorWithInputHoldsTheLink_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty form") << QString();
        QTest::newRow("typed name") << QStringLiteral("my bank");
    }
    void anEditorWithInputHoldsTheLink() {
        QFETCH(QString, typed);
        Run r;
        r.startReady();
        r.h.app->sm()->switchTo(QStringLiteral("add_account"), QStringLiteral("left"));
        r.editor()->setInputText(QStringLiteral("name_input"), typed);
        QCOMPARE(r.editor()->isBusy(), !typed.isEmpty());
        r.intake()->take_arguments({kLinkA});
        if (!typed.isEmpty()) {
            QCoreApplication::processEvents();
            QCOMPARE(r.name(), typed);
            QCOMPARE(r.editor()->mode(), QStringLiteral("new"));
            r.editor()->on_cancel();
        }
        VERIFY_LINK_SHOWN(r, "alice@example.com");
    }

    // A bad link gets the link error popup of every platform, and the next one still comes.
    void aBadLinkShowsTheLinkErrorPopup() {
        Run r;
        r.startReady();
        QSignalSpy popups(r.h.app.get(), &OTPApp::errorPopupRequested);
        r.intake()->take_arguments({kNoSecretLink, kLinkA});
        VERIFY_LINK_SHOWN(r, "alice@example.com");
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0][0].toString(), fixed_text::LINK_POPUP_TITLE);
        QCOMPARE(popups[0][1].toString(),
                 QStringLiteral("Error processing the link:\nError in the link format: "
                                "El enlace no contiene un secret válido"));
        QVERIFY(logging::history().contains(
            QStringLiteral("ERROR: INTENTS: Error in handle_intent: Error in the link format: "
                           "El enlace no contiene un secret válido")));
    }

    // Images are scanned off the UI thread; each account code goes to the editor in turn, and
    // anything else is a popup that says what was found.
    void imagesFromTheCommandLine_data() {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("detail");
        const QString path = QStringLiteral("<path>");
        QTest::newRow("two accounts")
            << QStringList{kLinkA, kLinkB} << QStringList{"alice@example.com", "bob"} << QString()
            << QString();
        QTest::newRow("blank image")
            << QStringList() << QStringList() << intake::kNoCodeInImage << path;
        QTest::newRow("plain text") << QStringList{"hello there"} << QStringList()
                                    << intake::kNotAuthenticatorCode << intake::kFoundPlainText;
        QTest::newRow("web address")
            << QStringList{"https://example.com/"} << QStringList() << intake::kNotAuthenticatorCode
            << intake::kFoundLink.arg(QStringLiteral("https"));
        QTest::newRow("counter-based account")
            << QStringList{kHotpLink} << QStringList() << intake::kNotTimeBased
            << intake::kFoundOtherOtpType.arg(QStringLiteral("hotp"));
    }
    void imagesFromTheCommandLine() {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, names);
        QFETCH(QString, sentence);
        QFETCH(QString, detail);
        Run r;
        r.startReady();
        QSignalSpy popups(r.intake(), &IntakeController::failurePopupRequested);
        QSignalSpy linkPopups(r.h.app.get(), &OTPApp::errorPopupRequested);
        const QString path = r.imageFile(codes);
        // A relative path is taken from the folder the program was started in.
        r.intake()->take_arguments({QStringLiteral("qr.png")}, r.h.dir.path());

        for (const QString& name : names) {
            QTRY_COMPARE(r.name(), name);
            QCOMPARE(r.editor()->mode(), QStringLiteral("link"));
            r.editor()->on_cancel();
        }
        if (!sentence.isEmpty()) {
            QTRY_COMPARE(popups.size(), 1);
            QCOMPARE(popups[0][0].toString(), sentence);
            QCOMPARE(popups[0][1].toString(),
                     detail == QLatin1String("<path>") ? QDir::toNativeSeparators(path) : detail);
        }
        QTRY_COMPARE(r.current(), QStringLiteral("main"));
        QTRY_VERIFY(!r.intake()->scanning());
        QCOMPARE(r.intake()->queue()->pending(), 0);
        QCOMPARE(popups.size(), sentence.isEmpty() ? 0 : 1);
        QCOMPARE(linkPopups.size(), 0);
    }

    // Transfer codes go to the import; the queue goes on once its preview is closed.
    void transferCodesGoToWhoeverReadsThem() {
        Run r;
        r.startReady();
        QSignalSpy migrations(r.intake(), &IntakeController::migrationReceived);
        QSignalSpy popups(r.intake(), &IntakeController::failurePopupRequested);
        r.intake()->take_arguments({kMigrationLink, kLinkA});
        // The import preview opens; the link after the code waits until it is closed.
        QTRY_COMPARE(r.current(), ImportController::SCREEN_NAME);
        QCOMPARE(migrations.size(), 1);
        QCOMPARE(migrations[0][0].toString(), kMigrationLink);
        QCOMPARE(r.intake()->queue()->pending(), 1);
        r.h.app->importScreen()->cancel();
        VERIFY_LINK_SHOWN(r, "alice@example.com");
        QCOMPARE(popups.size(), 0);
    }

    // A file given on the command line that is no picture (a backup, an export) is imported.
    void otherFilesGoToTheImport() {
        Run r;
        r.startReady();
        QFile file(r.h.dir.filePath(QStringLiteral("links.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kLinkA.toUtf8() + '\n');
        file.close();
        r.intake()->take_arguments({QStringLiteral("links.txt")}, r.h.dir.path());
        QTRY_COMPARE(r.current(), ImportController::SCREEN_NAME);
        QCOMPARE(r.h.app->importScreen()->entries()->count(), 1);
        QCOMPARE(r.intake()->queue()->pending(), 0);
    }

    void pastesAndDrops_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("name");     // shown in the editor, or
        QTest::addColumn<QString>("sentence"); // refused with this popup
        QTest::newRow("paste image") << "paste"
                                     << "image" << kLinkB << "bob" << QString();
        QTest::newRow("paste link") << "paste"
                                    << "text" << kLinkA << "alice@example.com" << QString();
        QTest::newRow("paste other text") << "paste"
                                          << "text"
                                          << "hello" << QString() << intake::kNothingUsablePasted;
        QTest::newRow("paste nothing")
            << "paste"
            << "text" << QString() << QString() << intake::kNothingUsablePasted;
        QTest::newRow("drop image") << "drop"
                                    << "image" << kLinkB << "bob" << QString();
        QTest::newRow("drop image file") << "drop"
                                         << "file" << kLinkA << "alice@example.com" << QString();
        QTest::newRow("drop link") << "drop"
                                   << "text" << kLinkB << "bob" << QString();
        QTest::newRow("drop web address")
            << "drop"
            << "text"
            << "https://example.com/" << QString() << intake::kNothingUsableDropped;
    }
    void pastesAndDrops() {
        QFETCH(QString, source);
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(QString, name);
        QFETCH(QString, sentence);
        Run r;
        r.startReady();
        QSignalSpy popups(r.intake(), &IntakeController::failurePopupRequested);
        const QImage image = kind == QLatin1String("text") ? QImage() : codesImage({content});
        if (source == QLatin1String("paste")) {
            if (kind == QLatin1String("image"))
                r.h.clipboard_->image = image;
            else
                r.h.clipboard_->value = content;
            r.intake()->paste_from_clipboard();
        } else if (kind == QLatin1String("image")) {
            r.intake()->take_drop({{QStringLiteral("image/png"), png(image)}});
        } else if (kind == QLatin1String("file")) {
            const QString path = r.imageFile({content});
            r.intake()->take_drop(
                {{QStringLiteral("text/uri-list"), QUrl::fromLocalFile(path).toEncoded() + "\r\n"},
                 {QStringLiteral("text/plain"), path.toUtf8()}});
        } else {
            r.intake()->take_drop({{QStringLiteral("text/plain"), content.toUtf8()}});
        }
        if (!name.isEmpty()) {
            VERIFY_LINK_SHOWN(r, name);
        } else {
            QTRY_COMPARE(popups.size(), 1);
            QCOMPARE(popups[0][0].toString(), sentence);
            QCOMPARE(r.current(), QStringLiteral("main"));
        }
    }

    // The real layout: the scan control and its menu are named for screen readers, a refusal's
    // popup is read by its sentence and what was found, Ctrl+V and a drop on the window reach
    // the intake, and a screen capture hides the window while it runs.
    void layoutTakesCodesFromEveryPlace() {
        Run r(true);
        r.startReady();
        QQuickWindow* window = r.h.app->window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
        QAccessibleInterface* scan =
            findAccessible(root, QAccessible::Button, QStringLiteral("Scan QR code"));
        QVERIFY(scan);
        scan->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QObject* menu = r.h.item<QObject>(QStringLiteral("scan_menu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        for (const char* entry : {"From the screen", "From an image file…", "Paste from clipboard"})
            QVERIFY2(findAccessible(root, QAccessible::MenuItem, QString::fromUtf8(entry)), entry);
        QVERIFY(
            window->grabWindow().save(QStringLiteral(VORLIX_BINARY_DIR "/tests/scan-menu.png")));

        // Paste from the menu: the clipboard's text is no link.
        r.h.clipboard_->value = QStringLiteral("hello");
        QAccessibleInterface* paste =
            findAccessible(root, QAccessible::MenuItem, QStringLiteral("Paste from clipboard"));
        paste->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(r.h.openPopups(QStringLiteral("intake_popup")).size(), 1);
        QAccessibleInterface* dialog =
            findAccessible(root, QAccessible::Dialog, intake::kNothingUsablePasted);
        QVERIFY(dialog);
        QCOMPARE(dialog->text(QAccessible::Description), intake::kFoundPlainText);
        QVERIFY(
            window->grabWindow().save(QStringLiteral(VORLIX_BINARY_DIR "/tests/intake-popup.png")));
        QAccessibleInterface* ok = findAccessible(root, QAccessible::Button, QStringLiteral("OK"));
        QVERIFY(ok);
        ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(r.h.openPopups(QStringLiteral("intake_popup")).size(), 0);

        // An image file chosen in the file dialog.
        const QString chosen = r.imageFile({kLinkB}, QStringLiteral("chosen.png"));
        scan->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(menu->property("opened").toBool());
        findAccessible(root, QAccessible::MenuItem, QStringLiteral("From an image file…"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QObject* dialogObject = nullptr;
        QTRY_VERIFY((dialogObject = r.h.item<QObject>(QStringLiteral("scan_file_dialog"))));
        QTRY_VERIFY(dialogObject->property("visible").toBool());
        QVERIFY(dialogObject->property("nameFilters")
                    .toStringList()
                    .constFirst()
                    .contains(QLatin1String("*.png")));
        dialogObject->setProperty("selectedFile", QUrl::fromLocalFile(chosen));
        // What the dialog does once the user picked a file (its own list sets the file).
        QMetaObject::invokeMethod(dialogObject, "accepted");
        QMetaObject::invokeMethod(dialogObject, "close");
        VERIFY_LINK_SHOWN(r, "bob");
        r.editor()->on_cancel();
        QTRY_COMPARE(r.current(), QStringLiteral("main"));

        // Ctrl+V on the main screen.
        r.h.clipboard_->value = kLinkA;
        QTest::keySequence(window, QKeySequence::Paste);
        VERIFY_LINK_SHOWN(r, "alice@example.com");
        r.editor()->on_cancel();
        QTRY_COMPARE(r.current(), QStringLiteral("main"));

        // A file dragged from a file manager and dropped on the window.
        const QString path = r.imageFile({kLinkB});
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPointF at(window->width() / 2.0, window->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &drop);
        VERIFY_LINK_SHOWN(r, "bob");
        r.editor()->on_cancel();
        QTRY_COMPARE(r.current(), QStringLiteral("main"));

        // From the screen: the window hides for the capture and comes back; the offscreen
        // screen holds no code (or cannot be read without the window), and the popup says so.
        QSignalSpy shown(window, &QWindow::visibleChanged);
        QSignalSpy popups(r.intake(), &IntakeController::failurePopupRequested);
        r.intake()->screenCapture()->setMethod(capture::Method::Screens);
        r.intake()->screenCapture()->setSettleDelay(0);
        r.intake()->scan_screen();
        QTRY_COMPARE(popups.size(), 1);
        const QString sentence = popups[0][0].toString();
        QVERIFY2(sentence == intake::kNoCodeOnScreen || sentence.startsWith(intake::kCaptureFailed),
                 qPrintable(sentence));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0][0].toBool(), false);
        QCOMPARE(shown[1][0].toBool(), true);
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(TestIntake)
#include "tst_intake.moc"
