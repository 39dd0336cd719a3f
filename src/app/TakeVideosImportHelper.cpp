/*
 * Imports a list of video files into one take off the GUI thread and reports through the manager's
 * signals. start() queues run(), which wraps importAll() and turns a std::exception from it into a
 * failure signal. Each path in turn is parsed, checked against the take, found in the project or
 * copied in, and added to the take, so parsing and the checks can refuse a file before it is
 * copied. The first refusal ends the import: videos already added stay, later paths are not tried.
 */
#include "TakeVideosImportHelper.h"

#include "FileOps.h"
#include "FileUrls.h"
#include "GuiThread.h"
#include "Log.h"
#include "McBaseWorker.h"
#include "McProject.h"
#include "McProjectChangeSink.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "TakeVideoImport.h"

#include <QFileInfo>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// A refusal with the message the user sees.
class ImportRefused : public std::runtime_error {
public:
    // The base class gets a UTF-8 copy for what(); text keeps the QString, so the message reaches
    // the signal without being converted back.
    explicit ImportRefused(const QString& message)
        : std::runtime_error(message.toStdString())
        , text(message) {}
    QString text;
};

// Plain values of one video in the take, so that checkFitsTake() can compare them on the pool
// thread without touching a video object.
struct ExistingVideo {
    QString cameraId;
    QString suffix;
    QSize size;
    double fps = 0;
};

QString sizeText(const QSize& s) {
    return QStringLiteral("(%1, %2)").arg(s.width()).arg(s.height());
}

// The extension as written in the file name, with its dot (".mp4").
QString suffixOf(const QString& path) {
    // suffix() is what follows the last dot, so "a.b.mp4" gives ".mp4"; a name without a suffix
    // gives an empty string, not a lone dot. Letter case is kept, which makes ".MP4" and ".mp4"
    // different for checkFitsTake().
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
}

} // namespace

// Must be created on the manager's thread, because a QObject and its parent have to live in the
// same one. The project must not be null: its camera settings are read here.
TakeVideosImportHelper::TakeVideosImportHelper(McProjectManager* manager, McProject* project,
                                               const QString& takeId, const QStringList& videoPaths)
    : QObject(manager)
    , m_manager(manager)
    , m_project(project)
    , m_takeId(takeId)
    , m_paths(videoPaths)
    , m_cameraType(project->getCameraType())
    , m_cameraNumber(project->getNumberOfCameras()) {}

// Call it once, on an object made with new: the last callback schedules the deletion. The task's
// QVariant stays empty because the results travel by the manager's signals.
void TakeVideosImportHelper::start() {
    vorn::log::info("addTakeVideos: triggered threaded adding videos. Return immediately to GUI thread");
    McBaseWorker::start(
        [this] {
            run();
            return QVariant();
        },
        this, {}, {}, [this] { deleteLater(); });
}

// The signals are emitted from the pool thread, so Qt's automatic connections queue them for
// receivers that live on the GUI thread.
void TakeVideosImportHelper::run() {
    McProjectManager* manager = m_manager;
    emit manager->takeVideoAddProgressChanged(m_takeId, QStringLiteral("STARTED"), 0,
                                              QStringLiteral("Start Importing Videos"));
    // ImportRefused derives from std::runtime_error, so its handler has to come first; behind the
    // general one, its message would get the "Failed to import videos: " prefix.
    try {
        importAll();
    } catch (const ImportRefused& e) {
        vorn::log::error("Failed to add video {}", e.text);
        emit manager->takeVideoAddFailed(m_takeId, QString(), e.text);
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Failed to import videos: ") + QString::fromUtf8(e.what());
        vorn::log::error("{}", message);
        emit manager->takeVideoAddFailed(m_takeId, QString(), message);
    }
    // Sent after a caught failure too, so a listener learns of the failure from takeVideoAddFailed
    // and not from this signal.
    emit manager->takeVideoAddProgressChanged(m_takeId, QStringLiteral("COMPLETED"), 100,
                                              QStringLiteral("Finished Importing Videos"));
}

void TakeVideosImportHelper::importAll() {
    // Checked once for the whole list before the first copy, so a shortage ends the import with
    // nothing added.
    checkDiskSpace();
    if (m_paths.isEmpty())
        return;
    const double step = 100.0 / double(m_paths.size());
    double progress = 0;
    for (const QString& path : m_paths) {
        // Drops only the last suffix ("a.b.mp4" gives "a.b"); the result is the id under which the
        // project is searched for the video.
        const QString videoName = QFileInfo(path).completeBaseName();
        const ParsedVideoMeta meta = parseVideoFile(path, videoName);
        checkFitsTake(meta, path);
        // The copy runs here; the video manager registers the video on the GUI thread itself.
        McTakeVideo* video = vorn::takeimport::getOrImportVideo(videoName, path, meta.cameraId);
        if (!video)
            throw ImportRefused(QStringLiteral("Failed to import video"));
        // The cap leaves 100 to the COMPLETED signal. With three files the step is 33.3 and the
        // signals carry 33, 66 and 95; a single file goes straight to 95.
        progress = std::min(progress + step, 95.0);
        addToTake(meta.cameraId, video);
        emit m_manager->takeVideoAdded(m_takeId, meta.cameraId, video);
        emit m_manager->takeVideoAddProgressChanged(m_takeId, QStringLiteral("RUNNING"), int(progress),
                                                    QStringLiteral("Importing Video ") + video->getVideoId());
    }
}

void TakeVideosImportHelper::checkDiskSpace() const {
    const double freeMb = vorn::calcFreeDiskSpaceMb(vorn::getProjectsDir());
    const double requiredMb = vorn::calcRequiredDiskSpaceMb(m_paths);
    if (requiredMb > freeMb)
        throw ImportRefused(QStringLiteral("Not enough disk space to import videos: free space %1MB vs "
                                           "required space %2MB")
                                .arg(freeMb, 0, 'f', 1)
                                .arg(requiredMb, 0, 'f', 1));
}

ParsedVideoMeta TakeVideosImportHelper::parseVideoFile(const QString& path, const QString& videoName) const {
    // Only files the project's videos folder loads again are taken: a copy under any other extension
    // would drop out of the take at the next open.
    if (!vorn::isVideo(path)) {
        const QString message =
            QStringLiteral("Unsupported video format \"%1\" (supported: .mp4, .avi, .mov, .flv, .wmv, .mkv)")
                .arg(suffixOf(path));
        vorn::log::warning("Refused video file {}: {}", path, message);
        // This signal names the video; the throw below then makes run() emit a second one with an
        // empty name, so a listener hears of this refusal twice.
        emit m_manager->takeVideoAddFailed(m_takeId, videoName,
                                           QStringLiteral("Invalid video file: ") + message);
        throw ImportRefused(message);
    }
    // Reading the file is the slow part: it stays on this thread.
    const ParsedVideoMeta meta = McProject::parseCameraIdFor(path, m_cameraType, m_cameraNumber);
    if (!meta.isValid()) {
        vorn::log::warning("Failed to extract camera ID from video name: {} => {}", videoName, meta.errorMsg);
        emit m_manager->takeVideoAddFailed(m_takeId, videoName,
                                           QStringLiteral("Invalid video file: ") + meta.errorMsg);
        throw ImportRefused(meta.errorMsg);
    }
    return meta;
}

// Runs anew for each file, after the earlier ones were added, so files of the same import are also
// held against each other: two that parse to the same camera end with the second refused. An empty
// take accepts any format, size and frame rate, and its first video sets them for the rest.
void TakeVideosImportHelper::checkFitsTake(const ParsedVideoMeta& meta, const QString& path) const {
    // What the take holds already, copied on the GUI thread.
    const std::vector<ExistingVideo> existing = vorn::GuiThread::run([&] {
        std::vector<ExistingVideo> out;
        // The pointer turns null once the project is destroyed, and the take may have been removed
        // during an earlier copy; both end as the same refusal.
        McProject* p = m_project.data();
        McTake* take = p ? p->getTake(m_takeId) : nullptr;
        if (!take)
            throw ImportRefused(QStringLiteral("Take %1 is no longer in the project").arg(m_takeId));
        const TakeCameraVideos videos = McVideoManager::Instance()->getTakeCameraVideos(take);
        for (const auto& [cam, video] : videos)
            out.push_back({cam, suffixOf(video->getVideoPath()), video->getResolution(), video->getFps()});
        return out;
    });
    const QString& cameraId = meta.cameraId;
    if (std::any_of(existing.begin(), existing.end(),
                    [&](const ExistingVideo& v) { return v.cameraId == cameraId; }))
        throw ImportRefused(QStringLiteral("Video for camera %1 already exists in take").arg(cameraId));
    // A camera number of 0 or less means no limit. With 4 cameras, a take that holds 4 videos
    // refuses the next file even if its camera id is new.
    if (m_cameraNumber > 0 && int(existing.size()) >= m_cameraNumber)
        throw ImportRefused(QStringLiteral("Cannot add more videos. All cameras are already added"));
    const QString newSuffix = suffixOf(path);
    for (const ExistingVideo& v : existing) {
        if (v.suffix != newSuffix)
            throw ImportRefused(QStringLiteral("Video format mismatch (%1 vs %2)").arg(v.suffix, newSuffix));
        if (v.size != meta.videoSize())
            throw ImportRefused(QStringLiteral("Video resolution mismatch (%1 vs %2)")
                                    .arg(sizeText(v.size), sizeText(meta.videoSize())));
        // The tolerance only absorbs floating-point noise: 29.97 against 30 differs by 0.03 and is
        // refused.
        if (std::abs(v.fps - meta.fps) > 1e-6)
            throw ImportRefused(QStringLiteral("Video FPS mismatch (%1 vs %2)")
                                    .arg(QString::number(v.fps), QString::number(meta.fps)));
    }
}

// Both lambdas capture by reference, which works because addVideoToTake() returns only after they
// have run on the GUI thread.
void TakeVideosImportHelper::addToTake(const QString& cameraId, McTakeVideo* video) const {
    const auto found = vorn::takeimport::addVideoToTake(
        [&]() -> McTake* {
            // Looked up again rather than kept from checkFitsTake(), since the copy in between can
            // take long enough for the project or take to go.
            McProject* p = m_project.data();
            return p ? p->getTake(m_takeId) : nullptr;
        },
        cameraId, video,
        [&](McTake* take) {
            McProjectManager* m = m_manager;
            m->views()->takeChanged(m_takeId);
            // The rows belong to the take on screen; another take may have been opened meanwhile.
            if (m->getActiveTake() == take) {
                m->views()->addTakeVideo(video->getVideoId());
                m->views()->addCameraView(cameraId, video->getVideoId());
            }
        });
    if (found == vorn::takeimport::AddResult::NoTake)
        throw ImportRefused(QStringLiteral("Take %1 is no longer in the project").arg(m_takeId));
}
