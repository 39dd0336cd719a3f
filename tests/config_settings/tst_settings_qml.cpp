// Runs the settings' Qt Quick tests with the application's QML types registered.
#include "QmlRegistration.h"

#include <QObject>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { vorn::registerQmlTypes(); }
};

QUICK_TEST_MAIN_WITH_SETUP(config_settings_qml, Setup)
#include "tst_settings_qml.moc"
