// The calibration record kinds.
#include "ExtrinsicCloudRunData.h"
#include "ExtrinsicLocalRunData.h"

#include "RecordJson.h"

using namespace vorn::recordjson;

BaseRunData::Json ExtrinsicBaseRunData::to_dict() const {
    std::lock_guard l(lock());
    Json j = BaseRunData::to_dict();
    // Written right after the base keys; the cloud kind appends its own key after this one.
    j["extrinsicSettingsData"] = m_extrinsicSettingsData.to_dict();
    return j;
}

void ExtrinsicBaseRunData::from_dict(const Json& map) {
    std::lock_guard l(lock());
    BaseRunData::from_dict(map);
    const Json* s = member(map, "extrinsicSettingsData");
    // An absent section is parsed as an empty object, so settings from an earlier load are not
    // kept.
    m_extrinsicSettingsData = McExtrinsicSettingsData::from_dict(s ? *s : Json::object());
}

// Holds the volume id alone, under the same key as in to_dict.
BaseRunData::Json ExtrinsicCloudRunData::cloudRunProps() const {
    std::lock_guard l(lock());
    Json j = Json::object();
    j["cloudCalibVolumeId"] = str(m_cloudCalibVolumeId);
    return j;
}

BaseRunData::Json ExtrinsicCloudRunData::to_dict() const {
    std::lock_guard l(lock());
    Json j = ExtrinsicBaseRunData::to_dict();
    j["cloudCalibVolumeId"] = str(m_cloudCalibVolumeId);
    return j;
}

void ExtrinsicCloudRunData::from_dict(const Json& map) {
    std::lock_guard l(lock());
    // Goes through the extrinsic level, which reads the base fields and the settings; calling
    // BaseRunData directly would skip the settings.
    ExtrinsicBaseRunData::from_dict(map);
    m_cloudCalibVolumeId = optText(map, "cloudCalibVolumeId", "");
}
