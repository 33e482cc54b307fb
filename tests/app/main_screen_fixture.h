// Main-screen test helpers: the app on a temporary data directory with its real layout, rows and
// popups found on screen, clicks at an item's centre, and a check that QML stayed quiet.
#pragma once

#include "accounts_repository.h"
#include "core/clock.h"
#include "core/totp_logic.h"
#include "fixed_texts.h"
#include "main_screen.h"
#include "support/app_harness.h"
#include "support/temp_env.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <nlohmann/json.hpp>

namespace fixture {

inline const char* kSecret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"; // a test secret of our own

inline nlohmann::ordered_json record(const QString& name, int digits = 6, int period = 30,
                                     const QString& issuer = QStringLiteral("Example")) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["name"] = name.toStdString();
    j["issuer"] = issuer.toStdString();
    j["secret"] = kSecret;
    j["digits"] = digits;
    j["period"] = period;
    return j;
}

inline QByteArray accountsFile(const nlohmann::ordered_json& list) {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["accounts"]["list"] = list;
    return QByteArray::fromStdString(root.dump(2));
}

inline nlohmann::ordered_json numbered(int count) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(record(QStringLiteral("Account %1").arg(i)));
    return list;
}

// The `list` stored in the accounts file.
inline nlohmann::ordered_json storedList(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nlohmann::ordered_json();
    return nlohmann::ordered_json::parse(f.readAll().toStdString())["accounts"]["list"];
}

inline QString codeAt(qint64 t, int digits = 6, int period = 30) {
    return totp_logic::generate_totp_at(QString::fromLatin1(kSecret), digits, period, t);
}

// Lines of the log that a layout problem leaves (binding errors, missing properties, ...).
inline QStringList qmlWarnings() {
    QStringList found;
    for (const QString& line : logging::history())
        if (line.startsWith(QLatin1String("WARNING:")) &&
            (line.contains(QLatin1String(".qml")) || line.contains(QLatin1String("QML"))))
            found << line;
    return found;
}

// The names of stored records, in order.
inline QStringList names(const nlohmann::ordered_json& list) {
    QStringList out;
    for (const auto& r : list)
        out << QString::fromStdString(r.value("name", std::string()));
    return out;
}

class Main {
public:
    explicit Main(bool withLayout = true) : h(withLayout) {}
    // The layout goes before the application object it binds to.
    ~Main() { h.engine.reset(); }

    void start() {
        h.start(true);
        if (window() && h.platformName == QLatin1String("android"))
            window()->resize(360, 780); // a phone held upright; the app leaves Android's size
        // The layout upkeep sizes the scrolling area once the window has its size.
        settle();
    }
    MainScreen* screen() const { return h.app->mainScreen(); }
    QQuickWindow* window() const { return h.app->window(); }
    QQuickItem* item(const QString& name) const { return h.item<QQuickItem>(name); }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }

    void finishSaves() const { h.finishSaves(); }

    // Lets the views lay out what the controller changed, once its saves are done, and runs the
    // layout upkeep that the size changes scheduled (its one-shots wait at most 0.1 s).
    void settle() const {
        QCoreApplication::processEvents();
        finishSaves();
        h.scheduler->advance(100);
        if (auto* list = item(QStringLiteral("accounts_list_box")))
            QMetaObject::invokeMethod(list, "forceLayout");
        QCoreApplication::processEvents();
    }

    // The delegate of a row (null when the list has not created it: far out of view).
    QQuickItem* row(int index) const {
        settle();
        QQuickItem* r = nullptr;
        QMetaObject::invokeMethod(item(QStringLiteral("accounts_list_box")), "itemAtIndex",
                                  Q_RETURN_ARG(QQuickItem*, r), Q_ARG(int, index));
        return r;
    }
    QQuickItem* rowControl(int index, const QString& name) const {
        QQuickItem* r = row(index);
        return r ? r->findChild<QQuickItem*>(name) : nullptr;
    }

    static void clickAt(QQuickWindow* window, QPointF scenePos) {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, scenePos.toPoint());
    }
    void click(QQuickItem* target) const {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        clickAt(window(), target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
        settle();
    }

    // Open popups of a kind (by objectName), newest last.
    QList<QObject*> popups(const QString& name) const {
        QList<QObject*> open;
        for (QObject* o : window()->findChildren<QObject*>(name))
            if (o->property("opened").toBool())
                open << o;
        return open;
    }

    static bool fireCloseTimer(QObject* popup, int interval) {
        return AppHarness::fireCloseTimer(popup, interval);
    }

    // Fires the running 1 s tick once, as the timer would.
    bool fireTick() const {
        for (QTimer* t : screen()->findChildren<QTimer*>())
            if (t->isActive() && t->interval() == 1000)
                return QMetaObject::invokeMethod(t, "timeout");
        return false;
    }

    // Ticks that are running now.
    int runningTicks() const {
        int n = 0;
        for (QTimer* t : screen()->findChildren<QTimer*>())
            if (t->isActive() && t->interval() == 1000)
                ++n;
        return n;
    }

    AppHarness h;
};

// The names of the rows the main screen shows, in order.
inline QStringList rowNames(const Main& m) {
    m.finishSaves();
    QStringList out;
    for (int i = 0; i < m.screen()->accountsModel()->count(); ++i)
        out << m.screen()->accountsModel()->row(i).name;
    return out;
}

} // namespace fixture
