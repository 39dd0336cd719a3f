/*
 * Builds the run folder and settings file for local runs from values captured in the constructors.
 * An action job either fills the folder for a new run or reuses it for a rerun with the early
 * operations switched off; a calibration job has a single path. A problem noticed during
 * construction is kept as text and thrown from set-up, so it surfaces as a failed run and not as a
 * failed constructor. Changes to the run record are posted to the thread the job object lives in.
 */
#include "McTakeRunLocalJobs.h"

#include "ActionLocalRunData.h"
#include "BaseRunData.h"
#include "CameraModel.h"
#include "EngineSettingsGen.h"
#include "Log.h"
#include "McActorProfile.h"
#include "McCalib.h"
#include "McCalibSet.h"
#include "McProject.h"
#include "McRunDirFiles.h"
#include "McRunSubDirNames.h"
#include "McTake.h"
#include "McTakeVideo.h"
#include "Paths.h"
#include "RunErrors.h"
#include "RunStatus.h"
#include "TakeType.h"

#include <QDir>
#include <QMetaObject>

#include <stdexcept>

using namespace vorn::processing;

namespace {

vorn::formats::YamlDocument loadSettings(const QString& path) {
    return vorn::formats::YamlDocument::load(QFile::encodeName(path).toStdString(),
                                             vorn::formats::FileKind::EngineSettings);
}

QString templatePath(const char* name) {
    return QDir(vorn::getSettingsDir()).filePath(QString::fromLatin1(name));
}

} // namespace

// ---------------------------------------------------------------------------------------------------

QString McTakeRunLocalJob::runDirOf(McTake* take, McProject* project) {
    // This runs while the base class is being constructed, before the members here exist, which is
    // why the method is static. Without a run record an empty run id is passed.
    const BaseRunData* data = take->runData();
    return vorn::getTakeLocalRunDir(project->getProjectId(), take->getTakeId(),
                                    data ? data->getRunId() : QString());
}

McTakeRunLocalJob::McTakeRunLocalJob(McTake* take, McProject* project, QObject* parent)
    : McTakeRunJob(take->getTakeId(), take->getTakeType(), runDirOf(take, project), parent)
    , m_take(take)
    , m_projectsDir(vorn::getProjectsDir())
    , m_cameraType(project->getCameraType()) {
    // A camera whose video the project does not know is left out, so m_videos can be smaller than
    // the take's camera list.
    for (const auto& [cameraId, videoId] : take->getTakeCameraVideoIds()) {
        McTakeVideo* video = project->getVideo(videoId);
        if (!video) {
            vorn::log::warning("Video {} of take {} not found", videoId, take->getTakeId());
            continue;
        }
        m_videos[cameraId] = RunVideo{video->getVideoPath(), video->getResolution()};
    }
}

// The call returns before f runs, so f must own what it uses; callers capture by value. Because
// this is the context object, Qt drops the call when the job is deleted first.
void McTakeRunLocalJob::onRunRecord(std::function<void(BaseRunData&)> f) {
    QMetaObject::invokeMethod(
        this,
        [this, f = std::move(f)] {
            // The pointer turns null when the take is deleted. It is tested here and not when
            // posting, since the take can go in between.
            if (!m_take)
                return;
            if (BaseRunData* data = m_take->runData())
                f(*data);
        },
        Qt::QueuedConnection);
}

// Posted calls from one thread to the same object run in order, so the start time is written
// before the end time.
void McTakeRunLocalJob::storeStartTime(const QString& isoTime) {
    onRunRecord([isoTime](BaseRunData& d) { d.setStartTime(isoTime); });
}

void McTakeRunLocalJob::storeEndTime(const QString& isoTime) {
    onRunRecord([isoTime](BaseRunData& d) { d.setEndTime(isoTime); });
}

// The exception reaches the general handler in body(), which reports Failed with this text.
void McTakeRunLocalJob::throwSnapshotError() const {
    if (m_snapshotError)
        throw std::runtime_error(m_snapshotError->toStdString());
}

void McTakeRunLocalJob::checkDiskSpace() const {
    QStringList paths;
    for (const auto& [cameraId, video] : m_videos)
        paths << video.path;
    checkDiskSpaceForVideos(paths, m_projectsDir);
}

// ---------------------------------------------------------------------------------------------------

McTakeRunActionJob::McTakeRunActionJob(McTake* take, McProject* project, QObject* parent)
    : McTakeRunLocalJob(take, project, parent) {
    // Just remembered here; setUpJob() refuses the run when it is false.
    m_isActionLocalRecord = take->run() && take->run()->asActionLocalData();
    m_startNewRun = take->runData() && take->runData()->getStartNewRun();
    m_settings = take->getSettingsAction()->settingsData();
    m_runStored = take->run()->getActionSettingsData();
    for (McActorProfile* profile : project->getActorProfiles())
        m_profiles[profile->getActorId()] = RunActorProfile::of(*profile);
    if (McCalibSet* calib = project->getActiveCalibration()) {
        m_calibId = calib->getCalibrationId();
        for (const auto& [cameraId, c] : calib->getCameraCalibs())
            m_calibs[cameraId] = c->data();
    }
    // One problem is kept, with missing videos before a missing calibration. newRun() is where it
    // is thrown: a rerun copies neither videos nor calibrations and does not look at it.
    if (m_videos.empty())
        m_snapshotError = QStringLiteral("No camera videos available");
    else if (m_startNewRun && !project->getActiveCalibration())
        m_snapshotError = QStringLiteral("No calibration available");
}

// The video count is tested first: 3 videos for 4 cameras are refused whatever the calibration
// state. After that a finished calibration is enough, and so is one that is still queued or
// running.
void McTakeRunActionJob::checkValidForRun(const McTake* take, const McProject* project) {
    if (take->getNumVideos() != project->getNumberOfCameras())
        throw McTakeRunCheckError(
            QStringLiteral("Number of videos in Take does not match the project setting."));
    if (project->getCalibrationState() == QLatin1String("Extrinsic"))
        return;
    const QString calib = takeTypeValue(TakeType::Extrinsic);
    if (!project->getTakesByTypeStatus(calib, RunStatus::RUNNING).isEmpty() ||
        !project->getTakesByTypeStatus(calib, RunStatus::QUEUED).isEmpty())
        return;
    throw McTakeRunCheckError(
        QStringLiteral("Process a successful calibration in order to process an action take"));
}

vorn::formats::YamlDocument McTakeRunActionJob::setUpJob() {
    checkDiskSpace();
    if (!m_isActionLocalRecord)
        throw std::runtime_error("Invalid run data type for action take job");
    if (m_startNewRun)
        newRun();
    else
        reRun();
    // Read back from the file just written, so that body() derives the list of operations from the
    // same settings the engine is given.
    return loadSettings(getSettingsPath());
}

void McTakeRunActionJob::generateSettings(const OpsCfg& switches) {
    // The stored model decides, whatever its case: "m2" and "M2" both choose the M2 template, and
    // any other value, an empty one included, chooses M1.
    const bool m2 = m_runStored.zorozModel.toUpper() == QLatin1String("M2");
    const QString runDir = QDir::toNativeSeparators(getRunDir());
    if (m2)
        generateActionSettingsM2(m_settings, m_cameraType, templatePath("settings_action_m2.yaml"),
                                 getSettingsPath(), RunDirPlaceholder, runDir, switches);
    else
        generateActionSettingsM1(m_settings, m_cameraType, templatePath("settings_action.yaml"),
                                 getSettingsPath(), RunDirPlaceholder, runDir, switches);
}

void McTakeRunActionJob::newRun() {
    // Comes first, so that a run that cannot work changes neither its record nor its folder.
    throwSnapshotError();
    // A local copy for the lambda; naming the member there would capture this and read it later on
    // another thread.
    const QString calibId = m_calibId;
    onRunRecord([calibId](BaseRunData& d) {
        if (auto* a = qobject_cast<ActionLocalRunData*>(&d))
            a->setActionTakeCalibrationId(calibId);
    });
    ActionRunFolderInputs in;
    in.takeId = getTakeId();
    in.settings = m_settings;
    // Model and rig come from the copy in the run record, even if the take's settings have changed
    // since; the other settings are the take's current ones.
    in.settings.zorozModel = m_runStored.zorozModel;
    in.settings.rig = m_runStored.rig;
    in.videos = m_videos;
    in.rig = m_runStored.rig;
    in.calibs = m_calibs;
    in.actorProfiles = m_profiles;
    // The disk check has been done.
    const ActionRunFolderResult result = prepareActionRunFolder(getRunDir(), in);
    // Both results are optional. Nothing is posted when both are absent, and a single one leaves
    // the other field of the record untouched.
    if (result.outputActorProfileId || result.inputActorProfileCfgs) {
        onRunRecord([result](BaseRunData& d) {
            auto* a = qobject_cast<ActionLocalRunData*>(&d);
            if (!a)
                return;
            if (result.outputActorProfileId)
                a->setActionTakeOutputActorProfileId(*result.outputActorProfileId);
            if (result.inputActorProfileCfgs)
                a->setActionTakeInputActorProfileCfgs(*result.inputActorProfileCfgs);
        });
    }
    generateSettings(OpsCfg());
}

void McTakeRunActionJob::reRun() {
    // A rerun builds on what the folder already holds: copying inputs, synchronising and tracking
    // are off, while the other switches keep their defaults.
    OpsCfg switches;
    switches.is_copy_inputs = false;
    switches.is_sync = false;
    switches.is_tracking = false;
    McRunDirFiles::copyEditedPoseTracks(getRunDir());
    const QString rigDir = QDir(getRunDir()).filePath(McRunSubDirNames::Rig);
    // The input copy is switched off for a rerun, so the rig named in the stored settings is
    // copied in here.
    copyAllFiles(vorn::getRigDir(m_runStored.rig.name, m_runStored.rig.source), rigDir);
    QDir blender(QDir(getRunDir()).filePath(McRunSubDirNames::Blender));
    // Removed so that old files do not mix with the new ones. A missing folder is fine, but a
    // failed removal ends the run.
    if (blender.exists() && !blender.removeRecursively())
        throw std::runtime_error("Cannot remove " + blender.path().toStdString());
    generateSettings(switches);
}

// ---------------------------------------------------------------------------------------------------

McTakeRunCalibJob::McTakeRunCalibJob(McTake* take, McProject* project, QObject* parent)
    : McTakeRunLocalJob(take, project, parent)
    , m_settings(take->getSettingsExtrinsic()->settingsData())
    , m_cameraModel(project->getCameraModel())
    , m_captureAreaSize(project->getCaptureAreaSize()) {
    // The job is still made, and set-up throws the stored text later.
    if (!m_cameraModel) {
        vorn::log::error("Failed to get calibration data for take {} to run extrinsic calibration",
                         take->getTakeId());
        m_snapshotError = QStringLiteral("No camera model data found for the take");
    }
}

// Unlike for an action take, no calibration state is asked for, because this run is what provides
// it.
void McTakeRunCalibJob::checkValidForRun(const McTake* take, const McProject* project) {
    if (take->getNumVideos() != project->getNumberOfCameras())
        throw McTakeRunCheckError(
            QStringLiteral("Number of videos in Take does not match the project setting."));
}

vorn::formats::YamlDocument McTakeRunCalibJob::setUpJob() {
    checkDiskSpace();
    // Has to precede generateCalibSettings(), which is given the raw camera model pointer: the
    // stored error is set exactly when that pointer is null.
    throwSnapshotError();
    prepareCalibRunFolder(getRunDir(), m_videos);
    // Taken from m_videos and not from the take, so the settings name the cameras whose videos
    // were handed to the run folder.
    QStringList cameraIds;
    for (const auto& [cameraId, video] : m_videos)
        cameraIds << cameraId;
    generateCalibSettings(cameraIds, m_settings, m_cameraType, m_cameraModel.get(), m_captureAreaSize,
                          templatePath("settings_extrinsic.yaml"), getSettingsPath(), RunDirPlaceholder,
                          QDir::toNativeSeparators(getRunDir()));
    return loadSettings(getSettingsPath());
}
