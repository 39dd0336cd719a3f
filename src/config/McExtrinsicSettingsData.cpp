/*
 * Turns the settings record into JSON and back, base members first in both directions. On reading,
 * a missing subject type or height falls back to "Human" or 1.7, the same values the struct starts
 * with.
 */
#include "McExtrinsicSettingsData.h"

#include "RecordJson.h"

using namespace vorn::recordjson;

nlohmann::ordered_json McExtrinsicSettingsData::to_dict() const {
    Json j = Json::object();
    writeBase(j);
    j["calibObjectType"] = calibObjectType.toStdString();
    j["humanSubjectHeight"] = humanSubjectHeight;
    return j;
}

McExtrinsicSettingsData McExtrinsicSettingsData::from_dict(const nlohmann::ordered_json& map) {
    McExtrinsicSettingsData d;
    d.readBase(map);
    d.calibObjectType = optText(map, "calibObjectType", QStringLiteral("Human"));
    d.humanSubjectHeight = optReal(map, "humanSubjectHeight", 1.7);
    return d;
}
