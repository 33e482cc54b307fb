// Message handler with an in-memory history that tests read.
#include "core/logging.h"

#include "core/text_rules.h"

#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

Q_LOGGING_CATEGORY(lcMain, "vorlix.main", QtDebugMsg)
Q_LOGGING_CATEGORY(lcTotp, "vorlix.totp", QtDebugMsg)
Q_LOGGING_CATEGORY(lcStore, "vorlix.store", QtDebugMsg)
Q_LOGGING_CATEGORY(lcExport, "vorlix.export", QtDebugMsg)
Q_LOGGING_CATEGORY(lcIntents, "vorlix.intents", QtDebugMsg)
Q_LOGGING_CATEGORY(lcI18n, "vorlix.i18n", QtDebugMsg)

namespace {
struct History {
    QMutex mutex;
    QStringList lines;
    QStringList out;
    qsizetype limit = logging::kDefaultHistoryLimit;
    bool console = false;
};
History& hist() {
    static History h;
    return h;
}

// Called with the history's lock held.
void append(QStringList& list, const QString& line) {
    list.append(line);
    if (list.size() > hist().limit)
        list.remove(0, list.size() - hist().limit);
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
void setHistoryLimit(qsizetype lines) {
    QMutexLocker lock(&hist().mutex);
    hist().limit = std::max<qsizetype>(lines, 1);
    for (QStringList* list : {&hist().lines, &hist().out})
        if (list->size() > hist().limit)
            list->remove(0, list->size() - hist().limit);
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
    // A parameter starts after "?", "&", ";" or "#"; it is a secret when its name reads "secret"
    // in any case once percent escapes are decoded (the parser reads only the lower-case name,
    // but a value under "SECRET" is a secret all the same). Its value runs to the next "&" or
    // "#", as the parser's does: a ";" does not end it.
    static constexpr char16_t kName[] = u"secret";
    const auto hex = text_rules::hexDigitValue;
    const qsizetype n = link.size();
    // End of a name that reads "secret" starting at `i` (the position of its "="), or -1.
    const auto secretName = [&](qsizetype i) -> qsizetype {
        for (int k = 0; k < 6; ++k) {
            if (i >= n)
                return -1;
            char16_t c = link[i].unicode();
            if (c == u'%' && i + 2 < n && hex(link[i + 1]) >= 0 && hex(link[i + 2]) >= 0) {
                c = char16_t(hex(link[i + 1]) * 16 + hex(link[i + 2]));
                i += 3;
            } else {
                ++i;
            }
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
            if (c != kName[k])
                return -1;
        }
        return (i < n && link[i] == u'=') ? i : -1;
    };

    QString out;
    qsizetype copied = 0; // link[copied, i) is still to be copied
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = link[i].unicode();
        if (c != u'?' && c != u'&' && c != u';' && c != u'#')
            continue;
        const qsizetype eq = secretName(i + 1);
        if (eq < 0)
            continue;
        qsizetype end = eq + 1;
        while (end < n && link[end] != u'&' && link[end] != u'#')
            ++end;
        if (out.isNull())
            out.reserve(n);
        out += QStringView(link).sliced(copied, eq + 1 - copied);
        copied = end;
        i = end - 1;
    }
    if (copied == 0)
        return link;
    out += QStringView(link).sliced(copied);
    return out;
}

bool mayHoldSecret(QStringView text) {
    return text.contains(u"otpauth", Qt::CaseInsensitive) ||
           text.contains(u"secret=", Qt::CaseInsensitive);
}

QString shownText(const QString& text) {
    static const QRegularExpression bareSecret(QStringLiteral("(secret=)[^&#]*"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString shown = redactLink(text);
    shown.replace(bareSecret, QStringLiteral("\\1"));
    if (shown.size() <= kShownLength)
        return shown;
    qsizetype keep = kShownLength - 1;
    if (shown[keep - 1].isHighSurrogate()) // a character is not cut in half
        --keep;
    return shown.left(keep) + u'…';
}
} // namespace logging
