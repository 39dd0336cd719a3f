/*
 * Keeps the loaded project's videos in a map by id and mirrors them in a list model, with the
 * videos folder path telling which project is current. Loading refills the map from disk, while an
 * import reserves an id, copies the file, writes its metadata and registers the result; both then
 * request missing thumbnails from a background task. An import touches the map, the folder path
 * and the reserved ids through the GUI thread, so its slow file work can run elsewhere. It
 * remembers the folder it started with and is turned down at registration if that folder is no
 * longer the current one.
 */
#include "McVideoManager.h"

#include "FileOps.h"
#include "GuiThread.h"
#include "Log.h"
#include "McTake.h"
#include "Paths.h"
#include "ThumbnailGenWorker.h"
#include "VideosModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <filesystem>

namespace {

// Copies src to dst through a temporary file in dst's folder, replacing dst only once the copy is whole.
// QFile::copy keeps the permission bits.
bool copyWhole(const QString& src, const QString& dst, QString* error) {
    // The temporary file sits beside dst so that the final rename stays within one file system and
    // can replace dst in a single step. The random part of its name keeps parallel copies apart.
    const QFileInfo dstInfo(dst);
    const QString tmp =
        dstInfo.dir().filePath(QStringLiteral(".") + dstInfo.fileName() + QStringLiteral(".") +
                               QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".importing"));
    QFile in(src);
    if (!in.copy(tmp)) {
        *error = in.errorString();
        QFile::remove(tmp);
        return false;
    }
    std::error_code ec;
    // This rename replaces an existing dst, whereas QFile::rename refuses to. The error_code
    // overload reports failure without throwing, so the temporary file can still be removed below.
    std::filesystem::rename(QFile::encodeName(tmp).toStdString(), QFile::encodeName(dst).toStdString(), ec);
    if (ec) {
        *error = QString::fromStdString(ec.message());
        QFile::remove(tmp);
        return false;
    }
    return true;
}

// Removes the metadata file and thumbnail that a video at videoPath would use, where they exist (as
// anything: a dangling link too).
bool removeStaleVideoFiles(const QString& videoPath, QString* error) {
    for (const QString& path :
         {McTakeVideo::getMetaFilePath(videoPath), ThumbnailGenWorker::thumbnailPathFor(videoPath)}) {
        const QFileInfo info(path);
        // exists() follows a link to its target and is false for a dangling one, so isSymLink()
        // has to catch that case.
        if (!info.exists() && !info.isSymLink())
            continue;
        vorn::log::info("Removing {}, left over from an earlier video of the same id", path);
        QFile f(path);
        if (!f.remove()) {
            *error = QStringLiteral("cannot remove the old %1: %2").arg(path, f.errorString());
            return false;
        }
    }
    return true;
}

// Canonical paths resolve links and "..", so two spellings of one file compare equal. A missing
// file gives an empty path, and the check for that keeps two missing files from counting as the
// same.
bool samePath(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

McVideoManager* McVideoManager::Instance() {
    // The application object becomes the parent and deletes the manager, so it has to exist before
    // the first call.
    static McVideoManager* instance = new McVideoManager(QCoreApplication::instance());
    return instance;
}

McVideoManager::McVideoManager(QObject* parent)
    : QObject(parent)
    , m_model(new VideosModel(this, this)) {}

McVideoManager::~McVideoManager() = default;

QObject* McVideoManager::videosModelObject() const {
    return m_model;
}

void McVideoManager::initialize() {}

// Only the last suffix is cut: "a.b.mp4" gives "a.b". Files that differ only in that suffix
// therefore share one id.
QString McVideoManager::exactVideoIdFromVideoPath(const QString& path) {
    return QFileInfo(path).completeBaseName();
}

McTakeVideo* McVideoManager::getVideo(const QString& videoId) const {
    return m_videos.value(videoId, nullptr);
}

// The result follows the map's order, ascending by id.
QList<McTakeVideo*> McVideoManager::getVideosFromStatus(UploadStatus status) const {
    QList<McTakeVideo*> out;
    for (McTakeVideo* v : m_videos)
        if (v->getUploadStatus() == status)
            out << v;
    return out;
}

bool McVideoManager::loadProjectVideos(const QString& projectId) {
    // The rows go first, then the map entries, then the objects, so that neither the model nor a
    // lookup by id can reach a video that is about to be deleted.
    m_model->clear();
    const QMap<QString, McTakeVideo*> old = m_videos;
    m_videos.clear();
    for (McTakeVideo* v : old)
        v->deleteLater(); // QML may still hold the object until the model reset is processed
    // The path stays empty on the failing returns below. New imports are then refused, and one
    // still running under the earlier folder fails its comparison at registration.
    m_videosDir.clear();
    if (projectId.isEmpty()) {
        vorn::log::warning("Cannot load project videos: no project id");
        return false;
    }
    try {
        m_videosDir = vorn::getProjectVideosDir(projectId);
    } catch (const std::exception& e) {
        vorn::log::error("Cannot load project videos of {}: {}", projectId, e.what());
        return false;
    }
    // Sorting by name makes the choice between duplicates repeatable: if "clip.avi" and "clip.mp4"
    // both qualify, "clip.avi" comes first and keeps the id "clip".
    const QFileInfoList entries =
        QDir(m_videosDir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!vorn::isValidVideoFile(path) || !QFileInfo(McTakeVideo::getMetaFilePath(path)).isFile())
            continue;
        const QString videoId = exactVideoIdFromVideoPath(path);
        if (m_videos.contains(videoId)) {
            vorn::log::warning("Video {} has more than one file; using {}", videoId,
                               m_videos.value(videoId)->getVideoPath());
            continue;
        }
        m_videos.insert(videoId, new McTakeVideo(videoId, path, QString(), this));
    }
    // A second pass over the finished map adds the rows in ascending id order.
    for (McTakeVideo* video : std::as_const(m_videos))
        addToList(video);
    vorn::log::info("Loaded {} video files from {}", m_videos.size(), m_videosDir);
    generateThumbnails();
    return true;
}

// Runs reserve, copy, create and register in that order, with file work on the caller's thread.
// The reservation holds the id from the first step to the last, so each way out in between has to
// give it up or the id could not be imported again.
McTakeVideo* McVideoManager::importVideo(const QString& videoPath, const QString& cameraId) {
    if (!QFileInfo(videoPath).isFile()) {
        vorn::log::warning("Video file {} does not exist", videoPath);
        return nullptr;
    }
    const QString videoId = exactVideoIdFromVideoPath(videoPath);
    const QString videosDir = reserveImport(videoId, videoPath);
    if (videosDir.isEmpty())
        return nullptr;
    // A file that already is the project's copy is not copied onto itself.
    const QString target = QDir(videosDir).filePath(QFileInfo(videoPath).fileName());
    // The flag does more than skip the copy: it also keeps a later failure from deleting the
    // caller's own file as if it were a fresh copy.
    const bool inPlace = samePath(videoPath, target);
    McTakeVideo* video = copyIntoVideosDir(videoPath, target, inPlace)
                             ? createImportedVideo(videoId, videoPath, target, cameraId, inPlace)
                             : nullptr;
    // Only failures before registration release the id here, because registerImportedVideo gives
    // up the reservation itself.
    if (!video) {
        releaseImport(videoId);
        return nullptr;
    }
    if (!registerImportedVideo(video, videosDir)) {
        // The object may already belong to the manager's thread, so it is deleted through that
        // thread's event loop. The copied file and its metadata stay in the folder they were
        // imported into.
        video->deleteLater();
        return nullptr;
    }
    return video;
}

QString McVideoManager::reserveImport(const QString& videoId, const QString& videoPath) {
    QString videosDir;
    bool reserved = false;
    try {
        // The id check, the reservation and the reading of the folder form one step on the GUI
        // thread, so a project change cannot fall between them.
        reserved = vorn::GuiThread::run([&] {
            // The map covers registered videos and the pending set covers those still being
            // copied; an id in either is taken.
            if (m_videos.contains(videoId) || m_pendingImports.contains(videoId))
                return false;
            m_pendingImports.insert(videoId);
            videosDir = m_videosDir;
            return true;
        });
    } catch (const std::exception& e) {
        vorn::log::error("Cannot import video {}: {}", videoPath, e.what());
        return QString();
    }
    if (!reserved) {
        vorn::log::warning("Video {} already exists", videoId);
        return QString();
    }
    // The id was reserved before the folder turned out to be empty. It is released here, so the
    // caller has nothing to undo after an empty result.
    if (videosDir.isEmpty()) {
        vorn::log::error("Cannot import video {}: no project is loaded", videoPath);
        releaseImport(videoId);
    }
    return videosDir;
}

void McVideoManager::releaseImport(const QString& videoId) {
    try {
        vorn::GuiThread::run([&] { m_pendingImports.remove(videoId); });
    } catch (const std::exception&) {
        // The GUI thread is gone: nothing is left to keep consistent.
    }
}

bool McVideoManager::copyIntoVideosDir(const QString& videoPath, const QString& target, bool inPlace) {
    // A metadata file or thumbnail left under this id belongs to no loaded video (the id was free):
    // the new copy gets its own, never the old duration, upload state, cloud file id or picture.
    QString staleError;
    // This applies to an in-place import too, and has to come before the record is created, since
    // the McTakeVideo constructor loads a metadata file it finds.
    if (!removeStaleVideoFiles(target, &staleError)) {
        vorn::log::error("Failed to import video {}: {}", videoPath, staleError);
        return false;
    }
    if (inPlace)
        return true;
    QString error;
    if (!copyWhole(videoPath, target, &error)) {
        vorn::log::error("Failed to copy video {} to {}: {}", videoPath, target, error);
        return false;
    }
    return true;
}

McTakeVideo* McVideoManager::createImportedVideo(const QString& videoId, const QString& videoPath,
                                                 const QString& target, const QString& cameraId,
                                                 bool inPlace) {
    // The metadata query of the save runs here, on the caller's thread.
    auto* video = new McTakeVideo(videoId, target, QString());
    // A changed camera id makes the setter write the metadata file. Its return value tells only
    // whether the id changed, so a failed write is read from lastSaveFailed().
    video->setCameraId(cameraId);
    if (video->lastSaveFailed()) {
        vorn::log::error("Failed to import video {}: its metadata file could not be written", videoPath);
        // The object has not left this thread and nobody else knows it yet, so it can be deleted
        // directly.
        delete video;
        if (!inPlace)
            QFile::remove(target);
        return nullptr;
    }
    if (QThread::currentThread() != thread()) {
        vorn::log::info("Video {} was created on a worker thread; moving it to the video manager's thread",
                        videoId);
        // Qt moves only objects without a parent, and only from the thread they live in. That is
        // why the record is created without one and gets its parent at registration.
        video->moveToThread(thread());
    }
    return video;
}

bool McVideoManager::registerImportedVideo(McTakeVideo* video, const QString& videosDir) {
    const QString videoId = video->getVideoId();
    try {
        return vorn::GuiThread::run([&] {
            // The reservation ends on both outcomes. On success the video enters the map in the
            // same GUI thread step, leaving no moment in which another import could claim the id.
            m_pendingImports.remove(videoId);
            // The project may have changed during the copy; the video then belongs to a folder
            // whose videos are not in the map.
            if (m_videosDir != videosDir) {
                vorn::log::warning("Video {} was imported into a project that is no longer loaded", videoId);
                return false;
            }
            video->setParent(this);
            m_videos.insert(videoId, video);
            addToList(video);
            generateThumbnails();
            return true;
        });
    } catch (const std::exception& e) {
        vorn::log::error("Cannot register video {}: {}", videoId, e.what());
        return false;
    }
}

void McVideoManager::generateThumbnails() {
    QMap<QString, QString> todo;
    // Tasks in flight are tracked by path and not by id, because the same id in another project is
    // a different file.
    for (auto it = m_videos.cbegin(); it != m_videos.cend(); ++it) {
        McTakeVideo* v = it.value();
        if (!v->hasThumbnail() && !m_thumbnailsInFlight.contains(v->getVideoPath()))
            todo.insert(it.key(), v->getVideoPath());
    }
    vorn::log::info("Generating thumbnails for {} videos", todo.size());
    if (todo.isEmpty())
        return;
    // The paths are marked before the task starts, so a second call, such as the one after the
    // next import, does not queue them again.
    const QList<QString> paths = todo.values();
    for (const QString& p : paths)
        m_thumbnailsInFlight.insert(p);
    auto* worker = new ThumbnailGenWorker(todo);
    // The connections are made before the start because the task may emit at once. With this
    // manager as receiver the handlers run on its thread, even though the signals come from a pool
    // thread.
    connect(worker->workerSignals(), &ThumbnailWorkerSignals::thumbnailGenerated, this,
            &McVideoManager::onThumbnailGenerated);
    // Paths are cleared whether or not a thumbnail came out, so a later call tries the missing
    // ones again.
    connect(worker->workerSignals(), &ThumbnailWorkerSignals::finished, this, [this, paths] {
        for (const QString& p : paths)
            m_thumbnailsInFlight.remove(p);
    });
    QThreadPool::globalInstance()->start(worker);
}

void McVideoManager::addToList(McTakeVideo* video) {
    const QString videoId = video->getVideoId();
    m_model->addVideo(videoId);
    // The lambda holds the id and not the video pointer. Qt drops the connection when either the
    // video or the model is destroyed.
    connect(video, &McTakeVideo::uploadStatusChanged, m_model,
            [this, videoId] { m_model->notifyPropChanged(videoId); });
}

void McVideoManager::onThumbnailGenerated(const QString& videoId, const QString& thumbnailPath) {
    McTakeVideo* video = getVideo(videoId);
    // A late result of a project loaded before is not taken for a video of the same id.
    if (!video || ThumbnailGenWorker::thumbnailPathFor(video->getVideoPath()) != thumbnailPath)
        return;
    video->setThumbnailPath(thumbnailPath);
    m_model->notifyPropChanged(videoId);
}

TakeCameraVideos McVideoManager::getTakeCameraVideos(const McTake* take) const {
    TakeCameraVideos out;
    if (!take)
        return out;
    for (const auto& [cameraId, videoId] : take->getTakeCameraVideoIds())
        if (McTakeVideo* v = m_videos.value(videoId))
            out.insert(cameraId, v);
    return out;
}

// A file that is missing on disk adds 0 bytes. A sum of 3 145 728 bytes gives 3.0.
double McVideoManager::calcTakeVideosSizeMb(const McTake* take) const {
    qint64 bytes = 0;
    for (const auto& [cameraId, video] : getTakeCameraVideos(take))
        bytes += QFileInfo(video->getVideoPath()).size();
    return double(bytes) / 1048576.0;
}
