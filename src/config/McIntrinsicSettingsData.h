#pragma once
// Settings of an intrinsic calibration take: the inner-corner count of the chessboard.

#include <nlohmann/json.hpp>

#include <utility>

struct McIntrinsicSettingsData {
    std::pair<int, int> chessboardSize{9, 6};

    // {"chessboardSize": [w, h]}.
    nlohmann::ordered_json to_dict() const;
    // A missing key gives (9, 6); anything but two integers throws recordjson::RecordReadError.
    static McIntrinsicSettingsData from_dict(const nlohmann::ordered_json& map);

    bool operator==(const McIntrinsicSettingsData&) const = default;
};
