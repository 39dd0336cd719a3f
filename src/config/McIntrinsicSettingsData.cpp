/*
 * Stores the chessboard size as a two-element list, width first, and reads it back with checks on
 * shape and range.
 */
#include "McIntrinsicSettingsData.h"

#include "RecordJson.h"

#include <limits>

using namespace vorn::recordjson;

nlohmann::ordered_json McIntrinsicSettingsData::to_dict() const {
    Json j = Json::object();
    j["chessboardSize"] = Json::array({chessboardSize.first, chessboardSize.second});
    return j;
}

McIntrinsicSettingsData McIntrinsicSettingsData::from_dict(const nlohmann::ordered_json& map) {
    McIntrinsicSettingsData d;
    if (const Json* v = member(map, "chessboardSize")) {
        if (!v->is_array() || v->size() != 2)
            throw RecordReadError("\"chessboardSize\" must be a list of two integers");
        const qint64 w = toInt((*v)[0], "chessboardSize");
        const qint64 h = toInt((*v)[1], "chessboardSize");
        // Checked before the narrowing to int: 3000000000 fits qint64 but not int, and throws.
        // toInt has already refused fractions, while [9.0, 6] reads as (9, 6).
        if (w < 0 || h < 0 || w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
            throw RecordReadError("\"chessboardSize\" is out of range");
        d.chessboardSize = {int(w), int(h)};
    }
    return d;
}
