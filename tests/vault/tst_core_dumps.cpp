// Core dumps off: the limit reads back as zero and the process is no longer dumpable.
#include "vault/core_dumps.h"

#include <QtTest>
#include <sys/prctl.h>
#include <sys/resource.h>

class TestCoreDumps : public QObject {
    Q_OBJECT
private slots:
    void disablesCoreDumps() {
        QVERIFY(vault::disableCoreDumps());
        struct rlimit limit {};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &limit), 0);
        QCOMPARE(limit.rlim_cur, rlim_t(0));
        QCOMPARE(limit.rlim_max, rlim_t(0));
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        // A second call (another component asking again) still succeeds.
        QVERIFY(vault::disableCoreDumps());
    }
};

QTEST_GUILESS_MAIN(TestCoreDumps)
#include "tst_core_dumps.moc"
