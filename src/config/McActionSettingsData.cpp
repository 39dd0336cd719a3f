/*
 * Turns the settings of an action take into an ordered JSON object and back. Writing puts the base
 * keys first and then the action keys, in a fixed order. Reading takes the base part and then the
 * action part from the same map and assigns member by member, so the first bad value throws and
 * leaves the earlier ones stored. from_dict keeps that half-read state in a local record, which is
 * lost when the exception leaves it.
 */
#include "McActionSettingsData.h"
#include "JsonFile.h"

#include "RecordJson.h"

#include <limits>

using namespace vorn::recordjson;

bool ActionTakeMode::isValid(const QString& mode) {
    return mode == Zoroz || mode == ZorozUseActorProfile || mode == ActorProfile;
}

nlohmann::ordered_json McActionSettingsData::to_dict() const {
    Json j = Json::object();
    writeBase(j);
    j["numActors"] = numActors;
    j["handTracking"] = handTracking;
    j["ballTracking"] = ballTracking;
    j["linkedActorProfileId"] = linkedActorProfileId.toStdString();
    Json tracks = Json::object();
    for (const auto& [id, cfg] : tracksConfigs)
        vorn::formats::appendNewMember(tracks, std::to_string(id), cfg.to_dict());
    j["tracksConfigs"] = std::move(tracks);
    j["actionTakeMode"] = actionTakeMode.toStdString();
    j["zorozModel"] = zorozModel.toStdString();
    j["rig"] = rig.to_dict();
    return j;
}

namespace {
TrackConfigMap readTracks(const Json& v) {
    if (!v.is_object())
        throw RecordReadError(std::string("\"tracksConfigs\" must be an object, not ") + v.type_name());
    TrackConfigMap out;
    for (auto it = v.begin(); it != v.end(); ++it) {
        bool ok = false;
        // ok is also false for digits beyond the int range, so such a key is refused instead of
        // becoming track 0.
        const int id = QString::fromStdString(it.key()).toInt(&ok);
        if (!ok)
            throw RecordReadError("track id \"" + it.key() + "\" is not a number");
        try {
            out.insert(id, TrackConfig::from_dict(it.value()));
        } catch (const RecordReadError& e) {
            // The rethrow puts the track id in front, since the inner message cannot know which
            // track it came from.
            throw RecordReadError("track " + it.key() + ": " + e.what());
        }
    }
    return out;
}
} // namespace

void McActionSettingsData::readActionFields(const nlohmann::ordered_json& map) {
    const qint64 n = optInt(map, "numActors", 1);
    // Checked in 64 bits before narrowing: 3000000000 would not survive the cast to int. Zero and
    // negative counts pass.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw RecordReadError("\"numActors\" is out of range");
    numActors = int(n);
    handTracking = optBool(map, "handTracking", false);
    ballTracking = optBool(map, "ballTracking", false);
    linkedActorProfileId = optText(map, "linkedActorProfileId", QString());
    const Json* tracks = member(map, "tracksConfigs");
    tracksConfigs = tracks ? readTracks(*tracks) : TrackConfigMap();
    const QString mode = optText(map, "actionTakeMode", ActionTakeMode::Zoroz);
    // The comparison is exact, so "zoroz" is refused; the member is assigned only after the check.
    if (!ActionTakeMode::isValid(mode))
        throw RecordReadError("unknown action take mode \"" + mode.toStdString() + "\"");
    actionTakeMode = mode;
    zorozModel = optText(map, "zorozModel", QStringLiteral("M1")).toUpper();
    const Json* r = member(map, "rig");
    if (r && !r->is_object())
        throw RecordReadError(std::string("\"rig\" must be an object, not ") + r->type_name());
    rig = McRig::from_dict(r ? *r : Json::object());
}

McActionSettingsData McActionSettingsData::from_dict(const nlohmann::ordered_json& map) {
    McActionSettingsData d;
    d.readBase(map);
    d.readActionFields(map);
    return d;
}
