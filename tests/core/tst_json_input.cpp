// JSON text from outside: nesting past the limit is refused at its place, counted as the parser
// counts it, and every exception of the JSON library is told in our words, never in its own.
#include "core/json_input.h"

#include <QtTest>
#include <functional>

namespace {
using json_input::Json;

QByteArray nested(int depth, const QByteArray& inner = "1") {
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}
} // namespace

class TestJsonInput : public QObject {
    Q_OBJECT
private slots:
    void depthIsBounded_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("refusal"); // empty: read

        const QString tooDeep = QStringLiteral("%1: nested deeper than 64 levels");
        QTest::newRow("64 levels") << nested(64) << QString();
        QTest::newRow("65 levels") << nested(65) << tooDeep.arg("line 1, column 65");
        QTest::newRow("100,000 levels") << nested(100000) << tooDeep.arg("line 1, column 65");
        QTest::newRow("objects in arrays")
            << QByteArray("{\n  \"a\": ") + QByteArray("[{\"b\": ").repeated(32) + "1" +
                   QByteArray("}]").repeated(32) + "}"
            << tooDeep.arg("line 2, column 226");
        QTest::newRow("side by side, each 40 deep")
            << "[" + nested(40) + ", " + nested(40) + "]" << QString();
        // Brackets inside strings are text, also after an escaped quote.
        QTest::newRow("brackets in a string") << "[\"" + QByteArray(100, '[') + "\"]" << QString();
        QTest::newRow("after an escaped quote")
            << "[\"\\\"" + QByteArray(100, '{') + "\\\\\"]" << QString();
        QTest::newRow("number too large")
            << QByteArray("[\n 1,\n 1E400]")
            << QStringLiteral("line 3, column 6: a number is too large");
        QTest::newRow("broken syntax")
            << QByteArray("[1 2]")
            << QStringLiteral("line 1, column 4: unexpected number; expected ']'");
    }
    void depthIsBounded() {
        QFETCH(QByteArray, text);
        QFETCH(QString, refusal);
        json_input::Problem problem;
        const std::optional<Json> value = json_input::read(text, problem);
        if (refusal.isEmpty()) {
            QVERIFY2(value, qPrintable(json_input::message(text, problem)));
            QVERIFY(*value == Json::parse(text.constBegin(), text.constEnd()));
        } else {
            QVERIFY(!value);
            QCOMPARE(json_input::message(text, problem), refusal);
        }
    }

    // Places asked for one after the other are counted on from the last one, and match those
    // counted from the start, also when an earlier one is asked again.
    void placesCountOn() {
        const QByteArray text = "{\n  \"caf\xc3\xa9\": [1,\n 2],\r\n\"b\": 3}";
        json_input::Places places(text);
        for (const qsizetype offset : {0, 3, 9, 9, 12, 15, 22, 4, 28, 99})
            QCOMPARE(places.of(offset), json_input::placeOf(text, offset));
        QCOMPARE(json_input::placeOf(text, 9), QStringLiteral("line 2, column 8"));
        QCOMPARE(json_input::placeOf(text, 99), QStringLiteral("line 4, column 8"));
    }

    // Values used as what they are not, written or read: the library's text (which quotes what
    // it read) never comes through.
    void libraryExceptionsInOurWords() {
        const std::string secret = "JBSWY3DPEHPK3PXP";
        const struct {
            const char* name;
            std::function<void()> fail;
            json_input::Problem::Kind kind;
            QString reason;
        } cases[] = {
            {"a number read as text", [] { (void)Json(6).get<std::string>(); },
             json_input::Problem::Kind::Value, "a value is not of the expected type"},
            {"text read as a number", [&] { (void)Json(secret).get<int>(); },
             json_input::Problem::Kind::Value, "a value is not of the expected type"},
            {"a string that is not UTF-8 written", [&] { (void)Json(secret + "\xff").dump(); },
             json_input::Problem::Kind::Value, "a string holds bytes that are not UTF-8"},
            {"a missing member", [&] { (void)Json::object().at(secret); },
             json_input::Problem::Kind::Value, "a value is missing"},
            {"a number too large", [] { (void)Json::parse("[1E400]"); },
             json_input::Problem::Kind::NumberTooLarge, "a number is too large"},
            {"broken text", [&] { (void)Json::parse("{\"s\": " + secret); },
             json_input::Problem::Kind::Syntax, "a word or character that is not JSON"},
        };
        for (const auto& c : cases) {
            try {
                c.fail();
                QFAIL(c.name);
            } catch (const nlohmann::json::exception& e) {
                const json_input::Problem problem = json_input::describe(e);
                QVERIFY2(problem.kind == c.kind, c.name);
                QCOMPARE(problem.reason, c.reason);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestJsonInput)
#include "tst_json_input.moc"
