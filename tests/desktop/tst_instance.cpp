// One instance per user and data folder: the message reader, the private socket folder, the
// server's refusals, and two real processes handing over.
#include "core/logging.h"
#include "desktop/handover_message.h"
#include "desktop/instance.h"
#include "support/temp_env.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using instance::HandOver;
using instance::ParseResult;
using Status = instance::ParseResult::Status;

// Lets Status travel inside a QVariant, which addColumn<Status> and QFETCH need. The macro
// specialises a Qt template, so it has to stand at global scope and before the first use.
Q_DECLARE_METATYPE(instance::ParseResult::Status)

namespace {

// A log check further down looks for the first characters of this secret, so a new secret here
// needs a new check there.
const QString kLink =
    QStringLiteral("otpauth://totp/Acme:alice?secret=JBFHX9CSUMMI2IFV&issuer=Acme");

// Writes the number big-endian, whatever the machine's byte order: 70000 is 0x00011170 and becomes
// the bytes 00 01 11 70.
QByteArray u32(quint32 v) {
    QByteArray out(4, '\0');
    out[0] = char(v >> 24);
    out[1] = char(v >> 16);
    out[2] = char(v >> 8);
    out[3] = char(v);
    return out;
}
// The length counts the body only, not the eight bytes of magic and length before it:
// frame(u32(0)) is 12 bytes long and announces 4.
QByteArray frame(const QByteArray& body) {
    return QByteArray("VXH1") + u32(quint32(body.size())) + body;
}
// The length is in UTF-8 bytes, not characters. An empty argument is just four zero bytes.
QByteArray arg(const QByteArray& utf8) {
    return u32(quint32(utf8.size())) + utf8;
}

// A plain client that sends what it is given and reads until the server hangs up.
QByteArray rawExchange(const QString& path, const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // Only the name's bytes are copied; the zeroed addr supplies the NUL after them.
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    // Stays empty both when the connection fails and when the server hangs up without a reply, so
    // callers also check the log to learn why.
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        // Bounds each wait for the server: if it neither answers nor closes within ten seconds,
        // recv() fails and the loop ends. The sending side is left open on purpose of the
        // quiet-peer case: the server must see silence there, not an end of stream.
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        char buf[64];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof(buf), 0)) > 0)
            answer.append(buf, n);
    }
    ::close(fd);
    return answer;
}

// A socket file nobody listens on any more, as a crashed instance leaves it.
void leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    // bind() creates the socket file and close() does not remove it. As listen() is not called, a
    // later connect finds the file but no listener.
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0);
    ::close(fd);
}

// Sets an environment variable for one scope.
class EnvVar {
public:
    // A null value unsets the variable, while an empty but non-null one sets it to nothing. The
    // old state is taken before the change so that the destructor can put it back.
    EnvVar(const char* name, const QByteArray& value) : m_name(name) {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Scopes may nest: an inner TMPDIR gives way to the outer one at the end of its block. m_had
    // keeps a variable that was set but empty apart from one that was not set.
    ~EnvVar() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Polls without waiting, so the calling thread can go on running the server's events between two
// looks. The futures come from std::launch::async; a deferred one would not become ready here.
template <typename T> bool ready(const std::future<T>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Callers note history().size() before a step and pass it as `from`, so a line logged by an
// earlier step cannot satisfy the check.
QString lastLogLines(qsizetype from) {
    return logging::history().mid(from).join(u'\n');
}

} // namespace

// Tests that open a socket first point XDG_RUNTIME_DIR at a temporary folder, for themselves or
// for the processes they start, which keeps them apart from an instance the user is running. Where
// client and server share the process, the client blocks on a worker thread while the test thread
// runs the server's events.
class TestInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        logging::install();
        // Reads the lines logged since a given count: none may have been dropped meanwhile.
        logging::setHistoryLimit(100000);
    }

    // Incomplete rows are beginnings that more bytes could still make valid; Invalid rows can no
    // longer become a message. The error text is compared exactly, so rewording it in the parser
    // means changing it here too.
    void readsMessages_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QStringList>("arguments");
        // A plain string literal streamed into a row is stored as a QString, so it fits this
        // column.
        QTest::addColumn<QString>("error");
        const QString tooLarge = QStringLiteral("message larger than 65536 bytes");
        const QString malformed = QStringLiteral("malformed message");
        QTest::newRow("no arguments")
            << frame(u32(0)) << Status::Complete << QStringList{} << QString();
        // The first argument has 12 characters but takes 15 bytes, as ä needs two and ✓ three. The
        // length prefix must say 15.
        QTest::newRow("two arguments, one empty")
            << frame(u32(2) + arg("/tmp/ä ✓.png") + arg("")) << Status::Complete
            << QStringList{QStringLiteral("/tmp/ä ✓.png"), QString()} << QString();
        QTest::newRow("nothing yet")
            << QByteArray() << Status::Incomplete << QStringList{} << QString();
        QTest::newRow("part of the magic")
            << QByteArray("VX") << Status::Incomplete << QStringList{} << QString();
        // The header announces a body of four bytes and none has arrived.
        QTest::newRow("header only")
            << frame(u32(0)).left(8) << Status::Incomplete << QStringList{} << QString();
        QTest::newRow("another protocol") << QByteArray("GET / HTTP/1.1\r\n") << Status::Invalid
                                          << QStringList{} << "not a hand-over message";
        // Two bytes are enough to refuse: the second already differs from the magic, so there is
        // no wait for the other two.
        QTest::newRow("wrong start at once")
            << QByteArray("VY") << Status::Invalid << QStringList{} << "not a hand-over message";
        // Refused from the header alone: the reader never waits for 4 GiB.
        QTest::newRow("announces too much")
            << QByteArray("VXH1") + u32(0xffffffff) << Status::Invalid << QStringList{} << tooLarge;
        // The cap of 65536 includes the 8-byte header, which leaves 65528 for the body. This row
        // announces 65529.
        QTest::newRow("one byte over the cap") << QByteArray("VXH1") + u32(65536 - 8 + 1)
                                               << Status::Invalid << QStringList{} << tooLarge;
        // The stray byte comes after the announced length, unlike the "bytes between arguments"
        // row, where the length covers the surplus. The two cases have different errors.
        QTest::newRow("bytes after the message")
            << frame(u32(0)) + 'x' << Status::Invalid << QStringList{} << "bytes after the message";
        // A body of length zero has no room even for the four-byte argument count, so it is not
        // the same as a message without arguments.
        QTest::newRow("empty body") << frame({}) << Status::Invalid << QStringList{} << malformed;
        // The announced body is all there but holds one argument instead of three. More bytes
        // could not mend it, hence Invalid and not Incomplete.
        QTest::newRow("count past the body")
            << frame(u32(3) + arg("a")) << Status::Invalid << QStringList{} << malformed;
        // The argument claims 100 bytes where three are left in the body.
        QTest::newRow("length past the body")
            << frame(u32(1) + u32(100) + "abc") << Status::Invalid << QStringList{} << malformed;
        // The arguments must use up the body exactly; here two bytes remain after the only one.
        QTest::newRow("bytes between arguments")
            << frame(u32(1) + arg("a") + "zz") << Status::Invalid << QStringList{} << malformed;
        QTest::newRow("not UTF-8") << frame(u32(1) + arg("\xff\xfe")) << Status::Invalid
                                   << QStringList{} << "argument that is not UTF-8";
        // 0xc3 opens a two-byte character whose second byte is missing. The argument's own length
        // is complete, so this is an error and not a reason to wait.
        QTest::newRow("cut UTF-8") << frame(u32(1) + arg("\xc3")) << Status::Invalid
                                   << QStringList{} << "argument that is not UTF-8";
        // The explicit size of 3 is needed: built from the literal alone, the array would end
        // before the NUL.
        QTest::newRow("NUL") << frame(u32(1) + arg(QByteArray("a\0b", 3))) << Status::Invalid
                             << QStringList{} << "argument with a NUL character";
    }
    void readsMessages() {
        QFETCH(QByteArray, bytes);
        QFETCH(Status, status);
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const ParseResult r = instance::parseMessage(bytes);
        QCOMPARE(r.status, status);
        QCOMPARE(r.arguments, arguments);
        QCOMPARE(r.error, error);
    }

    void encodesWhatItReads() {
        // Awkward content that must come back unchanged: an empty argument, a line break, and a
        // leading byte order mark, which a decoder that strips such marks would lose.
        const QStringList args{kLink, QStringLiteral("/home/u/Ünïcødé/code.png"), QString(),
                               QStringLiteral("line\nbreak"), QStringLiteral("\uFEFFbom")};
        const std::optional<QByteArray> bytes = instance::encodeMessage(args);
        QVERIFY(bytes);
        // Every cut of a good message is only "not yet".
        for (qsizetype n = 0; n < bytes->size(); ++n)
            QCOMPARE(instance::parseMessage(bytes->left(n)).status, Status::Incomplete);
        const ParseResult r = instance::parseMessage(*bytes);
        QCOMPARE(r.status, Status::Complete);
        QCOMPARE(r.arguments, args);

        // The cap holds the whole frame: 16 bytes of framing around one argument.
        const std::optional<QByteArray> largest =
            instance::encodeMessage({QString(65536 - 16, u'a')});
        // The 16 bytes are 8 of header, 4 of count and 4 of argument length, so 65520 letters fill
        // the frame to exactly 65536.
        QVERIFY(largest && largest->size() == 65536);
        QCOMPARE(instance::parseMessage(*largest).status, Status::Complete);
        // One letter more makes 65537 bytes, and the encoder returns nothing instead of a message
        // the parser would refuse.
        QVERIFY(!instance::encodeMessage({QString(65536 - 15, u'a')}));
        QVERIFY(!instance::encodeMessage({QStringLiteral("a") + QChar(0) + QStringLiteral("b")}));
    }

    void socketLivesInAPrivateFolderKeyedByTheDataFolder() {
        QTemporaryDir runtime, data;
        const EnvVar xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString path = instance::socketPath(data.path());
        QVERIFY(path.startsWith(runtime.path() + "/vorlix/"));
        QVERIFY(path.endsWith(".socket"));
        // Asking for the path also creates the folder, and with access for its owner only.
        QCOMPARE(fileMode(runtime.filePath("vorlix")), 0700);

        // The same folder however it is written; another folder, another socket.
        QVERIFY(QFile::link(data.path(), runtime.filePath("alias")));
        QCOMPARE(instance::socketPath(runtime.filePath("alias")), path);
        // "sub" does not exist, so the path has to be tidied as text; looking it up on disk would
        // fail.
        QCOMPARE(instance::socketPath(data.path() + "/sub/.."), path);
        QVERIFY(instance::socketPath(data.filePath("other")) != path);
        // A data folder that does not exist yet must also give one socket, with or without the
        // trailing slash.
        QCOMPARE(instance::socketPath(data.filePath("not-yet")),
                 instance::socketPath(data.filePath("not-yet/")));

        // A folder we made earlier that lost its protection gets it back.
        QVERIFY(
            QFile::setPermissions(runtime.filePath("vorlix"), QFileDevice::Permissions(0x7777)));
        // 0x7777 is Qt's layout, one hex digit each for owner, user, group and other, so the
        // folder was at mode 0777. The call is made for its side effect of closing the folder
        // again.
        QVERIFY(!instance::socketPath(data.path()).isEmpty());
        QCOMPARE(fileMode(runtime.filePath("vorlix")), 0700);
    }

    void withoutARuntimeFolderUsesAPrivateOneInTemp() {
        QTemporaryDir tmp, data;
        // The null array unsets the variable, which makes socketPath() fall back to the temporary
        // folder.
        const EnvVar xdg("XDG_RUNTIME_DIR", QByteArray());
        const EnvVar tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
        const QString own = tmp.filePath(QStringLiteral("vorlix-runtime-%1").arg(::getuid()));
        // The fallback stands in for the runtime folder, so the same "vorlix" folder appears
        // inside it.
        QVERIFY(instance::socketPath(data.path()).startsWith(own + "/vorlix/"));
        QCOMPARE(fileMode(own), 0700);

        {
            // Not a folder someone else prepared for us: a link to elsewhere is refused.
            QTemporaryDir tmp2, elsewhere;
            const EnvVar tmpdir2("TMPDIR", QFile::encodeName(tmp2.path()));
            // The link leads to a private folder of our own, so being a link is the only ground
            // for refusal.
            QVERIFY(
                QFile::link(elsewhere.path(),
                            tmp2.filePath(QStringLiteral("vorlix-runtime-%1").arg(::getuid()))));
            const qsizetype logStart = logging::history().size();
            QVERIFY(instance::socketPath(data.path()).isEmpty());
            QVERIFY(lastLogLines(logStart).contains("DESKTOP: No private runtime folder at " +
                                                    tmp2.path() + "/vorlix-runtime-"));
            QVERIFY(lastLogLines(logStart).contains(": it is a symbolic link"));
        }
        {
            // Ours, but open to others: someone may have been in it. It is refused as it is,
            // not quietly closed.
            QTemporaryDir tmp4;
            const EnvVar tmpdir4("TMPDIR", QFile::encodeName(tmp4.path()));
            const QString loose =
                tmp4.filePath(QStringLiteral("vorlix-runtime-%1").arg(::getuid()));
            QVERIFY(QDir().mkdir(loose));
            // A separate chmod, because the umask would take bits away from the mode that mkdir
            // gives.
            QVERIFY(::chmod(QFile::encodeName(loose).constData(), 0777) == 0);
            const qsizetype logStart = logging::history().size();
            QVERIFY(instance::socketPath(data.path()).isEmpty());
            QVERIFY2(lastLogLines(logStart).contains("DESKTOP: No private runtime folder at " +
                                                     loose + ": its mode 0777 lets other users in"),
                     qPrintable(lastLogLines(logStart)));
            // The refusal must leave no trace: the mode is as before and nothing was created
            // inside. This differs from the "vorlix" folder under the runtime folder, whose mode
            // is repaired.
            QCOMPARE(fileMode(loose), 0777);
            QVERIFY(!QFileInfo::exists(loose + "/vorlix"));
        }
        // Giving a folder to another user takes root, so this part is skipped in ordinary runs.
        if (::getuid() == 0) {
            // A folder of another user (root can make one) is refused too.
            QTemporaryDir tmp3;
            const EnvVar tmpdir3("TMPDIR", QFile::encodeName(tmp3.path()));
            const QByteArray squat =
                QFile::encodeName(tmp3.filePath(QStringLiteral("vorlix-runtime-0")));
            // Mode 0700 would pass the check on the mode, which leaves the owner as the only
            // reason to refuse.
            QVERIFY(::mkdir(squat.constData(), 0700) == 0);
            QVERIFY(::chown(squat.constData(), 65534, 65534) == 0);
            const qsizetype logStart = logging::history().size();
            QVERIFY(instance::socketPath(data.path()).isEmpty());
            QVERIFY(lastLogLines(logStart).contains(": it belongs to user id 65534"));
        }
    }

    // The whole exchange in one process: the sender runs on a worker thread while the server
    // answers on this one.
    void serverTakesAMessageAndAnswers() {
        QTemporaryDir runtime, data;
        const EnvVar xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString path = instance::socketPath(data.path());
        instance::Server server;
        QCOMPARE(server.listen(path), instance::Server::ListenResult::Listening);
        QCOMPARE(fileMode(path), 0600);
        QSignalSpy received(&server, &instance::Server::argumentsReceived);
        QSignalSpy activate(&server, &instance::Server::activateRequested);

        const qsizetype logStart = logging::history().size();
        const QStringList args{kLink, QStringLiteral("/tmp/code.png")};
        // sendToRunning() blocks until it is answered, and the answer comes from this thread's
        // event loop. Called here directly, it would wait out its 5000 ms.
        auto sent = std::async(std::launch::async,
                               [&] { return instance::sendToRunning(data.path(), args, 5000); });
        // QTRY_VERIFY runs the event loop while it waits, and that is what lets the server accept,
        // read and reply. get() must come after it, since it would block the loop.
        QTRY_VERIFY(ready(sent));
        QCOMPARE(sent.get(), HandOver::Delivered);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0][0].toStringList(), args);
        QCOMPARE(activate.size(), 1);
        const QString log = lastLogLines(logStart);
        QVERIFY(log.contains("DESKTOP: Hand-over received: 2 argument(s)"));
        // The log may give the number of arguments but not their content: neither the link's
        // secret nor the file name.
        QVERIFY(!log.contains("JBSWY3DP") && !log.contains("code.png"));

        // A second server on the same socket sees the first and leaves it alone.
        instance::Server second;
        QCOMPARE(second.listen(path), instance::Server::ListenResult::AnotherInstance);
        auto again = std::async(std::launch::async,
                                [&] { return instance::sendToSocket(path, {}, 5000, ::getuid()); });
        QTRY_VERIFY(ready(again));
        QCOMPARE(again.get(), HandOver::Delivered);
        // A hand-over without arguments still emits argumentsReceived, with an empty list.
        QCOMPARE(received.size(), 2);

        // Closing removes the socket: the next sender finds nobody.
        server.close();
        QVERIFY(!QFile::exists(path));
        // With no listener the call returns without needing the server's replies, so it can run on
        // this thread.
        QCOMPARE(instance::sendToSocket(path, {}, 1000, ::getuid()), HandOver::NoInstance);
    }

    void staleSocketIsReplacedOnlyWhenNobodyAnswers() {
        QTemporaryDir runtime, data;
        const EnvVar xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString path = instance::socketPath(data.path());
        // socketPath() has to come first, as it creates the folder in which the stale file is
        // bound.
        leaveStaleSocket(path);
        QCOMPARE(instance::sendToSocket(path, {}, 1000, ::getuid()), HandOver::NoInstance);
        instance::Server server;
        // bind() fails on a path that already exists, so listen() can succeed only by clearing
        // away the dead file.
        QCOMPARE(server.listen(path), instance::Server::ListenResult::Listening);
        QVERIFY(server.isListening());
    }

    void refusesStrangersAndBadMessages() {
        QTemporaryDir runtime, data;
        const EnvVar xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString path = instance::socketPath(data.path());
        instance::Server server;
        QCOMPARE(server.listen(path), instance::Server::ListenResult::Listening);
        QSignalSpy received(&server, &instance::Server::argumentsReceived);
        // Sends raw bytes from a worker thread while this one serves, and returns once the server
        // has hung up. An empty result means the server sent no reply.
        const auto exchange = [&](const QByteArray& bytes) {
            auto f = std::async(std::launch::async, [&] { return rawExchange(path, bytes); });
            // A hand-written loop, because QTRY_VERIFY contains a bare return and cannot be used
            // in a lambda that returns a value.
            while (!ready(f))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return f.get();
        };

        qsizetype logStart = logging::history().size();
        // A marker carried by the three bad messages below; the check after them makes sure that
        // no refusal quotes what was received.
        const QByteArray secretBody = "otpauth://totp/x?secret=SHOULDNOTBELOGGED";
        // Announces 70000 bytes: refused on the header, before the rest is read.
        QCOMPARE(exchange(QByteArray("VXH1") + u32(70000) + secretBody), QByteArray());
        QVERIFY(lastLogLines(logStart).contains(
            "DESKTOP: Hand-over refused: message larger than 65536 bytes"));
        QCOMPARE(exchange("GET /" + secretBody + " HTTP/1.0\r\n\r\n"), QByteArray());
        QCOMPARE(exchange(frame(u32(1) + arg("\xff" + secretBody))), QByteArray());
        QVERIFY(
            lastLogLines(logStart).contains("DESKTOP: Hand-over refused: not a hand-over message"));
        QVERIFY(lastLogLines(logStart).contains(
            "DESKTOP: Hand-over refused: argument that is not UTF-8"));
        QVERIFY(!lastLogLines(logStart).contains("SHOULDNOTBELOGGED"));
        // A sender whose message does not fit sends nothing at all.
        QCOMPARE(instance::sendToSocket(path, {QString(70000, u'a')}, 1000, ::getuid()),
                 HandOver::Refused);

        // A peer of another user id is turned away before it is read.
        logStart = logging::history().size();
        // The test cannot connect as another user, so the server is told to expect a different id
        // instead. The connection then comes from the wrong one.
        server.setAllowedUid(::getuid() + 1);
        auto stranger = std::async(std::launch::async, [&] {
            return instance::sendToSocket(path, {kLink}, 5000, ::getuid());
        });
        QTRY_VERIFY(ready(stranger));
        QCOMPARE(stranger.get(), HandOver::Refused);
        QVERIFY(lastLogLines(logStart).contains(
            QStringLiteral("DESKTOP: Hand-over refused: connection from user id %1")
                .arg(::getuid())));
        // Must be put back, or the quiet peer below would be refused for its user id before its
        // time ran out.
        server.setAllowedUid(::getuid());

        // And the sender does not talk to a socket of another user id.
        logStart = logging::history().size();
        // The last argument is the user id the sender expects behind the socket. The mismatch
        // makes it give up before it needs an answer, so no worker thread is required.
        QCOMPARE(instance::sendToSocket(path, {kLink}, 1000, ::getuid() + 1), HandOver::Refused);
        QVERIFY(lastLogLines(logStart).contains(
            "DESKTOP: Hand-over not sent: the socket belongs to another user"));

        // A peer that starts and goes quiet is dropped when its time is up.
        server.setIdleTimeout(50);
        logStart = logging::history().size();
        // The magic alone is a valid beginning, so only the timeout can end this connection. Its
        // 50 ms are far below the ten seconds rawExchange waits.
        QCOMPARE(exchange("VXH1"), QByteArray());
        QVERIFY(lastLogLines(logStart).contains(
            "DESKTOP: Hand-over refused: no complete message in time"));
        // The spy has watched since the start, so this covers the whole test: none of the refused
        // messages reached the application.
        QCOMPARE(received.size(), 0);
    }

    void senderGivesUpOnAnInstanceThatDoesNotAnswer() {
        QTemporaryDir runtime, data;
        const EnvVar xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        instance::Server server;
        QCOMPARE(server.listen(instance::socketPath(data.path())),
                 instance::Server::ListenResult::Listening);
        // This thread is the server's and is busy sending: the connection is accepted by the
        // system, but nobody reads it.
        QCOMPARE(instance::sendToRunning(data.path(), {kLink}, 200), HandOver::NoAnswer);
    }

    // Two real processes: the second hands over a link and a relative image path and exits 0,
    // printing nothing; one with another runtime folder (another user) or another data folder
    // does not reach the first.
    void secondProcessHandsOver() {
        QTemporaryDir runtime, otherRuntime, data, otherData, work;
        QProcess first;
        first.setProcessEnvironment([&] {
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_RUNTIME_DIR", runtime.path());
            return env;
        }());
        first.setWorkingDirectory(work.path());
        first.start(DESKTOP_HELPER, {"instance", data.path(), "own.png"});
        QVERIFY(first.waitForStarted());
        // The helper prints "primary" only after its server is listening, so waiting for that line
        // ensures that the second process finds the socket.
        QTRY_VERIFY_WITH_TIMEOUT(first.canReadLine(), 20000);
        QCOMPARE(first.readLine().trimmed(), QByteArray("primary"));

        // Starts a helper in the same working folder as the first, so relative paths resolve alike
        // and only the runtime folder, data folder and arguments vary.
        const auto start = [&](const QString& runtimeDir, const QString& dataDir,
                               const QStringList& args) {
            auto* p = new QProcess(this);
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_RUNTIME_DIR", runtimeDir);
            p->setProcessEnvironment(env);
            p->setWorkingDirectory(work.path());
            p->start(DESKTOP_HELPER, QStringList{"instance", dataDir} + args);
            return p;
        };
        QProcess* second = start(runtime.path(), data.path(), {kLink, "shots/code.png"});
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // A process that had become an instance itself would have printed "primary" or "alone"
        // here.
        QCOMPARE(second->readAllStandardOutput(), QByteArray());
        QCOMPARE(second->readAllStandardError(), QByteArray());

        QStringList lines;
        const auto readLines = [&] {
            while (first.canReadLine())
                lines << QString::fromUtf8(first.readLine().trimmed());
        };
        // The comma expression collects new output on each try before it looks. "activate" is the
        // last line the first process prints for a hand-over, so the list is complete once it
        // appears.
        QTRY_VERIFY_WITH_TIMEOUT((readLines(), lines.contains("activate")), 20000);
        // The order counts too. The relative image path arrives absolute because the sender
        // resolves it against its own working folder before handing over.
        QCOMPARE(lines,
                 (QStringList{"own " + work.filePath("own.png"), "received 2", "arg " + kLink,
                              "arg " + work.filePath("shots/code.png"), "activate"}));

        // Each pair differs from the first process in one folder only, which shows that either
        // difference alone is enough to keep them apart.
        for (auto [runtimeDir, dataDir] : {std::pair{otherRuntime.path(), data.path()},
                                           std::pair{runtime.path(), otherData.path()}}) {
            QProcess* other = start(runtimeDir, dataDir, {kLink});
            QTRY_VERIFY_WITH_TIMEOUT(other->canReadLine(), 20000);
            QCOMPARE(other->readLine().trimmed(), QByteArray("primary"));
            // Having become an instance, the helper stays in its event loop and has to be killed.
            other->kill();
            other->waitForFinished();
        }
        readLines();
        QCOMPARE(lines.size(), 5); // the first heard nothing more
        first.kill();
        first.waitForFinished();
    }
};

// Without a GUI no display is needed, but there is still a QCoreApplication, whose event loop the
// server and the QTRY macros depend on.
QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
