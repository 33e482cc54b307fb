// Import test helpers: an accounts file with one record and a list of links that gives every
// status against it (present, new, same secret, refused, new), and the rows a preview shows.
#pragma once

#include "import/account_import.h"
#include "import_controller.h"
#include "import_preview_model.h"

#include <QFile>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace import_fixture {

// Shared by the record in accountsFile() and by two of the links(): with issuer Example the link
// matches the record and is expected as already present, with issuer Work as the same secret as
// Mail. The other two secrets must stay different from it and from each other, or their rows would
// no longer be new.
inline const char* kMailSecret = "JBFHX9CSUMMI2IFV";
inline const char* kChatSecret = "GEZDGNBVGY3TQOJQ";
inline const char* kPlayerSecret = "MFRGGZDFMZTWQ2LK"; // the Base32 of "abcdefghij"

inline QByteArray accountsFile() {
    nlohmann::ordered_json root;
    // The inner braces are a list of pairs that each start with a string, which nlohmann::json
    // turns into one object; array() around it keeps the list an array even with a single record.
    root["accounts"]["list"] = nlohmann::ordered_json::array({{{"name", "Mail"},
                                                               {"issuer", "Example"},
                                                               {"secret", kMailSecret},
                                                               {"digits", 6},
                                                               {"period", 30}}});
    return QByteArray::fromStdString(root.dump(2));
}

// A kind of code we cannot make: refused.
inline const QString kRefusedLink =
    QStringLiteral("otpauth://motp/Bank:counter?secret=KRSXG5CTMVRXEZLU&issuer=Bank");

// The order counts: firstRows() expects one row per link in this order, so a link added or moved
// here needs the same change there.
inline QStringList links() {
    return {
        QStringLiteral("otpauth://totp/Example:Mail?secret=%1&issuer=Example").arg(kMailSecret),
        QStringLiteral("otpauth://totp/Chat?secret=%1").arg(kChatSecret),
        QStringLiteral("otpauth://totp/Work:Mail?secret=%1&issuer=Work").arg(kMailSecret),
        kRefusedLink,
        QStringLiteral("otpauth://totp/Games:Player?secret=%1&issuer=Games").arg(kPlayerSecret)};
}

// Ends the test program if the file cannot be opened. The QFile closes as the function returns, so
// the bytes are flushed before the caller uses the returned path.
inline QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

inline QString writeLinks(const QString& path) {
    return writeFile(path, links().join(QLatin1Char('\n')).toUtf8() + '\n');
}

// "NAME|ISSUER|STATUS|ticked|tickable" per row ("-" for false).
inline QStringList rows(const ImportPreviewModel* model) {
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i);
        // An empty field still keeps its place: the Chat link has no issuer and gives
        // "Chat||new|ticked|tickable".
        out << QStringList{index.data(ImportPreviewModel::NameRole).toString(),
                           index.data(ImportPreviewModel::IssuerRole).toString(),
                           index.data(ImportPreviewModel::StatusRole).toString(),
                           index.data(ImportPreviewModel::CheckedRole).toBool() ? "ticked" : "-",
                           index.data(ImportPreviewModel::CheckableRole).toBool() ? "tickable"
                                                                                  : "-"}
                   .join(QLatin1Char('|'));
    }
    return out;
}

// The reason comes from the link reader itself, so the expected row follows its wording; only the
// prefix is fixed here.
inline QString linkRefusal() {
    return QStringLiteral("refused: ") + account_import::readOtpauthLink(kRefusedLink).reason;
}

// The preview of links() against accountsFile(), as it first shows.
inline QStringList firstRows() {
    // Only the new rows start ticked; the one with Mail's secret can be ticked but is left to the
    // user.
    return {QStringLiteral("Mail|Example|already present|-|-"),
            QStringLiteral("Chat||new|ticked|tickable"),
            QStringLiteral("Mail|Work|same secret as Mail|-|tickable"),
            QStringLiteral("counter|Bank|") + linkRefusal() + QStringLiteral("|-|-"),
            QStringLiteral("Player|Games|new|ticked|tickable")};
}

} // namespace import_fixture
