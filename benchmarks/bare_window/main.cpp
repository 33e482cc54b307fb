// The floor for start-up figures: a bare Quick window with a label and a progress bar on a 1 s
// timer.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/BareWindow/bare_window/Main.qml")));
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
