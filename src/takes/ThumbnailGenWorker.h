#pragma once
// The thread-pool task that writes the thumbnails of a set of videos, one after another. It touches files
// only; results travel as queued signals of its carrier.

#include <QMap>
#include <QObject>
#include <QRunnable>
#include <QString>

class ThumbnailWorkerSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void thumbnailGenerated(const QString& videoId, const QString& thumbnailPath);
    // After the last video, whatever happened to each; the carrier deletes itself afterwards.
    void finished();
};

class ThumbnailGenWorker : public QRunnable {
public:
    static constexpr int THUMBNAIL_WIDTH = 256;
    static constexpr int JPEG_QUALITY = 90;

    // videoId -> video path. The carrier is created here, in the creating thread.
    explicit ThumbnailGenWorker(const QMap<QString, QString>& videos);
    ThumbnailWorkerSignals* workerSignals() const { return m_signals; }
    void run() override;

    // The folder of the video, its base name + ".jpg".
    static QString thumbnailPathFor(const QString& videoPath);

private:
    // Writes one thumbnail; false (with the warning logged) when the video gave no frame.
    static bool generate(const QString& videoPath, const QString& thumbnailPath);

    QMap<QString, QString> m_videos;
    ThumbnailWorkerSignals* m_signals;
};
