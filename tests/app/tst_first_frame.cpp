// What the main screen's first frame builds and loads: its own controls only (no style, no layout
// module), neither the editor nor the damaged-file banner; each comes with its first use, and the
// editor's first use loads no style either; the window's icon loads no image format plugin. The
// parts of the main screen that the first frame does not show (the rows just out of sight among
// them) are built once it is up. Its texts draw in faces the start step loaded while the layout's
// types loaded.
#include "main_screen.h"
#include "support/app_harness.h"

#include <QFile>
#include <QFontInfo>
#include <QIcon>
#include <QQuickItem>
#include <algorithm>

namespace {
// The libraries mapped into this process (plugins stay loaded once a module is imported).
QByteArray mappedLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}
// The shown texts under `item` (labels, and fields that hold a text).
void shownTexts(QQuickItem* item, QList<QQuickItem*>& texts) {
    if (!item->isVisible())
        return;
    if ((item->inherits("QQuickText") || item->inherits("QQuickTextInput")) &&
        !item->property("text").toString().isEmpty())
        texts << item;
    for (QQuickItem* child : item->childItems())
        shownTexts(child, texts);
}

bool sameFace(const QFont& a, const QFont& b) {
    return a.families() == b.families() && a.weight() == b.weight() && a.italic() == b.italic() &&
           QFontInfo(a).pixelSize() == QFontInfo(b).pixelSize();
}
} // namespace

class TestFirstFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(!mappedLibraries().isEmpty()); }

    // One process, one start: the first start of this executable is the one measured.
    void firstFrameThenFirstUse() {
        AppHarness h(true);
        h.start(true);
        QVERIFY(h.item("otp_label"));
        QVERIFY(h.item("search_field"));
        QVERIFY(!h.item("name_input"));
        QVERIFY(!h.item("restore_backup_button"));
        QVERIFY(!h.item("undo_bar"));
        QVERIFY(!h.item("search_clear_button"));
        QVERIFY(!h.item("empty_state")->property("item").value<QQuickItem*>());
        QCOMPARE(h.item("accounts_list_box")->property("cacheBuffer").toInt(), 0);
        QList<QQuickItem*> texts;
        shownTexts(h.app->window()->contentItem(), texts);
        QVERIFY(texts.size() > 10);
        const QList<QFont> faces = h.app->firstFrameFaces();
        for (QQuickItem* text : texts) {
            const QFont font = text->property("font").value<QFont>();
            QVERIFY2(std::any_of(faces.begin(), faces.end(),
                                 [&](const QFont& face) { return sameFace(face, font); }),
                     qPrintable(text->property("text").toString() + QLatin1String(" in ") +
                                font.toString()));
        }
        for (const char* library : {"libqtquickcontrols2basicstyleplugin", "libQt6QuickLayouts",
                                    "libQt6QuickControls2Impl"})
            QVERIFY2(!mappedLibraries().contains(library), library);

        // The window's icon comes after the first frame, read without the image format plugins.
        QTRY_VERIFY(!h.app->window()->icon().isNull());
        QVERIFY(!h.app->window()->icon().pixmap(QSize(256, 256)).isNull());
        QVERIFY(!mappedLibraries().contains("plugins/imageformats"));
        QVERIFY(h.app->firstFrameWasShown());
        for (const char* part : {"undo_bar", "search_clear_button"})
            QVERIFY2(h.item(part) && !h.item(part)->isVisible(), part);
        QVERIFY(h.item("empty_state")->property("item").value<QQuickItem*>());
        QVERIFY(!h.item("empty_state")->isVisible());
        QCOMPARE(h.item("accounts_list_box")->property("cacheBuffer").toInt(), 320);

        // The editor draws itself too: its first opening loads neither.
        h.app->mainScreen()->open_add_account();
        QTRY_COMPARE(h.app->sm()->current(), QStringLiteral("add_account"));
        QVERIFY(h.item("name_input"));
        for (const char* library : {"libqtquickcontrols2basicstyleplugin", "libQt6QuickLayouts",
                                    "libQt6QuickControls2Impl"})
            QVERIFY2(!mappedLibraries().contains(library), library);
    }
};

QTEST_MAIN(TestFirstFrame)
#include "tst_first_frame.moc"
