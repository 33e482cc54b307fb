// The built program carries the hardening of a release build: PIE, full RELRO with immediate
// binding, the stack protector and fortified libc calls, as readelf sees them.
#include "package/tool_run.h"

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
        QTest::addColumn<QStringList>("readelf");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("releaseOnly"); // sanitizer and debug builds go without
        QTest::newRow("position-independent executable")
            << QStringList{"-hW"} << R"(Type:\s+DYN\b)" << false;
        QTest::newRow("PIE flag") << QStringList{"-dW"} << R"(\(FLAGS_1\).*\bPIE\b)" << false;
        QTest::newRow("RELRO segment") << QStringList{"-lW"} << R"(\bGNU_RELRO\b)" << false;
        QTest::newRow("immediate binding")
            << QStringList{"-dW"} << R"(\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b)" << true;
        QTest::newRow("stack protector")
            << QStringList{"--dyn-syms", "-W"} << R"(\b__stack_chk_fail\b)" << true;
        QTest::newRow("fortified calls")
            << QStringList{"--dyn-syms", "-W"} << R"(\b__(?!stack_chk)\w+_chk\b)" << true;
    }
    void program() {
        QFETCH(QStringList, readelf);
        QFETCH(QString, pattern);
        QFETCH(bool, releaseOnly);
        if (releaseOnly && !VORLIX_HARDENED)
            QSKIP("this build is not hardened (sanitizer or debug configuration)");
        const ToolRun run =
            runTool(QStringLiteral("readelf"), readelf << QStringLiteral(VORLIX_PROGRAM));
        QVERIFY2(run.ok(), qPrintable(run.describe()));
        const QRegularExpression re(pattern);
        QVERIFY(re.isValid());
        QVERIFY2(re.match(run.out).hasMatch(),
                 qPrintable(QStringLiteral("no match for %1 in: readelf %2")
                                .arg(pattern, readelf.join(QLatin1Char(' ')))));
    }
};

QTEST_GUILESS_MAIN(TestHardening)
#include "tst_hardening.moc"
