#pragma once
// Settings of a calibration take: the base times plus the calibration subject.

#include "BaseSettingsData.h"

#include <QString>

struct McExtrinsicSettingsData : BaseSettingsData {
    QString calibObjectType = QStringLiteral("Human"); // the only value offered
    double humanSubjectHeight = 1.7;                   // metres, without footwear

    // The five base keys, then "calibObjectType", "humanSubjectHeight".
    nlohmann::ordered_json to_dict() const;
    // Each key optional; a wrong type throws recordjson::RecordReadError.
    static McExtrinsicSettingsData from_dict(const nlohmann::ordered_json& map);

    bool operator==(const McExtrinsicSettingsData&) const = default;
};
