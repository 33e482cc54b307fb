// QR images made at test time with qrencode, and the compositions the scans must cope with.
#pragma once

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTransform>

namespace fixtures {

inline bool haveQrencode() {
    return !QStandardPaths::findExecutable(QStringLiteral("qrencode")).isEmpty();
}

// A black-on-white code, `module` pixels a module, with the usual four-module quiet zone.
inline QImage qrCode(const QString& text, int module = 4) {
    QProcess p;
    p.start(QStringLiteral("qrencode"),
            {QStringLiteral("-t"), QStringLiteral("PNG"), QStringLiteral("-s"),
             QString::number(module), QStringLiteral("-m"), QStringLiteral("4"),
             QStringLiteral("-o"), QStringLiteral("-")});
    p.write(text.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// A canvas of the given size in a plain colour, with images drawn at the given places.
inline QImage canvas(QSize size, const QList<QPair<QPoint, QImage>>& parts,
                     QColor ground = Qt::white) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(ground);
    QPainter painter(&out);
    for (const auto& [at, image] : parts)
        painter.drawImage(at, image);
    return out;
}

// The image turned by `degrees` on a white ground.
inline QImage rotated(const QImage& image, qreal degrees) {
    QImage turned = image.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
    QImage out(turned.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter(&out).drawImage(0, 0, turned);
    return out;
}

// Black becomes `dark` and white `light` (a faint code on a dim photo or a dark theme).
inline QImage recoloured(const QImage& image, int dark, int light) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int v = qGray(line[x]) < 128 ? dark : light;
            line[x] = qRgb(v, v, v);
        }
    }
    return out;
}

// Links made up for the tests (their secrets are no one's).
inline const QString kLinkA =
    QStringLiteral("otpauth://totp/Acme:alice@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Acme");
inline const QString kLinkB =
    QStringLiteral("otpauth://totp/Globex:bob?secret=GEZDGNBVGY3TQOJQ&issuer=Globex&digits=8");
inline const QString kLinkC = QStringLiteral("otpauth://totp/carol?secret=MFRGGZDFMZTWQ2LK");
inline const QString kMigrationLink = QStringLiteral(
    "otpauth-migration://"
    "offline?data=CjEKCkhlbGxvId6tvu8SGGFsaWNlQGV4YW1wbGUuY29tGgVBY21lIAEoATACEAEYASAA");
inline const QString kHotpLink =
    QStringLiteral("otpauth://hotp/Initech:dave?secret=KRSXG5CTMVRXEZLU&counter=3");

} // namespace fixtures
