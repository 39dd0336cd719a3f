/*
 * Derives the millisecond duration and the two time windows from one set of settings in seconds,
 * and carries those settings to and from a JSON map with a default for each absent key.
 */
#include "BaseSettingsData.h"

#include "RecordJson.h"

#include <algorithm>
#include <cmath>

using namespace vorn::recordjson;

qint64 BaseSettingsData::actionDurationMs() const {
    return qint64(std::trunc((actionEndTimeSeconds - actionStartTimeSeconds) * 1000.0));
}

TimeWindow BaseSettingsData::clipWindow() const {
    return {std::max(actionStartTimeSeconds, 0.0), actionEndTimeSeconds};
}

std::optional<TimeWindow> BaseSettingsData::clapWindow() const {
    if (!isSyncVideoWithClaps)
        return std::nullopt;
    const double start = std::max(firstClapStartTimeSeconds, 0.0);
    // The end is compared with the clamped start: stored values -1 and 0 give a window from 0 to
    // 3.
    const double end = lastClapEndTimeSeconds > start ? lastClapEndTimeSeconds : start + 3.0;
    return TimeWindow{start, end};
}

void BaseSettingsData::writeBase(nlohmann::ordered_json& map) const {
    map["isSyncVideoWithClaps"] = isSyncVideoWithClaps;
    map["firstClapStartTimeSeconds"] = firstClapStartTimeSeconds;
    map["lastClapEndTimeSeconds"] = lastClapEndTimeSeconds;
    map["actionStartTimeSeconds"] = actionStartTimeSeconds;
    map["actionEndTimeSeconds"] = actionEndTimeSeconds;
}

void BaseSettingsData::readBase(const nlohmann::ordered_json& map) {
    // Reads into a fresh record, so an absent key gets its default rather than the value held
    // before, and a throw midway never reaches the assignment.
    BaseSettingsData r;
    r.isSyncVideoWithClaps = optBool(map, "isSyncVideoWithClaps", true);
    r.firstClapStartTimeSeconds = optReal(map, "firstClapStartTimeSeconds", 0.0);
    r.lastClapEndTimeSeconds = optReal(map, "lastClapEndTimeSeconds", 5.0);
    r.actionStartTimeSeconds = optReal(map, "actionStartTimeSeconds", 0.0);
    r.actionEndTimeSeconds = optReal(map, "actionEndTimeSeconds", 0.0);
    *this = r;
}
