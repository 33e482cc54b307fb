// Base32 (RFC 4648 alphabet) as the code generator reads secrets, and the writer importers use.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>

namespace base32 {
// Most secrets decode to 10 to 40 bytes; longer ones spill to the heap.
using KeyBuffer = QVarLengthArray<char, 64>;

// The stored form of a typed secret: upper case (full Unicode mapping), every U+0020 removed.
// Tabs and line breaks stay, and make the secret invalid.
QString normalized(const QString& secret);

// The normalised secret filled with "=" to a multiple of 8 characters, as the generator fills it.
QString padded(const QString& secret);

// Exactly the secrets decode() accepts: after normalising and filling, every character before
// the closing run of "=" is in A-Z or 2-7 and that run is 0, 1, 3, 4 or 6 long. The leftover low
// bits of the last character are not tested. The empty secret is valid (an empty key).
bool isValidBase32(const QString& secret);

// The key bytes of a secret; throws VorlixError ("Invalid Base32 secret: ...") when it is invalid.
QByteArray decode(const QString& secret);
// The same into a buffer on the stack, for the code generator's hot path.
void decodeInto(const QString& secret, KeyBuffer& out);

// Raw bytes as upper-case Base32 without padding (what decode() reads back).
QString encode(QByteArrayView bytes);
} // namespace base32
