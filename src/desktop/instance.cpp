// The hand-over socket: a private folder, an atomic claim of the socket, peer checks on both ends.
#include "desktop/instance.h"

#include "desktop/desktop_log.h"
#include "desktop/handover_message.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace instance {
namespace {

// More concurrent connections than any honest use makes (one per starting `vorlix`).
constexpr int kMaxConnections = 8;

// What to do with a folder of ours whose mode lets others in.
enum class Loose {
    Tighten, // it sits in a private folder: nobody else can have been in it
    Refuse,  // it sits in a shared folder: others may have been in it while it was open
};

// Why `path` cannot be a folder that nobody else can enter, or empty when it is one: created 0700
// here, or an existing real folder (not a symbolic link) owned by this user whose mode lets
// nobody else in (or is made to, with Loose::Tighten).
QString privateDirProblem(const QString& path, Loose loose) {
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return qt_error_string(errno);
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return qt_error_string(errno);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != ::getuid())
        return QStringLiteral("it belongs to user id %1").arg(st.st_uid);
    if ((st.st_mode & 077) == 0)
        return {};
    if (loose == Loose::Refuse)
        return QStringLiteral("its mode %1 lets other users in")
            .arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
    if (::chmod(p.constData(), 0700) != 0)
        return qt_error_string(errno);
    return {};
}

// The folder when it is private (see privateDirProblem), or empty with a log line that says why.
QString privateDir(const QString& path, Loose loose) {
    const QString problem = privateDirProblem(path, loose);
    if (problem.isEmpty())
        return path;
    qCWarning(lcDesktop).noquote()
        << QStringLiteral("DESKTOP: No private runtime folder at %1: %2").arg(path, problem);
    return {};
}

bool ownedDir(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

std::optional<uid_t> peerUid(int fd) {
#ifdef SO_PEERCRED
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof(cred))
        return cred.uid;
    return std::nullopt;
#else
    uid_t uid;
    gid_t gid;
    if (::getpeereid(fd, &uid, &gid) == 0)
        return uid;
    return std::nullopt;
#endif
}

bool fillAddress(const QString& path, sockaddr_un& addr) {
    const QByteArray p = QFile::encodeName(path);
    if (p.isEmpty() || size_t(p.size()) >= sizeof(addr.sun_path))
        return false;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    return true;
}

void setTimeout(int fd, int option, const QDeadlineTimer& deadline) {
    const qint64 ms = qMax<qint64>(1, deadline.remainingTime());
    timeval tv{};
    tv.tv_sec = time_t(ms / 1000);
    tv.tv_usec = suseconds_t((ms % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

enum class Connect { Connected, Nobody, Timeout };

// A blocking connect bounded by the deadline (a full backlog would otherwise block forever).
Connect connectTo(const Fd& fd, const QString& path, const QDeadlineTimer& deadline) {
    sockaddr_un addr{};
    if (fd.get() < 0 || !fillAddress(path, addr))
        return Connect::Nobody;
    setTimeout(fd.get(), SO_SNDTIMEO, deadline);
    int rc;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return Connect::Connected;
    return (errno == EAGAIN || errno == EINPROGRESS) ? Connect::Timeout : Connect::Nobody;
}

// Someone accepts connections on the socket (so it is not left over from a crash).
bool answers(const QString& path) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return connectTo(fd, path, QDeadlineTimer(500)) != Connect::Nobody;
}

// Serialises claiming and releasing the socket between processes: the check for a stale socket,
// its removal and the new bind happen as one step.
class ClaimLock {
public:
    explicit ClaimLock(const QString& socketPath)
        : m_fd(::open(QFile::encodeName(socketPath + QStringLiteral(".lock")).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~ClaimLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock; the file stays for the next claim
    }
    ClaimLock(const ClaimLock&) = delete;
    ClaimLock& operator=(const ClaimLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

QString runtimeDir() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    QString base;
    if (xdg.startsWith('/') && ownedDir(xdg)) {
        base = QDir::cleanPath(QFile::decodeName(xdg));
    } else {
        // No usable runtime folder (a bare session, su, cron): a folder of our own in the shared
        // temp folder, refused (no hand-over then) when someone else made it first or it lets
        // others in.
        base = privateDir(QDir::cleanPath(QDir::tempPath()) +
                              QStringLiteral("/vorlix-runtime-%1").arg(::getuid()),
                          Loose::Refuse);
        if (base.isEmpty())
            return {};
    }
    return privateDir(base + QStringLiteral("/vorlix"), Loose::Tighten);
}

QString socketPath(const QString& dataDir) {
    const QString dir = runtimeDir();
    if (dir.isEmpty())
        return {};
    const QFileInfo info(dataDir);
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) // not created yet (a first start)
        canonical = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    const QString path = dir + u'/' + QString::fromLatin1(hash) + QStringLiteral(".socket");
    sockaddr_un addr{};
    if (!fillAddress(path, addr)) {
        qCWarning(lcDesktop).noquote() << "DESKTOP: The hand-over socket path is too long: " + path;
        return {};
    }
    return path;
}

HandOver sendToSocket(const QString& path, const QStringList& arguments, int timeoutMs,
                      uint expectedUid) {
    const std::optional<QByteArray> frame = encodeMessage(arguments);
    if (!frame) {
        qCWarning(lcDesktop).noquote()
            << QStringLiteral("DESKTOP: Hand-over not sent: the arguments take more than %1 bytes")
                   .arg(kMaxMessageBytes);
        return HandOver::Refused;
    }
    const QDeadlineTimer deadline(timeoutMs);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    switch (connectTo(fd, path, deadline)) {
    case Connect::Nobody:
        return HandOver::NoInstance;
    case Connect::Timeout:
        return HandOver::NoAnswer;
    case Connect::Connected:
        break;
    }
    const std::optional<uid_t> uid = peerUid(fd.get());
    if (!uid || *uid != uid_t(expectedUid)) {
        qCWarning(lcDesktop).noquote()
            << "DESKTOP: Hand-over not sent: the socket belongs to another user";
        return HandOver::Refused;
    }

    const char* p = frame->constData();
    qsizetype left = frame->size();
    while (left > 0) {
        setTimeout(fd.get(), SO_SNDTIMEO, deadline);
        const ssize_t n = ::send(fd.get(), p, size_t(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return HandOver::NoAnswer;
        if (n <= 0)
            return HandOver::Refused; // the instance hung up on us
        p += n;
        left -= n;
    }
    for (;;) {
        setTimeout(fd.get(), SO_RCVTIMEO, deadline);
        char answer = 0;
        const ssize_t n = ::recv(fd.get(), &answer, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return HandOver::NoAnswer;
        return (n == 1 && answer == kAck) ? HandOver::Delivered : HandOver::Refused;
    }
}

HandOver sendToRunning(const QString& dataDir, const QStringList& arguments, int timeoutMs) {
    const QString path = socketPath(dataDir);
    if (path.isEmpty())
        return HandOver::NoInstance;
    return sendToSocket(path, arguments, timeoutMs, uint(::getuid()));
}

struct Server::Private {
    QLocalServer server;
    QHash<QLocalSocket*, QByteArray> buffers; // connections still reading their message
};

Server::Server(QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()), m_allowedUid(uint(::getuid())) {
    // Bound by hand into a private folder rather than with an access option: with one, Qt binds
    // elsewhere and renames the socket over the path, silently taking it from a running
    // instance. A plain bind fails while the path exists, which makes the claim atomic.
    d->server.setParent(this); // follows the server to another thread
    d->server.setSocketOptions(QLocalServer::NoOptions);
    d->server.setMaxPendingConnections(kMaxConnections);
    connect(&d->server, &QLocalServer::newConnection, this, &Server::onNewConnection);
}

Server::~Server() {
    close();
    // The sockets' clean-up reaches into `d`: they go while it still exists.
    qDeleteAll(findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly));
}

Server::ListenResult Server::listen(const QString& path) {
    close();
    if (path.isEmpty())
        return ListenResult::Failed;
    const ClaimLock lock(path);
    if (!lock.held()) {
        qCWarning(lcDesktop).noquote() << "DESKTOP: Cannot lock the hand-over socket " + path;
        return ListenResult::Failed;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (d->server.listen(path)) {
            ::chmod(QFile::encodeName(path).constData(), 0600);
            m_path = path;
            qCInfo(lcDesktop).noquote() << "DESKTOP: Listening for hand-over at " + path;
            return ListenResult::Listening;
        }
        if (d->server.serverError() != QAbstractSocket::AddressInUseError)
            break;
        if (answers(path))
            return ListenResult::AnotherInstance;
        qCInfo(lcDesktop).noquote() << "DESKTOP: Removing a hand-over socket nobody answers on";
        QLocalServer::removeServer(path);
    }
    qCWarning(lcDesktop).noquote()
        << "DESKTOP: Cannot listen for hand-over at " + path + ": " + d->server.errorString();
    return ListenResult::Failed;
}

void Server::close() {
    const auto sockets = d->buffers.keys();
    for (QLocalSocket* s : sockets)
        s->abort();
    d->buffers.clear();
    if (!d->server.isListening())
        return;
    // Closing removes the socket file: under the lock, so that an instance starting now cannot
    // bind its own socket in between and lose it.
    const ClaimLock lock(m_path);
    d->server.close();
    m_path.clear();
}

bool Server::isListening() const {
    return d->server.isListening();
}

void Server::onNewConnection() {
    while (QLocalSocket* socket = d->server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { d->buffers.remove(socket); });
        if (d->buffers.size() >= kMaxConnections) {
            refuse(socket, QStringLiteral("too many connections"));
            continue;
        }
        const std::optional<uid_t> uid = peerUid(int(socket->socketDescriptor()));
        if (!uid || *uid != uid_t(m_allowedUid)) {
            refuse(socket, uid ? QStringLiteral("connection from user id %1").arg(*uid)
                               : QStringLiteral("connection from an unknown user"));
            continue;
        }
        d->buffers.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // A peer that only looked whether we answer (a starting instance) sends nothing.
            if (d->buffers.value(socket).size() > 0)
                qCWarning(lcDesktop).noquote()
                    << "DESKTOP: Hand-over refused: the connection ended inside the message";
            d->buffers.remove(socket);
        });
        QTimer::singleShot(m_idleTimeoutMs, socket, [this, socket] {
            if (d->buffers.contains(socket))
                refuse(socket, QStringLiteral("no complete message in time"));
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void Server::onReadyRead(QLocalSocket* socket) {
    auto it = d->buffers.find(socket);
    if (it == d->buffers.end()) {
        socket->readAll(); // answered or refused already
        return;
    }
    // Never hold more than one byte past the cap: the reader refuses such a message anyway.
    it->append(socket->read(kMaxMessageBytes + 1 - it->size()));
    const ParseResult parsed = parseMessage(*it);
    switch (parsed.status) {
    case ParseResult::Status::Incomplete:
        return;
    case ParseResult::Status::Invalid:
        refuse(socket, parsed.error);
        return;
    case ParseResult::Status::Complete:
        break;
    }
    d->buffers.erase(it);
    socket->write(&kAck, 1);
    socket->flush();
    socket->disconnectFromServer();
    qCInfo(lcDesktop).noquote() << QStringLiteral("DESKTOP: Hand-over received: %1 argument(s)")
                                       .arg(parsed.arguments.size());
    emit argumentsReceived(parsed.arguments);
    emit activateRequested();
}

void Server::refuse(QLocalSocket* socket, const QString& why) {
    qCWarning(lcDesktop).noquote() << "DESKTOP: Hand-over refused: " + why;
    d->buffers.remove(socket);
    socket->abort();
    socket->deleteLater();
}

} // namespace instance
