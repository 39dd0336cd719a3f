/*
 * Writes a small JPEG beside each video, made from its first frame, and reports its path through
 * the signal carrier. run goes through the map on the thread that executes it and calls generate
 * only where no thumbnail exists yet. A video that fails is logged and gets no thumbnailGenerated
 * signal.
 */
#include "ThumbnailGenWorker.h"

#include "Log.h"
#include "VideoFileReader.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <stdexcept>

ThumbnailGenWorker::ThumbnailGenWorker(const QMap<QString, QString>& videos)
    : m_videos(videos)
    , m_signals(new ThumbnailWorkerSignals()) {
    setAutoDelete(true);
    // The pool deletes the worker once run returns, while queued signals may still be waiting. So
    // the carrier is not owned by the worker and goes by deleteLater, in its own thread.
    QObject::connect(m_signals, &ThumbnailWorkerSignals::finished, m_signals, &QObject::deleteLater);
}

QString ThumbnailGenWorker::thumbnailPathFor(const QString& videoPath) {
    const QFileInfo info(videoPath);
    // Only the last suffix is replaced: "clip.v2.mp4" gives "clip.v2.jpg".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".jpg"));
}

bool ThumbnailGenWorker::generate(const QString& videoPath, const QString& thumbnailPath) {
    VideoFileReader reader;
    if (!reader.open(videoPath)) {
        vorn::log::warning("Cannot open video file: {}", videoPath);
        return false;
    }
    cv::Mat frame;
    if (!reader.readFirstFrame(frame) || frame.empty() || frame.cols <= 0) {
        vorn::log::warning("Failed to read frame from {}", videoPath);
        return false;
    }
    const double scale = double(THUMBNAIL_WIDTH) / double(frame.cols);
    // Keeps the proportions: 1920x1080 gives a height of 144. The lower bound serves very flat
    // frames, as 4000x5 would round to 0, which resize does not accept.
    const int height = std::max(1, int(std::lround(frame.rows * scale)));
    cv::Mat thumb;
    cv::resize(frame, thumb, cv::Size(THUMBNAIL_WIDTH, height), 0, 0, cv::INTER_LINEAR);
    std::vector<uchar> jpeg;
    if (!cv::imencode(".jpg", thumb, jpeg, {cv::IMWRITE_JPEG_QUALITY, JPEG_QUALITY}))
        throw std::runtime_error("JPEG encoding failed");
    // Through a temporary file: a half-written thumbnail would count as existing and be reused forever.
    QSaveFile out(thumbnailPath);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error(out.errorString().toStdString());
    out.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size()));
    // QSaveFile remembers a failed write, so commit returns false for it as well and the target
    // file is left untouched.
    if (!out.commit())
        throw std::runtime_error(out.errorString().toStdString());
    return true;
}

void ThumbnailGenWorker::run() {
    for (auto it = m_videos.cbegin(); it != m_videos.cend(); ++it) {
        const QString& videoId = it.key();
        const QString& videoPath = it.value();
        // Whatever one video throws is caught inside the loop, so the others get their turn and
        // finished, which frees the carrier, is still emitted.
        try {
            const QString thumbnailPath = thumbnailPathFor(videoPath);
            if (QFileInfo(thumbnailPath).isFile()) {
                emit m_signals->thumbnailGenerated(videoId, thumbnailPath);
                continue;
            }
            if (generate(videoPath, thumbnailPath))
                emit m_signals->thumbnailGenerated(videoId, thumbnailPath);
        } catch (const std::exception& e) {
            vorn::log::warning("Error generating thumbnail for {}: {}", videoPath, e.what());
        } catch (...) {
            vorn::log::warning("Error generating thumbnail for {}: {}", videoPath, "unknown error");
        }
    }
    emit m_signals->finished();
}
