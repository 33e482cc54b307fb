// The terminal as the password source: a prompt on standard error, the line read without echo.
#include "cli/password_source.h"

#include "core/errors.h"

#include <csignal>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace cli {
namespace {
#ifdef Q_OS_UNIX
// The terminal's settings while echo is off, put back by the handlers below when Ctrl-C ends the
// program in the middle of typing (a shell left without echo is a trap).
struct termios g_savedTerminal {};
volatile std::sig_atomic_t g_echoOff = 0;

void restoreEchoAndDie(int signum) {
    if (g_echoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(signum, SIG_DFL);
    std::raise(signum);
}

vault::SecureBuffer askAtTerminal(const QString& prompt) {
    const QByteArray text = prompt.toLocal8Bit();
    // The prompt goes to standard error: standard output may be a pipe to another program.
    (void)!::write(STDERR_FILENO, text.constData(), size_t(text.size()));
    struct termios noEcho {};
    if (::tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
        throw VorlixError(QStringLiteral("cannot read a password from the terminal"));
    noEcho = g_savedTerminal;
    noEcho.c_lflag &= ~tcflag_t(ECHO);
    noEcho.c_lflag |= ECHONL;
    auto* oldInt = std::signal(SIGINT, restoreEchoAndDie);
    auto* oldTerm = std::signal(SIGTERM, restoreEchoAndDie);
    g_echoOff = 1;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
    // Read byte by byte straight into locked memory: no stdio buffer keeps a copy.
    vault::SecureBuffer line(64 * 1024);
    size_t length = 0;
    bool ended = false;
    char c = 0;
    while (length < line.size()) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0 || c == '\n') {
            ended = n > 0;
            break;
        }
        line.data()[length++] = c;
    }
    c = 0;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    g_echoOff = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    if (!ended && length == 0)
        throw VorlixError(QStringLiteral("no password given"));
    if (length > 0 && line.data()[length - 1] == '\r')
        --length;
    line.truncate(length);
    return line;
}
#endif
} // namespace

PasswordSource PasswordSource::terminal() {
    PasswordSource source;
#ifdef Q_OS_UNIX
    source.interactive = [] { return ::isatty(STDIN_FILENO) == 1; };
    source.ask = askAtTerminal;
#else
    source.interactive = [] { return false; };
#endif
    source.newKdfParams = [] { return vault::newKdfParams(); };
    return source;
}

} // namespace cli
