// Sorting desktop input (links, arguments, drops, pastes) and the queue that hands it out: order,
// readiness, the busy editor, scans off the UI thread, and logs without secrets.
#include "core/logging.h"
#include "desktop/intake.h"
#include "desktop/intake_queue.h"
#include "desktop/qr_decoder.h"
#include "qr_fixtures.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace fixtures;
using intake::Item;
using intake::TextKind;

// Both enums appear as columns of the test tables, which store their values as QVariant.
Q_DECLARE_METATYPE(intake::TextKind)
Q_DECLARE_METATYPE(intake::Item::Kind)

namespace {
// What the queue emitted, in order, as one line each: "link …", "migration …", "failed …|…".
class Recorder : public QObject {
public:
    // One list for all three signals keeps their order relative to each other. Queue and recorder
    // live on the same thread, so an entry is there as soon as the emitting call returns, and
    // tests can compare right after setBusy or setReady.
    explicit Recorder(intake::IntakeQueue& queue) {
        connect(&queue, &intake::IntakeQueue::linkReady, this,
                [this](const QString& l) { events << QStringLiteral("link ") + l; });
        connect(&queue, &intake::IntakeQueue::migrationReady, this,
                [this](const QString& l) { events << QStringLiteral("migration ") + l; });
        // The bar stands even when there is no detail, so a failure without one ends in "|".
        connect(&queue, &intake::IntakeQueue::failed, this,
                [this](const QString& s, const QString& d) {
                    events << QStringLiteral("failed ") + s + u'|' + d;
                });
    }
    QStringList events;
};

// The suffix of the name picks the format, as for transfer.jpg. An empty result means the image
// was not saved, which callers have to check.
QString writeImage(const QTemporaryDir& dir, const QString& name, const QImage& image) {
    const QString path = dir.filePath(name);
    return image.save(path) ? path : QString();
}
} // namespace

class TestIntake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }

    void classifiesTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextKind>("kind");
        QTest::addColumn<QString>("detail");
        const QString plain = intake::kFoundPlainText;
        QTest::newRow("totp") << kLinkA << TextKind::OtpauthTotp << QString();
        QTest::newRow("scheme and type in capitals")
            << "OTPAUTH://TOTP/X?SECRET=ABC" << TextKind::OtpauthTotp << QString();
        QTest::newRow("blanks around") << "  " + kLinkC + "\n"
                                       << TextKind::OtpauthTotp << QString();
        QTest::newRow("transfer code") << kMigrationLink << TextKind::Migration << QString();
        QTest::newRow("transfer code in capitals")
            << "OTPAUTH-MIGRATION://offline?data=AA" << TextKind::Migration << QString();
        QTest::newRow("hotp") << kHotpLink << TextKind::OtpauthOther
                              << intake::kFoundOtherOtpType.arg("hotp");
        QTest::newRow("no type") << "otpauth:///x?secret=A" << TextKind::OtpauthOther
                                 << intake::kFoundOtherOtpType.arg("unknown");
        QTest::newRow("no slashes") << "otpauth:totp/x?secret=A" << TextKind::OtpauthOther
                                    << intake::kFoundOtherOtpType.arg("unknown");
        // The type is the user's to see only when it is a plain word.
        QTest::newRow("strange type") << "otpauth://<b>hi</b>/x" << TextKind::OtpauthOther
                                      << intake::kFoundOtherOtpType.arg("unknown");
        // A plain word that is no type we know may be the secret itself.
        QTest::newRow("secret in place of the type")
            << "otpauth://JBSWY3DPEHPK3PXP/x" << TextKind::OtpauthOther
            << intake::kFoundOtherOtpType.arg("unknown");
        QTest::newRow("hotp in capitals") << "otpauth://HOTP/x?secret=A" << TextKind::OtpauthOther
                                          << intake::kFoundOtherOtpType.arg("hotp");
        QTest::newRow("web link") << "https://example.com/?secret=x" << TextKind::Other
                                  << intake::kFoundLink.arg("https");
        QTest::newRow("scheme only like otpauth")
            << "otpauthx://totp/a" << TextKind::Other << intake::kFoundLink.arg("otpauthx");
        QTest::newRow("wifi") << "WIFI:S:home;T:WPA;P:hunter2;;" << TextKind::Other
                              << intake::kFoundLink.arg("wifi");
        QTest::newRow("plain text") << "Hello, world" << TextKind::Other << plain;
        QTest::newRow("otpauth inside text")
            << "see otpauth://totp/a?secret=B" << TextKind::Other << plain;
        QTest::newRow("empty") << "  " << TextKind::Other << intake::kFoundNothing;
    }
    void classifiesTexts() {
        QFETCH(QString, text);
        QFETCH(TextKind, kind);
        QFETCH(QString, detail);
        QCOMPARE(intake::classify(text), kind);
        if (!detail.isEmpty())
            QCOMPARE(intake::describe(text), detail);
    }

    void classifiesArguments_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<Item::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::newRow("link") << kLinkA << Item::Kind::Link << kLinkA << QString();
        // Capitals are recognised but not changed: the item carries the link as it was written.
        QTest::newRow("link in capitals") << "OTPAUTH://TOTP/a?secret=B" << Item::Kind::Link
                                          << "OTPAUTH://TOTP/a?secret=B" << QString();
        QTest::newRow("transfer code")
            << kMigrationLink << Item::Kind::Link << kMigrationLink << QString();
        // The ".." is resolved as text, since neither folder has to exist for this table.
        QTest::newRow("absolute path") << "/home/u/Pictures/../code.png" << Item::Kind::File
                                       << "/home/u/code.png" << QString();
        // Joined to the base folder that classifiesArguments passes, "/base/dir", and not to the
        // working folder of the test.
        QTest::newRow("relative path")
            << "shots/code.png" << Item::Kind::File << "/base/dir/shots/code.png" << QString();
        // A file URL is decoded to a local path, so %20 turns into a real blank.
        QTest::newRow("file URL, encoded blank")
            << "file:///home/u/My%20Code.png" << Item::Kind::File << "/home/u/My Code.png"
            << QString();
        QTest::newRow("file URL in capitals")
            << "FILE:///tmp/a.png" << Item::Kind::File << "/tmp/a.png" << QString();
        QTest::newRow("file URL of localhost")
            << "file://localhost/tmp/a.png" << Item::Kind::File << "/tmp/a.png" << QString();
        // In a Failure item the text holds the message and the detail says what it is about, here
        // the whole URL.
        QTest::newRow("file URL of another host")
            << "file://server/share/a.png" << Item::Kind::Failure << intake::kNotLocalFile
            << "file://server/share/a.png";
        QTest::newRow("web link") << "https://example.com/code.png" << Item::Kind::Failure
                                  << intake::kNotAuthenticatorLink
                                  << intake::kFoundLink.arg("https");
        // Text with an unknown scheme is refused as a link and not looked up as a file of that
        // name.
        QTest::newRow("script") << "javascript:alert(1)" << Item::Kind::Failure
                                << intake::kNotAuthenticatorLink
                                << intake::kFoundLink.arg("javascript");
        // Sorting lets the counter-based link pass. The queue refuses it when its turn comes, as
        // queueKeepsOrderAndWaitsForTheEditor shows.
        QTest::newRow("hotp is a link, refused later")
            << kHotpLink << Item::Kind::Link << kHotpLink << QString();
    }
    void classifiesArguments() {
        QFETCH(QString, argument);
        QFETCH(Item::Kind, kind);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        const Item item = intake::classifyArgument(argument, QStringLiteral("/base/dir"));
        QCOMPARE(item.kind, kind);
        QCOMPARE(item.text, text);
        QCOMPARE(item.detail, detail);
    }

    void handedOverPathsMustBeAbsolute() {
        // What the sender does, and what the receiver accepts.
        const QStringList sent = intake::absoluteArguments(
            {QStringLiteral("a.png"), QStringLiteral("../b.png"), kLinkA, QStringLiteral("/c.png"),
             QStringLiteral("file:///d.png"), QString()},
            QStringLiteral("/home/u/x"));
        // Only the two relative paths change: "../b.png" seen from /home/u/x is /home/u/b.png. The
        // empty argument stays, so positions match those sent.
        QCOMPARE(sent, (QStringList{"/home/u/x/a.png", "/home/u/b.png", kLinkA, "/c.png",
                                    "file:///d.png", QString()}));
        // The empty base folder stands for the receiving side. It cannot know where the sender was
        // started, so a relative path is refused and not resolved against its own folder.
        const QList<Item> received = intake::classifyArguments(
            {QStringLiteral("relative.png"), QString(), QStringLiteral("/abs.png")}, QString());
        QCOMPARE(received.size(), 2); // the empty argument is skipped
        QCOMPARE(received[0].kind, Item::Kind::Failure);
        QCOMPARE(received[0].text, intake::kFileUnreadable);
        QCOMPARE(received[0].detail, intake::kNotAbsolute.arg("relative.png"));
        QCOMPARE(received[1].text, QStringLiteral("/abs.png"));
    }

    // A refusal shows of a path or an argument only a shortened form without its secret, whether
    // it came from this start or was handed over (a 64 KiB one would push the popup's button off
    // the screen).
    void refusalsShowShortenedRedactedText_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("baseDir");
        QTest::addColumn<QString>("event");
        const QString unreadable = "failed " + intake::kFileUnreadable + "|";
        QTest::newRow("mistyped link read as a path")
            << "otpauth//totp/x?secret=JBSWY3DPEHPK3PXP&issuer=Acme"
            << "/base/dir" << unreadable + "/base/dir/otpauth/totp/x?secret=&issuer=Acme";
        QTest::newRow("handed-over path of 64 KiB") << "/" + QString(65000, u'a') << QString()
                                                    << unreadable + "/" + QString(78, u'a') + "…";
        QTest::newRow("handed-over relative argument of 64 KiB")
            << QString(65000, u'b') << QString()
            << unreadable + intake::kNotAbsolute.arg(QString(79, u'b') + "…");
        QTest::newRow("another computer's file with a secret")
            << "file://server/otpauth?secret=JBSWY3DPEHPK3PXP" << QString()
            << "failed " + intake::kNotLocalFile + "|file://server/otpauth?secret=";
        QTest::newRow("secret in place of the type")
            << "otpauth://JBSWY3DPEHPK3PXP/x" << QString()
            << "failed " + intake::kNotTimeBased + "|" + intake::kFoundOtherOtpType.arg("unknown");
    }
    void refusalsShowShortenedRedactedText() {
        QFETCH(QString, argument);
        QFETCH(QString, baseDir);
        QFETCH(QString, event);
        intake::IntakeQueue queue;
        Recorder rec(queue);
        queue.enqueue(intake::classifyArguments({argument}, baseDir));
        queue.setReady(true);
        QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList{event}, 10000);
    }

    void sortsDropsAndPastes() {
        // The solid colour gives a pixel to compare below, which shows that the picture itself was
        // passed on.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QMimeData withImage;
        withImage.setImageData(picture);
        withImage.setText(kLinkA); // the image wins: that is what the user sees
        QList<Item> items = intake::itemsFromMimeData(&withImage, intake::Source::Paste);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].kind, Item::Kind::Image);
        QCOMPARE(items[0].image.pixel(0, 0), picture.pixel(0, 0));

        // File managers drop URI lists; the links in them reach us as written, not re-encoded.
        QMimeData files;
        const QString oddLink = QStringLiteral("otpauth://totp/A%3Ab?secret=JBSW&issuer=A%20B");
        // In a URI list lines end in CR LF and those starting with "#" are comments, so four lines
        // give three items.
        files.setData(QStringLiteral("text/uri-list"), "# comment\r\nfile:///tmp/one.png\r\n" +
                                                           oddLink.toUtf8() +
                                                           "\r\nhttps://example.com/\r\n");
        items = intake::itemsFromMimeData(&files, intake::Source::Drop);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].kind, Item::Kind::File);
        QCOMPARE(items[0].text, QStringLiteral("/tmp/one.png"));
        QCOMPARE(items[1].kind, Item::Kind::Link);
        QCOMPARE(items[1].text, oddLink);
        // The web address stays in the list as a failure at its own place and does not spoil the
        // good entries before it.
        QCOMPARE(items[2].kind, Item::Kind::Failure);

        QMimeData links;
        // Each line is an item of its own: the blank line is skipped and the blanks before the
        // second link are trimmed.
        links.setText(kLinkA + "\n\n  " + kLinkB + "\n");
        items = intake::itemsFromMimeData(&links, intake::Source::Paste);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[1].text, kLinkB);

        QMimeData path;
        path.setText(QStringLiteral("/home/u/code.png"));
        items = intake::itemsFromMimeData(&path, intake::Source::Paste);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].kind, Item::Kind::File);

        QMimeData prose;
        // The refusal describes the text without quoting it, so a password pasted by mistake is
        // not repeated on screen.
        prose.setText(QStringLiteral("my password is hunter2"));
        items = intake::itemsFromMimeData(&prose, intake::Source::Paste);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].text, intake::kNothingUsablePasted);
        QCOMPARE(items[0].detail, intake::kFoundPlainText);
        // The same content gets another message when dropped: the wording follows the source.
        QCOMPARE(intake::itemsFromMimeData(&prose, intake::Source::Drop)[0].text,
                 intake::kNothingUsableDropped);
        // Even without any data there is one failure item, so the user hears something and taking
        // the first element is valid.
        QMimeData empty;
        QCOMPARE(intake::itemsFromMimeData(&empty, intake::Source::Paste)[0].text,
                 intake::kNothingUsablePasted);
    }

    // Everything waits for the ready mark; then one item at a time, the next only once the editor
    // let go of the previous link; refusals do not hold the line.
    void queueKeepsOrderAndWaitsForTheEditor() {
        intake::IntakeQueue queue;
        Recorder rec(queue);
        // Sorting turns the web address into a failure but leaves it in line, so with the single
        // link added next five items wait.
        queue.enqueue(intake::classifyArguments(
            {kLinkA, QStringLiteral("https://example.com"), kMigrationLink, kLinkB}, QString()));
        queue.enqueue(Item::link(kHotpLink));
        QVERIFY(rec.events.isEmpty());
        QCOMPARE(queue.pending(), 5);

        // Ready and not busy are separate conditions, and the queue needs both before it hands out
        // anything.
        queue.setBusy(true); // the user is typing in the editor at the ready mark
        queue.setReady(true);
        QVERIFY(rec.events.isEmpty());
        queue.setBusy(false);
        // One item only: giving out a link makes the queue busy by itself, until the receiver
        // calls setBusy(false).
        QCOMPARE(rec.events, QStringList{"link " + kLinkA});
        QVERIFY(queue.isBusy());

        queue.setBusy(false); // saved: the refusal shows and the transfer code follows
        // One release brings two events, because a failure does not make the queue busy. It passes
        // straight on to the transfer code, which does.
        QCOMPARE(rec.events.mid(1), (QStringList{"failed " + intake::kNotAuthenticatorLink + "|" +
                                                     intake::kFoundLink.arg("https"),
                                                 "migration " + kMigrationLink}));
        // Now the other condition is missing: the editor is free, but nothing may come until the
        // queue is ready again.
        queue.setReady(false); // paused while the import has it
        queue.setBusy(false);
        QCOMPARE(rec.events.size(), 3);
        queue.setReady(true);
        QCOMPARE(rec.events.mid(3), QStringList{"link " + kLinkB});
        queue.setBusy(false);
        // The counter-based link is refused only now, at its turn, so its message does not
        // overtake the links before it.
        QCOMPARE(rec.events.mid(4), QStringList{"failed " + intake::kNotTimeBased + "|" +
                                                intake::kFoundOtherOtpType.arg("hotp")});
        QCOMPARE(queue.pending(), 0);
        // A failure came last, and nobody has to let go of a failure.
        QVERIFY(!queue.isBusy());
    }

    // A slot that answers at once (a link that fails to parse) frees the queue from inside the
    // signal; the next item still comes in order, once.
    void slotsMayReenterTheQueue() {
        intake::IntakeQueue queue;
        QStringList seen;
        // Connected directly on the same thread, so the slot runs inside the emission and calls
        // back into the queue before the queue's own call has returned.
        connect(&queue, &intake::IntakeQueue::linkReady, &queue, [&](const QString& link) {
            seen << link;
            if (link == kLinkA)
                queue.enqueue(Item::link(kLinkC)); // arrives while we hand out A
            queue.setBusy(false);
        });
        queue.enqueue({Item::link(kLinkA), Item::link(kLinkB)});
        queue.setReady(true);
        // C was added while A was being handed out, yet it comes after B, which was already
        // waiting; the nested calls neither repeat nor skip an item.
        QCOMPARE(seen, (QStringList{kLinkA, kLinkB, kLinkC}));
    }

    // Images are scanned off the UI thread; their codes take their place in the line, in reading
    // order, a code shown twice once; refusals say what the code held.
    void scansImagesInTurn() {
        if (!haveQrencode())
            QSKIP("qrencode is not installed (scripts/setup.sh installs it)");
        QTemporaryDir dir;
        const QImage a = qrCode(kLinkA), b = qrCode(kLinkB);
        // A and B share the top row, with A again and a web address below. Reading order gives A,
        // B and the refusal; the second A must add nothing.
        const QString several = writeImage(
            dir, "several.png",
            canvas({1000, 900}, {{{20, 20}, a},
                                 {{500, 20}, b},
                                 {{20, 480}, a},
                                 {{500, 480}, qrCode(QStringLiteral("https://example.com"))}}));
        const QString blank = writeImage(dir, "blank.png", canvas({300, 200}, {}));
        const QString transfer = writeImage(dir, "transfer.jpg", qrCode(kMigrationLink));
        // Left empty on purpose: the file can be opened but holds no image, so it gets another
        // message than missing.png, which is not there at all.
        const QString notImage = dir.filePath("notes.png");
        QFile(notImage).open(QIODevice::WriteOnly);
        QVERIFY(!several.isEmpty() && !blank.isEmpty() && !transfer.isEmpty());

        intake::IntakeQueue queue;
        Recorder rec(queue);
        QThread* decodedOn = nullptr;
        // Wraps the real decoder to note which thread it runs on; the note is read after the last
        // scan has reported.
        queue.setDecoder([&](const QImage& image) {
            decodedOn = QThread::currentThread();
            return qr::decodeImage(image);
        });
        queue.enqueue(intake::classifyArguments(
            {several, kLinkC, blank, "missing.png", notImage, transfer}, dir.path()));
        // The flag marks the picture as taken from the screen. Its failure then says that no code
        // is on the screen, and has no file name to show as detail.
        queue.enqueue(Item::fromImage(canvas({640, 480}, {}), true));
        queue.setReady(true);

        const QStringList expected{
            "link " + kLinkA,
            "link " + kLinkB,
            "failed " + intake::kNotAuthenticatorCode + "|" + intake::kFoundLink.arg("https"),
            "link " + kLinkC,
            "failed " + intake::kNoCodeInImage + "|" + blank,
            "failed " + intake::kFileUnreadable + "|" + dir.filePath("missing.png"),
            "failed " + intake::kNotAnImage + "|" + notImage,
            "migration " + kMigrationLink,
            "failed " + intake::kNoCodeOnScreen + "|",
        };
        // Walks through the expected events one by one, waiting for each, since a scan ends at an
        // unknown time. The queue is released only after a link or a transfer code, as failures do
        // not hold it.
        for (qsizetype shown = 0; shown < expected.size(); ++shown) {
            QTRY_VERIFY_WITH_TIMEOUT(rec.events.size() > shown, 20000);
            QCOMPARE(rec.events[shown], expected[shown]);
            if (!rec.events[shown].startsWith(QLatin1String("failed")))
                queue.setBusy(false); // the editor or the import is done with it
        }
        // Catches surplus events after the expected ones, such as the repeated A given out a
        // second time.
        QCOMPARE(rec.events.size(), expected.size());
        QVERIFY(decodedOn && decodedOn != QThread::currentThread());
        QCOMPARE(queue.pending(), 0);
        QVERIFY(!queue.isScanning());

        // Nothing secret reached the log: links only with their secret cut out.
        const QString log = logging::history().join(u'\n');
        // The last entry is the beginning of the transfer code's data, which holds keys as well.
        for (const char* secret :
             {"JBSWY3DPEHPK3PXP", "GEZDGNBVGY3TQOJQ", "MFRGGZDFMZTWQ2LK", "CjEKCkhlbGxvId6tvu8"})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
        // The redacted link must be there; otherwise an empty log would pass the checks above.
        QVERIFY(log.contains(logging::redactLink(kLinkA)));
    }

    void clearDropsWaitingItemsAndALateScan() {
        intake::IntakeQueue queue;
        Recorder rec(queue);
        QSemaphore release;
        // Keeps a worker thread inside the scan, so that clear() is certain to come while the scan
        // is unfinished.
        queue.setDecoder([&](const QImage&) {
            release.acquire(); // held until the test has cleared the queue
            return QStringList{kLinkA};
        });
        queue.setReady(true);
        // The queue is ready, so the scan starts within this call and link B waits behind it.
        queue.enqueue({Item::fromImage(canvas({10, 10}, {})), Item::link(kLinkB)});
        QVERIFY(queue.isScanning());
        queue.clear();
        QCOMPARE(queue.pending(), 0);
        // Must come before waitForDone() below, which would otherwise wait for good on the blocked
        // worker.
        release.release();
        queue.enqueue(Item::link(kLinkC));
        // Link C comes out at once: after clear() the queue no longer waits for the old scan,
        // whether or not that scan has ended by now.
        QCOMPARE(rec.events, QStringList{"link " + kLinkC});
        // Waits until the old scan has returned link A, then lets any event it posted arrive.
        // Without these two steps the last comparison could run before the late result had its
        // chance to show up.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(rec.events, QStringList{"link " + kLinkC});
    }
};

// Runs with a QCoreApplication: pictures are only drawn into QImage and scanned, so no display is
// needed.
QTEST_GUILESS_MAIN(TestIntake)
#include "tst_intake.moc"
