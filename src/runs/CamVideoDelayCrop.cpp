/*
 * Converts one camera's crop duration and delay to and from the JSON object that BaseRunData
 * stores under the camera's id; either key may be absent.
 */
#include "CamVideoDelayCrop.h"

#include "RecordJson.h"

nlohmann::ordered_json CamVideoDelayCrop::to_dict() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["syncCropDurationMs"] = syncCropDurationMs;
    j["syncDelayMs"] = syncDelayMs;
    return j;
}

CamVideoDelayCrop CamVideoDelayCrop::from_dict(const nlohmann::ordered_json& map) {
    using namespace vorn::recordjson;
    CamVideoDelayCrop c;
    c.syncCropDurationMs = optInt(map, "syncCropDurationMs", 0);
    c.syncDelayMs = optInt(map, "syncDelayMs", 0);
    return c;
}
