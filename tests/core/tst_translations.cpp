// Translation files: locale names, the line format, the English fallback and the exact log lines;
// the log history's bound.
#include "core/errors.h"
#include "core/logging.h"
#include "core/translations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace translations;

namespace {
// Truncate lets a test write the same path twice and keep only the second content. The QFile
// closes when the function returns, so the bytes are on disk before the load that follows reads
// them.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

// The tests share one temporary folder and the process-wide state of the translation table, the
// locale source and the log history. init() puts the folder, files and history back to a known
// start, and cleanup() resets the locale source. What a test changes beyond that, such as the
// history limit or LC_ALL, it has to restore itself.
class TestTranslations : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // path("es") gives es.txt inside the temporary folder. The expected log lines embed this same
    // string, so it has to match the path the loader builds from the folder set in init().
    QString path(const char* code) const { return m_dir.filePath(QLatin1String(code) + ".txt"); }

private slots:
    // QtTest runs this once, ahead of the first test. A folder that could not be created stops the
    // run here instead of failing each test on its own.
    void initTestCase() {
        logging::install();
        QVERIFY(m_dir.isValid());
    }
    // Runs before each test and again before each data row. The folder is set anew because
    // shippedFiles() points the loader at the source tree, and the three files are removed so that
    // a missing language is really missing.
    void init() {
        setTranslationsDir(m_dir.path());
        for (const char* code : {"en", "es", "pt"})
            QFile::remove(path(code));
        // The tests compare the whole history and not just its end, so one line left from an
        // earlier row would fail them.
        logging::clearHistory();
    }
    // Runs after a failed test too, so a lambda set as the locale source cannot reach the next
    // test. A null source means the C library's own lookup.
    void cleanup() { setLocaleSource(nullptr); }

    // The history keeps the last lines, as many as its bound: 500 unless a reader sets another.
    void historyKeepsTheLastLines() {
        // Writes 505 lines, numbered 0 to 504. With a bound of 500 the first five, 0 to 4, fall
        // out, which leaves 5 as the oldest and 504 as the newest.
        for (int i = 0; i < int(logging::kDefaultHistoryLimit) + 5; ++i)
            qCInfo(lcI18n).noquote() << i;
        QStringList history = logging::history();
        QCOMPARE(history.size(), logging::kDefaultHistoryLimit);
        QCOMPARE(history.first(), QStringLiteral("INFO: 5"));
        QCOMPARE(history.last(), QStringLiteral("INFO: 504"));

        // Lowering the bound trims the lines already held at once, from the old end, without
        // waiting for the next message.
        logging::setHistoryLimit(3);
        QCOMPARE(logging::history(), (QStringList{"INFO: 502", "INFO: 503", "INFO: 504"}));
        // One more line at a full history pushes out exactly one, here 502. The prefix follows the
        // severity of the message.
        qCWarning(lcI18n).noquote() << "next";
        QCOMPARE(logging::history(), (QStringList{"INFO: 503", "INFO: 504", "WARNING: next"}));
        // The limit outlives this test and init() does not reset it. Left at 3, it would cut the
        // five lines that malformedLinesAreNumbered() expects.
        logging::setHistoryLimit(logging::kDefaultHistoryLimit);
    }

    void localeNames_data() {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        // False for the rows where the name carries no language: English is then the answer and no
        // line is written.
        QTest::addColumn<bool>("logged");
        QTest::newRow("es_ES") << "es_ES.UTF-8" << "es" << true;
        QTest::newRow("pt_BR") << "pt_BR.UTF-8" << "pt" << true;
        QTest::newRow("de_DE") << "de_DE" << "de" << true;
        // Territory, encoding and modifier are all cut off, leaving the language alone.
        QTest::newRow("modifier") << "de_DE.ISO-8859-15@euro" << "de" << true;
        // The code is lowercased even when there is nothing to cut.
        QTest::newRow("no territory") << "Sr" << "sr" << true;
        // Windows spells the language out. Portuguese, Spanish and English names map to their
        // two-letter codes, whatever their case.
        QTest::newRow("windows pt") << "Portuguese_Brazil.1252" << "pt" << true;
        QTest::newRow("windows es") << "SPANISH_Mexico.1252" << "es" << true;
        QTest::newRow("windows en") << "English_United States.1252" << "en" << true;
        // A spelled-out name without a mapping comes back whole in lower case, not as "de". The
        // function reports what it found; whether that language is supported is for its caller to
        // check.
        QTest::newRow("windows de") << "German_Germany.1252" << "german" << true;
        QTest::newRow("C") << "C" << "en" << false;
        QTest::newRow("C.UTF-8") << "C.UTF-8" << "en" << false;
        QTest::newRow("POSIX") << "POSIX" << "en" << false;
        QTest::newRow("none") << "" << "en" << false;
        // clang-format on
    }
    void localeNames() {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(bool, logged);
        // The name is captured by copy, so the source does not depend on the fetched variable.
        setLocaleSource([name] { return name; });
        QCOMPARE(get_system_language(), code);
        const QStringList expected =
            logged ? QStringList{QStringLiteral("INFO: IDIOMA 1: ") + code} : QStringList{};
        QCOMPARE(logging::history(), expected);
    }

    void localeFailures() {
        // An exception from the source does not reach the caller: the answer becomes "en" and the
        // exception's text ends the warning.
        setLocaleSource([]() -> QString { throw VorlixError(std::string("no such locale")); });
        QCOMPARE(get_system_language(), QStringLiteral("en"));
        QCOMPARE(logging::history(),
                 QStringList{"WARNING: Error al obtener el idioma del sistema: no such locale"});

        // The C library's own path, with an environment that names a locale nobody has.
        setLocaleSource(nullptr);
        // qgetenv() gives a null array for an unset variable and an empty one for a variable set
        // to nothing. The restore at the end relies on that difference.
        const QByteArray saved = qgetenv("LC_ALL");
        // LC_ALL outranks LANG and the other LC_ variables, so the result does not depend on the
        // machine's own settings.
        qputenv("LC_ALL", "xx_NOWHERE.UTF-8");
        logging::clearHistory();
        QCOMPARE(get_system_language(), QStringLiteral("en"));
        QCOMPARE(logging::history(),
                 QStringList{"WARNING: Error al obtener el idioma del sistema: unsupported locale "
                             "setting"});
        // "C" is a valid locale that names no language, so unlike the unknown one above it gives
        // English without a warning.
        qputenv("LC_ALL", "C");
        logging::clearHistory();
        QCOMPARE(get_system_language(), QStringLiteral("en"));
        QCOMPARE(logging::history(), QStringList{});
        if (saved.isNull())
            qunsetenv("LC_ALL");
        else
            qputenv("LC_ALL", saved);
    }

    // Each row is a complete en.txt, a key to look up and the answer. A lookup without an entry
    // returns its key, so rows whose value equals the key show that the line made no such entry.
    void lineRules_data() {
        // clang-format off
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // the lookup's answer
        QTest::newRow("plain") << QByteArray("app.title = Vorlix\n") << "app.title" << "Vorlix";
        QTest::newRow("blanks around line") << QByteArray("  k = v  \n") << "k" << "v";
        // No-break, ideographic and em spaces, and the control character 0x1c, count as blanks at
        // the ends of a line.
        QTest::newRow("unicode blanks") << QByteArray("\xc2\xa0\xe3\x80\x80k = v\xe2\x80\x83\x1c\n") << "k" << "v";
        // The separator is " = " with one blank on each side. The first of the two blanks
        // therefore stays in the key, which is not trimmed again.
        QTest::newRow("two blanks: key") << QByteArray("k  = v") << "k " << "v";
        QTest::newRow("two blanks: no entry") << QByteArray("k  = v") << "k" << "k";
        // The first " = " splits the line: an equals sign without blanks belongs to the key, and a
        // later " = " to the value.
        QTest::newRow("= inside key") << QByteArray("a=b = c = d") << "a=b" << "c = d";
        // An empty value needs quotes. The entry exists and the lookup gives an empty string, not
        // the key.
        QTest::newRow("empty quotes") << QByteArray("k = \"\"") << "k" << "";
        // Trimming the line takes the blank after the equals sign, so no " = " is left and the
        // line makes no entry.
        QTest::newRow("nothing after =") << QByteArray("k = \n") << "k" << "k";
        QTest::newRow("no blanks") << QByteArray("k=v") << "k=v" << "k=v";
        // Double quotes are stripped from the ends first, then single ones, so both layers go. In
        // the next row the single quotes are outermost, and the double quotes inside them stay.
        QTest::newRow("single in double") << QByteArray("k = \"'v'\"") << "k" << "v";
        QTest::newRow("double in single") << QByteArray("k = '\"v\"'") << "k" << "\"v\"";
        // Blanks around the quotes are trimmed before the quotes are stripped, so quoting is the
        // way to keep blanks at a value's ends.
        QTest::newRow("blanks in quotes") << QByteArray("k =  \" v \" ") << "k" << " v ";
        // Quotes at the ends need not balance: two in front and three behind all go.
        QTest::newRow("every quote") << QByteArray("k = \"\"v\"\"\"") << "k" << "v";
        // Only the ends are stripped, so the last single quote goes though its partner stays. The
        // backslash and n remain two characters, since escapes are not interpreted.
        QTest::newRow("inner quotes, escapes") << QByteArray("k = a \"b\" \\n 'c'") << "k" << "a \"b\" \\n 'c";
        QTest::newRow("comment") << QByteArray("# k = v") << "# k" << "# k";
        QTest::newRow("indented comment") << QByteArray("  # k = v") << "# k" << "# k";
        QTest::newRow("later wins") << QByteArray("k = 1\nk = 2\n") << "k" << "2";
        QTest::newRow("CRLF") << QByteArray("a = 1\r\nk = 2\r\n") << "k" << "2";
        QTest::newRow("lone CR") << QByteArray("a = 1\rk = 2\r") << "k" << "2";
        QTest::newRow("CR ends the value") << QByteArray("k = 1\rb = 2") << "k" << "1";
        // A byte order mark is not skipped but becomes the first character of the first key, so a
        // lookup of plain "k" misses.
        QTest::newRow("BOM in key") << QByteArray("\xef\xbb\xbfk = v") << QString(QChar(0xfeff)) + u'k' << "v";
        QTest::newRow("BOM: no bare key") << QByteArray("\xef\xbb\xbfk = v") << "k" << "k";
        QTest::newRow("UTF-8 value") << QByteArray("k = Añadir cuenta") << "k" << QString::fromUtf8("Añadir cuenta");
        // clang-format on
    }
    void lineRules() {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Written as en.txt because English has no fallback: what the lookup returns can come from
        // this file alone.
        writeFile(path("en"), file);
        load_translations(QStringLiteral("en"));
        QCOMPARE(lookup(key), value);
    }

    void malformedLinesAreNumbered() {
        // Comments, blank lines and every kind of line end count.
        writeFile(path("es"), "\xef\xbb\xbf# comment\n"
                              "\n"
                              "a = 1\r\n"
                              "broken\r"
                              "  # another\n"
                              "b =  \n"
                              "c=3\n"
                              "d = 4");
        load_translations(QStringLiteral("es"));
        const QString p = path("es");
        QCOMPARE(
            logging::history(),
            (QStringList{
                QString::fromUtf8("WARNING: Línea mal formateada en %1 línea 1: "
                                  "\ufeff# comment")
                    .arg(p),
                QString::fromUtf8("WARNING: Línea mal formateada en %1 línea 4: broken").arg(p),
                QString::fromUtf8("WARNING: Línea mal formateada en %1 línea 6: b =").arg(p),
                QString::fromUtf8("WARNING: Línea mal formateada en %1 línea 7: c=3").arg(p),
                QStringLiteral("INFO: Traducciones cargadas para 'es' desde %1").arg(p)}));
        // Entries before and after the broken lines are kept: a malformed line is skipped and does
        // not end the load or start the fallback.
        QCOMPARE(lookup("a"), QStringLiteral("1"));
        QCOMPARE(lookup("d"), QStringLiteral("4"));
    }

    void fallbackToEnglish() {
        writeFile(path("en"), "main.add = Add account\n");
        // init() removed es.txt, so this load has to turn to English.
        load_translations(QStringLiteral("es"));
        QCOMPARE(
            logging::history(),
            (QStringList{
                QString::fromUtf8("WARNING: Archivo de traducción no encontrado: %1. "
                                  "Usando claves como valores.")
                    .arg(path("es")),
                QString::fromUtf8("INFO: Intentando cargar traducciones en inglés por defecto."),
                QStringLiteral("INFO: Traducciones cargadas para 'en' desde %1").arg(path("en"))}));
        QCOMPARE(lookup("main.add"), QStringLiteral("Add account"));

        // With English missing too, the table is empty and every lookup gives its key back.
        QFile::remove(path("en"));
        logging::clearHistory();
        load_translations(QStringLiteral("pt"));
        const QString missing =
            QString::fromUtf8("WARNING: Archivo de traducción no encontrado: %1. "
                              "Usando claves como valores.");
        QCOMPARE(logging::history(),
                 (QStringList{missing.arg(path("pt")),
                              QString::fromUtf8(
                                  "INFO: Intentando cargar traducciones en inglés por defecto."),
                              missing.arg(path("en"))}));
        QCOMPARE(lookup("main.add"), QStringLiteral("main.add"));

        // English itself has no further fallback.
        logging::clearHistory();
        // One line is expected, without the notice of trying English, so a missing en.txt does not
        // lead to a second attempt.
        load_translations(QStringLiteral("en"));
        QCOMPARE(logging::history(), QStringList{missing.arg(path("en"))});
    }

    void unreadableFiles() {
        writeFile(path("en"), "main.add = Add account\n");
        writeFile(path("es"), "main.add = Añadir cuenta\nbad = \xff\xfe\n");
        load_translations(QStringLiteral("es"));
        QCOMPARE(
            logging::history(),
            (QStringList{
                QString::fromUtf8("ERROR: Error al cargar el archivo de traducción %1: "
                                  "invalid UTF-8 data in line 2")
                    .arg(path("es")),
                QString::fromUtf8("INFO: Intentando cargar traducciones en inglés por defecto."),
                QStringLiteral("INFO: Traducciones cargadas para 'en' desde %1").arg(path("en"))}));
        QCOMPARE(lookup("main.add"), QStringLiteral("Add account")); // nothing of es.txt stays

        // A broken English file keeps what was read before the failure, and says nothing more.
        writeFile(path("en"), "a = 1\nb = \xe2\x82\nc = 3\n");
        logging::clearHistory();
        load_translations(QStringLiteral("en"));
        QCOMPARE(
            logging::history(),
            QStringList{QString::fromUtf8("ERROR: Error al cargar el archivo de traducción %1: "
                                          "invalid UTF-8 data in line 2")
                            .arg(path("en"))});
        QCOMPARE(lookup("a"), QStringLiteral("1"));
        QCOMPARE(lookup("c"), QStringLiteral("c"));

        // A folder in the file's place exists but cannot be read as a file.
        QFile::remove(path("en"));
        QVERIFY(QDir(m_dir.path()).mkdir("en.txt"));
        logging::clearHistory();
        load_translations(QStringLiteral("en"));
        const QStringList lines = logging::history();
        // Only the start of the line is compared below, because the reason after the path depends
        // on the system.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(
                     QString::fromUtf8("ERROR: Error al cargar el archivo de traducción %1: ")
                         .arg(path("en"))),
                 qPrintable(lines[0]));
        // init() removes files, not folders. A folder left here would keep later tests from
        // writing en.txt.
        QVERIFY(QDir(m_dir.path()).rmdir("en.txt"));
    }

    // Loads replace the table and do not add to it, so a key known only to the previous language
    // gives itself back.
    void everyLoadStartsEmpty() {
        writeFile(path("es"), "only.es = sí\n");
        writeFile(path("en"), "only.en = yes\n");
        load_translations(QStringLiteral("es"));
        QCOMPARE(lookup("only.es"), QString::fromUtf8("sí"));
        load_translations(QStringLiteral("en"));
        QCOMPARE(lookup("only.es"), QStringLiteral("only.es"));
        QCOMPARE(lookup("only.en"), QStringLiteral("yes"));
    }

    // The quiet read before the layout: the language the start step will choose, nothing in the
    // log (not even for a broken line or a missing file), and the start step's load of the same
    // language then leaves the table as it was.
    void quietPreload_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("supported") << "es_ES.UTF-8" << QString::fromUtf8("sí");
        // French is found but not supported, so the preload takes the fallback language, English.
        QTest::newRow("unsupported") << "fr_FR.UTF-8"
                                     << "yes";
        QTest::newRow("no name") << "C"
                                 << "yes";
    }
    void quietPreload() {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // In an ordinary load the second line would log a warning, so an empty history below shows
        // that the preload holds it back.
        writeFile(path("es"), "word = sí\nbroken line\n");
        writeFile(path("en"), "word = yes\n");
        setLocaleSource([locale] { return locale; });
        // Leaves the table in English first. In the "supported" row the preload then has to change
        // the table for "word" to give the Spanish value.
        load_translations(QStringLiteral("pt")); // missing: the table falls back to English
        logging::clearHistory();
        preload_quietly();
        QCOMPARE(lookup("word"), expected);
        QCOMPARE(logging::history(), QStringList{});

        // The generation number tells whether the table has changed. It is taken after the
        // preload, so the load below must find the same language in place and leave the number
        // alone.
        const quint64 generation = table_generation();
        const QString language = get_system_language();
        // Makes the start step's choice: the system language if supported, otherwise the fallback.
        // For fr_FR that is "en", the same as the preload chose.
        load_translations(SUPPORTED_LANGUAGES.contains(language) ? language : FALLBACK_LANGUAGE);
        QCOMPARE(table_generation(), generation);
        QVERIFY(!logging::history().isEmpty()); // the start step's own lines are still written
        // Loads the language the preload did not choose, Spanish when "yes" was expected and
        // English otherwise, to show that a real change does move the number.
        load_translations(QString::fromLatin1(expected == "yes" ? "es" : "en"));
        QVERIFY(table_generation() != generation);
    }

    // The files that ship: clean to read, and every English key translated in the others.
    void shippedFiles() {
        // Points the loader at the source tree for this test; init() sets the temporary folder
        // again before the next one.
        setTranslationsDir(QStringLiteral(VORLIX_SOURCE_DIR "/totp_translations"));
        load_translations(QStringLiteral("en"));
        QStringList keys;
        QFile en(translationsDir() + "/en.txt");
        // Text mode turns CRLF into LF, so splitting on a bare newline leaves no CR behind. The
        // keys are gathered here without the loader, because the table offers lookups by key and
        // the test needs the list.
        QVERIFY(en.open(QIODevice::ReadOnly | QIODevice::Text));
        for (const QString& line : QString::fromUtf8(en.readAll()).split(u'\n'))
            if (line.contains(QStringLiteral(" = ")) && !line.startsWith(u'#'))
                keys << line.section(QStringLiteral(" = "), 0, 0);
        // Guards the loop below, which would pass without checking anything if no keys were found.
        QVERIFY(keys.size() >= 30);
        QCOMPARE(lookup("app.title"), QStringLiteral("Vorlix"));
        QCOMPARE(lookup("editor.secret"), QStringLiteral("Secret key (Base32)"));

        for (const char* code : {"es", "pt"}) {
            load_translations(QLatin1String(code));
            // A lookup that returns its own key means the entry is missing, as a load of es or pt
            // does not fill gaps from English. An empty translation fails as well.
            for (const QString& key : keys)
                QVERIFY2(lookup(key) != key && !lookup(key).isEmpty(),
                         qPrintable(code + (": " + key)));
        }
        const QStringList lines = logging::history();
        // Three loads give three lines, one each. A malformed line or a fallback in a shipped file
        // would add more and fail the test.
        QCOMPARE(lines.size(), 3);
        for (const QString& line : lines)
            QVERIFY2(line.startsWith(QStringLiteral("INFO: Traducciones cargadas")),
                     qPrintable(line));
    }
};

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
