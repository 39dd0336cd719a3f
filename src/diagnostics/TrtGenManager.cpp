#include "TrtGenManager.h"

#include <QCoreApplication>
#include <QMetaObject>

TrtGenManager* TrtGenManager::Instance() {
    static TrtGenManager* instance = new TrtGenManager(QCoreApplication::instance());
    return instance;
}

TrtGenManager::TrtGenManager(QObject* parent)
    : QObject(parent) {}

QString TrtGenManager::notAvailableMessage() {
    return QStringLiteral("Local processing is not installed yet.");
}

void TrtGenManager::start() {
    m_notice.note();
    m_error = true;
    m_errorMessage = notAvailableMessage();
    QMetaObject::invokeMethod(
        this, [this] { emit error(m_errorMessage); }, Qt::QueuedConnection);
}
