// What the main screen's first frame builds: neither the editor nor the damaged-file banner, each
// comes with its first use; the parts of the main screen that the first frame does not show (the
// rows just out of sight among them) are built once it is up, and so is the window's icon.
#include "main_screen.h"
#include "support/app_harness.h"

#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickItem>

class TestFirstFrame : public QObject {
    Q_OBJECT

private slots:
    // One process, one start: the first start of this executable is the one measured.
    void firstFrameThenFirstUse() {
        AppHarness h(true);
        // Built but not shown yet: the window holds what its first frame will draw.
        h.app = std::make_unique<OTPApp>(h.dataDir(), h.services());
        h.engine = std::make_unique<QQmlApplicationEngine>();
        h.app->build(h.engine.get());
        QVERIFY(h.app->window());
        h.app->window()->setProperty("animated", false);
        QVERIFY(!h.app->firstFrameWasShown());
        QVERIFY(h.item("otp_label"));
        QVERIFY(h.item("search_field"));
        QVERIFY(!h.item("name_input"));
        QVERIFY(!h.item("restore_backup_button"));
        QVERIFY(!h.item("undo_bar"));
        QVERIFY(!h.item("search_clear_button"));
        QVERIFY(!h.item("empty_state")->property("item").value<QQuickItem*>());
        QCOMPARE(h.item("accounts_list_box")->property("cacheBuffer").toInt(), 0);

        h.app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.app->window()));
        h.app->on_start();
        // The window's icon comes after the first frame.
        QTRY_VERIFY(!h.app->window()->icon().isNull());
        QVERIFY(!h.app->window()->icon().pixmap(QSize(256, 256)).isNull());
        QVERIFY(h.app->firstFrameWasShown());
        for (const char* part : {"undo_bar", "search_clear_button"})
            QVERIFY2(h.item(part) && !h.item(part)->isVisible(), part);
        QVERIFY(h.item("empty_state")->property("item").value<QQuickItem*>());
        QVERIFY(!h.item("empty_state")->isVisible());
        QCOMPARE(h.item("accounts_list_box")->property("cacheBuffer").toInt(), 320);

        // The editor is built on its first opening.
        h.app->mainScreen()->open_add_account();
        QTRY_COMPARE(h.app->sm()->current(), QStringLiteral("add_account"));
        QVERIFY(h.item("name_input"));
    }
};

QTEST_MAIN(TestFirstFrame)
#include "tst_first_frame.moc"
