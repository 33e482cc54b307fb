// Screen operations with 10, 1,000 and 10,000 accounts, the real layout loaded offscreen:
// select_account (rows rebuilt, the view laid out), delete_account (file written, rows rebuilt),
// the editor's save for a new and an edited account, the delete bar's undo,
// a keystroke in the search field (rows narrowed or widened, the view laid out), the first sort by
// name or issuer, and an import of
// 1,000 and 10,000 entries: the file read into a shown preview, and the import with its one save.
// Operations that save count only the UI thread's share (manual time): the operation with the
// events it posts, and, once the writer thread has the file on disk, the handing back of its
// outcome with what follows it on the UI thread. The write itself runs beside the UI and is
// waited for between iterations, so saves never pile up.
#include "account_list_model.h"
#include "accounts_repository.h"
#include "add_account_screen.h"
#include "core/accounts_store.h"
#include "core/backup_formats.h"
#include "core/base32.h"
#include "core/logging.h"
#include "delete_undo.h"
#include "import_controller.h"
#include "main_screen.h"
#include "otp_app.h"
#include "sync/state.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

Q_IMPORT_QML_PLUGIN(VorlixPlugin)

namespace {
// `n` accounts named NAMEi@example.com, each with a key of its own made from `key` (a save whose
// key is another record's asks first; an import of keys already in the list adds nothing).
AccountList makeAccounts(int n, const char* name = "user", const char* key = "acct-") {
    AccountList list;
    for (int i = 0; i < n; ++i)
        list.append(makeAccount(
            {{"name",
              QStringLiteral("%1%2@example.com").arg(QLatin1String(name)).arg(i).toStdString()},
             {"issuer", "Example"},
             {"secret",
              base32::encode(QByteArray(key) + QByteArray::number(i).rightJustified(6, '0'))
                  .toStdString()},
             {"digits", 6},
             {"period", 30}}));
    return list;
}

// CPU seconds of the calling thread: what the UI thread itself did, whatever else the machine
// (or the writer thread) was doing meanwhile.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The longest stretch the UI thread is held at once: the operation itself, then each event it
// handles (a frame, a timer, a posted call) until the operation's saves are written. Between
// two of them the UI thread takes input.
class BlockTimer {
public:
    void begin() {
        m_longest = 0;
        m_on = true;
    }
    void add(qint64 ns) {
        if (m_on)
            m_longest = std::max(m_longest, ns);
    }
    qint64 end() {
        m_on = false;
        return m_longest;
    }

private:
    qint64 m_longest = 0;
    bool m_on = false;
};
BlockTimer blocks;

class TimedApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth > 0)
            return QGuiApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool handled = QGuiApplication::notify(receiver, event);
        blocks.add(timer.nsecsElapsed());
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
};

// Seconds the UI thread spends on `op` and on the outcome of the saves it starts (wall time).
// Its CPU time goes to the counter "ui_cpu_ms" and the longest single stretch of it to
// "longest_block_ms" (both per iteration) of `state`.
template <class Op> double uiSeconds(benchmark::State& state, AccountsRepository* repo, Op op) {
    double cpu = threadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    op();
    blocks.begin();
    blocks.add(timer.nsecsElapsed());
    QCoreApplication::processEvents();
    qint64 ns = timer.nsecsElapsed();
    cpu = threadCpuSeconds() - cpu;
    while (repo->isSaving()) {
        repo->waitUntilWritten();
        const double before = threadCpuSeconds();
        timer.restart();
        QCoreApplication::processEvents();
        ns += timer.nsecsElapsed();
        cpu += threadCpuSeconds() - before;
    }
    const qint64 longest = blocks.end();
    benchmark::Counter& counter = state.counters["ui_cpu_ms"];
    counter.flags = benchmark::Counter::kAvgIterations;
    counter.value += cpu * 1e3;
    benchmark::Counter& block = state.counters["longest_block_ms"];
    block.flags = benchmark::Counter::kAvgIterations;
    block.value += double(longest) / 1e6;
    return double(ns) / 1e9;
}

struct Fixture {
    explicit Fixture(int n) {
        const QString data = dir.filePath(QStringLiteral("data"));
        AccountsStore(data + QStringLiteral("/accounts.json"))
            .put("accounts", AccountsStore::toJsonArray(makeAccounts(n)));
        app = std::make_unique<OTPApp>(data);
        app->build(&engine);
        app->window()->show();
        // A person acts once the window is up: the parts of the main screen that its first frame
        // does not show (the undo bar among them) are built just after that frame.
        QDeadlineTimer deadline(5000);
        while (!app->firstFrameWasShown() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
    QTemporaryDir dir;
    QQmlApplicationEngine engine;
    std::unique_ptr<OTPApp> app;
};

void BM_select_account(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    MainScreen* m = f.app->mainScreen();
    int i = 0;
    for (auto _ : state) {
        m->select_account(m->accounts().at(i++ % m->accounts().size()));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_select_account)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_delete_account(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    MainScreen* m = f.app->mainScreen();
    AccountsRepository* repo = f.app->accountsRepository();
    for (auto _ : state) {
        const Account last = m->accounts().last();
        state.SetIterationTime(uiSeconds(state, repo, [&] { m->delete_account(last); }));
        repo->append(last);
        repo->flush();
        m->build_accounts_list();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_delete_account)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The editor's save button for a new account: the form checked, the record appended with its
// save, the rows rebuilt and the new one selected.
void BM_add_account(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    AddAccountScreen* add = f.app->addScreen();
    AccountsRepository* repo = f.app->accountsRepository();
    for (auto _ : state) {
        add->setInputText(QStringLiteral("name_input"), QStringLiteral("new@example.com"));
        add->setInputText(QStringLiteral("issuer_input"), QStringLiteral("Example"));
        add->setInputText(QStringLiteral("secret_input"), QStringLiteral("JBSWY3DPEHPK3PXQ"));
        QCoreApplication::processEvents();
        state.SetIterationTime(uiSeconds(state, repo, [&] { add->on_save_account(); }));
        repo->remove(repo->accounts().last());
        repo->flush();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_add_account)->Arg(10)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The editor's save button on an existing account: the record replaced in place with its save,
// the rows rebuilt and the edited one selected.
void BM_edit_account(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    AddAccountScreen* add = f.app->addScreen();
    AccountsRepository* repo = f.app->accountsRepository();
    int i = 0;
    for (auto _ : state) {
        const Account record = repo->accounts().at(i % repo->accounts().size());
        add->load_account_data(record);
        add->setInputText(QStringLiteral("issuer_input"),
                          QStringLiteral("Example %1").arg(i++ % 2));
        QCoreApplication::processEvents();
        state.SetIterationTime(uiSeconds(state, repo, [&] { add->on_save_account(); }));
    }
}
BENCHMARK(BM_edit_account)->Arg(10)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The delete bar's Undo: the record put back at its place with its save, the rows rebuilt.
void BM_undo_delete(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    MainScreen* m = f.app->mainScreen();
    AccountsRepository* repo = f.app->accountsRepository();
    for (auto _ : state) {
        m->delete_account(m->accounts().at(m->accounts().size() / 2));
        repo->flush();
        QCoreApplication::processEvents();
        state.SetIterationTime(uiSeconds(state, repo, [&] { m->undo()->undo(); }));
    }
}
BENCHMARK(BM_undo_delete)->Arg(10)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
// A TXT backup of `n` accounts none of which is in the list yet (each with its own secret).
QString writeBackup(const QString& path, int n) {
    const AccountList list = makeAccounts(n, "imported", "key-");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(export_utils::generate_txt_content(list).toUtf8());
    return path;
}

// From the file to a preview on screen: read, merge plan against the list, the view built and
// laid out.
void BM_import_preview(benchmark::State& state) {
    Fixture f(10);
    const QString path =
        writeBackup(f.dir.filePath(QStringLiteral("backup.txt")), int(state.range(0)));
    ImportController* screen = f.app->importScreen();
    for (auto _ : state) {
        screen->importFile(path);
        QCoreApplication::processEvents();
        state.PauseTiming();
        screen->cancel();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_import_preview)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The import button: every entry appended with one save, the main screen's rows rebuilt. Arguments:
// entries in the backup, accounts already in the list.
void BM_import_save(benchmark::State& state) {
    Fixture f(int(state.range(1)));
    const QString path =
        writeBackup(f.dir.filePath(QStringLiteral("backup.txt")), int(state.range(0)));
    ImportController* screen = f.app->importScreen();
    AccountsRepository* repo = f.app->accountsRepository();
    const AccountList before = repo->accounts();
    for (auto _ : state) {
        screen->importFile(path);
        QCoreApplication::processEvents();
        state.SetIterationTime(uiSeconds(state, repo, [&] { screen->import_selected(); }));
        repo->setLoaded(before);
        repo->save();
        repo->flush();
        for (QObject* popup : f.app->window()->findChildren<QObject*>("import_report_popup"))
            QMetaObject::invokeMethod(popup, "close");
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_import_save)
    ->Args({1000, 10})
    ->Args({10000, 10})
    ->Args({10000, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Typing "user12" into the search field and taking it back letter by letter: every iteration is
// one keystroke, narrowing or widening, until the list view has laid out its new rows.
void BM_search_keystroke(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    MainScreen* m = f.app->mainScreen();
    auto* list = f.app->window()->findChild<QQuickItem*>(QStringLiteral("accounts_list_box"));
    const QStringList steps = {"u",     "us",   "use", "user", "user1", "user12",
                               "user1", "user", "use", "us",   "u",     ""};
    size_t i = 0;
    for (auto _ : state) {
        m->setSearchText(steps.at(qsizetype(i++ % size_t(steps.size()))));
        QMetaObject::invokeMethod(list, "forceLayout");
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_search_keystroke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A query pasted over the whole list: the largest narrowing one keystroke can make.
void BM_search_paste(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    MainScreen* m = f.app->mainScreen();
    auto* list = f.app->window()->findChild<QQuickItem*>(QStringLiteral("accounts_list_box"));
    for (auto _ : state) {
        state.PauseTiming();
        m->setSearchText(QString());
        QMetaObject::invokeMethod(list, "forceLayout");
        QCoreApplication::processEvents();
        state.ResumeTiming();
        m->setSearchText(QStringLiteral("user1"));
        QMetaObject::invokeMethod(list, "forceLayout");
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_search_paste)->Arg(10000)->Unit(benchmark::kMillisecond);

// The list put in another order just after the start, until the view has laid out its new
// rows: the first sort makes every row's key. Its longest stretch on the UI thread goes to
// "longest_block_ms".
void BM_sort_order(benchmark::State& state) {
    Fixture f(int(state.range(1)));
    MainScreen* m = f.app->mainScreen();
    AccountsRepository* repo = f.app->accountsRepository();
    const AccountList list = repo->accounts();
    auto* view = f.app->window()->findChild<QQuickItem*>(QStringLiteral("accounts_list_box"));
    benchmark::Counter& block = state.counters["longest_block_ms"];
    block.flags = benchmark::Counter::kAvgIterations;
    for (auto _ : state) {
        state.PauseTiming();
        m->setSortOrder(AccountFilterModel::YourOrder);
        repo->setLoaded(list); // every key to be made again
        QMetaObject::invokeMethod(view, "forceLayout");
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        m->setSortOrder(int(state.range(0)));
        blocks.begin();
        blocks.add(timer.nsecsElapsed());
        QMetaObject::invokeMethod(view, "forceLayout");
        QCoreApplication::processEvents();
        block.value += double(blocks.end()) / 1e6;
    }
}
BENCHMARK(BM_sort_order)
    ->Args({AccountFilterModel::ByName, 10000})
    ->Args({AccountFilterModel::ByIssuer, 10000})
    ->Unit(benchmark::kMillisecond);

// A list merged with other devices' changes taken in at 10,000 accounts (in your order and by
// issuer): 1,000 records edited, 20 moved, 10 added and 10 deleted elsewhere, until the view has
// laid out its rows. Its longest
// stretch on the UI thread goes to "longest_block_ms" (the merge itself runs on another thread).
void BM_take_in_merged_list(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    AccountsRepository* repo = f.app->accountsRepository();
    MainScreen* m = f.app->mainScreen();
    m->setSortOrder(int(state.range(1)));
    AccountList list = repo->accounts();
    syncing::giveIds(list);
    repo->setLoaded(list);
    AccountList merged = list;
    for (qsizetype i = 0; i < 1000; ++i)
        merged[i * 9].json()["issuer"] = "Changed elsewhere";
    for (qsizetype i = 0; i < 20; ++i)
        merged.move(i * 400 + 3, i * 400 + 200);
    for (qsizetype i = 0; i < 10; ++i)
        merged.removeAt(i * 700 + 5);
    AccountList added = makeAccounts(10);
    syncing::giveIds(added);
    for (qsizetype i = 0; i < added.size(); ++i)
        merged.insert(i * 900 + 7, added.at(i));
    auto* view = f.app->window()->findChild<QQuickItem*>(QStringLiteral("accounts_list_box"));
    bool there = false;
    for (auto _ : state) {
        uiSeconds(state, repo, [&] {
            repo->adoptMerged(there ? list : merged);
            QMetaObject::invokeMethod(view, "forceLayout");
        });
        there = !there;
    }
}
BENCHMARK(BM_take_in_merged_list)
    ->Args({10000, AccountFilterModel::YourOrder})
    ->Args({10000, AccountFilterModel::ByIssuer})
    ->Unit(benchmark::kMillisecond);

// The first keystroke after the list was read, for plain names and for names with accents (which
// take the slow folding): the search keys are made then. The model alone.
void BM_search_first_keystroke(benchmark::State& state) {
    const AccountList list = makeAccounts(int(state.range(0)));
    AccountList accented = list;
    for (Account& a : accented)
        a.json()["issuer"] = state.range(1) ? "Société Générale" : "Example";
    QTemporaryDir dir;
    AccountsRepository repo(dir.filePath(QStringLiteral("accounts.json")));
    AccountListModel rows(&repo);
    AccountFilterModel shown(&rows);
    for (auto _ : state) {
        state.PauseTiming();
        shown.setFilter(QString());
        repo.setLoaded(accented); // every key to be made again
        state.ResumeTiming();
        shown.setFilter(QStringLiteral("u"));
    }
}
} // namespace

int main(int argc, char** argv) {
    logging::install();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of their own: a sort order one benchmark chooses is not the next one's, nor the
    // person's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
