// Translation files: locale detection, the line format, the English fallback and the lookup table.
#include "core/translations.h"

#include "core/errors.h"
#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <clocale>

namespace {
const QString kLanguageLog = QStringLiteral("IDIOMA 1: %1");
const QString kLanguageError = QStringLiteral("Error al obtener el idioma del sistema: %1");
const QString kFileMissing =
    QStringLiteral("Archivo de traducción no encontrado: %1. Usando claves como valores.");
const QString kTryEnglish = QStringLiteral("Intentando cargar traducciones en inglés por defecto.");
const QString kLoadError = QStringLiteral("Error al cargar el archivo de traducción %1: %2");
const QString kMalformed = QStringLiteral("Línea mal formateada en %1 línea %2: %3");
const QString kLoaded = QStringLiteral("Traducciones cargadas para '%1' desde %2");
const QString kSeparator = QStringLiteral(" = ");

QString& dirRef() {
    static QString d;
    return d;
}
QHash<QString, QString>& table() {
    static QHash<QString, QString> t;
    return t;
}
quint64& generationRef() {
    static quint64 g = 0;
    return g;
}
// Set while the quiet preload runs: nothing of it reaches the log.
bool& quietRef() {
    static bool q = false;
    return q;
}
translations::LocaleSource& localeSource() {
    static translations::LocaleSource s;
    return s;
}

QString systemLocaleName() {
    if (!std::setlocale(LC_ALL, ""))
        throw VorlixError(std::string("unsupported locale setting"));
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name ? QString::fromLocal8Bit(name) : QString();
}

// White space as the line and value trims see it: the ASCII controls \t to \r and \x1c to \x1f,
// the blank, U+0085, U+00A0 and the Unicode space, line and paragraph separators.
bool isWhite(char16_t c) {
    if (c < 0x80)
        return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20);
    if (c == 0x85 || c == 0xa0)
        return true;
    const auto cat = QChar::category(char32_t(c));
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line ||
           cat == QChar::Separator_Paragraph;
}

QString trimWhite(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isWhite(s[begin].unicode()))
        ++begin;
    while (end > begin && isWhite(s[end - 1].unicode()))
        --end;
    return s.sliced(begin, end - begin).toString();
}

QString stripChar(const QString& s, QChar c) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin] == c)
        ++begin;
    while (end > begin && s[end - 1] == c)
        --end;
    return s.sliced(begin, end - begin);
}

QString filePathFor(const QString& languageCode) {
    return QDir::toNativeSeparators(
        QDir(translations::translationsDir()).filePath(languageCode + QStringLiteral(".txt")));
}

// Reads the file line by line into the table; entries read before a failure stay.
void readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VorlixError(file.errorString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw VorlixError(file.errorString());

    qsizetype pos = 0;
    int lineNum = 0;
    while (pos < data.size()) {
        // A line ends at "\n", "\r\n" or a lone "\r".
        qsizetype end = pos;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        const QByteArrayView raw = QByteArrayView(data).sliced(pos, end - pos);
        pos = end;
        if (pos < data.size())
            pos += (data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n') ? 2 : 1;
        ++lineNum;

        // A byte-order mark is not special: it stays part of the first line.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        const QString decoded = decoder(raw);
        if (decoder.hasError())
            throw VorlixError(QStringLiteral("invalid UTF-8 data in line %1").arg(lineNum));

        const QString line = trimWhite(decoded);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype sep = line.indexOf(kSeparator);
        if (sep < 0) {
            if (!quietRef())
                qCWarning(lcI18n).noquote() << kMalformed.arg(path, QString::number(lineNum), line);
            continue;
        }
        // The key keeps what stood before the separator's blank; only the value is trimmed.
        QString value = trimWhite(QStringView(line).sliced(sep + kSeparator.size()));
        value = stripChar(stripChar(value, QLatin1Char('"')), QLatin1Char('\''));
        table().insert(line.left(sep), value);
    }
}

void fallBackToEnglish(const QString& languageCode) {
    if (languageCode == translations::FALLBACK_LANGUAGE)
        return; // English is the last resort: never a second fallback
    if (!quietRef())
        qCInfo(lcI18n).noquote() << kTryEnglish;
    translations::load_translations(translations::FALLBACK_LANGUAGE);
}
// The language code a raw locale name stands for; empty for a locale without a name ("", "C",
// "POSIX"), which means English without a word in the log.
QString languageOf(const QString& raw) {
    // Without the encoding (".UTF-8") and a modifier ("@euro").
    qsizetype cut = raw.size();
    for (QChar mark : {QLatin1Char('.'), QLatin1Char('@')}) {
        const qsizetype at = raw.indexOf(mark);
        if (at >= 0)
            cut = std::min(cut, at);
    }
    const QString name = raw.left(cut);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return {};

    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("spanish")))
        return QStringLiteral("es");
    if (lower.startsWith(QLatin1String("english")))
        return QStringLiteral("en");
    if (lower.startsWith(QLatin1String("portuguese")))
        return QStringLiteral("pt");
    return lower.section(QLatin1Char('_'), 0, 0);
}

QString rawLocaleName() {
    return localeSource() ? localeSource()() : systemLocaleName();
}

void loadInto(const QString& language_code) {
    table().clear();
    const QString path = filePathFor(language_code);
    if (!QFileInfo::exists(path)) {
        if (!quietRef())
            qCWarning(lcI18n).noquote() << kFileMissing.arg(path);
        fallBackToEnglish(language_code);
        return;
    }
    try {
        readFile(path);
    } catch (const std::exception& e) {
        if (!quietRef())
            qCCritical(lcI18n).noquote() << kLoadError.arg(path, errorText(e));
        fallBackToEnglish(language_code);
        return;
    }
    if (!quietRef())
        qCInfo(lcI18n).noquote() << kLoaded.arg(language_code, path);
}
} // namespace

namespace translations {
void setTranslationsDir(const QString& dir) {
    dirRef() = dir;
}
QString translationsDir() {
    return dirRef();
}

void setLocaleSource(LocaleSource source) {
    localeSource() = std::move(source);
}

QString get_system_language() {
    try {
        const QString code = languageOf(rawLocaleName());
        if (code.isEmpty())
            return FALLBACK_LANGUAGE;
        qCInfo(lcI18n).noquote() << kLanguageLog.arg(code);
        return code;
    } catch (const std::exception& e) {
        qCWarning(lcI18n).noquote() << kLanguageError.arg(errorText(e));
        return FALLBACK_LANGUAGE;
    }
}

void load_translations(const QString& language_code) {
    const QHash<QString, QString> before = table();
    loadInto(language_code);
    if (table() != before)
        ++generationRef();
}

void preload_quietly() {
    quietRef() = true;
    QString code;
    try {
        code = languageOf(rawLocaleName());
    } catch (const std::exception&) {
    }
    load_translations(SUPPORTED_LANGUAGES.contains(code) ? code : FALLBACK_LANGUAGE);
    quietRef() = false;
}

quint64 table_generation() {
    return generationRef();
}

QString lookup(const QString& key) {
    return table().value(key, key);
}
} // namespace translations
