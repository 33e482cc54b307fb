// The protected accounts file: round trips, wrong passwords, every altered bit refused, damaged
// structures refused as damaged, and a file decrypted by the README's recipe alone.
#include "core/accounts_store.h"
#include "vault/envelope.h"
#include "vault/file_cipher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sodium.h>

using namespace vault;
using Json = nlohmann::ordered_json;

namespace {
// Small limits keep a derivation well under a millisecond; the reader accepts them.
constexpr quint64 kOps = 2;
// 16384 bytes. The rows that flip a bit or give the limit as text are worked out from this number
// and from kOps, so changing either means recalculating them.
constexpr size_t kMem = 16 * 1024;
// The two escapes are the UTF-8 bytes of one accented letter, so the password covers non-ASCII
// input. The stored version 1 file is opened with these same bytes; a change here would lock that
// test out of its fixture.
const QByteArray kPassword = QByteArray("correct horse b\xc3\xa4ttery staple");

// The default salt is a fixed 16 bytes, so separate calls lead to the same key. That is why a test
// can derive its own key and open what sealed() made. A test that needs a different key passes
// another 16-byte salt.
KdfParams smallParams(const QByteArray& salt = QByteArray("0123456789abcdef")) {
    return KdfParams{salt, kOps, kMem};
}

// The size is passed explicitly because the text may hold zero bytes, which would end a copy made
// from a bare pointer too early.
QByteArray bytesOf(const SecureBuffer& b) {
    return QByteArray(b.data(), qsizetype(b.size()));
}

// An accounts file as the store writes it, with n records.
QByteArray plainFile(int n) {
    // The names carry a non-ASCII letter and a running number, so the records differ from one
    // another and their text needs UTF-8. The same n gives the same list, which lets tests call
    // this twice and compare.
    AccountList list;
    for (int i = 0; i < n; ++i)
        list.append(makeAccount({{"name", QStringLiteral("Caf\u00e9 %1").arg(i).toStdString()},
                                 {"secret", "JBFHX9CSUMMI2IFV"},
                                 {"issuer", "Issuer"},
                                 {"digits", 6},
                                 {"period", 30}}));
    // Indexing a missing member creates it, so this one line builds the "accounts" object and the
    // "list" inside it.
    Json root = Json::object();
    root["accounts"]["list"] = AccountsStore::toJsonArray(list);
    return QByteArray::fromStdString(AccountsStore::toText(root));
}

// What unlocking does: the header's parameters, the key derived from them, then the text.
QByteArray unlock(const QByteArray& password, const QByteArray& envelope) {
    // The header is read before the slow derivation, so damaged structure throws Damaged here. A
    // wrong password passes this step unnoticed, because it still derives a key; it shows when
    // open() checks the tag.
    const Key key = deriveKey(password, readHeader(envelope));
    return bytesOf(open(key, envelope));
}

// The key is derived afresh on each call, but equal parameters give an equal key. The envelopes
// still differ from call to call, because seal() picks a new nonce.
QByteArray sealed(const QByteArray& plain, const KdfParams& params = smallParams()) {
    return seal(deriveKey(kPassword, params), plain.toStdString());
}

// Bits count from the lowest bit of the first byte: bit 10 is byte 1, mask 0x04, and bit 127 is
// the top bit of byte 15. The array is taken by value, so the caller's bytes stay as they were.
QByteArray withBitFlipped(QByteArray bytes, int bit) {
    bytes[bit / 8] = char(bytes[bit / 8] ^ (1 << (bit % 8)));
    return bytes;
}

// The envelope with one member changed (inside `object`, or at the top when it is null); a
// discarded value removes the member.
QByteArray edited(const QByteArray& envelope, const char* object, const char* field,
                  const Json& value) {
    // The ordered JSON type keeps the members in their written order, so the result differs from
    // the input in the one member and perhaps in white space.
    Json root = Json::parse(envelope.toStdString());
    // Both branches are lvalues, so this is a reference into root and not a copy; the change below
    // would otherwise be lost.
    Json& target = object ? root[object] : root;
    if (value.is_discarded())
        target.erase(field);
    else
        target[field] = value;
    return QByteArray::fromStdString(root.dump(2));
}

// The member must exist and hold a string: indexing a const JSON object does not create what is
// missing. Qt's decoder skips characters outside the alphabet by default, so this helper proves
// nothing about how strict the reader is.
QByteArray decodedMember(const QByteArray& envelope, const char* object, const char* field) {
    const Json root = Json::parse(envelope.toStdString());
    const Json& holder = object ? root[object] : root;
    return QByteArray::fromBase64(QByteArray::fromStdString(holder[field].get<std::string>()));
}

// Standard alphabet with padding, the form the reader accepts. A row that passes a value through
// here is therefore refused for its length or content and not for its encoding.
std::string b64(const QByteArray& bytes) {
    return bytes.toBase64().toStdString();
}
} // namespace

// Qt Test runs the private slots in order. A slot whose name ends in _data fills a table, and the
// slot of the same name without the suffix runs once per row, fetching its columns by name and
// type.
class TestEnvelope : public QObject {
    Q_OBJECT
private slots:
    // Sealing works on bytes and not on JSON, so the rows include an empty text and one with zero
    // bytes and sequences that are not valid UTF-8.
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("accounts file") << plainFile(3);
        QTest::newRow("large accounts file") << plainFile(3000);
        QByteArray everyByte;
        for (int i = 0; i < 256; ++i)
            everyByte.append(char(i));
        QTest::newRow("every byte value") << everyByte;
    }
    // One key seals the same text twice, as two saves in a session would. Unlocking then starts
    // from the password again, which shows that the header holds all that is needed to rebuild the
    // key.
    void roundTrip() {
        QFETCH(QByteArray, plain);
        const Key key = deriveKey(kPassword, smallParams());
        const QByteArray first = seal(key, plain.toStdString());
        const QByteArray second = seal(key, plain.toStdString());
        QVERIFY(isEnvelope(first));
        QCOMPARE(readHeader(first), key.params());
        QCOMPARE(unlock(kPassword, first), plain);
        QCOMPARE(unlock(kPassword, second), plain);
        // Every save has its own nonce; salt and limits stay with the key.
        QVERIFY(decodedMember(first, "cipher", "nonce") !=
                decodedMember(second, "cipher", "nonce"));
        QCOMPARE(readHeader(second), readHeader(first));
    }

    // Protection on, then off again: the plain file comes back byte for byte, and the store reads
    // it and writes it back unchanged.
    void protectionOnAndOffGivesBackThePlainFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("accounts.json"));
        // The store writes the file itself, so the bytes read back below are its real output and
        // not the helper's idea of it.
        AccountsStore(path).put("accounts",
                                AccountsStore::parse(plainFile(5), path)["accounts"]["list"]);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        QVERIFY(!isEnvelope(onDisk));

        const QByteArray envelope = sealed(onDisk);
        // This is the start of the secret in the records; finding it would mean plain text had
        // reached the envelope.
        QVERIFY(!envelope.contains("JBSWY3DP"));
        const QByteArray back = unlock(kPassword, envelope);
        QCOMPARE(back, onDisk);
        QCOMPARE(QByteArray::fromStdString(AccountsStore::toText(AccountsStore::parse(back, path))),
                 onDisk);
    }

    // What the store hands over for a protected save: the plain file's exact text, sealed.
    void fileCipherSealsThePlainFileText() {
        const Json data = Json::parse(plainFile(3).toStdString());
        const FileCipher cipher(deriveKey(kPassword, smallParams()));
        const QByteArray envelope = cipher.write(data);
        // Opening with the cipher's own key goes round read(), so the sealed text is compared byte
        // for byte before any parsing could hide a difference in layout.
        QCOMPARE(bytesOf(open(cipher.key(), envelope)),
                 QByteArray::fromStdString(AccountsStore::toText(data)));
        QCOMPARE(QByteArray::fromStdString(cipher.read(envelope).dump()),
                 QByteArray::fromStdString(data.dump()));
        // Saving unchanged data still gives different bytes, because the nonce is new. Comparing
        // files is therefore no way to tell whether the accounts changed.
        QVERIFY(cipher.write(data) != envelope);
        QVERIFY_THROWS_EXCEPTION(WrongPassword,
                                 FileCipher(deriveKey("other", smallParams())).read(envelope));
        // The braces matter: with parentheses this statement would declare a local function named
        // Key, and no cipher would be constructed. A null key has to be refused at construction,
        // before a save could rely on it.
        QVERIFY_THROWS_EXCEPTION(VorlixError, FileCipher{Key()});
    }

    // Nesting past the limit or a number too large, in the envelope or in the text it seals:
    // damaged, with the place, quoting nothing.
    void hostileJsonIsDamaged_data() {
        QTest::addColumn<QByteArray>("envelope");
        QTest::addColumn<QString>("detail"); // after "The protected accounts file is damaged: "
        // Far deeper than the limit, so a parser that recursed without a check would risk
        // exhausting the stack before it could report anything.
        const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
        const QByteArray good = sealed(plainFile(1));
        // Puts a member in front of the others by replacing the opening brace, so the value starts
        // at column 7. The rest of the envelope stays valid, which leaves the new value as the
        // sole reason to refuse it.
        const auto withMember = [&](const QByteArray& value) {
            return "{\"x\": " + value + "," + good.mid(1);
        };
        // The object is level 1 and the bracket at column 7 is level 2, so level 65 opens at
        // column 7 + 63 = 70.
        QTest::newRow("envelope nested too deep")
            << withMember(deep) << "line 1, column 70: nested deeper than 64 levels";
        // 1E400 is beyond the range of a double. It fills columns 7 to 11, and the place reported
        // is its last character.
        QTest::newRow("number too large in the envelope")
            << withMember("1E400") << "line 1, column 11: a number is too large";
        // The prefix before the brackets is 13 characters long, so the 64th bracket, which opens
        // level 65, stands at column 13 + 64 = 77 of the decrypted text.
        QTest::newRow("sealed text nested too deep")
            << sealed("{\"accounts\": " + deep + "}")
            << "the decrypted text at line 1, column 77: nested deeper than 64 levels";
        // The line break checks that lines are counted too. On the second line the number fills
        // columns 13 to 17.
        QTest::newRow("number too large in the sealed text")
            << sealed("{\n\"accounts\": 1E400}")
            << "the decrypted text at line 2, column 17: a number is too large";
    }
    void hostileJsonIsDamaged() {
        QFETCH(QByteArray, envelope);
        QFETCH(QString, detail);
        // The same password and parameters as sealed(), so the rows with bad sealed text do
        // decrypt and fail in the parser afterwards.
        const FileCipher cipher(deriveKey(kPassword, smallParams()));
        try {
            (void)cipher.read(envelope);
            QFAIL("read");
        } catch (const Damaged& e) {
            // Comparing the whole message, and not a part of it, also proves that nothing from the
            // file was added to it.
            QCOMPARE(e.message(),
                     QStringLiteral("The protected accounts file is damaged: ") + detail);
        }
    }

    void recognisesEnvelopes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("envelope");
        const QByteArray envelope = sealed("{}");
        QTest::newRow("plain accounts file") << plainFile(2) << false;
        QTest::newRow("plain file without accounts") << QByteArray("{\"other\": 1}") << false;
        QTest::newRow("empty object") << QByteArray("{}") << false;
        // Text that does not parse is not enough to count as an envelope: this is a plain file cut
        // short, and the answer must be no.
        QTest::newRow("not JSON") << QByteArray("{\"accounts\": {\"list\": [") << false;
        QTest::newRow("array") << QByteArray("[]") << false;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("envelope") << envelope << true;
        // A damaged envelope is still one, so it is refused, never read as an empty plain file.
        QTest::newRow("format renamed")
            << edited(envelope, nullptr, "format", Json(Json::value_t::discarded)) << true;
        // One telling member is enough, even with an empty value and everything else gone.
        QTest::newRow("only ciphertext") << QByteArray("{\"ciphertext\": \"\"}") << true;
        // Half an envelope no longer parses as JSON, so recognition cannot depend on a complete
        // parse.
        QTest::newRow("cut off") << envelope.left(envelope.size() / 2) << true;
    }
    void recognisesEnvelopes() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, envelope);
        QCOMPARE(isEnvelope(bytes), envelope);
    }

    void wrongPasswordIsRefused_data() {
        QTest::addColumn<QByteArray>("password");
        // Differs from the real password in one letter, a plain "a" where the real one has the
        // accented letter.
        QTest::newRow("other") << QByteArray("correct horse battery staple");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte more") << kPassword + ' ';
        QTest::newRow("prefix") << kPassword.left(5);
    }
    void wrongPasswordIsRefused() {
        QFETCH(QByteArray, password);
        const QByteArray envelope = sealed(plainFile(1));
        // The envelope is intact, so the failure must be WrongPassword and not Damaged; the two
        // tell the user different things.
        QVERIFY_THROWS_EXCEPTION(WrongPassword, unlock(password, envelope));
        // Same password, another salt: another key.
        const Key other = deriveKey(kPassword, smallParams("fedcba9876543210"));
        QVERIFY_THROWS_EXCEPTION(WrongPassword, open(other, envelope));
    }

    // One bit of a field's value changed (the file otherwise well formed): the authenticated
    // fields fail like a wrong password; a value this reader does not accept is damage.
    void alteredFieldIsRefused_data() {
        // An empty object name stands for the top level. For a number the bit is counted in its
        // value, for a Base64 field in the decoded bytes, and -1 means the last bit.
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("bit");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("salt, first bit") << QByteArray("kdf") << QByteArray("salt") << 0 << false;
        QTest::newRow("salt, last bit") << QByteArray("kdf") << QByteArray("salt") << 127 << false;
        // 2 ^ 1 = 3 is a limit the reader accepts, so the derivation runs and gives a different
        // key.
        QTest::newRow("opslimit 2 -> 3")
            << QByteArray("kdf") << QByteArray("opslimit") << 0 << false;
        // 2 ^ 2 = 0, below what the reader accepts, so it is refused before a key is derived.
        QTest::newRow("opslimit 2 -> 0")
            << QByteArray("kdf") << QByteArray("opslimit") << 1 << true;
        QTest::newRow("opslimit above cap")
            << QByteArray("kdf") << QByteArray("opslimit") << 40 << true;
        // Argon2 counts memory in KiB: this one derives the very same key, so only the
        // associated data can catch it.
        QTest::newRow("memlimit +1 byte")
            << QByteArray("kdf") << QByteArray("memlimit") << 0 << false;
        // 16384 has bit 10 clear, so flipping it adds 1024 and gives 17408.
        QTest::newRow("memlimit +1 KiB")
            << QByteArray("kdf") << QByteArray("memlimit") << 10 << false;
        QTest::newRow("memlimit above cap")
            << QByteArray("kdf") << QByteArray("memlimit") << 40 << true;
        QTest::newRow("nonce, first bit")
            << QByteArray("cipher") << QByteArray("nonce") << 0 << false;
        // The nonce is 24 bytes, so its last bit is 24 * 8 - 1 = 191.
        QTest::newRow("nonce, last bit")
            << QByteArray("cipher") << QByteArray("nonce") << 191 << false;
        QTest::newRow("ciphertext, first bit")
            << QByteArray() << QByteArray("ciphertext") << 0 << false;
        QTest::newRow("ciphertext, tag's last bit")
            << QByteArray() << QByteArray("ciphertext") << -1 << false;
        QTest::newRow("version 1 -> 3") << QByteArray() << QByteArray("version") << 1 << true;
    }
    void alteredFieldIsRefused() {
        QFETCH(QByteArray, object);
        QFETCH(QByteArray, field);
        QFETCH(int, bit);
        QFETCH(bool, damaged);
        const QByteArray plain = plainFile(2);
        const QByteArray envelope = sealed(plain);
        // The pointer refers to the local byte array, which is not changed afterwards, so it stays
        // valid for the whole test.
        const char* obj = object.isEmpty() ? nullptr : object.constData();
        const Json root = Json::parse(envelope.toStdString());
        const Json& old = obj ? root[obj][field.constData()] : root[field.constData()];
        Json value;
        if (old.is_number()) {
            // The 64-bit one is needed because some rows shift by 40, which an int cannot hold.
            value = old.get<quint64>() ^ (quint64(1) << bit);
        } else {
            // The flip is made in the decoded bytes, which are then encoded again. Flipping a
            // character of the text could give invalid Base64, and the row would test the decoder
            // instead of the authentication.
            const QByteArray bytes = decodedMember(envelope, obj, field.constData());
            value = b64(withBitFlipped(bytes, bit < 0 ? int(bytes.size()) * 8 - 1 : bit));
        }
        const QByteArray altered = edited(envelope, obj, field.constData(), value);
        try {
            const QByteArray opened = unlock(kPassword, altered);
            QFAIL(qPrintable(QStringLiteral("decrypted %1 bytes").arg(opened.size())));
        } catch (const Damaged&) {
            // Reaching a handler is not enough: the kind of refusal has to match the row, so a
            // limit that is no longer checked up front shows up here as a failure.
            QVERIFY(damaged);
        } catch (const WrongPassword&) {
            QVERIFY(!damaged);
        }
    }

    // Whatever single bit of the file changes, the file is refused (as damaged or like a wrong
    // password), never decrypted.
    void everyBitOfTheFileIsGuarded() {
        // Flips that leave the header acceptable run a full derivation, thousands of times in all,
        // which is why the limits must stay tiny.
        const QByteArray envelope = sealed(plainFile(1));
        int damaged = 0, wrong = 0;
        for (int bit = 0; bit < envelope.size() * 8; ++bit) {
            try {
                // Some flips touch Base64 bits that carry no data. The salt ends in "Zg==", and
                // bit 3 of "g" turns it into "o": a lenient decoder would return the same 16 bytes
                // and the file would open. Such an encoding must be refused as well.
                unlock(kPassword, withBitFlipped(envelope, bit));
                QFAIL(qPrintable(QStringLiteral("bit %1 flipped still decrypts").arg(bit)));
            } catch (const Damaged&) {
                ++damaged;
            } catch (const WrongPassword&) {
                ++wrong;
            }
        }
        // Both kinds must occur. If one count stayed at zero, the loop could be passing for a
        // single unrelated reason, such as a base envelope that does not open at all.
        QVERIFY(damaged > 0);
        QVERIFY(wrong > 0);
    }

    void damagedStructureIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = sealed(plainFile(1));
        // Changes one member of an otherwise good envelope, so each row built with it has one
        // reason to be refused.
        const auto set = [&](const char* object, const char* field, const Json& value) {
            return edited(good, object, field, value);
        };
        const Json drop(Json::value_t::discarded);
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("cut in half") << good.left(good.size() / 2);
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("plain accounts file") << plainFile(1);
        QTest::newRow("format missing") << set(nullptr, "format", drop);
        QTest::newRow("format other") << set(nullptr, "format", "vorlix-protected-x");
        QTest::newRow("version missing") << set(nullptr, "version", drop);
        QTest::newRow("version 2") << set(nullptr, "version", 2);
        QTest::newRow("version as text") << set(nullptr, "version", "1");
        QTest::newRow("kdf not an object") << set(nullptr, "kdf", Json::array());
        QTest::newRow("kdf name other") << set("kdf", "name", "argon2i13");
        QTest::newRow("salt missing") << set("kdf", "salt", drop);
        // As long as the encoding of a real salt, so a check of the text length alone would let it
        // through.
        QTest::newRow("salt not Base64") << set("kdf", "salt", "!!!!!!!!!!!!!!!!!!!!!!!!");
        // The right 16 bytes without the closing "==". Accepting it would give one salt two
        // spellings.
        QTest::newRow("salt unpadded") << set("kdf", "salt", "MDEyMzQ1Njc4OWFiY2RlZg");
        QTest::newRow("salt 15 bytes") << set("kdf", "salt", b64("0123456789abcde"));
        QTest::newRow("opslimit negative") << set("kdf", "opslimit", -2);
        QTest::newRow("opslimit fraction") << set("kdf", "opslimit", 2.5);
        // One past the cap, and the memlimit row below its floor is one short of it, so both pin
        // the exact edge of the accepted range.
        QTest::newRow("opslimit above cap") << set("kdf", "opslimit", kMaxOpsLimit + 1);
        QTest::newRow("memlimit 1 GiB") << set("kdf", "memlimit", quint64(1) << 30);
        QTest::newRow("memlimit below floor") << set("kdf", "memlimit", kMinMemLimit - 1);
        QTest::newRow("memlimit as text") << set("kdf", "memlimit", "16384");
        QTest::newRow("cipher missing") << set(nullptr, "cipher", drop);
        QTest::newRow("cipher name other") << set("cipher", "name", "chacha20poly1305-ietf");
        // 12 bytes is the nonce length of the plain ChaCha20 variant; the extended one used here
        // takes 24.
        QTest::newRow("nonce 12 bytes") << set("cipher", "nonce", b64("0123456789ab"));
        QTest::newRow("ciphertext missing") << set(nullptr, "ciphertext", drop);
        // 15 bytes, one less than the 16-byte tag, so subtracting the tag length from it would go
        // below zero.
        QTest::newRow("ciphertext shorter than a tag")
            << set(nullptr, "ciphertext", b64("0123456789abcde"));
        // The line break is written as an escape, so the JSON itself stays valid and the Base64
        // check has to object. Qt's decoder would skip the break by default.
        QTest::newRow("ciphertext with line breaks") << set(
            nullptr, "ciphertext",
            decodedMember(good, nullptr, "ciphertext").toBase64().insert(8, '\n').toStdString());
    }
    void damagedStructureIsRefused() {
        QFETCH(QByteArray, bytes);
        const Key key = deriveKey(kPassword, smallParams());
        // The header read must also refuse damage in the cipher and ciphertext members, so that a
        // broken file is reported before the user waits for a derivation.
        QVERIFY_THROWS_EXCEPTION(Damaged, readHeader(bytes));
        QVERIFY_THROWS_EXCEPTION(Damaged, open(key, bytes));
        try {
            // Called again because the macro above swallows the exception, and the message is
            // needed here.
            readHeader(bytes);
        } catch (const Damaged& e) {
            // The message names a field at most, never a value the file holds.
            const QString prefix = QStringLiteral("The protected accounts file is damaged: ");
            QVERIFY(e.message().startsWith(prefix));
            const QString detail = e.message().mid(prefix.size());
            // Picks quoted strings of four or more characters; the lookahead leaves out member
            // names, which a colon follows. Shorter values such as "1" could turn up in a message
            // by chance.
            static const QRegularExpression value(QStringLiteral("\"([^\"\\\\]{4,})\"(?!\\s*:)"));
            for (const auto& m : value.globalMatch(QString::fromUtf8(bytes))) {
                if (m.captured(1) != QLatin1String(kFormat))
                    QVERIFY2(!detail.contains(m.captured(1)), qPrintable(detail));
            }
            // The JSON library puts the text it last read between single quotes in its parse
            // errors, so a quote here would mean its message had been passed on.
            QVERIFY2(!detail.contains(QLatin1Char('\'')), qPrintable(detail));
        }
    }

    void keyDerivation() {
        // The same password and parameters give the same key; new parameters a fresh salt.
        const KdfParams params = newKdfParams(kOps, kMem);
        QCOMPARE(params.salt.size(), kSaltBytes);
        // A repeated salt would give the same password the same key in two files.
        QVERIFY(newKdfParams(kOps, kMem).salt != params.salt);
        const QByteArray envelope = seal(deriveKey(kPassword, params), "text");
        QCOMPARE(bytesOf(open(deriveKey(kPassword, params), envelope)), QByteArray("text"));

        // These are compared and not derived with, which would slow the test down.
        const KdfParams defaults = newKdfParams();
        QCOMPARE(defaults.opslimit, kDefaultOpsLimit);
        QCOMPARE(defaults.memlimit, kDefaultMemLimit);

        // Limits outside what a reader accepts are never run.
        QVERIFY_THROWS_EXCEPTION(Damaged,
                                 deriveKey(kPassword, KdfParams{params.salt, 1, kMaxMemLimit * 2}));
        // Five bytes where a full salt is needed: derivation checks the parameters itself and does
        // not count on readHeader() having done so.
        QVERIFY_THROWS_EXCEPTION(Damaged, deriveKey(kPassword, KdfParams{"short", kOps, kMem}));
        QVERIFY_THROWS_EXCEPTION(Damaged, newKdfParams(kMaxOpsLimit + 1, kMem));
    }

    void nullKeyIsRefused() {
        Key key = deriveKey(kPassword, smallParams());
        const QByteArray envelope = seal(key, "text");
        // Using the moved-from key below is deliberate: the move must leave it null, so later use
        // is an error and not encryption with leftover bytes.
        Key moved = std::move(key);
        QVERIFY(key.isNull());
        QVERIFY(!moved.isNull());
        QVERIFY_THROWS_EXCEPTION(VorlixError, seal(key, "text"));
        QVERIFY_THROWS_EXCEPTION(VorlixError, open(key, envelope));
        QCOMPARE(bytesOf(open(moved, envelope)), QByteArray("text"));
    }

    // The record a keyring keeps gives back a key that opens what the original sealed, with the
    // same parameters; anything but such a record is refused, never taken for a key.
    void keyRecordRoundTrip() {
        const Key key = deriveKey(kPassword, smallParams());
        const QByteArray envelope = seal(key, "text");
        const SecureBuffer record = keyRecord(key);
        // The record has a fixed length, which is what allows one byte too few or too many to be
        // refused below.
        QCOMPARE(qsizetype(record.size()), kKeyRecordBytes);
        const Key back = keyFromRecord(record.bytes());
        QCOMPARE(back.params(), key.params());
        QCOMPARE(bytesOf(open(back, envelope)), QByteArray("text"));
        // The record holds the derived key and its parameters; the password must not travel with
        // them.
        QVERIFY(!bytesOf(record).contains(kPassword));

        const QByteArray bytes = bytesOf(record);
        QVERIFY_THROWS_EXCEPTION(Damaged, keyFromRecord(bytes.left(bytes.size() - 1)));
        QVERIFY_THROWS_EXCEPTION(Damaged, keyFromRecord(bytes + 'x'));
        QByteArray otherVersion = bytes;
        // The first byte is the record's version, and 2 is not one this code accepts.
        otherVersion[0] = 2;
        QVERIFY_THROWS_EXCEPTION(Damaged, keyFromRecord(otherVersion));
        QByteArray hugeMemory = bytes;
        // The version byte, the salt and an 8-byte opslimit come first. The memlimit is stored
        // with its highest byte first, so 0x7F here makes it enormous; at the low end it would
        // turn 16384 into just 16511.
        hugeMemory[1 + kSaltBytes + 8] = char(0x7F); // memlimit far above the cap
        QVERIFY_THROWS_EXCEPTION(Damaged, keyFromRecord(hugeMemory));
        QVERIFY_THROWS_EXCEPTION(VorlixError, keyRecord(Key()));
    }

    // An entry opens only under its key with its associated data, whole and unchanged.
    void entryCipher() {
        const Key key = deriveKey(kPassword, smallParams());
        const Key other = deriveKey("other", smallParams());
        // This local name hides the sealed() helper for the rest of the test. The third argument
        // is authenticated but not stored in the result, so the caller must supply the same text
        // again to open the entry.
        const QByteArray sealed = sealEntry(key, "entry text", "where it belongs");
        // The text is 10 bytes and encryption does not pad it, so the size of an entry reveals the
        // length of its text.
        QCOMPARE(sealed.size(), qsizetype(10) + kEntryOverhead);
        QVERIFY(!sealed.contains("entry text"));
        QVERIFY(sealEntry(key, "entry text", "where it belongs") != sealed); // a new nonce
        QCOMPARE(bytesOf(openEntry(key, sealed, "where it belongs")), QByteArray("entry text"));
        // An empty text is a valid entry made up of the overhead alone, and it opens to an empty
        // result and not to an error.
        QCOMPARE(bytesOf(openEntry(key, sealEntry(key, "", "x"), "x")), QByteArray());

        QVERIFY_THROWS_EXCEPTION(WrongPassword, openEntry(other, sealed, "where it belongs"));
        QVERIFY_THROWS_EXCEPTION(WrongPassword, openEntry(key, sealed, "somewhere else"));
        // Too short to hold even the overhead. An entry reports this as WrongPassword, unlike an
        // envelope, where a ciphertext that is too short is Damaged.
        QVERIFY_THROWS_EXCEPTION(WrongPassword,
                                 openEntry(key, sealed.left(kEntryOverhead - 1), ""));
        // Walks over all positions, so whatever the entry stores beside the encrypted text is
        // covered too.
        for (qsizetype i = 0; i < sealed.size(); ++i) {
            QByteArray flipped = sealed;
            flipped[i] = char(flipped[i] ^ 0x01);
            QVERIFY_THROWS_EXCEPTION(WrongPassword, openEntry(key, flipped, "where it belongs"));
        }
        QVERIFY_THROWS_EXCEPTION(VorlixError, sealEntry(Key(), "x", "y"));
    }

    // The README's description, followed step by step with the cipher library alone.
    void readmeRecipeDecrypts() {
        const QByteArray plain = plainFile(2);
        const Json root = Json::parse(sealed(plain).toStdString());

        // The ordered type iterates in file order, so this checks the order of the members as well
        // as their names.
        std::vector<std::string> keys;
        for (auto it = root.begin(); it != root.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys,
                 (std::vector<std::string>{"format", "version", "kdf", "cipher", "ciphertext"}));
        QVERIFY(root["format"] == "vorlix-protected");
        QVERIFY(root["version"] == 1);
        QVERIFY(root["kdf"]["name"] == "argon2id13");
        QVERIFY(root["cipher"]["name"] == "xchacha20poly1305-ietf");
        // With the sizes fixed, a new member cannot slip in without this test, and so the README,
        // being looked at again.
        QCOMPARE(root["kdf"].size(), size_t(4));
        QCOMPARE(root["cipher"].size(), size_t(2));

        const auto field = [](const Json& v) {
            return QByteArray::fromBase64(QByteArray::fromStdString(v.get<std::string>()));
        };
        const QByteArray salt = field(root["kdf"]["salt"]);
        const QByteArray nonce = field(root["cipher"]["nonce"]);
        const QByteArray ciphertext = field(root["ciphertext"]);
        const quint64 opslimit = root["kdf"]["opslimit"];
        const quint64 memlimit = root["kdf"]["memlimit"];

        unsigned char key[32];
        // The password goes in as its UTF-8 bytes with an explicit length and no terminator. The
        // call returns 0 on success and fails if it cannot get the memory.
        QCOMPARE(crypto_pwhash(key, sizeof key, kPassword.constData(), quint64(kPassword.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()), opslimit,
                               size_t(memlimit), crypto_pwhash_ALG_ARGON2ID13),
                 0);
        // Seven lines joined by line breaks, with none at the end. Here the last four read
        // MDEyMzQ1Njc4OWFiY2RlZg==, 2, 16384 and the cipher name. One differing byte makes the
        // decryption below fail, so the padding and the decimal form are part of the format.
        const QByteArray ad = "vorlix-protected\n1\nargon2id13\n" + salt.toBase64() + '\n' +
                              QByteArray::number(opslimit) + '\n' + QByteArray::number(memlimit) +
                              "\nxchacha20poly1305-ietf";
        // The ciphertext ends with a 16-byte tag, and the library writes exactly the remaining
        // length, so the buffer needs no more room than this.
        QByteArray out(ciphertext.size() - 16, '\0');
        unsigned long long outLength = 0;
        QCOMPARE(crypto_aead_xchacha20poly1305_ietf_decrypt(
                     reinterpret_cast<unsigned char*>(out.data()), &outLength, nullptr,
                     reinterpret_cast<const unsigned char*>(ciphertext.constData()),
                     quint64(ciphertext.size()),
                     reinterpret_cast<const unsigned char*>(ad.constData()), quint64(ad.size()),
                     reinterpret_cast<const unsigned char*>(nonce.constData()), key),
                 0);
        QCOMPARE(out, plain);
    }

    // A file written by the first version keeps opening in every later one.
    void firstVersionFileStillOpens() {
        // The path is fixed at build time from the source directory, so the test does not depend
        // on where it is started.
        QFile file(QStringLiteral(VORLIX_SOURCE_DIR "/tests/data/protected_accounts_v1.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray envelope = file.readAll();
        // The salt and limits come from the file, so changing the defaults or the small test
        // limits does not affect this. Making a new fixture to get the test to pass would defeat
        // it, as users' existing files cannot be replaced that way.
        const QByteArray plain = unlock(kPassword, envelope);
        const Json accounts = AccountsStore::parse(plain, file.fileName())["accounts"]["list"];
        QCOMPARE(accounts.size(), size_t(1));
        QVERIFY(accounts[0]["name"] == "Caf\u00e9 0");
    }
};

// Runs with a core application object and no GUI, so the test works on machines without a display.
QTEST_GUILESS_MAIN(TestEnvelope)
#include "tst_envelope.moc"
