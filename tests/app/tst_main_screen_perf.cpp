// The main screen with 10,000 accounts: time to the first frame, and the cost of a selection
// and of a delete (rows rebuilt, file rewritten), measured on the real layout offscreen.
// The bounds are loose so a busy machine does not fail them; the times are printed.
#include "main_screen_fixture.h"

#include <QElapsedTimer>
#include <algorithm>

using fixture::Main;

namespace {
constexpr int kAccounts = 10000;

// The median of a few runs, in milliseconds.
template <typename Fn> double medianMs(int runs, Fn fn) {
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn(i);
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double ms) {
    std::printf("PERF %-28s %8.2f ms\n", what, ms);
    std::fflush(stdout);
}
} // namespace

class TestMainScreenPerf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }

    void tenThousandAccounts() {
        Main m;
        m.h.writeAccountsFile(fixture::accountsFile(fixture::numbered(kAccounts)));
        // The harness's start, step by step, to catch the first frame.
        QElapsedTimer sinceStart;
        sinceStart.start();
        m.h.app = std::make_unique<OTPApp>(m.h.dataDir());
        m.h.engine = std::make_unique<QQmlApplicationEngine>();
        m.h.app->build(m.h.engine.get());
        QVERIFY(m.window());
        QSignalSpy swapped(m.window(), &QQuickWindow::frameSwapped);
        m.window()->show();
        QVERIFY(swapped.wait(5000));
        const double firstFrame = sinceStart.nsecsElapsed() / 1e6;
        report("start to first frame", firstFrame);
        QVERIFY(firstFrame < 1000);
        m.h.app->on_start();
        QCOMPARE(m.screen()->accountsModel()->count(), kAccounts);

        QTest::qWait(300);
        // Scroll half-way down, so the rebuilt rows are not simply the first ones.
        QQuickItem* list = m.item(QStringLiteral("accounts_list_box"));
        list->setProperty("contentY", 64.0 * kAccounts / 2);
        m.settle();

        const double select = medianMs(9, [&](int i) {
            m.screen()->select_row(kAccounts / 2 + i);
            m.settle();
        });
        report("select (rows rebuilt)", select);
        QCOMPARE(m.text(QStringLiteral("account_name")),
                 QStringLiteral("Account %1").arg(kAccounts / 2 + 8));
        // The list stays where the user scrolled it.
        QCOMPARE(list->property("contentY").toReal(), 64.0 * kAccounts / 2);
        QVERIFY(select < 16);

        const double del = medianMs(5, [&](int i) {
            m.screen()->delete_row(i);
            m.settle();
        });
        report("delete (file rewritten)", del);
        QCOMPARE(m.screen()->accountsModel()->count(), kAccounts - 5);
        QVERIFY(list->property("contentY").toReal() > 64.0 * kAccounts / 4);
        QVERIFY(del < 400);
    }
};

QTEST_MAIN(TestMainScreenPerf)
#include "tst_main_screen_perf.moc"
