// One running Vorlix per user and data folder: the hand-over socket, its server and its sender.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalSocket;

namespace instance {

// The folder that holds the sockets: $XDG_RUNTIME_DIR/vorlix when that variable names a folder
// of this user, otherwise <temp>/vorlix-runtime-<uid>/vorlix (the temp folder of
// QDir::tempPath()). Each folder is created with mode 0700; an existing one must be a real folder
// (not a link) owned by this user. The vorlix folder loses any group or other permission; the
// folder in the shared temp folder is refused when it has any. Empty when no such folder can be
// had, with a log line that says why ("DESKTOP: No private runtime folder at <path>: <why>").
QString runtimeDir();

// The socket of the instance that uses this data folder: runtimeDir()/<hash>.socket, the hash
// taken over the folder's canonical path, so that a run with its own data folder (a test, a
// second profile) never reaches another. Empty when runtimeDir() is, or the path would not fit
// a socket address; the app then runs without hand-over.
QString socketPath(const QString& dataDir);

enum class HandOver {
    Delivered,  // the running instance took the arguments: exit 0
    NoInstance, // nobody listens: become the running instance
    Refused,    // an instance answered but did not take them (too large, another user's socket)
    NoAnswer,   // an instance accepted the connection but did not answer in time
};

// Hands the arguments to the instance that serves this data folder. Needs no QCoreApplication
// (plain sockets), so a start that only hands over never connects to a display. Relative paths
// must already be absolute (intake::absoluteArguments). Checks that the socket's owner is this
// user before sending anything. Prints and logs nothing of the arguments.
HandOver sendToRunning(const QString& dataDir, const QStringList& arguments, int timeoutMs = 1000);
// The same to a given socket, with the user id the listener must have.
HandOver sendToSocket(const QString& socketPath, const QStringList& arguments, int timeoutMs,
                      uint expectedUid);

// Listens for the hand-over. Accepts only connections of `allowedUid` (this user by default),
// reads one message of at most 64 KiB from each, answers it, and emits its arguments. Anything
// else is refused and logged without its content. Lives in the thread that created it.
class Server : public QObject {
    Q_OBJECT
public:
    enum class ListenResult {
        Listening,       // this process is the running instance
        AnotherInstance, // someone answers on the socket: hand over instead
        Failed,          // no socket could be made: run without hand-over
    };

    explicit Server(QObject* parent = nullptr);
    ~Server() override;

    // Claims the socket. A socket file left behind by a crashed instance is removed only when
    // nobody answers on it; two instances starting together cannot both claim it.
    ListenResult listen(const QString& socketPath);
    void close();
    bool isListening() const;
    QString socketPath() const { return m_path; }

    // Seams for tests: the user id a peer must have, and how long a connection may stay quiet.
    void setAllowedUid(uint uid) { m_allowedUid = uid; }
    void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }

signals:
    // One message: the arguments in the order given (possibly none), then the activation.
    void argumentsReceived(const QStringList& arguments);
    void activateRequested();

private:
    struct Private;
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void refuse(QLocalSocket* socket, const QString& why);

    std::unique_ptr<Private> d;
    QString m_path;
    uint m_allowedUid;
    int m_idleTimeoutMs = 5000;
};

} // namespace instance
