// Tray tests' helpers: a fake StatusNotifierWatcher on the test's own session bus, and the
// registered item's menu read and clicked over com.canonical.dbusmenu, as a desktop's tray does.
// (A test file that includes it ends with #include "moc_tray_fixture.cpp".)
#pragma once

#include "lock_fixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <unistd.h>

namespace tray_fixture {

inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The watcher's side of the protocol that the toolkit uses. It lives on a thread of its own: the
// toolkit asks the watcher with blocking calls from the UI thread.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        QMutexLocker lock(&m_mutex);
        m_items << service;
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

// The watcher on its thread, registered on the bus at `address` for as long as this lives.
class WatcherOnBus {
public:
    explicit WatcherOnBus(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("fake-watcher"))) {
        m_thread.start();
        m_watcher.moveToThread(&m_thread);
        QVERIFY(m_bus.isConnected());
        QVERIFY(m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                     QDBusConnection::ExportAllSlots |
                                         QDBusConnection::ExportAllProperties));
        QVERIFY(m_bus.interface()->registerService(kWatcherService).isValid());
    }
    ~WatcherOnBus() {
        m_bus.interface()->unregisterService(kWatcherService);
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-watcher"));
        m_thread.quit();
        m_thread.wait();
    }
    FakeWatcher& watcher() { return m_watcher; }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    FakeWatcher m_watcher;
};

// One entry of a menu's top level as GetLayout gives it.
struct MenuEntry {
    int id = 0;
    QVariantMap properties;
    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool shown() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
    bool enabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
    bool separator() const {
        return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
    }
};

// Answers on the test's side come while the app's side runs in the same thread: every call is
// made without blocking and waited for with the events going on.
inline QDBusMessage callAndWait(const QDBusMessage& call) {
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    QDeadlineTimer deadline(10000);
    while (!pending.isFinished() && !deadline.hasExpired())
        QTest::qWait(10);
    return pending.reply();
}

// The registered item's menu object: its service and the path its Menu property names.
struct TrayItem {
    QString service;
    QString menuPath;
};

inline TrayItem registeredItem(FakeWatcher& watcher) {
    TrayItem item;
    if (watcher.items().isEmpty())
        return item;
    item.service = watcher.items().constLast();
    QDBusMessage get = QDBusMessage::createMethodCall(
        item.service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage reply = callAndWait(get);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        item.menuPath = qvariant_cast<QDBusVariant>(reply.arguments().constFirst())
                            .variant()
                            .value<QDBusObjectPath>()
                            .path();
    return item;
}

// The menu's top level, shown and hidden entries alike, in order.
inline QList<MenuEntry> menuEntries(const TrayItem& item) {
    QDBusMessage call = QDBusMessage::createMethodCall(item.service, item.menuPath,
                                                       QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = callAndWait(call);
    QList<MenuEntry> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return entries;
    const QDBusArgument root = qvariant_cast<QDBusArgument>(reply.arguments().at(1));
    int rootId = 0;
    QVariantMap rootProperties;
    root.beginStructure();
    root >> rootId >> rootProperties;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const QDBusArgument childArg = qvariant_cast<QDBusArgument>(child.variant());
        MenuEntry entry;
        childArg.beginStructure();
        childArg >> entry.id >> entry.properties;
        childArg.beginArray(); // no submenus here
        while (!childArg.atEnd()) {
            QDBusVariant grandchild;
            childArg >> grandchild;
        }
        childArg.endArray();
        childArg.endStructure();
        entries << entry;
    }
    root.endArray();
    root.endStructure();
    return entries;
}

// The labels a desktop shows: hidden entries and separators left out.
inline QStringList shownLabels(const QList<MenuEntry>& entries) {
    QStringList labels;
    for (const MenuEntry& e : entries)
        if (e.shown() && !e.separator())
            labels << e.label();
    return labels;
}

// Clicks the shown entry labelled `label`, as a desktop's tray does; false when there is none.
inline bool click(const TrayItem& item, const QString& label) {
    for (const MenuEntry& e : menuEntries(item)) {
        if (!e.shown() || e.label() != label)
            continue;
        QDBusMessage event = QDBusMessage::createMethodCall(
            item.service, item.menuPath, QStringLiteral("com.canonical.dbusmenu"),
            QStringLiteral("Event"));
        event << e.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
              << uint(0);
        return callAndWait(event).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

// Closes `window` and runs the event loop as the program does: 0 when the program quit (its last
// window closed), 1 when it still ran after `giveUpMs` (only a wait for what does not come).
inline int closeAndRun(QWindow* window, int giveUpMs) {
    QTimer close;
    close.setSingleShot(true);
    QObject::connect(&close, &QTimer::timeout, window, [window] { window->close(); });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    close.start(0);
    giveUp.start(giveUpMs);
    return QCoreApplication::exec();
}

// The toolkit's tray is the desktop theme's, which the offscreen platform has none of: the test
// runs itself again on an X server of its own (xvfb-run), where the app gets the theme it gets on
// a desktop. Returns only where xvfb-run could not be started (the tests then skip).
inline void runOnOwnXServer(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("VORLIX_TRAY_TEST_XVFB"))
        return;
    qputenv("VORLIX_TRAY_TEST_XVFB", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    // A server number of this process's own, as tests/support/xvfb.h explains.
    const QByteArray first = QByteArray::number(100 + getpid() % 4000);
    std::vector<char*> args{
        const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
        const_cast<char*>("-n"),       const_cast<char*>(first.constData()),
        const_cast<char*>("-s"),       const_cast<char*>("-screen 0 640x800x24")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace tray_fixture

#define VORLIX_TRAY_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char** argv) {                                                              \
        tray_fixture::runOnOwnXServer(argc, argv);                                                 \
        QGuiApplication app(argc, argv);                                                           \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
