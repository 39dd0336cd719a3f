#pragma once
// The thread-pool task of one video's upload, and the signals it reports through (created in the GUI
// thread, so that their handlers run there).

#include "VideoUploader.h"

#include <QObject>
#include <QRunnable>
#include <QString>

#include <atomic>
#include <memory>

class UploadSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void uploadStarted(const QString& videoId);
    void uploadProgressUpdated(const QString& videoId, int progress);
    void uploadCompleted(const QString& videoId, bool success, const QString& cloudFileId,
                         const QString& error);
    void uploadFinished(const QString& videoId);
};

class VideoUploadWorker : public QRunnable {
public:
    using StopEvent = std::shared_ptr<std::atomic<bool>>;
    VideoUploadWorker(QString videoId, QString videoPath, UploadSignals* carrier, StopEvent stop,
                      vorn::cloud::FileRecordCreator creator);
    void run() override;

private:
    void checkStop() const;

    QString m_videoId;
    QString m_videoPath;
    UploadSignals* m_signals;
    StopEvent m_stop;
    vorn::cloud::FileRecordCreator m_creator;
};
