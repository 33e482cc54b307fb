// The password file: its first line without the line break, from an owner-only file only.
#include "vault/password_file.h"

#include "core/errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <thread>

using namespace vault;

namespace {
// Puts the content in a file named "password" inside dir and gives back its path, or an empty
// string if the file can't be opened. The caller must keep dir alive while it uses the path, since
// QTemporaryDir deletes the folder when destroyed.
QString writeFile(const QTemporaryDir& dir, const QByteArray& content, int mode) {
    const QString path = dir.filePath(QStringLiteral("password"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(content);
    // The mode is set last, after the content is written, so a 0400 file can still be filled. An
    // explicit chmod also isn't cut down by the umask, so a mode such as 0620 arrives whole.
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    return path;
}

QByteArray bytesOf(const SecureBuffer& b) {
    return QByteArray(b.data(), qsizetype(b.size()));
}
} // namespace

class TestPasswordFile : public QObject {
    Q_OBJECT
private slots:
    void firstLine_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("LF") << QByteArray("s3cret\n") << 0600 << QByteArray("s3cret");
        QTest::newRow("CRLF") << QByteArray("s3cret\r\n") << 0600 << QByteArray("s3cret");
        QTest::newRow("no line break") << QByteArray("s3cret") << 0600 << QByteArray("s3cret");
        QTest::newRow("only the first line")
            << QByteArray("s3cret\nsecond\n") << 0600 << QByteArray("s3cret");
        QTest::newRow("one break only") << QByteArray("s3cret\n\n") << 0600 << QByteArray("s3cret");
        // A CR counts as part of the line break only directly before an LF. Here none follows, so
        // it stays; in the next row "\r\r\n" loses its last two bytes and keeps the first CR.
        QTest::newRow("lone CR is part of it")
            << QByteArray("s3cret\r") << 0600 << QByteArray("s3cret\r");
        QTest::newRow("one CR only")
            << QByteArray("s3cret\r\r\n") << 0600 << QByteArray("s3cret\r");
        QTest::newRow("blanks kept")
            << QByteArray(" s3 cret \n") << 0600 << QByteArray(" s3 cret ");
        QTest::newRow("UTF-8 as is") << QByteArray("p\xc3\xa4ss\xe2\x98\x83\n") << 0600
                                     << QByteArray("p\xc3\xa4ss\xe2\x98\x83");
        QTest::newRow("read-only") << QByteArray("s3cret\n") << 0400 << QByteArray("s3cret");
        // The limit counts the line without its break: the file is two bytes over
        // kMaxPasswordFileLine and still accepted.
        QTest::newRow("longest line") << QByteArray(int(kMaxPasswordFileLine), 'x') + "\r\n"
                                      << 0600 << QByteArray(int(kMaxPasswordFileLine), 'x');
    }
    void firstLine() {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QByteArray, password);
        QTemporaryDir dir;
        QCOMPARE(bytesOf(readPasswordFile(writeFile(dir, content, mode))), password);
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        // One group or other bit is enough for this refusal: 0640 fails on 040 alone, 0602 on 002
        // alone.
        const QString others = QStringLiteral("is readable or writable by other users");
        QTest::newRow("group may read") << QByteArray("s3cret\n") << 0640 << others;
        QTest::newRow("group may write") << QByteArray("s3cret\n") << 0620 << others;
        QTest::newRow("others may read") << QByteArray("s3cret\n") << 0604 << others;
        QTest::newRow("others may write") << QByteArray("s3cret\n") << 0602 << others;
        QTest::newRow("usual umask") << QByteArray("s3cret\n") << 0644 << others;
        QTest::newRow("empty file") << QByteArray() << 0600 << QStringLiteral("is empty");
        // The second line never stands in for an empty first one.
        QTest::newRow("empty first line")
            << QByteArray("\ns3cret\n") << 0600 << QStringLiteral("is empty");
        QTest::newRow("only CRLF") << QByteArray("\r\n") << 0600 << QStringLiteral("is empty");
        // One byte past the longest accepted line, with no break to account for it.
        QTest::newRow("too long") << QByteArray(int(kMaxPasswordFileLine) + 1, 's') << 0600
                                  << QStringLiteral("is longer than");
    }
    void refused() {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = writeFile(dir, content, mode);
        try {
            readPasswordFile(path);
            QFAIL("accepted");
        } catch (const VorlixError& e) {
            // The path must be in the message too, so the user can tell which file was refused.
            QVERIFY2(e.message().contains(message) && e.message().contains(path),
                     qPrintable(e.message()));
            // An error may end up on a screen or in a log, so it must not quote the content.
            QVERIFY(!e.message().contains(QLatin1String("s3cret")));
        }
    }

    void missingFileOrFolderIsRefused() {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(VorlixError, readPasswordFile(dir.filePath("none")));
        QVERIFY_THROWS_EXCEPTION(VorlixError, readPasswordFile(dir.path()));
    }

    // A pipe (`--password-file <(command)`) has no size and is read as it comes.
    void readsFromAPipe() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
        // thread.
        std::thread writer([&] {
            QFile fifo(path);
            // Unbuffered sends each write on its own, so the reader may get "s3c" first and has to
            // go on until the line break to return "s3cret".
            if (fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                fifo.write("s3c");
                fifo.write("ret\nrest");
            }
        });
        const QByteArray password = bytesOf(readPasswordFile(path));
        // Joined before the comparison, because a failing QCOMPARE returns at once and destroying
        // a joinable std::thread ends the program.
        writer.join();
        QCOMPARE(password, QByteArray("s3cret"));
    }
};

QTEST_GUILESS_MAIN(TestPasswordFile)
#include "tst_password_file.moc"
