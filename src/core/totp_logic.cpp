// Code generator (to be completed).
#include "core/totp_logic.h"

#include "core/errors.h"

namespace totp_logic {
QString generate_totp(const QString&, int, int) {
    throw VorlixError(QStringLiteral("not implemented"));
}
QString generate_totp_at(const QString&, int, int, qint64) {
    throw VorlixError(QStringLiteral("not implemented"));
}
QByteArray decode_base32(const QString&) {
    throw VorlixError(QStringLiteral("not implemented"));
}
QString generate_for_account(const Account&, qint64) {
    throw VorlixError(QStringLiteral("not implemented"));
}
int digits_of(const Account&) {
    return 6;
}
int period_of(const Account&) {
    return 30;
}
} // namespace totp_logic
