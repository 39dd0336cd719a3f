/*
 * Turns a folder of videos into project takes in two stages: a background scan fills m_takes with
 * candidates, then a background import copies the videos of the chosen ones and creates their
 * takes. Both tasks report back through handlers passed at their start. A candidate's isImported
 * and takeId link it to its project take until removeTake undoes the link. The scan has to deliver
 * its list before takes can be imported by name, and m_isListing and m_isImportRunning each refuse
 * a second task of their kind.
 */
#include "McImportTakesBackend.h"

#include "FileOps.h"
#include "FileUrls.h"
#include "GuiThread.h"
#include "Log.h"
#include "McBaseWorker.h"
#include "McImportTakeModel.h"
#include "McProject.h"
#include "McProjectChangeSink.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "McVideosModel.h"
#include "Paths.h"
#include "PreviewTakesScanner.h"
#include "TakeVideoImport.h"
#include "VnDesktopErrorCode.h"
#include "VornError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QThread>

#include <algorithm>

// Lets a QVariant carry the scan's result list.
Q_DECLARE_METATYPE(QList<McPreviewTakePtr>)

namespace {} // namespace

// Made on the first call and owned by the application object, so that object has to exist by then.
// The first caller's thread becomes the backend's own thread, which reportProgress compares
// against.
McImportTakesBackend* McImportTakesBackend::Instance() {
    static McImportTakesBackend* instance = new McImportTakesBackend(QCoreApplication::instance());
    return instance;
}

// The three models are children of the backend and are refilled rather than replaced, which is
// what lets their properties be declared CONSTANT.
McImportTakesBackend::McImportTakesBackend(QObject* parent)
    : QObject(parent)
    , m_validModel(new McImportTakeModel(this))
    , m_invalidModel(new McImportTakeModel(this))
    , m_videosModel(new McVideosModel(this)) {}

McImportTakesBackend::~McImportTakesBackend() = default;

QObject* McImportTakesBackend::takeVideosModelObject() const {
    return m_videosModel;
}
QObject* McImportTakesBackend::validTakesModelObject() const {
    return m_validModel;
}
QObject* McImportTakesBackend::invalidTakesModelObject() const {
    return m_invalidModel;
}

QStringList McImportTakesBackend::getTakeNames() const {
    QStringList names;
    for (const McPreviewTakePtr& t : m_takes)
        names << t->takeName;
    return names;
}

// Counts candidates by isImported alone, so invalid ones are included: 3 valid and 2 invalid
// candidates with 1 imported give 4.
int McImportTakesBackend::getNumFreeTakes() const {
    return int(std::count_if(m_takes.begin(), m_takes.end(),
                             [](const McPreviewTakePtr& t) { return !t->isImported; }));
}

// With duplicate names the first candidate found wins. An unknown name gives null, which callers
// have to test.
McPreviewTakePtr McImportTakesBackend::previewTake(const QString& takeName) const {
    for (const McPreviewTakePtr& t : m_takes)
        if (t->takeName == takeName)
            return t;
    return nullptr;
}

void McImportTakesBackend::reset() {
    m_rootFolder.clear();
    // Noted before the list is cleared, so that the change signals go out only when there was
    // something to drop.
    const bool hadTakes = !m_takes.isEmpty();
    m_takes.clear();
    m_validModel->setTakes({});
    m_invalidModel->setTakes({});
    m_videosModel->setVideos({});
    m_isImportRunning = false;
    {
        std::lock_guard lock(m_progressMutex);
        m_progress = 0;
    }
    m_isListing = false;
    if (hadTakes) {
        emit takeNamesChanged();
        emit numFreeTakesChanged();
    }
}

// Drops the previous results, then scans on a worker. The list comes back through
// onPreviewTakesBuilt, an error through takesListingFailed, and onListingFinished lowers the flag
// that blocks a second scan.
void McImportTakesBackend::buildPreviewTakesList(const QString& folder) {
    if (m_isListing) {
        vorn::log::warning("Takes listing is already running");
        return;
    }
    // Runs before the project check, so a call without an active project still leaves the old
    // candidates cleared.
    reset();
    const QString localFolder =
        folder.startsWith(QLatin1String("file:")) ? vorn::file_url_to_local_path(folder) : folder;
    McProject* project = McProjectManager::Instance()->getProject();
    if (!project) {
        vorn::log::error("No active project to import takes into");
        return;
    }
    // Kept for the message that onPreviewTakesBuilt builds when nothing was found.
    m_rootFolder = localFolder;
    // Copies: the scan must not read the project object from its threads.
    PreviewScanSettings settings;
    settings.cameraModel = project->getCameraModel();
    settings.numberOfCameras = project->getNumberOfCameras();
    // Zero or less means no choice was made, and the scanner's default applies.
    const int threads = m_parseThreads > 0 ? m_parseThreads : PreviewTakesScanner::defaultThreads();
    vorn::log::info("Listing preview takes in {}", localFolder);
    // The scan lambda captures values and not this, so it shares no state with the backend while
    // it runs.
    McBaseWorker::startTyped(
        [localFolder, settings, threads] {
            return PreviewTakesScanner::build(localFolder, settings, threads);
        },
        this, [this](const QList<McPreviewTakePtr>& takes) { onPreviewTakesBuilt(takes); },
        [this](const vorn::errors::VornError& e) {
            vorn::log::error("Failed to list preview takes: {}", QString::fromStdString(e.toString()));
            emit takesListingFailed(QString::fromStdString(e.message()));
        },
        [this] { onListingFinished(); });
    m_isListing = true;
    emit isTakeListingChanged();
}

// Splits the candidates by isValid into the two models, keeping the order found. The lists hold
// pointers to the same candidates as m_takes, so a later change of isImported needs just a row
// notification, not a refill.
void McImportTakesBackend::onPreviewTakesBuilt(const QList<McPreviewTakePtr>& takes) {
    m_takes = takes;
    QList<McPreviewTakePtr> valid;
    QList<McPreviewTakePtr> invalid;
    for (const McPreviewTakePtr& t : m_takes)
        (t->isValid ? valid : invalid) << t;
    m_validModel->setTakes(valid);
    m_invalidModel->setTakes(invalid);
    // No candidate of the new list is selected yet, so no videos are shown.
    m_videosModel->setVideos({});
    vorn::log::info("Found {} preview takes ({} valid)", int(m_takes.size()), int(valid.size()));
    emit takeNamesChanged();
    emit numFreeTakesChanged();
    // Every video file found lands in some candidate: none means the folder holds no video.
    if (m_takes.isEmpty()) {
        const QString message = QStringLiteral("No video files found in %1").arg(m_rootFolder);
        vorn::log::warning("{}", message);
        emit takesListingFailed(message);
    }
}

void McImportTakesBackend::onListingFinished() {
    m_isListing = false;
    emit isTakeListingChanged();
}

// An unknown name empties the video list instead of leaving the videos of the take selected
// before.
void McImportTakesBackend::setSelectedTake(const QString& takeName) {
    const McPreviewTakePtr take = previewTake(takeName);
    if (!take)
        vorn::log::warning("No preview take named {}", takeName);
    m_videosModel->setVideos(take ? take->videoMetas : QList<ParsedVideoMeta>());
}

// Callers pass increments, not totals, and the sum is cut to a whole number for the signal: two
// steps of 12.5 are reported as 12 and then 25.
void McImportTakesBackend::reportProgress(const QString& state, double step, const QString& message) {
    int progress = 0;
    {
        // The lock ends before any signal goes out. A slot that led back into reportProgress would
        // otherwise lock the same non-recursive mutex twice.
        std::lock_guard lock(m_progressMutex);
        m_progress += step;
        // "FINISHED" sets 100 whatever the sum is. "FAILED" stays under the cap: its step of 100
        // is cut to 95.
        m_progress = state == StateFinished ? 100.0 : std::min(m_progress, 95.0);
        progress = int(m_progress);
    }
    if (QThread::currentThread() == thread()) {
        emit takesImportProgressChanged(state, progress, message);
        return;
    }
    // Queued to the GUI thread: the reports keep their order, and "FINISHED" (sent from the task's end
    // handler, queued after them) always comes last.
    QMetaObject::invokeMethod(
        this, [this, state, progress, message] { emit takesImportProgressChanged(state, progress, message); },
        Qt::QueuedConnection);
}

// Starts the import task, one at a time. The names are copied into the task, and selectTakes
// decides there which of them can be imported.
void McImportTakesBackend::importTakes(const QStringList& takeNames) {
    if (m_isImportRunning) {
        vorn::log::warning("Import is already running");
        return;
    }
    m_isImportRunning = true;
    {
        std::lock_guard lock(m_progressMutex);
        m_progress = 0;
    }
    // Sent before the task starts, so "STARTED" comes ahead of the task's own reports.
    reportProgress(StateStarted, 0, QStringLiteral("Importing takes"));
    McBaseWorker::start(
        [this, takeNames] {
            runImport(takeNames);
            return QVariant();
        },
        this, {},
        [this](const vorn::errors::VornError& e) {
            // Reached when runImport throws, for instance from checkDiskSpace. The full text goes
            // to the log, the short message to the user.
            vorn::log::error("Import takes error: {}", QString::fromStdString(e.toString()));
            reportProgress(StateFailed, 100, QString::fromStdString(e.message()));
        },
        [this] { onImportFinished(); });
}

void McImportTakesBackend::onImportFinished() {
    // Lowered before the report, so that a slot reacting to "FINISHED" can start the next import
    // at once.
    m_isImportRunning = false;
    reportProgress(StateFinished, 100, QStringLiteral("Importing takes completed"));
    emit numFreeTakesChanged();
}

// The task's order matters: the disk check covers the whole selection before the first file is
// copied, and takes are then imported one after another.
void McImportTakesBackend::runImport(const QStringList& takeNames) {
    {
        std::lock_guard lock(m_progressMutex);
        m_progress = 0;
    }
    // An empty selection ends the task here, which also keeps the division for takeStep away from
    // zero.
    const QList<SelectedTake> selected = selectTakes(takeNames);
    if (selected.isEmpty())
        return;
    checkDiskSpace(selected);
    // Each take gets an equal share of 100. With 2 takes of 2 videos a take is worth 50, and each
    // file copied and each video added is worth 12.5.
    const double takeStep = 100.0 / double(selected.size());
    for (const SelectedTake& s : selected)
        importTake(s, takeStep);
}

// Names that are unknown, invalid or already imported are dropped silently. The result follows the
// order of m_takes, not that of takeNames.
QList<McImportTakesBackend::SelectedTake>
McImportTakesBackend::selectTakes(const QStringList& takeNames) const {
    // The candidates, with copies of what the import thread reads, taken on the GUI thread.
    return vorn::GuiThread::run([&] {
        QList<SelectedTake> out;
        for (const McPreviewTakePtr& t : m_takes)
            if (takeNames.contains(t->takeName) && t->isValid && !t->isImported)
                out << SelectedTake{t, t->takeName, t->videoMetas};
        return out;
    });
}

void McImportTakesBackend::checkDiskSpace(const QList<SelectedTake>& selected) {
    // Only files that will really be copied count: not those already in the project, and a video id
    // once (a second file with the same id is reused, not copied).
    QStringList paths;
    for (const SelectedTake& s : selected)
        for (const ParsedVideoMeta& m : s.videoMetas)
            paths << m.filePath;
    // All ids are looked up in one visit to the GUI thread rather than one per file.
    const QSet<QString> knownIds = vorn::GuiThread::run([&] {
        QSet<QString> known;
        for (const QString& path : paths) {
            const QString id = McVideoManager::exactVideoIdFromVideoPath(path);
            if (McVideoManager::Instance()->getVideo(id))
                known.insert(id);
        }
        return known;
    });
    // Ids already added to the sum. With three files of 100 MB, one known to the project and two
    // sharing an id, 100 MB are required.
    QSet<QString> counted;
    qint64 requiredBytes = 0;
    for (const QString& path : paths) {
        const QString id = McVideoManager::exactVideoIdFromVideoPath(path);
        if (knownIds.contains(id) || counted.contains(id))
            continue;
        counted.insert(id);
        requiredBytes += QFileInfo(path).size();
    }
    const double requiredMb = double(requiredBytes) / 1048576.0;
    const double freeMb = vorn::calcFreeDiskSpaceMb(vorn::getProjectsDir());
    // An exact fit passes. The exception leaves runImport before anything is copied and ends in
    // the error handler of importTakes.
    if (requiredMb > freeMb) {
        const QString message = QStringLiteral("Not enough disk space. Required: %1MB vs Available: %2MB")
                                    .arg(requiredMb, 0, 'f', 1)
                                    .arg(freeMb, 0, 'f', 1);
        throw vorn::errors::VornError(vorn::errors::VnDesktopErrorCode::VN_080_001_0006(),
                                      vorn::errors::Info(), message.toStdString());
    }
}

// Creates the take only when all its videos are in place. A failure is logged and ends this take
// alone, as runImport goes on with the next one.
void McImportTakesBackend::importTake(const SelectedTake& s, double takeStep) {
    const QMap<QString, McTakeVideo*> videos = importTakeVideos(s, takeStep);
    // The map is keyed by camera id, so two files of one camera also make it too small: cameras A,
    // B, B give 2 entries for 3 files, and the take is refused.
    if (videos.size() < s.videoMetas.size()) {
        vorn::log::error("Failed to import all videos for take: {}", s.takeName);
        return;
    }
    const QString takeId = createImportedTake(s);
    if (takeId.isEmpty()) {
        vorn::log::error("Failed to create take: {}", s.takeName);
        return;
    }
    addVideosToTake(takeId, videos, takeStep);
    // Refreshes the candidate's row after the videos were added, as createImportedTake changed its
    // isImported.
    vorn::GuiThread::run([&] { m_validModel->notifyTakeChanged(s.takeName); });
}

QMap<QString, McTakeVideo*> McImportTakesBackend::importTakeVideos(const SelectedTake& s, double takeStep) {
    // Copying runs on this thread; looking up and registering videos on the GUI thread.
    QMap<QString, McTakeVideo*> videos;
    // Copying takes half of the take's share, and addVideosToTake uses the other half.
    const double fileStep = 0.5 * takeStep / double(s.videoMetas.size());
    for (const ParsedVideoMeta& meta : s.videoMetas) {
        const QString videoId = McVideoManager::exactVideoIdFromVideoPath(meta.filePath);
        McTakeVideo* video = vorn::takeimport::getOrImportVideo(videoId, meta.filePath, meta.cameraId);
        // A failed video is left out of the map, which importTake notices by the size. The
        // progress step is counted either way.
        if (video)
            videos.insert(meta.cameraId, video);
        reportProgress(StateRunning, fileStep, QStringLiteral("Importing take video %1").arg(meta.cameraId));
    }
    return videos;
}

QString McImportTakesBackend::createImportedTake(const SelectedTake& s) {
    return vorn::GuiThread::run([&] {
        McTake* take = McProjectManager::Instance()->createTake(
            {{QStringLiteral("takeType"), takeTypeValue(s.take->takeType)},
             {QStringLiteral("takeName"), s.takeName}});
        if (!take)
            return QString();
        // Set together with takeId, since removeTake needs both to find the project take.
        // numFreeTakesChanged follows later, from onImportFinished.
        s.take->isImported = true;
        s.take->takeId = take->getTakeId();
        return s.take->takeId;
    });
}

// Adds the videos in camera id order, the order of the map's keys. One that cannot be added is
// logged and the rest still follow.
void McImportTakesBackend::addVideosToTake(const QString& takeId, const QMap<QString, McTakeVideo*>& videos,
                                           double takeStep) {
    const double videoStep = 0.5 * takeStep / double(videos.size());
    for (auto it = videos.cbegin(); it != videos.cend(); ++it) {
        const QString cameraId = it.key();
        McTakeVideo* video = it.value();
        // The take is looked up by id inside the callback, so no McTake pointer is kept between
        // steps. The callback gives null once the project or the take is gone.
        const auto added = vorn::takeimport::addVideoToTake(
            [&]() -> McTake* {
                McProject* project = McProjectManager::Instance()->getProject();
                return project ? project->getTake(takeId) : nullptr;
            },
            cameraId, video);
        if (added != vorn::takeimport::AddResult::Added)
            vorn::log::error("Failed to add camera video {} to take {}", cameraId, takeId);
        reportProgress(StateRunning, videoStep,
                       QStringLiteral("Added camera video %1 to take %2").arg(cameraId, takeId));
        // Pauses the import thread, not the GUI thread: 4 videos add 0.4 seconds to a take.
        QThread::msleep(100);
        vorn::GuiThread::run([&] { McProjectManager::Instance()->views()->takeChanged(takeId); });
    }
}

void McImportTakesBackend::removeTake(const QString& takeName) {
    const McPreviewTakePtr take = previewTake(takeName);
    // An imported candidate without a take id is turned away too, as there would be nothing to
    // pass to the manager.
    if (!take || !take->isImported || take->takeId.isEmpty()) {
        vorn::log::warning("Take {} is not imported", takeName);
        return;
    }
    McProjectManager* manager = McProjectManager::Instance();
    manager->removeTake(take->takeId);
    // The manager refuses a take that is loaded or running (and logs why): the candidate then stays
    // imported, or the dialog would offer to import it a second time.
    if (manager->hasTake(take->takeId))
        return;
    // Clears both halves of the link, so that selectTakes accepts the candidate again.
    take->isImported = false;
    take->takeId.clear();
    m_validModel->notifyTakeChanged(takeName);
    emit numFreeTakesChanged();
}
