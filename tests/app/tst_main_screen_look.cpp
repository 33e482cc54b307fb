// The main screen as a person sees it: screenshots at desktop, narrow and phone sizes, and the
// layout facts a picture shows (nothing cut off, long texts elided, code readable).
// VORLIX_UPDATE_SCREENSHOT=1 also writes docs/main-screen.png and docs/main-screen-dark.png
// (500 x 700) into the source tree.
#include "appearance.h"
#include "main_screen_fixture.h"

#include <QDir>
#include <QImage>

using fixture::Main;

namespace {
// A realistic set of accounts: short and long names, with and without an issuer.
nlohmann::ordered_json sampleSet() {
    using fixture::record;
    // The order matters to the tests below: screens() looks at index 2 as the long row, and
    // pressedStates() expects the first record to be the selected one and six records in all.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back(
        record(QStringLiteral("alex@mailbox.example"), 6, 30, QStringLiteral("Mailbox")));
    list.push_back(record(QStringLiteral("Alex Rivera"), 6, 30, QStringLiteral("Cloud Drive")));
    // Both the name and the issuer are too long for a row, and the code has 8 digits instead of 6.
    list.push_back(record(QStringLiteral("alexandra.rivera@a-rather-long-company-name.example"), 8,
                          30, QStringLiteral("Corporate Single Sign-On Portal for Employees")));
    list.push_back(record(QStringLiteral("ops-admin"), 6, 30, QStringLiteral("Work VPN")));
    list.push_back(record(QStringLiteral("Forum"), 6, 30, QString()));
    list.push_back(record(QStringLiteral("Home router"), 6, 30, QStringLiteral("Network")));
    return list;
}

// Makes the folder on demand, since mkpath() also succeeds when it already exists. The same name
// overwrites the earlier picture, so data-driven tests put their row's tag into it.
QString shotPath(const QString& name) {
    const QString dir = QStringLiteral(VORLIX_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

void resizeAndSettle(Main& m, QSize size) {
    m.window()->resize(size);
    // The layout upkeep runs 50 ms after a size change (moved on by the fixture's timers).
    m.settle();
}

// Scene coordinates let items with different parents be compared with each other and with the
// window. The item must not be null.
QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}
} // namespace

// Each test builds its own Main and accounts file, so no selection, popup or size carries over to
// the next. The pictures are saved for a person to look at and are not compared with stored ones;
// what passes or fails is geometry, item properties and a few pixels.
class TestMainScreenLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }
    void init() { logging::clearHistory(); }
    // Qt Test runs init() and cleanup() around every data row, so a QML warning fails the row that
    // caused it.
    void cleanup() { QCOMPARE(fixture::qmlWarnings(), QStringList()); }

    void screens_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << QSize(500, 700);
        QTest::newRow("narrow") << QSize(300, 600);
        QTest::newRow("phone") << QSize(360, 780);
    }
    void screens() {
        QFETCH(QSize, size);
        // 30 x 56666667 is the start of a period, and 11 s into it leaves 30 - 11 = 19. Declared
        // before Main, the clock is set before the app starts and is destroyed after it.
        FixedClock clock(30.0 * 56666667 + 11); // 19 s left in the period
        Main m;
        m.h.writeAccountsFile(fixture::accountsFile(sampleSet()));
        m.start();
        resizeAndSettle(m, size);

        QImage shot = m.window()->grabWindow();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(shotPath(QStringLiteral("main-%1").arg(QTest::currentDataTag()))));
        // An unset or non-numeric variable reads as 0, so a value such as "yes" does not update
        // the pictures. Only the desktop row has the documented size.
        if (size == QSize(500, 700) && qEnvironmentVariableIntValue("VORLIX_UPDATE_SCREENSHOT")) {
            QDir().mkpath(QStringLiteral(VORLIX_SOURCE_DIR "/docs"));
            QVERIFY(shot.save(QStringLiteral(VORLIX_SOURCE_DIR "/docs/main-screen.png")));
            m.h.app->appearance()->setTheme(QStringLiteral("dark"));
            m.settle();
            QVERIFY(m.window()->grabWindow().save(
                QStringLiteral(VORLIX_SOURCE_DIR "/docs/main-screen-dark.png")));
            // Back to the system theme and settled again, so the layout checks below do not run on
            // the dark variant.
            m.h.app->appearance()->setTheme(QStringLiteral("system"));
            m.settle();
        }

        const QRectF window(QPointF(0, 0), QSizeF(size));
        // The bar's controls and the code stay whole inside the window.
        for (const char* name : {"add_button", "export_button", "support_button", "otp_label",
                                 "time_left_label", "copy_button", "progress_bar"}) {
            QQuickItem* it = m.item(QString::fromLatin1(name));
            QVERIFY2(it && it->isVisible(), name);
            // An item that touches the window's edge still counts as inside; one that reaches past
            // it fails, and the message gives its name.
            QVERIFY2(window.contains(sceneRect(it)), name);
        }
        QQuickItem* otp = m.item(QStringLiteral("otp_label"));
        // contentWidth is the width the text itself needs, so a code wider than its label is
        // caught even though the label's own rectangle fits the window.
        QVERIFY(otp->property("contentWidth").toReal() <= otp->width());
        QVERIFY(otp->property("fontInfo").value<QFont>().pixelSize() >= 28 ||
                otp->property("font").value<QFont>().pixelSize() >= 28);

        // The scrolling area starts right below the bar and reaches the bottom.
        QQuickItem* scroll = m.item(QStringLiteral("main_scroll"));
        // The bar's height stands for its lower edge, which holds as long as the bar starts at the
        // top of the window.
        QCOMPARE(sceneRect(scroll).top(), m.item(QStringLiteral("top_bar"))->height());
        QCOMPARE(sceneRect(scroll).bottom(), qreal(size.height()));

        // The long row elides its name and issuer instead of running under its buttons.
        QQuickItem* longRow = m.row(2);
        QVERIFY(longRow);
        // Items without a "truncated" property give an invalid variant, which reads as false, so
        // only texts that were really cut are counted.
        int elided = 0;
        for (QQuickItem* t : longRow->findChildren<QQuickItem*>())
            if (t->property("truncated").toBool())
                ++elided;
        QVERIFY(elided >= 1);
        const QRectF select = sceneRect(m.rowControl(2, QStringLiteral("select_button")));
        const QRectF edit = sceneRect(m.rowControl(2, QStringLiteral("edit_button")));
        // Half a pixel is allowed for fractional positions in the layout.
        QVERIFY(select.right() <= edit.left() + 0.5);
        QVERIFY(window.contains(sceneRect(m.rowControl(2, QStringLiteral("delete_button")))));
    }

    // Each row starts with its chip: the brand icon, drawn in its colour, for a known issuer (or
    // a name "Issuer:account"), the initial otherwise and where the record asks for no icon.
    void rowChips() {
        using fixture::record;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        list.push_back(record(QStringLiteral("alex"), 6, 30, QStringLiteral("GitHub")));
        list.push_back(record(QStringLiteral("Google:alex"), 6, 30, QString()));
        list.push_back(record(QStringLiteral("alex"), 6, 30, QStringLiteral("Example Bank")));
        list.push_back(record(QStringLiteral("alex"), 6, 30, QStringLiteral("GitHub")));
        // Same issuer as row 0, so the icon key alone accounts for the different result: the
        // letter G instead of the brand icon.
        list.back()["icon"] = "none";
        Main m;
        m.h.writeAccountsFile(fixture::accountsFile(list));
        m.start();
        resizeAndSettle(m, QSize(500, 700));

        // Indexed by row, in the order of the list above; exactly one of the two is filled for
        // each row.
        const struct {
            const char* slug;
            const char* letter;
        } expected[] = {{"github", ""}, {"google", ""}, {"", "E"}, {"", "G"}};
        for (int i = 0; i < 4; ++i) {
            QQuickItem* chip = m.rowControl(i, QStringLiteral("row_chip"));
            QVERIFY(chip);
            QCOMPARE(chip->property("slug").toString(), QLatin1String(expected[i].slug));
            QCOMPARE(chip->property("letter").toString(), QLatin1String(expected[i].letter));
        }
        // The icon is drawn (off the UI thread) in GitHub's colour on its chip.
        QQuickItem* chip = m.rowControl(0, QStringLiteral("row_chip"));
        QQuickItem* image = chip->childItems().value(0);
        QVERIFY(image);
        // Retries while events are processed, because a grab made before the image is ready would
        // miss the icon.
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QImage shot = m.window()->grabWindow();
        shot.save(shotPath(QStringLiteral("row-chips")));
        // The scene rectangle, rounded outwards to whole pixels, is used directly as image
        // coordinates, which needs a device pixel ratio of 1.
        const QRect area = sceneRect(chip).toAlignedRect();
        int brand = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (shot.pixelColor(x, y) == QColor(0x18, 0x17, 0x17))
                    ++brand;
        // Only exact matches count, so blended edge pixels are left out and a tenth of the chip is
        // enough. For a 36 x 36 chip that is 1296 / 10 = 129, so at least 130 pixels.
        QVERIFY2(brand > area.width() * area.height() / 10, qPrintable(QString::number(brand)));
    }

    // Pressed controls show it; a release away from them does nothing.
    void pressedStates() {
        // With time standing still, the countdown cannot make the idle and pressed pictures
        // differ.
        FixedClock clock(30.0 * 56666667 + 11);
        Main m;
        m.h.writeAccountsFile(fixture::accountsFile(sampleSet()));
        m.start();
        resizeAndSettle(m, QSize(500, 700));
        // Row 1 and not row 0, which is already selected: a selection made by mistake would then
        // change the account name checked at the end.
        QQuickItem* targets[] = {m.rowControl(1, QStringLiteral("select_button")),
                                 m.rowControl(3, QStringLiteral("delete_button")),
                                 m.item(QStringLiteral("copy_button")),
                                 m.item(QStringLiteral("add_button"))};
        int n = 0;
        for (QQuickItem* target : targets) {
            QVERIFY(target);
            const QPoint at =
                target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
            // Taken anew for each target, after the previous one was released.
            const QImage idle = m.window()->grabWindow();
            QTest::mousePress(m.window(), Qt::LeftButton, Qt::NoModifier, at);
            QVERIFY(target->property("pressed").toBool());
            const QImage pressed = m.window()->grabWindow();
            QVERIFY(pressed.save(shotPath(QStringLiteral("pressed-%1").arg(n++))));
            // The press changes what is drawn under the pointer.
            const QRect around(at - QPoint(18, 18), QSize(36, 36));
            // Only the 36 x 36 pixels around the pointer are compared, so a change elsewhere in
            // the window cannot satisfy the check.
            QVERIFY(idle.copy(around) != pressed.copy(around));
            // The pointer leaves the control before the button goes up, so the press does not
            // become a click.
            QTest::mouseMove(m.window(), QPoint(250, 5));
            QTest::mouseRelease(m.window(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 5));
        }
        // Nothing was deleted, the add button did not lead to another screen, and the selection is
        // still the first record.
        QCOMPARE(m.screen()->accountsModel()->count(), 6);
        QCOMPARE(m.h.app->sm()->current(), QStringLiteral("main"));
        QCOMPARE(m.text(QStringLiteral("account_name")), QStringLiteral("alex@mailbox.example"));
    }

    void emptyList() {
        Main m;
        // A file with an empty list, not a missing file.
        m.h.writeAccountsFile(fixture::accountsFile(nlohmann::ordered_json::array()));
        m.start();
        resizeAndSettle(m, QSize(360, 780));
        QVERIFY(m.item(QStringLiteral("empty_state"))->isVisible());
        QVERIFY(m.window()->grabWindow().save(shotPath(QStringLiteral("main-empty"))));
    }

    void popups_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << QSize(500, 700);
        QTest::newRow("narrow") << QSize(300, 600);
    }
    void popups() {
        QFETCH(QSize, size);
        FixedClock clock(30.0 * 56666667 + 11);
        Main m;
        m.h.writeAccountsFile(fixture::accountsFile(sampleSet()));
        m.start();
        resizeAndSettle(m, size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());

        m.screen()->copy_token_to_clipboard();
        QCoreApplication::processEvents();
        QVERIFY(m.window()->grabWindow().save(shotPath(QStringLiteral("popup-copy-") + tag)));
        QVERIFY(m.fireCloseTimer(m.popups(QStringLiteral("copy_feedback_popup")).value(0), 1000));
        // Each popup has to be gone before the next one opens, or it would show up in the next
        // picture.
        QTRY_COMPARE(m.popups(QStringLiteral("copy_feedback_popup")).size(), 0);

        m.screen()->show_export_feedback(
            QStringLiteral("Backups saved in:\n/home/alex/Downloads/Vorlix-BAK-2024-01-01.txt"));
        QCoreApplication::processEvents();
        QVERIFY(m.window()->grabWindow().save(shotPath(QStringLiteral("popup-export-") + tag)));
        // A click in the bottom left corner, outside the popup, closes it; at 500 x 700 that is
        // (5, 695).
        m.clickAt(m.window(), QPointF(5, size.height() - 5));
        QTRY_COMPARE(m.popups(QStringLiteral("export_feedback_popup")).size(), 0);

        // The signal is emitted directly, so the popup appears without a save having to fail.
        emit m.screen()->saveErrorRequested(fixed_text::SAVE_ERROR_TITLE,
                                            fixed_text::SAVE_ERROR_TEXT);
        QCoreApplication::processEvents();
        QVERIFY(m.window()->grabWindow().save(shotPath(QStringLiteral("popup-save-error-") + tag)));
        m.clickAt(m.window(), QPointF(5, size.height() - 5));
        QTRY_COMPARE(m.popups(QStringLiteral("save_error_popup")).size(), 0);

        m.screen()->open_donations();
        QCoreApplication::processEvents();
        QVERIFY(m.window()->grabWindow().save(shotPath(QStringLiteral("popup-support-") + tag)));
        QObject* support = m.popups(QStringLiteral("support_popup")).value(0);
        QVERIFY(support);
        // The address is shown whole: the text fits the room the box gives it.
        auto* text = support->findChild<QQuickItem*>(QStringLiteral("support_text"));
        QVERIFY(text);
        // Two ways to lose text are checked: being elided, and running out of the box at full
        // length, where "truncated" stays false.
        QVERIFY(!text->property("truncated").toBool());
        QVERIFY(text->property("contentHeight").toReal() <= text->height() + 0.5);
    }
};

QTEST_MAIN(TestMainScreenLook)
#include "tst_main_screen_look.moc"
