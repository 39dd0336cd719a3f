/*
 * Checks a box, turns its position and size into two opposite corners, and maps it to and from
 * JSON, from which the timestamp comes back as 0.
 */
#include "CamBBox.h"

#include "RecordJson.h"

using namespace vorn::recordjson;

bool CamBBox::isValid() const {
    if (cameraId.isEmpty())
        return false;
    for (double v : bbox)
        if (!(v >= 0.0)) // NaN is not valid either
            return false;
    return true;
}

std::array<double, 4> CamBBox::corners() const {
    // The box 0.2, 0.1, 0.5, 0.3 has the corners (0.2, 0.1) and (0.7, 0.4).
    return {bbox[0], bbox[1], bbox[0] + bbox[2], bbox[1] + bbox[3]};
}

nlohmann::ordered_json CamBBox::to_dict() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["cameraId"] = cameraId.toStdString();
    j["bbox"] = nlohmann::ordered_json::array({bbox[0], bbox[1], bbox[2], bbox[3]});
    return j;
}

CamBBox CamBBox::from_dict(const nlohmann::ordered_json& map) {
    CamBBox b;
    b.cameraId = toText(required(map, "cameraId"), "cameraId");
    const Json& v = required(map, "bbox");
    // Only the count and kind of the values are checked; negative ones are accepted and left to
    // isValid().
    if (!v.is_array() || v.size() != 4)
        throw RecordReadError("\"bbox\" must be a list of four numbers");
    for (int i = 0; i < 4; ++i)
        b.bbox[size_t(i)] = toReal(v[size_t(i)], "bbox");
    return b;
}
