// The readers module: QR codes through ZXing-C++ and transfer payloads through protobuf, behind
// the C table of codecs_abi.h. The program opens it on first use, so neither library is loaded
// by a start that never reads a code.
#include "codecs/codecs_abi.h"
#include "transfer_payload.pb.h"

#include <ZXing/ReadBarcode.h>
#include <algorithm>
#include <climits>

namespace {

using Payload = vorlix::transfer::MigrationPayload;

ZXing::DecodeHints qrHints() {
    ZXing::DecodeHints h;
    h.setFormats(ZXing::BarcodeFormat::QRCode);
    h.setTryHarder(true); // small codes on a busy screenshot
    h.setTryRotate(true);
    h.setTryDownscale(true); // large codes whose modules blur at full size
    h.setMaxNumberOfSymbols(0xff);
    return h;
}

int readQrCodes(const unsigned char* grey, int width, int height, int bytesPerLine,
                VorlixQrSink sink, void* context) {
    try {
        const ZXing::ImageView view(grey, width, height, ZXing::ImageFormat::Lum, bytesPerLine);
        for (const ZXing::Result& r : ZXing::ReadBarcodes(view, qrHints())) {
            if (!r.isValid())
                continue;
            const auto& pos = r.position();
            VorlixQrSymbol symbol{nullptr, 0, pos[0].x, pos[0].y, pos[0].x, pos[0].y};
            for (int i = 1; i < 4; ++i) {
                symbol.left = std::min(symbol.left, pos[i].x);
                symbol.top = std::min(symbol.top, pos[i].y);
                symbol.right = std::max(symbol.right, pos[i].x);
                symbol.bottom = std::max(symbol.bottom, pos[i].y);
            }
            const std::string text = r.text();
            symbol.text = text.data();
            symbol.textSize = text.size();
            sink(context, &symbol);
        }
        return VORLIX_CODECS_OK;
    } catch (...) {
        return VORLIX_CODECS_FAILED;
    }
}

int readTransferPayload(const void* bytes, size_t size, VorlixTransferSink sink, void* context) {
    try {
        Payload payload;
        if (size > size_t(INT_MAX) || !payload.ParseFromArray(bytes, int(size)))
            return VORLIX_CODECS_REJECTED;
        for (const Payload::OtpParameters& otp : payload.otp_parameters()) {
            const VorlixTransferAccount account{
                otp.secret().data(), otp.secret().size(),  otp.name().data(),
                otp.name().size(),   otp.issuer().data(),  otp.issuer().size(),
                int(otp.type()),     int(otp.algorithm()), int(otp.digits())};
            sink(context, &account);
        }
        return VORLIX_CODECS_OK;
    } catch (...) {
        return VORLIX_CODECS_FAILED;
    }
}

// The numbers the program compares with are the payload's own.
static_assert(int(Payload::OTP_TYPE_HOTP) == VORLIX_TRANSFER_TYPE_HOTP &&
              int(Payload::OTP_TYPE_TOTP) == VORLIX_TRANSFER_TYPE_TOTP &&
              int(Payload::ALGORITHM_SHA1) == VORLIX_TRANSFER_ALGORITHM_SHA1 &&
              int(Payload::ALGORITHM_SHA256) == VORLIX_TRANSFER_ALGORITHM_SHA256 &&
              int(Payload::ALGORITHM_SHA512) == VORLIX_TRANSFER_ALGORITHM_SHA512 &&
              int(Payload::ALGORITHM_MD5) == VORLIX_TRANSFER_ALGORITHM_MD5 &&
              int(Payload::DIGIT_COUNT_SIX) == VORLIX_TRANSFER_DIGITS_SIX &&
              int(Payload::DIGIT_COUNT_EIGHT) == VORLIX_TRANSFER_DIGITS_EIGHT);

constexpr VorlixCodecs kTable{VORLIX_CODECS_VERSION, readQrCodes, readTransferPayload};

} // namespace

extern "C" const VorlixCodecs* vorlix_codecs(void) {
    return &kTable;
}
