// The built program and its window library carry the hardening of a release build: PIE (the
// program), full RELRO with immediate binding, the stack protector and fortified libc calls, as
// readelf sees them.
#include "package/tool_run.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

// Each row pairs one of the two built files with readelf options and a regular expression, and
// passes when the output matches. The data method fills the rows from a small table, and the test
// method runs once for each. If readelf is not found, initTestCase fails and Qt Test runs no row
// at all.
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
            bool programOnly; // a library is position-independent without being an executable
        };
        // Six checks give six program rows, and the four not marked programOnly give a library row
        // too, so ten in all. In the last pattern __printf_chk matches but __stack_chk_fail does
        // not, so the stack protector cannot pass for a fortified call.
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
            {"fortified calls", {"--dyn-syms", "-W"}, R"(\b__(?!stack_chk)\w+_chk\b)", true, false},
        };
        for (const Check& c : checks) {
            QTest::addRow("program: %s", c.name) << QStringLiteral(VORLIX_PROGRAM) << c.readelf
                                                 << QString::fromLatin1(c.pattern) << c.releaseOnly;
            if (!c.programOnly)
                QTest::addRow("window library: %s", c.name)
                    << QStringLiteral(VORLIX_WINDOW_LIBRARY) << c.readelf
                    << QString::fromLatin1(c.pattern) << c.releaseOnly;
        }
    }
    void program() {
        QFETCH(QString, file);
        QFETCH(QStringList, readelf);
        QFETCH(QString, pattern);
        QFETCH(bool, releaseOnly);
        if (releaseOnly && !VORLIX_HARDENED)
            QSKIP("this build is not hardened (sanitizer or debug configuration)");
        // The stream operator appends to the fetched list itself, so the failure message below,
        // which joins that list, names the file as well as the options.
        const ToolRun run = runTool(QStringLiteral("readelf"), readelf << file);
        QVERIFY2(run.ok(), qPrintable(run.describe()));
        const QRegularExpression re(pattern);
        // An invalid expression matches nothing and would otherwise read as missing hardening.
        QVERIFY(re.isValid());
        QVERIFY2(re.match(run.out).hasMatch(),
                 qPrintable(QStringLiteral("no match for %1 in: readelf %2")
                                .arg(pattern, readelf.join(QLatin1Char(' ')))));
    }
};

QTEST_GUILESS_MAIN(TestHardening)
#include "tst_hardening.moc"
