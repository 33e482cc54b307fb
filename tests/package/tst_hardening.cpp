// The built program carries the hardening of a release build: PIE, full RELRO with immediate
// binding, the stack protector and fortified libc calls, as readelf sees them; the code readers'
// module likewise, as far as a loadable module can show it. A release build also lays out the
// program's start-up code together, in the order of cmake/startup_order.txt.
#include "package/tool_run.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

class TestHardening : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty(),
                 "readelf missing (binutils)");
    }

    void program_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("readelf");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("releaseOnly"); // sanitizer and debug builds go without
        struct Check {
            const char* name;
            QStringList readelf;
            const char* pattern;
            bool releaseOnly;
            bool programOnly; // what only an executable carries
        };
        const Check checks[] = {
            {"position-independent executable", {"-hW"}, R"(Type:\s+DYN\b)", false, true},
            {"PIE flag", {"-dW"}, R"(\(FLAGS_1\).*\bPIE\b)", false, true},
            {"RELRO segment", {"-lW"}, R"(\bGNU_RELRO\b)", false, false},
            {"immediate binding",
             {"-dW"},
             R"(\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b)",
             true,
             false},
            {"stack protector", {"--dyn-syms", "-W"}, R"(\b__stack_chk_fail\b)", true, false},
            {"fortified calls", {"--dyn-syms", "-W"}, R"(\b__(?!stack_chk)\w+_chk\b)", true, true},
        };
        // The code readers' module is built with the same flags; it makes no libc call that
        // fortifying would change, so it has no checked calls to show.
        const std::pair<const char*, QString> files[] = {
            {"program", QStringLiteral(VORLIX_PROGRAM)},
            {"module", QStringLiteral(VORLIX_CODECS_MODULE)}};
        for (const auto& [fileName, path] : files) {
            for (const Check& c : checks) {
                if (c.programOnly && path != QLatin1String(VORLIX_PROGRAM))
                    continue;
                QTest::addRow("%s: %s", fileName, c.name)
                    << path << c.readelf << QString::fromLatin1(c.pattern) << c.releaseOnly;
            }
        }
    }
    void program() {
        QFETCH(QString, file);
        QFETCH(QStringList, readelf);
        QFETCH(QString, pattern);
        QFETCH(bool, releaseOnly);
        if (releaseOnly && !VORLIX_HARDENED)
            QSKIP("this build is not hardened (sanitizer or debug configuration)");
        const ToolRun run = runTool(QStringLiteral("readelf"), readelf << file);
        QVERIFY2(run.ok(), qPrintable(run.describe()));
        const QRegularExpression re(pattern);
        QVERIFY(re.isValid());
        QVERIFY2(re.match(run.out).hasMatch(),
                 qPrintable(QStringLiteral("no match for %1 in: readelf %2")
                                .arg(pattern, readelf.join(QLatin1Char(' ')))));
    }

    // The functions a start runs follow one another in the listed order, and the compiled QML of
    // the views opened later lies after that of the first frame's. Names defined more than once
    // (local copies in several files) say nothing about the order and are left out.
    void startupCodeTogether() {
        if (!VORLIX_STARTUP_ORDERED)
            QSKIP("this build does not order its sections (no gold linker, or not a release)");
        QFile order(QStringLiteral(VORLIX_STARTUP_ORDER));
        QVERIFY2(order.open(QIODevice::ReadOnly), qPrintable(order.errorString()));
        QStringList functions, laterViews;
        const QRegularExpression view(
            QStringLiteral(R"(^\.rodata\.\*_0x5f_Vorlix_qml_(\w+)_qml\*$)"));
        for (const QByteArray& raw : order.readAll().split('\n')) {
            const QString line = QString::fromLatin1(raw.trimmed());
            if (line.startsWith(QLatin1String(".text.")) && !line.contains(QLatin1Char('*')))
                functions << line.mid(6);
            else if (const auto m = view.match(line); m.hasMatch())
                laterViews << m.captured(1);
        }
        QVERIFY(functions.size() > 100);
        QVERIFY(!laterViews.isEmpty());

        const ToolRun nm =
            runTool(QStringLiteral("nm"), {QStringLiteral("--defined-only"), VORLIX_PROGRAM});
        QVERIFY2(nm.ok(), qPrintable(nm.describe()));
        QHash<QString, qulonglong> address;
        QHash<QString, int> seen;
        for (const QString& line : nm.out.split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f.size() == 3) {
                address.insert(f[2], f[0].toULongLong(nullptr, 16));
                ++seen[f[2]];
            }
        }
        qulonglong previous = 0;
        int found = 0, inOrder = 0;
        for (const QString& name : std::as_const(functions)) {
            if (seen.value(name) != 1)
                continue;
            const qulonglong at = address.value(name);
            if (found++ > 0 && at >= previous) // a constructor's aliases share its address
                ++inOrder;
            previous = at;
        }
        QVERIFY2(found > 100, qPrintable(QStringLiteral("%1 listed functions found").arg(found)));
        QVERIFY2(inOrder >= (found - 1) * 95 / 100,
                 qPrintable(QStringLiteral("%1 of %2 in order").arg(inOrder).arg(found - 1)));

        const QRegularExpression unit(QStringLiteral(R"(_0x5f_Vorlix_qml_(\w+)_qml7qmlDataE$)"));
        qulonglong lastFirstFrame = 0, firstLater = ~0ULL;
        for (auto it = address.cbegin(); it != address.cend(); ++it) {
            const auto m = unit.match(it.key());
            if (!m.hasMatch())
                continue;
            if (laterViews.contains(m.captured(1)))
                firstLater = std::min(firstLater, it.value());
            else
                lastFirstFrame = std::max(lastFirstFrame, it.value());
        }
        QVERIFY(lastFirstFrame > 0 && firstLater != ~0ULL);
        QVERIFY2(lastFirstFrame < firstLater, "a later view's QML lies among the first frame's");
    }
};

QTEST_GUILESS_MAIN(TestHardening)
#include "tst_hardening.moc"
