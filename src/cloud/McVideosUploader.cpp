/*
 * Runs video uploads on the global thread pool, a limited number at a time and in the order they
 * were queued. uploadVideos marks videos as queued, startUploads gives them the free places, and
 * each worker reports through its own UploadSignals object to handlers in this object's thread.
 * When a worker ends, onFinished frees its place and calls startUploads again, which keeps the
 * queue moving. A task sits in m_active while its reports count and in m_stopping after it was
 * stopped.
 */
#include "McVideosUploader.h"

#include "ActiveVideoUploadsModel.h"
#include "Log.h"
#include "McCloudService.h"
#include "McVideoManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThreadPool>

#include <algorithm>

namespace {

double nowSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

McVideosUploader* McVideosUploader::Instance() {
    static McVideosUploader* instance = new McVideosUploader(QCoreApplication::instance());
    return instance;
}

McVideosUploader::McVideosUploader(QObject* parent)
    : McVideosUploader(
          McVideoManager::Instance(),
          [](const std::string& type, const std::string& name) {
              return McCloudService::Instance()->files_create(type, name);
          },
          parent) {}

McVideosUploader::McVideosUploader(McVideoManager* videos, vorn::cloud::FileRecordCreator creator,
                                   QObject* parent)
    : QObject(parent)
    , m_videos(videos)
    , m_creator(std::move(creator))
    , m_model(new ActiveVideoUploadsModel(videos, this)) {}

// Compared as exact text with the error of a failed upload: these failures are queued again while
// attempts remain, another text ends the upload as failed.
const QStringList& McVideosUploader::retryErrors() {
    static const QStringList errors{"ProxyError", "HTTPError", "SSLError", "ConnectionError"};
    return errors;
}

QObject* McVideosUploader::uploadsModelObject() const {
    return m_model;
}

void McVideosUploader::uploadVideos(const QStringList& videoIds) {
    bool any = false;
    for (const QString& id : videoIds) {
        McTakeVideo* video = m_videos->getVideo(id);
        if (!video) {
            vorn::log::warning("Upload of unknown video {} skipped", id.toStdString());
            continue;
        }
        // Set before the skip below, so naming a video that is already active or in the cloud
        // still gives waiting videos a chance to start.
        any = true;
        if (m_active.contains(id) || video->getUploadStatus() == UploadStatus::Cloud)
            continue;
        video->setUploadStatus(UploadStatus::Queued);
        video->setUploadQueuedTime(nowSeconds());
        video->setUploadProgress(0);
        video->setUploadAttemptTries(0);
    }
    if (any)
        startUploads();
}

void McVideosUploader::startUploads() {
    QList<McTakeVideo*> queued = m_videos->getVideosFromStatus(UploadStatus::Queued);
    // Oldest request first, and equal times keep the order the manager gave. A retried upload gets
    // a new time and so goes behind the videos already waiting.
    std::stable_sort(queued.begin(), queued.end(), [](const McTakeVideo* a, const McTakeVideo* b) {
        return a->getUploadQueuedTime() < b->getUploadQueuedTime();
    });
    // Free places, but no more than there are queued videos. With a limit of 3, one active and
    // five queued, this is min(max(3 - 1, 0), 5) = 2.
    const int free =
        std::min<int>(std::max<int>(kMaxConcurrentUploads - int(m_active.size()), 0), int(queued.size()));
    for (int i = 0; i < free; ++i)
        startUpload(queued.at(i)->getVideoId());
}

void McVideosUploader::startUpload(const QString& videoId) {
    if (m_active.contains(videoId)) {
        vorn::log::warning("videos is required to upload while its being uploaded");
        return;
    }
    McTakeVideo* video = m_videos->getVideo(videoId);
    if (!video)
        return;
    vorn::log::info("prepare upload worker for {}", videoId.toStdString());
    Task task;
    task.carrier = new UploadSignals(this);
    task.stop = std::make_shared<std::atomic<bool>>(false);
    // A stopped task may still report while a new upload of the same video runs: only the active task's
    // reports count, and each task's end removes that task.
    UploadSignals* carrier = task.carrier;
    auto fromActive = [this, carrier](const QString& id) {
        return m_active.contains(id) && m_active.value(id).carrier == carrier;
    };
    connect(carrier, &UploadSignals::uploadStarted, this, [this, fromActive](const QString& id) {
        if (fromActive(id))
            onStarted(id);
    });
    connect(carrier, &UploadSignals::uploadProgressUpdated, this,
            [this, fromActive](const QString& id, int progress) {
                if (fromActive(id))
                    onProgress(id, progress);
            });
    connect(carrier, &UploadSignals::uploadCompleted, this,
            [this, fromActive](const QString& id, bool success, const QString& fileId, const QString& error) {
                if (fromActive(id))
                    onUploadCompleted(id, success, fileId, error);
                else
                    vorn::log::info("video upload has been stopped earlier. videoId: {}", id.toStdString());
            });
    // Not filtered by fromActive: a stopped task has to be taken off m_stopping and its carrier
    // deleted too.
    connect(carrier, &UploadSignals::uploadFinished, this,
            [this, carrier](const QString& id) { onFinished(id, carrier); });
    m_active.insert(videoId, task);
    QThreadPool::globalInstance()->start(
        new VideoUploadWorker(videoId, video->getVideoPath(), task.carrier, task.stop, m_creator));
    vorn::log::info("Upload thread started for {}. ", videoId.toStdString());
}

void McVideosUploader::onStarted(const QString& videoId) {
    if (McTakeVideo* video = m_videos->getVideo(videoId)) {
        video->setUploadStatus(UploadStatus::Uploading);
        video->setUploadProgress(0);
        m_model->addVideo(videoId);
    }
    emit uploadStarted(videoId);
    emit numActiveUploadsChanged();
}

void McVideosUploader::onProgress(const QString& videoId, int progress) {
    McTakeVideo* video = m_videos->getVideo(videoId);
    if (video && video->getUploadStatus() == UploadStatus::Uploading) {
        // 95 is the most a running upload shows: a report of 97 is stored as 95 but passed on as
        // 97 in the signal. Only a successful completion sets 100.
        video->setUploadProgress(std::min(progress, 95));
        m_model->videoChanged(videoId);
    }
    emit uploadProgressUpdated(videoId, progress);
}

void McVideosUploader::onUploadCompleted(const QString& videoId, bool success, const QString& cloudFileId,
                                         const QString& error) {
    McTakeVideo* video = m_videos->getVideo(videoId);
    if (!video) {
        vorn::log::error("Upload of {} ended, but the video is no longer in the project",
                         videoId.toStdString());
        return;
    }
    // Another status means that the video was changed after onStarted; that change stands and the
    // result is dropped.
    if (video->getUploadStatus() != UploadStatus::Uploading) {
        vorn::log::info("video upload has been stopped earlier. videoId: {}, status: {}",
                        videoId.toStdString(), video->getUploadStatusValue().toStdString());
        return;
    }
    video->setUploadProgress(success ? 100 : 0, false);
    video->setUploadError(error, false);
    bool requeued = false;
    if (success) {
        video->setUploadStatus(UploadStatus::Cloud, false);
        video->setCloudFileId(cloudFileId, false);
    } else if (video->getUploadAttemptTries() <= kMaxUploadAttempts && retryErrors().contains(error)) {
        // The retry does not start here: the id stays in m_active until onFinished removes it, and
        // startUpload refuses an id found there. onFinished then calls startUploads, which picks
        // the video up when its turn comes.
        video->setUploadStatus(UploadStatus::Queued, false);
        video->setUploadAttemptTries(video->getUploadAttemptTries() + 1, false);
        video->setUploadQueuedTime(nowSeconds(), false);
        video->setCloudFileId(QString(), false);
        requeued = true;
        vorn::log::warning("Upload of {} failed ({}); queued again, attempt {}", videoId.toStdString(),
                           error.toStdString(), video->getUploadAttemptTries());
    } else {
        video->setUploadAttemptTries(0, false);
        video->setUploadStatus(UploadStatus::Failed, false);
        video->setCloudFileId(QString(), false);
    }
    video->save();
    // Listeners hear of final outcomes only; a failure that was queued again is not reported.
    if (!requeued)
        emit uploadCompleted(videoId, success, cloudFileId, error);
    m_model->removeVideo(videoId);
}

void McVideosUploader::onFinished(const QString& videoId, UploadSignals* carrier) {
    if (m_active.contains(videoId) && m_active.value(videoId).carrier == carrier) {
        m_active.remove(videoId);
    } else {
        // m_stopping may hold several tasks of one video, if it was stopped, queued and stopped
        // again, so the carrier picks the right one. erase() invalidates the iterator, hence the
        // break.
        for (auto it = m_stopping.find(videoId); it != m_stopping.end() && it.key() == videoId; ++it) {
            if (it.value().carrier == carrier) {
                m_stopping.erase(it);
                vorn::log::info("Removed the video {} from the stopping worker list", videoId.toStdString());
                break;
            }
        }
    }
    // Deleted later, since this runs in a slot of the carrier's own signal. The task is off
    // m_active by now, so startUploads counts its place as free.
    carrier->deleteLater();
    startUploads();
    emit numActiveUploadsChanged();
}

void McVideosUploader::stopUploads(const QStringList& videoIds) {
    vorn::log::info("Stopping uploads videos. {}",
                    QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString());
    // An empty list means all active uploads; videos that are only queued stay queued then. keys()
    // returns a separate list, so m_active can shrink during the loop.
    const QStringList ids = videoIds.isEmpty() ? m_active.keys() : videoIds;
    for (const QString& id : ids) {
        McTakeVideo* video = m_videos->getVideo(id);
        if (!video)
            continue;
        const UploadStatus status = video->getUploadStatus();
        if (status != UploadStatus::Queued && status != UploadStatus::Uploading)
            continue;
        if (m_active.contains(id)) {
            // Setting the flag only asks the worker to stop. Moving the task out of m_active makes
            // fromActive reject its late reports and lets the same video be uploaded again before
            // the old worker has ended, while m_stopping keeps the task until onFinished.
            Task task = m_active.take(id);
            *task.stop = true;
            m_stopping.insert(id, task);
        }
        video->setUploadStatus(UploadStatus::Failed);
        m_model->removeVideo(id);
    }
}
