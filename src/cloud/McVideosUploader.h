#pragma once
// The queue of video uploads to the cloud, as QML and the cloud runs see it. Uploads are not part of this
// build yet: nothing is queued, every requested upload ends at once as failed (never as done), and the
// log says once that it is not available yet.

#include "UnavailableNotice.h"

#include <QObject>
#include <QStringList>

class ActiveVideoUploadsModel;

class McVideosUploader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* uploadsModel READ uploadsModelObject CONSTANT)
    Q_PROPERTY(int numActiveUploads READ getNumActiveUploads NOTIFY numActiveUploadsChanged)

public:
    static McVideosUploader* Instance();
    explicit McVideosUploader(QObject* parent = nullptr);

    static QString notAvailableMessage();

    int getNumActiveUploads() const { return 0; }
    ActiveVideoUploadsModel* uploadsModel() const { return m_model; }

    void initialize() {}
    // Each id gets uploadCompleted(id, false, "", reason), queued, so that a waiting run fails instead
    // of waiting for ever.
    void uploadVideos(const QStringList& videoIds);
    void stopUploads(const QStringList& videoIds) { Q_UNUSED(videoIds); }

signals:
    void uploadStarted(const QString& videoId);
    void uploadProgressUpdated(const QString& videoId, int progress);
    void uploadCompleted(const QString& videoId, bool success, const QString& cloudFileId,
                         const QString& error);
    void numActiveUploadsChanged();

private:
    QObject* uploadsModelObject() const;

    ActiveVideoUploadsModel* m_model;
    vorn::UnavailableNotice m_notice{"Video uploads (McVideosUploader)"};
};
