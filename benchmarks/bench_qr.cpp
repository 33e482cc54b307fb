// Desktop intake figures: QR decoding of full-HD and 4K screenshots (with one code, with none)
// and the hand-over round trip from a second `vorlix` to the running one.
#include "desktop/instance.h"
#include "desktop/qr_decoder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

const char kLink[] = "otpauth://totp/Acme:alice@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Acme";

QImage qrCode(const char* text, int module) {
    const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                      .setMargin(4)
                                      .encode(std::string(text), 0, 0);
    QImage image(bits.width() * module, bits.height() * module, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            if (bits.get(x, y))
                painter.fillRect(x * module, y * module, module, module, Qt::black);
    return image;
}

// A desktop: a panel, two windows full of text, and (optionally) a code in one of them, the
// size a web page shows it (`module` pixels a module).
QImage screenshot(QSize size, bool withCode, int module) {
    QImage shot(size, QImage::Format_RGB32);
    shot.fill(QColor(0x3b, 0x4a, 0x5a));
    QPainter p(&shot);
    p.fillRect(0, 0, size.width(), 32, QColor(0x20, 0x20, 0x20));
    const QRect windows[] = {
        {60, 80, size.width() / 2, size.height() - 160},
        {size.width() / 2 + 100, 120, size.width() / 2 - 160, size.height() - 240}};
    for (const QRect& w : windows) {
        p.fillRect(w, QColor(0xf8, 0xf8, 0xf8));
        p.fillRect(w.x(), w.y(), w.width(), 28, QColor(0xdd, 0xdd, 0xdd));
        p.setPen(Qt::black);
        for (int y = w.y() + 50; y < w.bottom() - 10; y += 20)
            p.drawText(w.x() + 12, y,
                       QStringLiteral("Scan the code below with your authenticator "
                                      "app, then enter the six digits it shows."));
    }
    if (withCode)
        p.drawImage(windows[1].x() + 80, windows[1].y() + 120, qrCode(kLink, module));
    return shot;
}

void decode(benchmark::State& state, QSize size, bool withCode, int module = 4) {
    const QImage shot = screenshot(size, withCode, module);
    for (auto _ : state) {
        const QStringList codes = qr::decodeImage(shot);
        if (codes.size() != (withCode ? 1 : 0))
            state.SkipWithError("wrong number of codes");
        benchmark::DoNotOptimize(codes);
    }
}

void BM_Decode1080pOneCode(benchmark::State& s) {
    decode(s, {1920, 1080}, true);
}
void BM_Decode1080pNoCode(benchmark::State& s) {
    decode(s, {1920, 1080}, false);
}
// A screen at twice the scale draws the code at twice the size.
void BM_Decode4kOneCode(benchmark::State& s) {
    decode(s, {3840, 2160}, true, 8);
}
BENCHMARK(BM_Decode1080pOneCode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode1080pNoCode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode4kOneCode)->Unit(benchmark::kMillisecond)->UseRealTime();

// A second process's whole hand-over (connect, peer check, send, acknowledgement) to a server
// answering on its own thread, as the running app's UI thread does.
void BM_HandOver(benchmark::State& state) {
    QTemporaryDir runtime, data;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QThread thread;
    thread.start();
    auto* server = new instance::Server;
    server->moveToThread(&thread);
    QMetaObject::invokeMethod(
        server, [&] { server->listen(instance::socketPath(data.path())); },
        Qt::BlockingQueuedConnection);
    const QStringList args{QString::fromLatin1(kLink),
                           QStringLiteral("/home/user/Pictures/code.png")};
    for (auto _ : state) {
        if (instance::sendToRunning(data.path(), args, 5000) != instance::HandOver::Delivered)
            state.SkipWithError("not delivered");
    }
    QMetaObject::invokeMethod(
        server, [&] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_HandOver)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // text on the made-up screenshots needs the font system
    QLoggingCategory::setFilterRules(QStringLiteral("vorlix.*=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
