#include "Startup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

namespace vorn {
int runApplication(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl("qrc:/qml/Main.qml"));
    return engine.rootObjects().isEmpty() ? -1 : app.exec();
}
} // namespace vorn
