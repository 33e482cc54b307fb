// A copied code or secret on the clipboard: marked for clipboard managers, taken off after the
// delay of the settings (never with 0) and at quit, and only while it is still ours.
#include "add_account_screen.h"
#include "app_settings.h"
#include "main_screen.h"
#include "platform/clipboard.h"
#include "support/app_harness.h"
#include "support/temp_env.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
const qint64 kNow = 1700000000;
} // namespace

class TestClipboardCleanup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }

    // The app at its first start: the sample account is selected, ready to copy.
    void codeClearedAfterTheDelay_data() {
        QTest::addColumn<int>("setting"); // -1: not set, the default
        QTest::addColumn<int>("clearedAfterMs");
        QTest::newRow("default 30 s") << -1 << 30000;
        QTest::newRow("5 s") << 5 << 5000;
        QTest::newRow("0: never") << 0 << -1;
    }
    void codeClearedAfterTheDelay() {
        QFETCH(int, setting);
        QFETCH(int, clearedAfterMs);
        FixedClock clock(kNow);
        AppHarness h;
        h.start(true);
        if (setting >= 0)
            h.app->settings()->setClipboardClearSeconds(setting);
        h.scheduler->advance(2000); // the start's own one-shots

        h.app->mainScreen()->copy_token_to_clipboard();
        const QString code = h.clipboard_->value;
        QCOMPARE(code.size(), 6);
        QVERIFY(h.clipboard_->secret);
        if (clearedAfterMs < 0) {
            h.scheduler->advance(24 * 3600 * 1000);
            h.app->on_stop();
            QCOMPARE(h.clipboard_->value, code);
            return;
        }
        h.scheduler->advance(clearedAfterMs - 1);
        QCOMPARE(h.clipboard_->value, code);
        h.scheduler->advance(1);
        QCOMPARE(h.clipboard_->value, QString());
    }

    void anotherProgramsCopyIsLeftAlone() {
        FixedClock clock(kNow);
        AppHarness h;
        h.start(true);
        h.app->mainScreen()->copy_token_to_clipboard();
        h.clipboard_->copyFromElsewhere(QStringLiteral("a note"));
        h.scheduler->advance(60000);
        QCOMPARE(h.clipboard_->value, QStringLiteral("a note"));
        h.app->on_stop();
        QCOMPARE(h.clipboard_->value, QStringLiteral("a note"));
    }

    // Each copy has its full delay: the clearing of an earlier copy does not cut a later one short.
    void aLaterCopyGetsItsOwnDelay() {
        FixedClock clock(kNow);
        AppHarness h;
        h.start(true);
        h.app->mainScreen()->copy_token_to_clipboard();
        h.scheduler->advance(20000);
        h.app->mainScreen()->copy_token_to_clipboard(); // the same code again
        h.scheduler->advance(10000);
        QVERIFY(!h.clipboard_->value.isEmpty());
        h.scheduler->advance(20000);
        QCOMPARE(h.clipboard_->value, QString());
    }

    void clearedAtQuit() {
        FixedClock clock(kNow);
        AppHarness h;
        h.start(true);
        h.app->mainScreen()->copy_token_to_clipboard();
        QVERIFY(!h.clipboard_->value.isEmpty());
        h.app->on_stop();
        QCOMPARE(h.clipboard_->value, QString());
    }

    // The editor's secret field is a secret too; its other fields are plain copies.
    void editorFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("secret");
        QTest::newRow("secret") << "secret_input" << true;
        QTest::newRow("name") << "name_input" << false;
        QTest::newRow("issuer") << "issuer_input" << false;
    }
    void editorFields() {
        QFETCH(QString, field);
        QFETCH(bool, secret);
        AppHarness h;
        h.start(true);
        AddAccountScreen* editor = h.app->addScreen();
        editor->setInputText(field, QStringLiteral("JBSWY3DPEHPK3PXP"));
        editor->copy_text_to_clipboard(field);
        QCOMPARE(h.clipboard_->value, QStringLiteral("JBSWY3DPEHPK3PXP"));
        QCOMPARE(h.clipboard_->secret, secret);
        h.scheduler->advance(30000);
        QCOMPARE(h.clipboard_->value.isEmpty(), secret);
    }

    // The toolkit's clipboard itself: the hint rides with the text, and clearing checks first.
    void systemClipboardMarksAndClears() {
        QClipboard* cb = QGuiApplication::clipboard();
        auto service = clipboard::system();
        service->setSecretText(QStringLiteral("123456"));
        const QMimeData* data = cb->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("123456"));
        QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

        service->clearIfStill(QStringLiteral("654321"));
        QCOMPARE(cb->text(), QStringLiteral("123456"));
        service->clearIfStill(QStringLiteral("123456"));
        QCOMPARE(cb->text(), QString());

        cb->setText(QStringLiteral("someone else's"));
        service->clearIfStill(QStringLiteral("123456"));
        QCOMPARE(cb->text(), QStringLiteral("someone else's"));
    }
};

QTEST_MAIN(TestClipboardCleanup)
#include "tst_clipboard_cleanup.moc"
