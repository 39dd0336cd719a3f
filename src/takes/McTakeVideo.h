#pragma once
// One video of the project: its file in the videos folder, camera id, metadata, thumbnail and cloud
// upload bookkeeping, persisted in "<videoId>.json" beside the video.

#include "UploadStatus.h"
#include "VideoMeta.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

class McTakeVideo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString takeId READ getTakeId CONSTANT)
    Q_PROPERTY(QString videoId READ getVideoId CONSTANT)
    Q_PROPERTY(QString videoSource READ getVideoSource CONSTANT)
    Q_PROPERTY(QString videoPath READ getVideoPath CONSTANT)
    Q_PROPERTY(QString videoName READ getVideoName CONSTANT)
    Q_PROPERTY(QString videoFormat READ getVideoFormat CONSTANT)
    Q_PROPERTY(QString thumbnailSource READ getThumbnailSource NOTIFY thumbnailSourceChanged)
    Q_PROPERTY(QString cloudFileId READ getCloudFileId WRITE setCloudFileIdProperty NOTIFY cloudFileIdChanged)
    Q_PROPERTY(double fps READ getFps NOTIFY videoMetaChanged)
    Q_PROPERTY(int durationMs READ getDurationMs NOTIFY videoMetaChanged)
    Q_PROPERTY(QString uploadStatus READ getUploadStatusValue NOTIFY uploadStatusChanged)
    Q_PROPERTY(QString uploadStatusMsg READ getUploadStatusMessage NOTIFY uploadStatusChanged)
    Q_PROPERTY(QString cameraId READ getCameraId WRITE setCameraIdProperty NOTIFY cameraIdChanged)

public:
    // Reads the metadata file when it exists. A file that is not a JSON object loads the defaults (with
    // a warning); an unknown upload status reads as "Local" and the other values are kept.
    McTakeVideo(const QString& videoId, const QString& videoPath, const QString& takeId = QString(),
                QObject* parent = nullptr);

    // Same folder, base name + ".json".
    static QString getMetaFilePath(const QString& videoPath);

    QString getTakeId() const { return m_takeId; }
    QString getVideoId() const { return m_videoId; }
    QString getVideoPath() const { return m_videoPath; }
    QString getVideoSource() const;
    QString getVideoName() const;
    QString getVideoFormat() const;
    QString getThumbnailSource() const;
    QString getCameraId() const { return m_cameraId; }
    double getFps();
    int getDurationMs();
    QSize getResolution();
    QSize getSize() { return getResolution(); }

    QString getCloudFileId() const { return m_cloudFileId; }
    UploadStatus getUploadStatus() const { return m_uploadStatus; }
    QString getUploadStatusValue() const { return uploadStatusValue(m_uploadStatus); }
    int getUploadProgress() const { return m_uploadProgress; }
    QString getUploadError() const { return m_uploadError; }
    double getUploadQueuedTime() const { return m_uploadQueuedTime; }
    int getUploadAttemptTries() const { return m_uploadAttemptTries; }
    QString getUploadStatusMessage() const;
    bool isCloudUploaded() const;

    bool hasThumbnail() const;
    std::optional<QString> getThumbnailPath() const { return m_thumbnailPath; }
    void setThumbnailPath(const QString& path);

    // Each setter stores only a different value, and then saves when asked to (all return whether the
    // value changed). setUploadStatus signals a change whether or not it saves.
    bool setCameraId(const QString& value);
    bool setCloudFileId(const QString& value, bool save = true);
    bool setUploadStatus(UploadStatus value, bool save = true);
    bool setUploadProgress(int progress, bool save = true);
    bool setUploadError(const QString& error, bool save = true);
    bool setUploadQueuedTime(double time, bool save = true);
    bool setUploadAttemptTries(int value, bool save = true);

    // Writes the metadata file whole. Composed completely first (the metadata query included), so that a
    // failure leaves the previous file as it was. False, with a logged error, when it could not be written.
    bool save();
    // Whether the last save() failed (false before any save).
    bool lastSaveFailed() const { return m_lastSaveFailed; }

    // The cached metadata while it is valid; otherwise the file is read afresh (and an invalid result is
    // retried at the next query).
    VideoMeta queryVideoMeta();
    std::optional<VideoMeta> cachedVideoMeta() const { return m_videoMeta; }

    // The metadata file's content as save() writes it (exposed for the import check and tests).
    nlohmann::ordered_json composeMetaFile();

signals:
    void uploadStatusChanged();
    void cameraIdChanged();
    void cloudFileIdChanged();
    void thumbnailSourceChanged();
    void videoMetaChanged();

private:
    void setCameraIdProperty(const QString& value) { setCameraId(value); }
    void setCloudFileIdProperty(const QString& value) { setCloudFileId(value, true); }
    void loadMetaFile();

    const QString m_videoId;
    const QString m_videoPath;
    const QString m_takeId;
    QString m_cameraId;
    std::optional<VideoMeta> m_videoMeta;
    std::optional<QString> m_thumbnailPath;
    UploadStatus m_uploadStatus = UploadStatus::Local;
    int m_uploadProgress = 0;
    QString m_uploadError;
    double m_uploadQueuedTime = 0;
    int m_uploadAttemptTries = 0;
    QString m_cloudFileId;
    bool m_lastSaveFailed = false;
};
