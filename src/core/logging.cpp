// Message handler with an in-memory history that tests read.
#include "core/logging.h"

#include <QMutex>
#include <QRegularExpression>
#include <cstdio>

Q_LOGGING_CATEGORY(lcMain, "vorlix.main", QtDebugMsg)
Q_LOGGING_CATEGORY(lcTotp, "vorlix.totp", QtDebugMsg)
Q_LOGGING_CATEGORY(lcStore, "vorlix.store", QtDebugMsg)
Q_LOGGING_CATEGORY(lcExport, "vorlix.export", QtDebugMsg)
Q_LOGGING_CATEGORY(lcIntents, "vorlix.intents", QtDebugMsg)
Q_LOGGING_CATEGORY(lcI18n, "vorlix.i18n", QtDebugMsg)

namespace {
constexpr int kMaxLines = 200000; // a bound, so a long run cannot grow without limit

struct History {
    QMutex mutex;
    QStringList lines;
    QStringList out;
    bool console = false;
};
History& hist() {
    static History h;
    return h;
}

void append(QStringList& list, const QString& line) {
    list.append(line);
    if (list.size() > kMaxLines)
        list.remove(0, list.size() - kMaxLines);
}

void handler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    const char* level = "INFO";
    switch (type) {
    case QtDebugMsg:
        level = "DEBUG";
        break;
    case QtInfoMsg:
        level = "INFO";
        break;
    case QtWarningMsg:
        level = "WARNING";
        break;
    case QtCriticalMsg:
        level = "ERROR";
        break;
    case QtFatalMsg:
        level = "FATAL";
        break;
    }
    const QString line = QString::fromLatin1(level) + QStringLiteral(": ") + msg;
    bool console;
    {
        QMutexLocker lock(&hist().mutex);
        append(hist().lines, line);
        console = hist().console;
    }
    if (console) {
        fprintf(stderr, "%s\n", line.toUtf8().constData());
        fflush(stderr);
    }
}
} // namespace

namespace logging {
void install() {
    hist().console = qEnvironmentVariableIntValue("VORLIX_LOG") == 1;
    qInstallMessageHandler(handler);
}
QStringList history() {
    QMutexLocker lock(&hist().mutex);
    return hist().lines;
}
void clearHistory() {
    QMutexLocker lock(&hist().mutex);
    hist().lines.clear();
}
void printStdout(const QString& line) {
    {
        QMutexLocker lock(&hist().mutex);
        append(hist().out, line);
    }
    fprintf(stdout, "%s\n", line.toUtf8().constData());
    fflush(stdout);
}
QStringList stdoutHistory() {
    QMutexLocker lock(&hist().mutex);
    return hist().out;
}
void clearStdoutHistory() {
    QMutexLocker lock(&hist().mutex);
    hist().out.clear();
}
QString redactLink(const QString& link) {
    // A parameter starts after "?", "&" or ";"; its value runs to the next "&", ";" or "#".
    static const QRegularExpression re(QStringLiteral("([?&;]secret=)[^&;#]*"));
    QString out = link;
    out.replace(re, QStringLiteral("\\1"));
    return out;
}
} // namespace logging
