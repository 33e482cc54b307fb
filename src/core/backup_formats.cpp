// The TXT backup (one pretty-printed JSON object per record) and the HTML page of otpauth links.
#include "core/backup_formats.h"

#include "core/account_rules.h"
#include "core/errors.h"
#include "core/text_rules.h"

#include <QByteArray>

namespace {
using Json = nlohmann::ordered_json;
} // namespace

namespace export_utils {
// Bytes of `text` as UTF-8 with every byte outside [A-Za-z0-9_.~-] written as %XX (upper case).
void appendPercentEncoded(QString& out, const QString& text) {
    // Indexed by half a byte, 0 to 15, to give the two digits of an escape.
    static const char hex[] = "0123456789ABCDEF";
    // Encoding comes first because the escapes stand for UTF-8 bytes, not characters: "é" is the
    // two bytes C3 A9 and is written as %C3%A9.
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        // Plain char may be signed, and then a byte such as 0xC3 is negative. Without this cast
        // the shift below would give a negative index into the digit table.
        const auto c = static_cast<unsigned char>(ch);
        // The ranges are spelled out so that the test depends on no locale. Characters that
        // separate the parts of a link, such as / ? & = and :, are not in the set and are escaped.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' ||
                                c == '~';
        if (unreserved) {
            out.append(QLatin1Char(char(c)));
        } else {
            out.append(QLatin1Char('%'));
            // High half first, then the low one: a blank is 0x20, so hex[2] and hex[0] give %20,
            // and a colon, 0x3A, gives %3A.
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 0xF]));
        }
    }
}

} // namespace export_utils

// One pass, equivalent to replacing "&" first and then < > " ' in turn.
void export_utils::appendHtmlEscaped(QString& out, const QString& text) {
    // Text already written to the output is never looked at again, so the & of a new entity is not
    // escaped twice, while "&lt;" in the input becomes "&amp;lt;" and shows as typed. The loop
    // runs over UTF-16 units; both halves of a surrogate pair take the default branch and stay
    // together in order.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out.append(QLatin1String("&amp;"));
            break;
        case '<':
            out.append(QLatin1String("&lt;"));
            break;
        case '>':
            out.append(QLatin1String("&gt;"));
            break;
        case '"':
            out.append(QLatin1String("&quot;"));
            break;
        case '\'':
            out.append(QLatin1String("&#x27;"));
            break;
        default:
            out.append(c);
        }
    }
}

namespace {
using export_utils::appendHtmlEscaped;
using export_utils::appendPercentEncoded;

// A text field of the page: the default when the key is missing, an error when it is not text.
QString textField(const Json& record, const char* key, const QString& fallback) {
    // Only a missing key gives the fallback. A key that is present with an empty string returns
    // the empty string, and one that holds null is an error like any other value that is not text.
    const auto it = record.find(key);
    if (it == record.end())
        return fallback;
    // The value stays out of the message: it could be the secret, and messages are logged.
    if (!it->is_string())
        throw VorlixError(QStringLiteral("The value of '%1' is not text but %2")
                              .arg(QString::fromLatin1(key), QString::fromLatin1(it->type_name())));
    return QString::fromStdString(it->get<std::string>());
}

// A number field of the link in decimal. The records hold whole numbers; any other value is
// written in its plain form (text as it is, True/False, None), percent-encoded so that it can
// never leave the href attribute.
void appendNumberField(QString& out, const Json& record, const char* key, int fallback) {
    // The order of the tests matters: is_number_integer() is also true for unsigned values, so the
    // unsigned case must come first. Read as qint64, 18446744073709551615 would be written as -1.
    const auto it = record.find(key);
    if (it == record.end()) {
        out.append(QString::number(fallback));
    } else if (it->is_number_unsigned()) {
        out.append(QString::number(it->get<quint64>()));
    } else if (it->is_number_integer()) {
        out.append(QString::number(it->get<qint64>()));
    } else if (it->is_string()) {
        // Text is not checked for being a number: "6" goes out as 6, and a quote within the text
        // becomes %22, so it cannot close the attribute.
        appendPercentEncoded(out, QString::fromStdString(it->get<std::string>()));
    } else if (it->is_boolean()) {
        out.append(text_rules::trueFalse(it->get<bool>()));
    } else if (it->is_null()) {
        out.append(QLatin1String("None"));
    } else {
        // Fractions, arrays and objects end here as compact JSON: 1.5 stays 1.5, and [1,2] becomes
        // %5B1%2C2%5D. The replace handler puts U+FFFD where a string holds invalid UTF-8; the
        // default handler would throw instead.
        appendPercentEncoded(
            out, QString::fromStdString(it->dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
}

// The page is cut into pieces at the places where values go in; this one ends inside the title
// element. The pieces are read as Latin-1, so a character outside that set needs a QString, as in
// linkClose().
constexpr QLatin1String kHead1("<!DOCTYPE html>\n"
                               "<html>\n"
                               "<head>\n"
                               "    <title>");
// Runs from the end of the title to the open h1, which takes the same title again. On narrow
// screens the style moves the header row out of view and prints each cell's data-label in its
// place, so the labels in the row pieces must match the column heads in kHead3.
constexpr QLatin1String
    kHead2("</title>\n"
           "    <meta charset=\"UTF-8\">\n"
           "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
           "    <style>\n"
           "        body {\n"
           "            font-family: Arial, sans-serif;\n"
           "            margin: 20px;\n"
           "        }\n"
           "        h1 {\n"
           "            color: #333;\n"
           "        }\n"
           "        table {\n"
           "            width: 100%;\n"
           "            border-collapse: collapse;\n"
           "            margin-top: 20px;\n"
           "        }\n"
           "        th, td {\n"
           "            border: 1px solid #ddd;\n"
           "            padding: 12px;\n"
           "            text-align: left;\n"
           "        }\n"
           "        th {\n"
           "            background-color: #f2f2f2;\n"
           "            font-weight: bold;\n"
           "        }\n"
           "        tr:nth-child(even) {\n"
           "            background-color: #f9f9f9;\n"
           "        }\n"
           "        a {\n"
           "            color: #1a0dab;\n"
           "            text-decoration: none;\n"
           "        }\n"
           "        a:hover {\n"
           "            text-decoration: underline;\n"
           "        }\n"
           "        /* Responsive */\n"
           "        @media (max-width: 600px) {\n"
           "            table, thead, tbody, th, td, tr {\n"
           "                display: block;\n"
           "            }\n"
           "            thead tr {\n"
           "                position: absolute;\n"
           "                top: -9999px;\n"
           "                left: -9999px;\n"
           "            }\n"
           "            tr {\n"
           "                border: 1px solid #ccc;\n"
           "                margin-bottom: 10px;\n"
           "                padding: 10px;\n"
           "                box-shadow: 0 2px 4px rgba(0,0,0,0.1);\n"
           "            }\n"
           "            td {\n"
           "                border: none;\n"
           "                position: relative;\n"
           "                padding-left: 50%;\n"
           "                text-align: right;\n"
           "            }\n"
           "            td:before {\n"
           "                content: attr(data-label) \": \";\n"
           "                position: absolute;\n"
           "                left: 6px;\n"
           "                width: 45%;\n"
           "                text-align: left;\n"
           "                font-weight: bold;\n"
           "            }\n"
           "        }\n"
           "    </style>\n"
           "</head>\n"
           "<body>\n"
           "    <h1>");
constexpr QLatin1String kHead3("</h1>\n"
                               "    <table>\n"
                               "        <thead>\n"
                               "            <tr>\n"
                               "                <th>ACCOUNT</th>\n"
                               "                <th>LINK</th>\n"
                               "            </tr>\n"
                               "        </thead>\n"
                               "        <tbody>\n");
constexpr QLatin1String kRowOpen("            <tr>\n"
                                 "                <td data-label=\"ACCOUNT\">\n"
                                 "                    <strong>");
constexpr QLatin1String kStrongClose("</strong>\n");
constexpr QLatin1String kIndent20("                    ");
constexpr QLatin1String kSmallOpen("<br><small>");
constexpr QLatin1String kSmallClose("</small>");
// Ends inside the quoted href value. Until linkClose() supplies the closing quote, whatever is
// appended must be percent-encoded, a plain number or a fixed word.
constexpr QLatin1String kLinkOpen("                </td>\n"
                                  "                <td data-label=\"LINK\">\n"
                                  "                    <a href=\"otpauth://");
constexpr QLatin1String kRowClose("                </td>\n"
                                  "            </tr>\n");
constexpr QLatin1String kTail("        </tbody>\n"
                              "    </table>\n"
                              "</body>\n"
                              "</html>");
// The anchor's tail holds U+21D2, so it is not Latin-1.
const QString& linkClose() {
    // Built on the first call and shared by every row afterwards; the initialisation of a local
    // static is thread-safe, and the reference stays valid until the program ends.
    static const QString s = QStringLiteral(
        "\" target=\"_blank\" rel=\"noopener noreferrer\">+ account \u21D2 Vorlix</a>\n");
    return s;
}

// Appends one table row: name, issuer and secret in the first cell, the link in the second. Text
// for the cell goes through appendHtmlEscaped() and text for the link through
// appendPercentEncoded(); the two are not interchangeable. The record's shape and its three text
// fields are checked before the first append.
void appendRow(QString& out, const Account& account) {
    if (!account.isObject())
        throw VorlixError(QStringLiteral("An account record is not an object but %1")
                              .arg(QString::fromLatin1(account.json().type_name())));
    const Json& record = account.json();
    const QString name = textField(record, "name", QStringLiteral("Sin nombre"));
    const QString secret = textField(record, "secret", QString());
    const QString issuer = textField(record, "issuer", QString());

    out.append(kRowOpen);
    appendHtmlEscaped(out, name);
    out.append(kStrongClose);
    out.append(kIndent20);
    // An empty issuer leaves out only the small element; the indent and the line break around it
    // stay, so each row keeps the same lines.
    if (!issuer.isEmpty()) {
        out.append(kSmallOpen);
        appendHtmlEscaped(out, issuer);
        out.append(kSmallClose);
    }
    out.append(QLatin1Char('\n'));
    out.append(kIndent20);
    if (!secret.isEmpty()) {
        out.append(kSmallOpen);
        appendHtmlEscaped(out, secret);
        out.append(kSmallClose);
    }
    out.append(QLatin1Char('\n'));

    const QString type = account.type();
    const bool counterBased = type == u"hotp";
    out.append(kLinkOpen);
    // The condition groups as (hotp or steam) ? type : "totp", so any other type is linked as
    // totp. Because only these fixed words can get through, the type is appended without encoding.
    out.append(counterBased || type == u"steam" ? type : QStringLiteral("totp"));
    out.append(QLatin1Char('/'));
    // Prefix and name are encoded as one string, so the colon is escaped too: the name "Ana B"
    // gives Vorlix%3AAna%20B.
    appendPercentEncoded(out, QStringLiteral("Vorlix:") + name);
    out.append(QLatin1String("?secret="));
    appendPercentEncoded(out, secret);
    out.append(QLatin1String("&algorithm="));
    appendPercentEncoded(out, account.algorithm());
    out.append(QLatin1String("&digits="));
    // Digits and period are taken from the raw record, so an unusual value reaches the link as it
    // stands; the defaults apply only when the key is missing.
    appendNumberField(out, record, "digits", account_rules::kDefaultDigits);
    out.append(QLatin1String("&period="));
    appendNumberField(out, record, "period", account_rules::kDefaultPeriod);
    // Only hotp links carry a counter; the period before it is written for every type.
    if (counterBased) {
        out.append(QLatin1String("&counter="));
        out.append(QString::number(account.counter()));
    }
    out.append(QLatin1String("&issuer="));
    appendPercentEncoded(out, issuer);
    out.append(linkClose());
    out.append(kRowClose);
}
} // namespace

namespace export_utils {

// The result is a run of objects with one line break between them, not a JSON array: no brackets,
// no commas, no break at the end. An empty list gives an empty string. Unlike appendRow(), it does
// not refuse a record that is not an object but writes its JSON value.
QString generate_txt_content(const AccountList& accounts) {
    // The serialiser escapes U+007F and everything above it as \u with lower-case hex and
    // writes characters above U+FFFF as surrogate pairs, which is the format asked for.
    std::string out;
    // An estimate of 160 bytes a record that saves regrowing the buffer; longer records still fit.
    out.reserve(size_t(accounts.size()) * 160);
    bool first = true;
    for (const Account& account : accounts) {
        if (!first)
            out.push_back('\n');
        first = false;
        // Indent of two, ASCII only, and invalid UTF-8 replaced instead of throwing, so one bad
        // string does not stop the backup.
        out += account.json().dump(2, ' ', true, Json::error_handler_t::replace);
    }
    // Pure ASCII by construction.
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString generate_html_content(const AccountList& accounts, const QString& filename) {
    QString base = filename;
    // Takes the extension off the title, so "codes.html" and "codes.txt" both give "codes". The
    // match is case-sensitive.
    base.remove(QStringLiteral(".html"));
    base.remove(QStringLiteral(".txt"));
    QString title;
    // Percent-encoding leaves no character that HTML treats specially, so the title needs no
    // further escaping; "my codes" is shown as my%20codes.
    appendPercentEncoded(title, base);

    QString out;
    // Counted in characters: the fixed pieces, the title twice because it is inserted twice, and
    // an estimated 600 for each row.
    out.reserve(kHead1.size() + kHead2.size() + kHead3.size() + kTail.size() + 2 * title.size() +
                accounts.size() * 600);
    out.append(kHead1);
    out.append(title);
    out.append(kHead2);
    out.append(title);
    out.append(kHead3);
    // Rows follow the order of the list, and an empty list leaves a table with only its header. An
    // exception from a row discards the text built so far, so the caller gets a whole page or
    // none.
    for (const Account& account : accounts)
        appendRow(out, account);
    out.append(kTail);
    return out;
}

} // namespace export_utils
