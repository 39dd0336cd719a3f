#pragma once
// Settings of an action take: the base times plus actors, tracking options, model, rig and the use of
// actor profiles. A plain value: copying it copies the track configurations too (the run snapshot).

#include "BaseSettingsData.h"
#include "McRig.h"
#include "OrderedMap.h"
#include "TrackConfig.h"

#include <QString>

// Values of the action take mode.
namespace ActionTakeMode {
inline const QString Zoroz = QStringLiteral("Zoroz");                               // plain capture
inline const QString ZorozUseActorProfile = QStringLiteral("ZorozUseActorProfile"); // tracks use profiles
inline const QString ActorProfile = QStringLiteral("ActorProfile");                 // creates one profile
bool isValid(const QString& mode);
} // namespace ActionTakeMode

using TrackConfigMap = vorn::OrderedMap<int, TrackConfig>;

struct McActionSettingsData : BaseSettingsData {
    int numActors = 1;
    bool handTracking = false;
    bool ballTracking = false;
    QString linkedActorProfileId;
    TrackConfigMap tracksConfigs; // track id -> configuration, in insertion order
    QString actionTakeMode = ActionTakeMode::Zoroz;
    QString zorozModel = QStringLiteral("M1"); // compared case-insensitively
    McRig rig;                                 // the delivered default rig

    // The five base keys, then "numActors", "handTracking", "ballTracking", "linkedActorProfileId",
    // "tracksConfigs" (object keyed by the decimal track id), "actionTakeMode", "zorozModel", "rig".
    nlohmann::ordered_json to_dict() const;

    // Reads the action keys in their order into this record. On a failure it throws
    // recordjson::RecordReadError: the keys read before keep what was just read, the rest keep their
    // previous values. An absent "rig" reads as an empty object does (no name, no source, not local).
    void readActionFields(const nlohmann::ordered_json& map);

    // A fresh record filled from map (base and action keys); throws on the first bad member.
    static McActionSettingsData from_dict(const nlohmann::ordered_json& map);

    bool operator==(const McActionSettingsData&) const = default;
};
