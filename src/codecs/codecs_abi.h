// The plain C table between the program and its readers module (QR codes, transfer payloads).
#pragma once

#include <stddef.h>

#if defined(_WIN32)
#define VORLIX_CODECS_EXPORT __declspec(dllexport)
#else
#define VORLIX_CODECS_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Bumped whenever a field below changes: a module of another version is not used.
enum { VORLIX_CODECS_VERSION = 1 };

// Results of a call: nothing reaches the caller as an exception.
enum { VORLIX_CODECS_OK = 0, VORLIX_CODECS_REJECTED = 1, VORLIX_CODECS_FAILED = 2 };

// One QR code found: its UTF-8 text and the bounding box of its corners, in pixels.
struct VorlixQrSymbol {
    const char* text;
    size_t textSize;
    int left, top, right, bottom;
};
typedef void (*VorlixQrSink)(void* context, const VorlixQrSymbol* symbol);

// One account of a transfer payload; type, algorithm and digits are the payload's own numbers.
struct VorlixTransferAccount {
    const char* secret;
    size_t secretSize;
    const char* name;
    size_t nameSize;
    const char* issuer;
    size_t issuerSize;
    int type;
    int algorithm;
    int digits;
};
typedef void (*VorlixTransferSink)(void* context, const VorlixTransferAccount* account);

struct VorlixCodecs {
    int version;
    // Every QR code in an 8-bit grey image, handed to `sink` one at a time. OK or FAILED.
    int (*readQrCodes)(const unsigned char* grey, int width, int height, int bytesPerLine,
                       VorlixQrSink sink, void* context);
    // The accounts of a transfer payload in order. OK, REJECTED (not a payload) or FAILED.
    int (*readTransferPayload)(const void* bytes, size_t size, VorlixTransferSink sink,
                               void* context);
};

// The entry point the program resolves by name.
VORLIX_CODECS_EXPORT const VorlixCodecs* vorlix_codecs(void);
typedef const VorlixCodecs* (*VorlixCodecsEntry)(void);

// The payload's numbers the program tells apart.
enum {
    VORLIX_TRANSFER_TYPE_UNSPECIFIED = 0,
    VORLIX_TRANSFER_TYPE_HOTP = 1,
    VORLIX_TRANSFER_TYPE_TOTP = 2,
    VORLIX_TRANSFER_ALGORITHM_UNSPECIFIED = 0,
    VORLIX_TRANSFER_ALGORITHM_SHA1 = 1,
    VORLIX_TRANSFER_ALGORITHM_SHA256 = 2,
    VORLIX_TRANSFER_ALGORITHM_SHA512 = 3,
    VORLIX_TRANSFER_ALGORITHM_MD5 = 4,
    VORLIX_TRANSFER_DIGITS_UNSPECIFIED = 0,
    VORLIX_TRANSFER_DIGITS_SIX = 1,
    VORLIX_TRANSFER_DIGITS_EIGHT = 2,
};

} // extern "C"
