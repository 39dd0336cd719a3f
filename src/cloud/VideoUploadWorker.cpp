/*
 * Runs one upload on a pool thread and turns whatever happens there into signals on the carrier. A
 * start signal comes first, then progress, then a completion, and the finished signal comes last.
 * Stopping is cooperative: the shared flag is polled between steps and inside the callbacks, and a
 * set flag becomes an exception that unwinds to the handlers in run().
 */
#include "VideoUploadWorker.h"

#include "Log.h"
#include "VornError.h"
#include "VornUgc.h"

#include <QDateTime>

using vorn::cloud::McUploadStopException;
using vorn::cloud::UploadFailure;

VideoUploadWorker::VideoUploadWorker(QString videoId, QString videoPath, UploadSignals* carrier,
                                     StopEvent stop, vorn::cloud::FileRecordCreator creator)
    : m_videoId(std::move(videoId))
    , m_videoPath(std::move(videoPath))
    , m_signals(carrier)
    , m_stop(std::move(stop))
    , m_creator(std::move(creator)) {
    setAutoDelete(true);
}

// A stop takes effect at the next call of this, so a connection that is waiting on the network
// ends its wait first.
void VideoUploadWorker::checkStop() const {
    if (*m_stop)
        throw McUploadStopException();
}

void VideoUploadWorker::run() {
    const QString id = m_videoId;
    vorn::log::info("VideoUploadWorker: Starting upload for {}. time = {}", id.toStdString(),
                    QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString());
    emit m_signals->uploadStarted(id);
    try {
        vorn::cloud::SinglePartVideoUploader uploader(
            m_videoPath, id.toStdString(), id, m_creator,
            [this](const QString& vid, int progress) {
                checkStop();
                emit m_signals->uploadProgressUpdated(vid, progress);
            },
            [this](const QString& vid, bool success, const std::optional<std::string>& fileId,
                   const std::exception* error) {
                // Tested again before success is announced: a stop set while the last bytes were
                // sent is reported as an abort.
                checkStop();
                emit m_signals->uploadCompleted(vid, success, QString::fromStdString(fileId.value_or("")),
                                                error ? QString::fromUtf8(error->what()) : QString());
                vorn::log::info("Upload completed for {}. Success: {}", vid.toStdString(), success);
            });
        checkStop();
        uploader.upload();
        checkStop();
    } catch (const UploadFailure& e) {
        // The detail goes to the log only; the signal carries the short fixed text of the
        // failure's kind. This handler and the next must stay above the std::exception one, which
        // would catch both types.
        vorn::log::warning("Upload of {} failed: {}", id.toStdString(), e.what());
        emit m_signals->uploadCompleted(id, false, QString(), QString::fromStdString(e.text()));
    } catch (const McUploadStopException&) {
        emit m_signals->uploadCompleted(id, false, QString(), QStringLiteral("Upload aborted"));
    } catch (const vorn::cloud::VornUgcTransportError& e) {
        // The file record could not be asked for: no answer is a connection failure, else an HTTP one.
        vorn::log::warning("Upload of {} failed: {}", id.toStdString(), e.what());
        emit m_signals->uploadCompleted(id, false, QString(),
                                        e.status() == 0 ? QStringLiteral("ConnectionError")
                                                        : QStringLiteral("HTTPError"));
    } catch (const vorn::errors::VornError& e) {
        const QString text = QString::fromStdString(e.toString());
        vorn::log::error("Error in upload for {}: {}", id.toStdString(), text.toStdString());
        emit m_signals->uploadCompleted(id, false, QString(), text);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        vorn::log::error("Error in upload for {}: {}", id.toStdString(), text.toStdString());
        emit m_signals->uploadCompleted(id, false, QString(), text);
    }
    // Reached after success and after each handled failure, so it marks the end of the task, not
    // its result.
    emit m_signals->uploadFinished(id);
}
