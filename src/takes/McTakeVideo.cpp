/*
 * Holds one video's camera, upload state and video properties in memory and mirrors them in a JSON
 * file beside the video. Construction loads that file; afterwards the persisted setters follow one
 * pattern: compare, store, save if asked, then signal where there is a signal. A save rewrites the
 * whole file from the current fields. The video properties are read from the video itself when no
 * valid ones are held, so a getter or a save can trigger that read.
 */
#include "McTakeVideo.h"

#include "JsonFile.h"
#include "Log.h"
#include "RecordJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using nlohmann::ordered_json;

using namespace vorn::recordjson;

namespace {

int intOr(const ordered_json& obj, const char* key, int fallback) {
    return vorn::truncToInt(realOr(obj, key, fallback));
}

} // namespace

// Loading comes last because it needs the path for finding the file and the id for its warning. It
// writes nothing and sends no signal.
McTakeVideo::McTakeVideo(const QString& videoId, const QString& videoPath, const QString& takeId,
                         QObject* parent)
    : QObject(parent)
    , m_videoId(videoId)
    , m_videoPath(videoPath)
    , m_takeId(takeId) {
    loadMetaFile();
}

// Only the last suffix is replaced: "cam1.part2.mp4" gives "cam1.part2.json" in the same folder.
// Videos sharing a folder therefore need different base names.
QString McTakeVideo::getMetaFilePath(const QString& videoPath) {
    const QFileInfo info(videoPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".json"));
}

void McTakeVideo::loadMetaFile() {
    const QString path = getMetaFilePath(m_videoPath);
    // No metadata file is a normal state, so it is not logged and the fields keep their initial
    // values.
    if (!QFileInfo::exists(path)) // anything else there (a folder, a pipe) is the reader's warning
        return;
    ordered_json obj;
    try {
        // Parsed into a local object first, so a file that cannot be read leaves no field half
        // loaded.
        obj = vorn::formats::readJsonFile(QFile::encodeName(path).toStdString(),
                                          vorn::formats::FileKind::VideoMeta);
    } catch (const std::exception& e) {
        vorn::log::warning("Video metadata file {} cannot be read, using defaults: {}", path, e.what());
        return;
    }
    if (!obj.is_object()) {
        vorn::log::warning("Video metadata file {} holds no JSON object, using defaults", path);
        return;
    }
    // Without this object m_videoMeta stays unset, and the first query reads the video instead.
    if (const Json* meta = member(obj, "videoMeta"); meta && meta->is_object())
        m_videoMeta = VideoMeta::fromJson(*meta);
    // The fields are assigned directly: setCameraId would save at once and overwrite the file
    // while the later fields still hold their initial values.
    m_cameraId = textOr(obj, "cameraId");
    m_cloudFileId = textOr(obj, "cloudFileId");
    const QString status = textOr(obj, "uploadStatus");
    // A missing status is passed over silently; only unknown text is logged.
    if (!status.isEmpty()) {
        if (const auto s = uploadStatusFromValue(status))
            m_uploadStatus = *s;
        else
            vorn::log::warning("Video {}: unknown upload status '{}' in {}, read as Local", m_videoId, status,
                               path);
    }
    m_uploadProgress = intOr(obj, "uploadProgress", 0);
    m_uploadError = textOr(obj, "uploadError");
    m_uploadQueuedTime = realOr(obj, "uploadQueuedTime", 0);
    m_uploadAttemptTries = intOr(obj, "uploadAttemptTries", 0);
}

QString McTakeVideo::getVideoSource() const {
    return QUrl::fromLocalFile(m_videoPath).toString();
}
QString McTakeVideo::getVideoName() const {
    return QFileInfo(m_videoPath).fileName();
}

QString McTakeVideo::getVideoFormat() const {
    const QString suffix = QFileInfo(m_videoPath).suffix();
    return suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
}

QString McTakeVideo::getThumbnailSource() const {
    return m_thumbnailPath ? QUrl::fromLocalFile(*m_thumbnailPath).toString() : QString();
}

// Not const, like the two getters below: the call may read the video and emit videoMetaChanged.
double McTakeVideo::getFps() {
    return queryVideoMeta().fps;
}
int McTakeVideo::getDurationMs() {
    return queryVideoMeta().duration;
}

QSize McTakeVideo::getResolution() {
    const VideoMeta m = queryVideoMeta();
    return QSize(m.width, m.height);
}

QString McTakeVideo::getUploadStatusMessage() const {
    switch (m_uploadStatus) {
    case UploadStatus::Local:
        return QString();
    case UploadStatus::Queued:
        return QStringLiteral("Video queued for upload");
    case UploadStatus::Uploading:
        return QStringLiteral("Uploading");
    case UploadStatus::Failed:
        return QStringLiteral("Failed: ") + m_uploadError;
    case UploadStatus::Cloud:
        return QStringLiteral("Uploaded to cloud");
    }
    // Reached only by a value outside the cases above, as the switch has no default.
    return QString();
}

// Both parts are needed: a file id with the status still Queued is not an uploaded video.
bool McTakeVideo::isCloudUploaded() const {
    return !m_cloudFileId.isEmpty() && m_uploadStatus == UploadStatus::Cloud;
}

// Looks at the disk on each call, so a thumbnail deleted meanwhile counts as absent although
// getThumbnailSource still returns its URL.
bool McTakeVideo::hasThumbnail() const {
    return m_thumbnailPath && QFileInfo(*m_thumbnailPath).isFile();
}

void McTakeVideo::setThumbnailPath(const QString& path) {
    // A path never set differs from an empty one, so a first call with "" still stores it and
    // signals.
    if (m_thumbnailPath && *m_thumbnailPath == path)
        return;
    m_thumbnailPath = path;
    emit thumbnailSourceChanged();
}

// True means the value changed, not that it reached the disk; a failed write shows only in
// m_lastSaveFailed. Saving precedes the signal, so directly connected slots run after the write
// attempt.
bool McTakeVideo::setCameraId(const QString& value) {
    if (value == m_cameraId)
        return false;
    m_cameraId = value;
    save();
    emit cameraIdChanged();
    return true;
}

// With doSave false a caller can change several fields and then call save() once, instead of
// rewriting the file for each.
bool McTakeVideo::setCloudFileId(const QString& value, bool doSave) {
    if (value == m_cloudFileId)
        return false;
    m_cloudFileId = value;
    if (doSave)
        save();
    emit cloudFileIdChanged();
    return true;
}

bool McTakeVideo::setUploadStatus(UploadStatus value, bool doSave) {
    if (value == m_uploadStatus)
        return false;
    m_uploadStatus = value;
    if (doSave)
        save();
    emit uploadStatusChanged();
    return true;
}

// Sends no signal, so whoever shows the progress has to be told by the caller.
bool McTakeVideo::setUploadProgress(int progress, bool doSave) {
    if (progress == m_uploadProgress)
        return false;
    m_uploadProgress = progress;
    if (doSave)
        save();
    return true;
}

// Order matters to listeners: setting a new error and then Failed emits uploadStatusChanged once,
// while Failed first and the error second emits it twice.
bool McTakeVideo::setUploadError(const QString& error, bool doSave) {
    if (error == m_uploadError)
        return false;
    m_uploadError = error;
    if (doSave)
        save();
    // The "Failed" message carries the error text.
    if (m_uploadStatus == UploadStatus::Failed)
        emit uploadStatusChanged();
    return true;
}

bool McTakeVideo::setUploadQueuedTime(double time, bool doSave) {
    if (time == m_uploadQueuedTime)
        return false;
    m_uploadQueuedTime = time;
    if (doSave)
        save();
    return true;
}

bool McTakeVideo::setUploadAttemptTries(int value, bool doSave) {
    if (value == m_uploadAttemptTries)
        return false;
    m_uploadAttemptTries = value;
    if (doSave)
        save();
    return true;
}

// An invalid result is kept but not trusted: the next call reads the video again, so a file that
// becomes readable later is picked up. The signal goes out after the valid result is stored, so a
// slot asking for the values gets them without another read.
VideoMeta McTakeVideo::queryVideoMeta() {
    if (m_videoMeta && m_videoMeta->isValid())
        return *m_videoMeta;
    m_videoMeta = VideoMeta::readFromVideo(m_videoPath);
    if (m_videoMeta->isValid())
        emit videoMetaChanged();
    return *m_videoMeta;
}

// The keys must match those in loadMetaFile, or a value is lost on the next load. Not const,
// because the query may read the video and emit videoMetaChanged.
ordered_json McTakeVideo::composeMetaFile() {
    ordered_json o = ordered_json::object();
    o["videoMeta"] = queryVideoMeta().toJson();
    o["cameraId"] = m_cameraId.toStdString();
    o["cloudFileId"] = m_cloudFileId.toStdString();
    o["uploadStatus"] = uploadStatusValue(m_uploadStatus).toStdString();
    o["uploadProgress"] = m_uploadProgress;
    o["uploadError"] = m_uploadError.toStdString();
    o["uploadQueuedTime"] = m_uploadQueuedTime;
    o["uploadAttemptTries"] = m_uploadAttemptTries;
    return o;
}

bool McTakeVideo::save() {
    const QString path = getMetaFilePath(m_videoPath);
    try {
        // Composed completely before the write starts, so a failure in composing leaves the
        // existing file as it was.
        const ordered_json content = composeMetaFile();
        vorn::formats::writeJsonFile(QFile::encodeName(path).toStdString(), content);
        m_lastSaveFailed = false;
        return true;
    } catch (const std::exception& e) {
        vorn::log::error("Failed to save video metadata file {}: {}", path, e.what());
        // Keeps the outcome for later, since the setters drop the return value.
        m_lastSaveFailed = true;
        return false;
    }
}
