// Start-up of the whole app on a fresh data directory, with the real layout offscreen.
#include "main_screen.h"
#include "support/app_harness.h"

// Starts the app through the harness without writing an accounts file first, then checks what that
// one start shows, stores and logs.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void firstStartShowsSampleAccount() {
        AppHarness h(true);
        h.start(true);
        auto* otp = h.item<QObject>("otp_label");
        QVERIFY(otp);
        // Only the shape is checked, such as "123 456", not the digits themselves.
        QVERIFY(QRegularExpression("^\\d{3} \\d{3}$")
                    .match(otp->property("text").toString())
                    .hasMatch());
        QCOMPARE(h.item<QObject>("account_name")->property("text").toString(),
                 QStringLiteral("Test Account [Default]"));
        QVERIFY(QFile::exists(h.accountsFile()));
        // A start that logs the sample secret fails on the line holding it.
        const QString secret = accounts_file::sampleAccount().secret();
        for (const QString& line : logging::history())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
