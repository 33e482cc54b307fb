// QR codes through ZXing-C++: grey image in, texts in reading order out.
#include "desktop/qr_decoder.h"

#include "core/errors.h"

#include <ZXing/ReadBarcode.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <array>

namespace qr {
namespace {

// Images at least this tall (and wide) are read at half size first.
constexpr int kHalveFrom = 1600;

struct Found {
    QString text;
    int left, top, right, bottom;
};

ZXing::DecodeHints qrHints() {
    ZXing::DecodeHints h;
    h.setFormats(ZXing::BarcodeFormat::QRCode);
    h.setTryHarder(true); // small codes on a busy screenshot
    h.setTryRotate(true);
    h.setTryDownscale(true); // large codes whose modules blur at full size
    h.setMaxNumberOfSymbols(0xff);
    return h;
}

// One pass of the reader. Throws VorlixError when the pass fails (out of memory on a huge image,
// most likely).
std::vector<Found> read(const QImage& grey) {
    std::vector<Found> found;
    try {
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                    ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
        for (const ZXing::Result& r : ZXing::ReadBarcodes(view, qrHints())) {
            if (!r.isValid())
                continue;
            const auto& pos = r.position();
            Found f{QString::fromStdString(r.text()), pos[0].x, pos[0].y, pos[0].x, pos[0].y};
            for (int i = 1; i < 4; ++i) {
                f.left = std::min(f.left, pos[i].x);
                f.top = std::min(f.top, pos[i].y);
                f.right = std::max(f.right, pos[i].x);
                f.bottom = std::max(f.bottom, pos[i].y);
            }
            found.push_back(std::move(f));
        }
    } catch (const std::exception&) {
        throw VorlixError(QStringLiteral("The QR code reader failed"));
    }
    return found;
}

// The grey levels spread over the whole range when the image uses only a narrow band of them
// (a dim photo, a faded print); nothing when it already spans most of the range.
std::optional<QImage> stretched(const QImage& grey) {
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[line[x]];
    }
    const qint64 cut = qint64(grey.width()) * grey.height() / 100; // ignore 1 % at either end
    int lo = 0, hi = 255;
    for (qint64 sum = 0; lo < 255 && (sum += histogram[size_t(lo)]) <= cut;)
        ++lo;
    for (qint64 sum = 0; hi > 0 && (sum += histogram[size_t(hi)]) <= cut;)
        --hi;
    if (hi - lo >= 160 || hi <= lo)
        return std::nullopt;
    std::array<uchar, 256> lut{};
    for (int v = 0; v < 256; ++v)
        lut[size_t(v)] = uchar(std::clamp((v - lo) * 255 / (hi - lo), 0, 255));
    QImage out = grey.copy();
    for (int y = 0; y < out.height(); ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x)
            line[x] = lut[line[x]];
    }
    return out;
}

// Rows first: a code belongs to the current row while its top lies above the row's middle.
void sortReadingOrder(std::vector<Found>& found) {
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    for (size_t start = 0; start < found.size();) {
        size_t end = start + 1;
        int rowBottom = found[start].bottom;
        while (end < found.size() && found[end].top < (found[start].top + rowBottom) / 2) {
            rowBottom = std::max(rowBottom, found[end].bottom);
            ++end;
        }
        std::sort(found.begin() + qsizetype(start), found.begin() + qsizetype(end),
                  [](const Found& a, const Found& b) { return a.left < b.left; });
        start = end;
    }
}

// Luminance as the reader computes it. Qt's own conversion to Grayscale8 goes through colour
// space handling and takes several times as long as the whole scan of a screenshot.
QImage greyOf(const QImage& image) {
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    QImage rgb;
    if (image.hasAlphaChannel()) {
        // Transparent parts are read as the white of the page they would be shown on.
        rgb = QImage(image.size(), QImage::Format_RGB32);
        rgb.fill(Qt::white);
        QPainter(&rgb).drawImage(0, 0, image);
    } else {
        rgb = image.format() == QImage::Format_RGB32 ? image
                                                     : image.convertToFormat(QImage::Format_RGB32);
    }
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] =
                uchar((306 * qRed(in[x]) + 601 * qGreen(in[x]) + 117 * qBlue(in[x]) + 512) >> 10);
    }
    return grey;
}

// Half the size, each pixel the mean of four (Qt's smooth scaling of grey images is slow).
QImage halved(const QImage& grey) {
    QImage half(grey.width() / 2, grey.height() / 2, QImage::Format_Grayscale8);
    for (int y = 0; y < half.height(); ++y) {
        const uchar* a = grey.constScanLine(2 * y);
        const uchar* b = grey.constScanLine(2 * y + 1);
        uchar* out = half.scanLine(y);
        for (int x = 0; x < half.width(); ++x)
            out[x] = uchar((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
    }
    return half;
}

} // namespace

QStringList decodeImage(const QImage& image) {
    if (image.isNull())
        return {};
    // The usual case costs one pass; the others are tried only while nothing is found.
    QImage grey = greyOf(image);
    std::vector<Found> found;
    if (std::min(grey.width(), grey.height()) >= kHalveFrom) {
        // A 4K screen draws everything at twice the size: at half of it a code still has modules
        // of two pixels or more, and the pass costs a quarter.
        found = read(halved(grey));
        for (Found& f : found) {
            f.left *= 2;
            f.top *= 2;
            f.right *= 2;
            f.bottom *= 2;
        }
    }
    if (found.empty())
        found = read(grey);
    if (found.empty()) {
        if (const std::optional<QImage> wide = stretched(grey))
            found = read(*wide);
    }
    if (found.empty()) {
        // Light modules on a dark ground (dark themes): the reader looks for dark ones only.
        grey.invertPixels();
        found = read(grey);
    }
    sortReadingOrder(found);
    QStringList texts;
    texts.reserve(qsizetype(found.size()));
    for (Found& f : found)
        texts.append(std::move(f.text));
    return texts;
}

namespace {
Loaded loadFrom(QImageReader& reader) {
    reader.setAutoTransform(true);
    Loaded loaded;
    loaded.image = reader.read();
    if (!loaded.image.isNull())
        loaded.status = Status::Read;
    else if (reader.error() == QImageReader::FileNotFoundError ||
             reader.error() == QImageReader::DeviceError)
        loaded.status = Status::Unreadable;
    else
        loaded.status = Status::NotAnImage;
    return loaded;
}
} // namespace

Loaded loadImageFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return {};
    QImageReader reader(path);
    return loadFrom(reader);
}

Loaded loadImageData(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return loadFrom(reader);
}

FileResult decodeFile(const QString& path) {
    const Loaded loaded = loadImageFile(path);
    FileResult result{loaded.status, {}};
    if (loaded.status == Status::Read)
        result.codes = decodeImage(loaded.image);
    return result;
}

} // namespace qr
