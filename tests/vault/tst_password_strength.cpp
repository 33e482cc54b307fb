// The strength estimate of a new password: what people pick first is weak whatever its length,
// and a passphrase of unrelated words is not.
#include "vault/password_strength.h"

#include <QtTest>

// Runs a table of passwords through the strength estimate and pins the scale behind it. Qt Test
// calls the data slot first, then the test slot once per row, matching the two by the _data
// suffix.
class TestPasswordStrength : public QObject {
    Q_OBJECT
private slots:
    void weakness_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("weak");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("one character") << QByteArray("a") << true;
        QTest::newRow("dictionary word") << QByteArray("password") << true;
        QTest::newRow("word with a digit and capitals") << QByteArray("Password1") << true;
        QTest::newRow("keyboard walk") << QByteArray("qwertyuiop") << true;
        QTest::newRow("long repeat") << QByteArray(40, 'a') << true;
        QTest::newRow("passphrase") << QByteArray("correct horse battery staple") << false;
        QTest::newRow("random") << QByteArray("x7#Qm!9vLp2&") << false;
        QTest::newRow("non-ASCII passphrase")
            << QByteArray("caf\xc3\xa9 m\xc3\xbasica \xc3\xa1rbol tr\xc3\xa9bol") << false;
    }
    void weakness() {
        QFETCH(QByteArray, password);
        QFETCH(bool, weak);
        QCOMPARE(vault::isWeak(password), weak);
        // The verdict and the estimate must agree on each row; the comparison is strict, so an
        // estimate exactly at the threshold is not weak.
        QCOMPARE(vault::guessBits(password) < vault::kWeakBits, weak);
    }

    void theLineIsAHundredMillionGuesses() {
        // The threshold is in bits, so about 26.6 bits stands for 1e8 guesses. QCOMPARE on doubles
        // allows a tiny relative error, which absorbs the rounding of exp2.
        QCOMPARE(std::exp2(vault::kWeakBits), 1e8);
        // That tolerance shrinks to nothing at zero, so an empty password must give exactly 0
        // bits.
        QCOMPARE(vault::guessBits(QByteArray()), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestPasswordStrength)
#include "tst_password_strength.moc"
