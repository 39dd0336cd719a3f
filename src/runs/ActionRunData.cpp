// The action record kinds.
#include "ActionCloudRunData.h"
#include "ActionLocalRunData.h"

#include "McRunSubDirNames.h"
#include "RecordJson.h"

#include <QDir>
#include <QFileInfo>

using namespace vorn::recordjson;

// Returns true when the Pose2DTrack folder under the run folder holds at least two files. Only
// their number counts: names and contents are not looked at, and hidden files are included. One
// file gives false, two give true.
bool ActionBaseRunData::checkValidTrackingData(const QString& runDir) const {
    // Plain QDir queries only: the path helpers create the folders they return, which would make a
    // missing run folder look present.
    if (runDir.isEmpty() || !QFileInfo(runDir).isDir())
        return false;
    const QDir tracks(runDir + '/' + McRunSubDirNames::Pose2DTrack);
    if (!tracks.exists())
        return false;
    return tracks.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size() >= 2;
}

// Takes no lock itself; both from_dict callers already hold it. It fills the fields that the local
// and cloud kinds share.
void ActionBaseRunData::readActionBase(const Json& map) {
    const Json* s = member(map, "actionSettingsData");
    // An absent section is parsed as an empty object, so settings from an earlier load are
    // replaced rather than kept.
    m_actionSettingsData = McActionSettingsData::from_dict(s ? *s : Json::object());
    m_actionTakeCalibrationId = optText(map, "actionTakeCalibrationId", "");
}

// Anything but an object is stored as {}, because from_dict rejects a record whose member is not
// an object. Each call saves, even for an equal value.
void ActionLocalRunData::setActionTakeInputActorProfileCfgs(const Json& value) {
    setAlways(m_actionTakeInputActorProfileCfgs, value.is_object() ? value : Json::object());
}

BaseRunData::Json ActionLocalRunData::to_dict() const {
    std::lock_guard l(lock());
    // The base call locks again, which works because the mutex is recursive. Its keys come first
    // since ordered_json keeps insertion order.
    Json j = BaseRunData::to_dict();
    j["actionSettingsData"] = actionSettingsJson();
    j["actionTakeInputActorProfileCfgs"] = m_actionTakeInputActorProfileCfgs;
    j["actionTakeOutputActorProfileId"] = str(m_actionTakeOutputActorProfileId);
    j["actionTakeCalibrationId"] = str(m_actionTakeCalibrationId);
    return j;
}

void ActionLocalRunData::from_dict(const Json& map) {
    std::lock_guard l(lock());
    BaseRunData::from_dict(map);
    readActionBase(map);
    // Reset first, so a file without the key leaves {} and not the previous configurations.
    m_actionTakeInputActorProfileCfgs = Json::object();
    if (const Json* cfgs = member(map, "actionTakeInputActorProfileCfgs")) {
        if (!cfgs->is_object())
            throw RecordReadError("\"actionTakeInputActorProfileCfgs\" must be an object");
        m_actionTakeInputActorProfileCfgs = *cfgs;
    }
    m_actionTakeOutputActorProfileId = optText(map, "actionTakeOutputActorProfileId", "");
}

// Builds just the identifiers, without the base keys or the settings. The key names match those in
// to_dict, so a rename has to be made in both.
BaseRunData::Json ActionCloudRunData::cloudRunProps() const {
    std::lock_guard l(lock());
    Json j = Json::object();
    j["actionTakeCalibrationId"] = str(m_actionTakeCalibrationId);
    j["actionTakeCloudCalibrationVolumeId"] = str(m_actionTakeCloudCalibrationVolumeId);
    j["cloudActionTakeId"] = str(m_cloudActionTakeId);
    j["cloudActionTakeJobId"] = str(m_cloudActionTakeJobId);
    return j;
}

BaseRunData::Json ActionCloudRunData::to_dict() const {
    std::lock_guard l(lock());
    Json j = BaseRunData::to_dict();
    j["actionSettingsData"] = actionSettingsJson();
    j["actionTakeCalibrationId"] = str(m_actionTakeCalibrationId);
    j["actionTakeCloudCalibrationVolumeId"] = str(m_actionTakeCloudCalibrationVolumeId);
    j["cloudActionTakeId"] = str(m_cloudActionTakeId);
    j["cloudActionTakeJobId"] = str(m_cloudActionTakeJobId);
    return j;
}

void ActionCloudRunData::from_dict(const Json& map) {
    std::lock_guard l(lock());
    BaseRunData::from_dict(map);
    // Also reads actionTakeCalibrationId, which is why that key is not read below.
    readActionBase(map);
    m_actionTakeCloudCalibrationVolumeId = optText(map, "actionTakeCloudCalibrationVolumeId", "");
    m_cloudActionTakeId = optText(map, "cloudActionTakeId", "");
    m_cloudActionTakeJobId = optText(map, "cloudActionTakeJobId", "");
}
