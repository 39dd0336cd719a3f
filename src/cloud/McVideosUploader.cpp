#include "McVideosUploader.h"

#include "ActiveVideoUploadsModel.h"
#include "Log.h"

#include <QCoreApplication>
#include <QMetaObject>

McVideosUploader* McVideosUploader::Instance() {
    static McVideosUploader* instance = new McVideosUploader(QCoreApplication::instance());
    return instance;
}

McVideosUploader::McVideosUploader(QObject* parent)
    : QObject(parent)
    , m_model(new ActiveVideoUploadsModel(this)) {}

QString McVideosUploader::notAvailableMessage() {
    return QStringLiteral("Cloud uploads are not available in this version yet.");
}

QObject* McVideosUploader::uploadsModelObject() const {
    return m_model;
}

void McVideosUploader::uploadVideos(const QStringList& videoIds) {
    if (videoIds.isEmpty())
        return;
    m_notice.note();
    for (const QString& id : videoIds) {
        vorn::log::warning("Upload of video {} refused: {}", id, notAvailableMessage());
        QMetaObject::invokeMethod(
            this, [this, id] { emit uploadCompleted(id, false, QString(), notAvailableMessage()); },
            Qt::QueuedConnection);
    }
}
