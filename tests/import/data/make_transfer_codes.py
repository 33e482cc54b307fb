#!/usr/bin/env python3
# Writes transfer_codes.txt: a batch of two transfer codes, encoded by hand (protocol-buffer wire
# format) so the fixture does not depend on the reader's own schema file.
import base64
import urllib.parse


def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        out.append(b | (0x80 if n else 0))
        if not n:
            return bytes(out)


def field(number, value):
    if isinstance(value, int):
        return varint(number << 3) + varint(value)
    if isinstance(value, str):
        value = value.encode()
    return varint(number << 3 | 2) + varint(len(value)) + value


def account(secret, name, issuer, algorithm, digits, otp_type, counter=0):
    body = field(1, secret) + field(2, name) + field(3, issuer)
    for number, value in ((4, algorithm), (5, digits), (6, otp_type), (7, counter)):
        if value:
            body += field(number, value)
    return body


SHA1, SHA256 = 1, 2
SIX, EIGHT = 1, 2
HOTP, TOTP = 1, 2


def link(accounts, index):
    payload = b"".join(field(1, a) for a in accounts)
    payload += field(2, 1) + field(3, 2) + field(4, index) + field(5, 12345)
    data = urllib.parse.quote(base64.b64encode(payload).decode(), safe="")
    return "otpauth-migration://offline?data=" + data


first = [
    account(b"Hello!\xde\xad\xbe\xef", "alice@example.com", "Example", SHA1, SIX, TOTP),
    account(b"12345678901234567890", "Team: ops+alerts", "Acme Co", SHA1, SIX, TOTP),
    account(b"TestSecret", "eight digits", "", SHA1, EIGHT, TOTP),
]
second = [
    account(b"TestSecret", "counter", "Bank", SHA1, SIX, HOTP, counter=3),
    account(b"TestSecret", "strong", "Vault", SHA256, SIX, TOTP),
    account(b"Hello!\xde\xad\xbe\xef", "alice@example.com", "Example", SHA1, SIX, TOTP),
    account(b"Hello!\xde\xad\xbe\xef", "alice (work)", "Example", SHA1, SIX, TOTP),
    account(b"0123456789", "defaults", "", 0, 0, 0),
]
with open("transfer_codes.txt", "w") as f:
    f.write("# A batch of two transfer codes, as a screen-shot reader writes them out.\n")
    f.write(link(first, 0) + "\n" + link(second, 1) + "\n")
