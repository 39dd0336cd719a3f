#pragma once
// The queue of video uploads to the cloud: up to four run at once on the thread pool, network failures
// are retried, and each video's upload state is kept in the video's own metadata.

#include "VideoUploadWorker.h"

#include <QMap>
#include <QObject>
#include <QStringList>

class ActiveVideoUploadsModel;
class McVideoManager;

class McVideosUploader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* uploadsModel READ uploadsModelObject CONSTANT)
    Q_PROPERTY(int numActiveUploads READ getNumActiveUploads NOTIFY numActiveUploadsChanged)

public:
    static McVideosUploader* Instance();
    // The application's video manager and cloud service.
    explicit McVideosUploader(QObject* parent = nullptr);
    // Tests give their own video manager and file-record source.
    McVideosUploader(McVideoManager* videos, vorn::cloud::FileRecordCreator creator,
                     QObject* parent = nullptr);

    static constexpr int kMaxConcurrentUploads = 4;
    static constexpr int kMaxUploadAttempts = 5;
    static const QStringList& retryErrors();

    int getNumActiveUploads() const { return int(m_active.size() + m_stopping.size()); }
    ActiveVideoUploadsModel* uploadsModel() const { return m_model; }
    QStringList activeVideoIds() const { return m_active.keys(); }

    void initialize() {}
    // Invokable so that window tests can stand in for the cloud runs.
    Q_INVOKABLE void uploadVideos(const QStringList& videoIds);
    // An empty list stops every active upload.
    Q_INVOKABLE void stopUploads(const QStringList& videoIds);

signals:
    void uploadStarted(const QString& videoId);
    void uploadProgressUpdated(const QString& videoId, int progress);
    void uploadCompleted(const QString& videoId, bool success, const QString& cloudFileId,
                         const QString& error);
    void numActiveUploadsChanged();

private:
    struct Task {
        UploadSignals* carrier = nullptr;
        VideoUploadWorker::StopEvent stop;
    };

    QObject* uploadsModelObject() const;
    void startUploads();
    void startUpload(const QString& videoId);
    void onStarted(const QString& videoId);
    void onProgress(const QString& videoId, int progress);
    void onUploadCompleted(const QString& videoId, bool success, const QString& cloudFileId,
                           const QString& error);
    void onFinished(const QString& videoId, UploadSignals* carrier);

    McVideoManager* m_videos;
    vorn::cloud::FileRecordCreator m_creator;
    ActiveVideoUploadsModel* m_model;
    QMap<QString, Task> m_active;
    QMultiMap<QString, Task> m_stopping; // a video stopped twice may have two tasks still ending
};
