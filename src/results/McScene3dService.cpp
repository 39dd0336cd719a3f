#include "McScene3dService.h"

#include "Log.h"

#include <QCoreApplication>
#include <QMetaObject>

McScene3dService* McScene3dService::Instance() {
    static McScene3dService* instance = new McScene3dService(QCoreApplication::instance());
    return instance;
}

McScene3dService::McScene3dService(QObject* parent)
    : QObject(parent) {}

void McScene3dService::genQmlAnimationFilesFromGlb(const QString& glbAnimPath) {
    m_notice.note();
    vorn::log::warning("No QML animation generated for {}", glbAnimPath);
    // One answer per request, later, as the conversion task would give it.
    QMetaObject::invokeMethod(
        this, [this] { emit qmlAnimationGenerated(QString()); }, Qt::QueuedConnection);
}

QObject* McScene3dService::findObjectByClass(QObject* rootObj, const QString& className) const {
    if (!rootObj)
        return nullptr;
    if (QString::fromLatin1(rootObj->metaObject()->className()).startsWith(className))
        return rootObj;
    for (QObject* child : rootObj->children())
        if (QObject* found = findObjectByClass(child, className))
            return found;
    return nullptr;
}
