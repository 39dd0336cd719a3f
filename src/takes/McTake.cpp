/*
 * Keeps one take in memory and in step with its folder: the ".meta.json" take file, the "run"
 * folder with its run data, and the name link. Loading reads and checks the whole take file first,
 * and only then does applyTakeFile copy it into the members. Changes to the name, the type or the
 * camera videos end in save, which writes the take file and the run data. Around a run,
 * saveRunSettings hands the settings to the run data, updateRunStatus follows the progress, and
 * the two methods for run output bring in the results and clean up the result folder.
 */
#include "McTake.h"

#include "ActionCloudRunData.h"
#include "BaseRunData.h"
#include "BaseSettingsData.h"
#include "Dates.h"
#include "ExtrinsicCloudRunData.h"
#include "FileOps.h"
#include "GuiThread.h"
#include "JsonFile.h"
#include "JsonVariant.h"
#include "Log.h"
#include "McRunDirFiles.h"
#include "McRunSubDirNames.h"
#include "McTakeVideo.h"
#include "Paths.h"
#include "RecordJson.h"
#include "RunDirCleanUp.h"
#include "RunOutputFiler.h"
#include "RunType.h"
#include "SystemInfo.h"
#include "TakeNameLink.h"
#include "TakeNameLinks.h"
#include "TakeType.h"
#include "TimingFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

using Json = nlohmann::ordered_json;
using namespace vorn::recordjson;

namespace {

// A name as it may appear in a log line (a NUL would cut the line short in some viewers).
QString printable(const QString& name) {
    // A name of "a", NUL, "b" is logged as a\0b.
    QString out = name;
    out.replace(QChar(0), QStringLiteral("\\0"));
    return out;
}

// m_takeType holds the type as text, so the type checks in this class compare it with these texts.
const QString ActionType = takeTypeValue(TakeType::Action);
const QString ExtrinsicType = takeTypeValue(TakeType::Extrinsic);

} // namespace

// The content of a take file, parsed but not yet applied. Reading fills this struct instead of the
// members, so a file that fails halfway through leaves the take unchanged.
struct McTake::TakeFileData {
    QString takeId;
    QString takeName;
    QString takeType;
    // Stays unset when the file has no date; applyTakeFile then uses the current date.
    std::optional<QString> createdDate;
    qint64 videoDuration = 0;
    // -1 stands for an unknown frame rate; addCamVideo treats every value not above 0 that way.
    double videoMinFps = -1.0;
    double videoMaxFps = -1.0;
    bool isValidForRun = false;
    Json settingsAction = Json::object();
    Json settingsIntrinsic = Json::object();
    Json settingsExtrinsic = Json::object();
    CameraVideoMap cameraVideos;
};

// A take without a folder: save returns false, and tryLoad finds nothing to read and returns true.
McTake::McTake(QObject* parent)
    : QObject(parent)
    , m_settingsAction(new McActionSettings(this))
    , m_settingsIntrinsic(new McIntrinsicSettings(this))
    , m_settingsExtrinsic(new McExtrinsicSettings(this))
    , m_run(new McTakeRun(this)) {}

McTake::McTake(const QString& takeDir, const QString& projectId, const QString& takeId, QObject* parent)
    : McTake(takeDir, projectId, takeId, nullptr, parent) {}

// The path is made absolute, so a later change of the working directory cannot redirect the take.
// The given take id holds only until a take file is read, because the id in the file replaces it.
// A missing take file is no error: the run folder is created and the members keep their initial
// values.
McTake::McTake(const QString& takeDir, const QString& projectId, const QString& takeId, TakeNameLinks* links,
               QObject* parent)
    : QObject(parent)
    , m_takeDir(takeDir.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(takeDir).absoluteFilePath()))
    , m_projectId(projectId)
    , m_takeId(takeId)
    , m_settingsAction(new McActionSettings(this))
    , m_settingsIntrinsic(new McIntrinsicSettings(this))
    , m_settingsExtrinsic(new McExtrinsicSettings(this)) {
    // The file is checked before anything touches the folder: a take that cannot be loaded leaves its
    // folder exactly as it was, for the user (or a later version) to repair.
    if (m_takeDir.isEmpty()) {
        m_loadError = QStringLiteral("no take folder");
        vorn::log::error("Take {}: no take folder given", m_takeId);
        // Each early return still creates a run object, one without a folder, because methods such
        // as getRunStatus use m_run without a null check.
        m_run = new McTakeRun(this);
        return;
    }
    std::optional<TakeFileData> file;
    if (QFileInfo::exists(TakeMetaPath(m_takeDir))) {
        try {
            file = readTakeFile(m_takeDir);
        } catch (const std::exception& e) {
            m_loadError = QString::fromUtf8(e.what());
            vorn::log::warning("Take {}: the take file cannot be loaded: {}", m_takeId, m_loadError);
            m_run = new McTakeRun(this);
            return;
        }
    }
    m_runDir = m_takeDir + QStringLiteral("/run");
    try {
        vorn::ensureDir(m_runDir);
    } catch (const std::exception& e) {
        m_loadError = QString::fromUtf8(e.what());
        vorn::log::error("Take {}: cannot create the run folder {}: {}", m_takeId, m_runDir, m_loadError);
        m_run = new McTakeRun(this);
        return;
    }
    // The run object must exist before applyTakeFile, which loads the run data through it.
    m_run = new McTakeRun(m_runDir, this);
    if (file)
        applyTakeFile(*file, links);
}

QString McTake::TakeMetaPath(const QString& takeDir) {
    return takeDir + QStringLiteral("/.meta.json");
}

// Changes nothing on disk or in a take, and reports failures as TakeFileError. The ids, name,
// type, duration and run flag are required, while the date, frame rates, settings and camera
// videos may be missing.
McTake::TakeFileData McTake::readTakeFile(const QString& takeDir) {
    const QString path = TakeMetaPath(takeDir);
    try {
        const Json j = vorn::formats::readJsonFile(path.toStdString(), vorn::formats::FileKind::TakeFile);
        if (!j.is_object())
            throw RecordReadError(std::string("expected a JSON object, not ") + j.type_name());
        TakeFileData d;
        d.takeId = toText(required(j, "takeId"), "takeId");
        d.takeName = toText(required(j, "takeName"), "takeName");
        d.takeType = toText(required(j, "takeType"), "takeType");
        if (const Json* c = member(j, "createdDate"))
            d.createdDate = toText(*c, "createdDate");
        d.videoDuration = toInt(required(j, "videoDuration"), "videoDuration");
        d.videoMinFps = optReal(j, "videoMinFps", -1.0);
        d.videoMaxFps = optReal(j, "videoMaxFps", -1.0);
        d.isValidForRun = toBool(required(j, "isValidForRun"), "isValidForRun");
        // Missing settings become an empty object, but settings of another JSON kind make the
        // whole file fail.
        const auto settingsObject = [&](const char* key) {
            const Json* s = member(j, key);
            if (!s)
                return Json(Json::object());
            if (!s->is_object())
                throw RecordReadError(std::string("\"") + key + "\" must be an object");
            return *s;
        };
        d.settingsAction = settingsObject("settingsAction");
        d.settingsIntrinsic = settingsObject("settingsIntrinsic");
        d.settingsExtrinsic = settingsObject("settingsExtrinsic");
        // The settings objects throw for members they cannot take; find that out now, while nothing
        // has changed. (Bad action-only members are the action settings' own, logged, business.)
        BaseSettingsData probe;
        // The results of these three reads are dropped; they run only for the exceptions they may
        // throw.
        probe.readBase(d.settingsAction);
        McIntrinsicSettingsData::from_dict(d.settingsIntrinsic);
        McExtrinsicSettingsData::from_dict(d.settingsExtrinsic);
        // Each member maps a camera id to its video id: {"cam1": "v7"} gives the entry cam1 with
        // video v7.
        if (const Json* cams = member(j, "cameraVideoIds")) {
            if (!cams->is_object())
                throw RecordReadError("\"cameraVideoIds\" must be an object");
            for (auto it = cams->begin(); it != cams->end(); ++it)
                d.cameraVideos.insert(QString::fromStdString(it.key()), toText(it.value(), "cameraVideoIds"));
        }
        return d;
    } catch (const RecordReadError& e) {
        // The errors thrown above name the member but not the file, so the path is put in front.
        throw TakeFileError(path.toStdString() + ": " + e.what());
    } catch (const std::exception& e) {
        // readJsonFile names the file already.
        throw TakeFileError(e.what());
    }
}

// An empty result means the file can be loaded; otherwise the text says why not. Nothing is
// applied, so a take folder can be tested without creating a take.
QString McTake::checkTakeFile(const QString& takeDir) {
    try {
        readTakeFile(takeDir);
        return {};
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

bool McTake::isSafeTakeName(const QString& name) {
    return vorn::takelink::isSafeName(name);
}

// Expects data that passed readTakeFile, which has already tried the settings; a throw halfway
// through here would leave the members partly replaced.
void McTake::applyTakeFile(const TakeFileData& d, TakeNameLinks* links) {
    m_takeId = d.takeId;
    m_takeName = d.takeName;
    m_takeType = d.takeType;
    m_createdDate = d.createdDate ? *d.createdDate : vorn::getCurrentDate();
    m_videoDuration = d.videoDuration;
    m_videoMinFps = d.videoMinFps;
    m_videoMaxFps = d.videoMaxFps;
    m_isValidForRun = d.isValidForRun;
    m_settingsAction->loadFromMap(d.settingsAction);
    m_settingsIntrinsic->loadFromMap(d.settingsIntrinsic);
    m_settingsExtrinsic->loadFromMap(d.settingsExtrinsic);
    m_cameraVideos = d.cameraVideos;
    // Unreadable run data is only logged: the take itself still counts as loaded.
    try {
        m_run->tryLoad();
    } catch (const std::exception& e) {
        vorn::log::warning("Take {}. Error loading run data: {}", m_takeId, e.what());
    }
    // Comes after the id and name are set, since the link is made from both.
    ensureNameLink(links);
}

// Returns true when there is no take file as well, since a new take has nothing to load. When
// reading fails, readTakeFile throws before applyTakeFile is reached, so the members keep their
// values.
bool McTake::tryLoad() {
    if (m_takeDir.isEmpty() || !QFileInfo::exists(TakeMetaPath(m_takeDir)))
        return true;
    if (m_runDir.isEmpty()) {
        // Refused at construction: the folder was left alone, so this object has no run folder.
        vorn::log::warning("Take {}: the take could not be loaded when it was created; create it again",
                           m_takeId);
        return false;
    }
    try {
        const TakeFileData d = readTakeFile(m_takeDir);
        // applyTakeFile overwrites the name without a signal, so the old one is kept to tell
        // whether listeners need to hear of a change.
        const QString oldName = m_takeName;
        applyTakeFile(d);
        m_loadError.clear();
        if (m_takeName != oldName)
            emit takeNameChanged(m_takeName);
        return true;
    } catch (const std::exception& e) {
        vorn::log::warning("Take {}: the take file cannot be loaded: {}", m_takeId, e.what());
        return false;
    }
}

bool McTake::save() {
    // A take that was not loaded does not hold the file's content; writing it would replace a file
    // the user may still be able to repair.
    if (m_takeDir.isEmpty() || !isLoaded())
        return false;
    Json j = Json::object();
    j["takeId"] = str(m_takeId);
    j["takeName"] = str(m_takeName);
    j["takeType"] = str(m_takeType);
    j["createdDate"] = str(m_createdDate);
    j["videoDuration"] = m_videoDuration;
    j["videoMinFps"] = m_videoMinFps;
    j["videoMaxFps"] = m_videoMaxFps;
    j["isValidForRun"] = m_isValidForRun;
    j["settingsAction"] = m_settingsAction->toMap();
    j["settingsIntrinsic"] = m_settingsIntrinsic->toMap();
    j["settingsExtrinsic"] = m_settingsExtrinsic->toMap();
    Json cams = Json::object();
    for (const auto& [camId, videoId] : m_cameraVideos)
        vorn::formats::appendNewMember(cams, str(camId), str(videoId));
    j["cameraVideoIds"] = cams;
    bool ok = true;
    try {
        vorn::formats::writeJsonFile(TakeMetaPath(m_takeDir).toStdString(), j);
    } catch (const std::exception& e) {
        vorn::log::error("Take {}: error saving the take file: {}", m_takeId, e.what());
        ok = false;
    }
    // The run data is saved even when writing the take file failed; the returned value speaks for
    // the take file alone.
    m_run->save();
    return ok;
}

QString McTake::getRunStatus() const {
    return m_run->getStatus();
}

int McTake::getRunProgress() const {
    const BaseRunData* d = m_run->data();
    // No run data counts as 0, and the cast drops the fraction, so 99.9 becomes 99.
    return d ? int(d->getProgress()) : 0;
}

BaseRunData* McTake::runData() const {
    return m_run->data();
}

// Throws std::invalid_argument for a type other than action or extrinsic, which includes a take
// whose type is still empty, so callers must know the type or catch it.
McBaseSettings* McTake::getSettings() const {
    if (m_takeType == ActionType)
        return m_settingsAction;
    if (m_takeType == ExtrinsicType)
        return m_settingsExtrinsic;
    throw std::invalid_argument("Take type not supported");
}

QStringList McTake::getVideoIds() const {
    QStringList out;
    for (const auto& [camId, videoId] : m_cameraVideos)
        out << videoId;
    return out;
}

QStringList McTake::getCamIds() const {
    return m_cameraVideos.keys();
}

QString McTake::getSymLinkDir() const {
    return vorn::takelink::linkPath(m_takeDir, m_takeName);
}

QStringList McTake::takeAction_GetTrackAnimGlbPaths() const {
    if (m_runDir.isEmpty())
        return {};
    // Actor tracks come first in the list, then props.
    return McRunDirFiles::gatherActorTrackGlbFiles(m_runDir) + McRunDirFiles::gatherPropGlbFiles(m_runDir);
}

void McTake::ensureNameLink(TakeNameLinks* links) {
    if (m_takeDir.isEmpty() || m_runDir.isEmpty()) // no folder, or a take that was not loaded
        return;
    vorn::takelink::update(m_takeDir, m_takeId, m_takeName, links);
}

bool McTake::setTakeName(const QString& name) {
    // An unchanged name succeeds before the checks below and causes no save or signal.
    if (name == m_takeName)
        return true;
    // A take without a folder passes this test and can be renamed in memory.
    if (!m_takeDir.isEmpty() && !isLoaded()) {
        vorn::log::error("Take {}: the take was not loaded; its name stays", m_takeId);
        return false;
    }
    if (!isSafeTakeName(name)) {
        // The name becomes a path in the takes folder; one that could reach outside it is refused.
        vorn::log::error(
            "Take {}: Take name '{}' refused: a take name may not be empty nor begin with \".\", "
            "nor hold \"/\", \"\\\" or a NUL character",
            m_takeId, printable(name));
        return false;
    }
    m_takeName = name;
    // The link is built from m_takeName, so the new name must be stored first.
    ensureNameLink();
    vorn::log::info("Take {}: Take name changed to {}", m_takeId, m_takeName);
    save();
    emit takeNameChanged(m_takeName);
    return true;
}

// The type decides which settings getSettings and saveRunSettings use from here on. The settings
// objects are not touched, so switching back finds the earlier values.
void McTake::setTakeType(const QString& type) {
    if (type == m_takeType)
        return;
    m_takeType = type;
    save();
    vorn::log::info("Take {}: Take type changed to {}", m_takeId, m_takeType);
    emit takeTypeChanged();
}

// A call from another thread is run on the GUI thread and its result handed back. The caller waits
// for that result, which keeps the arguments captured by reference alive.
bool McTake::addCamVideo(const QString& cameraId, McTakeVideo* video) {
    // Imports call this from pool tasks; the take and its settings belong to the GUI thread.
    if (QCoreApplication::instance() && thread() == QCoreApplication::instance()->thread() &&
        !vorn::GuiThread::isGuiThread())
        return vorn::GuiThread::run([&] { return addCamVideo(cameraId, video); });
    if (!video) {
        vorn::log::error("Take {}: no video given for camera {}", m_takeId, cameraId);
        return false;
    }
    m_cameraVideos.insert(cameraId, video->getVideoId());
    const qint64 durationMs = video->getDurationMs();
    const double fps = video->getFps();
    // Videos of 4000 ms at 25 fps and then 3000 ms at 50 fps give a duration of 4000, a maximum of
    // 50 and a minimum of 25, while the end time below becomes 3.0 seconds. The tests for values
    // above 0 let the first frame rate replace the -1, which std::min would otherwise keep.
    m_videoDuration = std::max(m_videoDuration, durationMs);
    m_videoMaxFps = m_videoMaxFps > 0 ? std::max(m_videoMaxFps, fps) : fps;
    m_videoMinFps = m_videoMinFps > 0 ? std::min(m_videoMinFps, fps) : fps;
    // The window follows the video just added, not the longest one.
    m_settingsAction->setActionEndTimeSeconds(double(durationMs) / 1000.0);
    m_settingsExtrinsic->setActionEndTimeSeconds(double(durationMs) / 1000.0);
    save();
    return true;
}

// Hands the run the settings that match the take type; a take of another type passes on none. The
// system information is stored only when there is run data to hold it.
void McTake::saveRunSettings() {
    if (m_takeType == ActionType)
        m_run->setActionSettings(m_settingsAction->settingsData());
    else if (m_takeType == ExtrinsicType)
        m_run->setExtrinsicSettings(m_settingsExtrinsic->settingsData());
    if (BaseRunData* d = m_run->data())
        d->setSysInfo(vorn::getSystemInfo());
}

// The run id serves only the log line: the update goes to the run data m_run holds at that moment.
// The signal is sent even when there is none.
void McTake::updateRunStatus(const QString& runId, const QString& status, double progress,
                             const QString& progressMsg) {
    if (BaseRunData* d = m_run->data())
        d->updateStatusProgress(status, progress, progressMsg);
    emit takeRunStatusChanged(status);
    vorn::log::info("Take {}: Run {} status updated to {}", m_takeId, runId, status);
}

// Must run before the result folder is cleaned up, because it reads the timing file there. A
// missing or unreadable file is logged and leaves the stored delays as they were.
void McTake::readCamDelaysFromRun(const QString& resultRunDir) {
    const QString path = McRunDirFiles::getSyncDataFilePath(resultRunDir);
    if (!QFileInfo::exists(path)) {
        vorn::log::error("Take {}: No timestamp file found at {}", m_takeId, path);
        return;
    }
    TimingData timing;
    try {
        timing = readTimingFile(path);
    } catch (const std::exception& e) {
        vorn::log::error("Take {}: Error reading the timestamp file {}: {}", m_takeId, path, e.what());
        return;
    }
    BaseRunData* d = m_run->data();
    if (!d)
        return;
    for (const QString& camId : getCamIds()) {
        // Every camera gets the same crop duration, and one missing from the file gets a delay of
        // 0. With a crop of 5000 ms and a delay of 120 for cam1 alone, cam1 is stored as 5000 and
        // 120, cam2 as 5000 and 0.
        const qint64* delay = timing.camDelaysMs.find(camId);
        d->setCamVideoDelayCrop(camId, CamVideoDelayCrop{timing.cropDurationMs, delay ? *delay : 0});
    }
}

// The order matters: the result folder is accepted before the take's run folder is replaced, and
// it is cleaned up last because the steps between read from it.
void McTake::saveActionRunOutput(const QString& resultRunDir) {
    if (m_takeType != ActionType) {
        vorn::log::error("Take {}: cannot save an action run output for a take of type '{}'", m_takeId,
                         m_takeType);
        return;
    }
    const RunOutputFiler filer(m_takeId, m_runDir);
    const std::optional<QString> result = filer.acceptOutputDir(resultRunDir);
    if (!result)
        return;
    // The callback lets the filer have the run data saved as part of the replacement. If the
    // replacement fails, nothing is copied and the result folder is not cleaned up.
    if (!filer.replaceRunDir([this] { m_run->save(); }))
        return;
    filer.copyAnimationFiles(*result);
    readCamDelaysFromRun(*result);
    filer.copyVideosInto(McRunDirFiles::getActionTakeVizVideoFiles(*result),
                         m_runDir + QStringLiteral("/visualization"));
    cleanUpResultDir(*result, ActionType);
}

// Unlike an action run, this leaves the take's run folder in place: only the delays go into the
// run data, and the videos go to the calibration set. Without a calibration folder the videos are
// not copied, but the clean-up still runs.
void McTake::saveExtrinsicRunOutput(const QString& resultRunDir, const QString& calibSetDir) {
    readCamDelaysFromRun(resultRunDir);
    if (!calibSetDir.isEmpty())
        RunOutputFiler(m_takeId, m_runDir)
            .copyVideosInto(McRunDirFiles::getCalibTakeVizVideoFiles(resultRunDir),
                            calibSetDir + QStringLiteral("/visualization"));
    cleanUpResultDir(resultRunDir, m_takeType);
}

void McTake::cleanUpResultDir(const QString& resultRunDir, const QString& takeType) {
    // The take type selects what is kept, so it must match the kind of run that filled the folder.
    vorn::cleanUpRunDir(resultRunDir, vorn::runDirKeepSetForTakeType(takeType));
}

nlohmann::ordered_json McTake::getDiagnosticSummaryInfo() const {
    const BaseRunData* d = m_run->data();
    Json j = Json::object();
    j["takeId"] = str(m_takeId);
    j["takeType"] = str(m_takeType);
    j["videoDuration"] = m_videoDuration;
    // Without run data these members are written as empty text, so the summary has the same keys
    // either way.
    j["runStatus"] = str(d ? d->getStatus() : QString());
    j["runStartTime"] = str(d ? d->getStartTime() : QString());
    j["runEndTime"] = str(d ? d->getEndTime() : QString());
    j["runProgressMsg"] = str(d ? d->getProgressMsg() : QString());
    j["sysInfo"] = vorn::formats::variantMapToJson(m_run->sysInfo());
    // These settings come from the run, not from the editable settings objects, which may have
    // changed since. Every type other than action reports the extrinsic settings.
    j["settings"] = m_takeType == ActionType ? m_run->getActionSettingsData().to_dict()
                                             : m_run->getExtrinsicSettingsData().to_dict();
    // The cloud members are added only when the run data is of the matching cloud kind; for other
    // runs the keys are absent.
    if (const ExtrinsicCloudRunData* e = m_run->asExtrinsicCloudData())
        j["extrinsicTakeCloudRunProps"] = e->cloudRunProps();
    if (const ActionCloudRunData* a = m_run->asActionCloudData())
        j["actionTakeCloudRunProps"] = a->cloudRunProps();
    return j;
}
