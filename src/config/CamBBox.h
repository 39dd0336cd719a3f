#pragma once
// A box drawn around one actor in one camera's image, in fractions of the image width and height.

#include <QString>

#include <nlohmann/json.hpp>

#include <array>

struct CamBBox {
    QString cameraId;
    qint64 timestampMs = 0; // video time the box refers to; not stored in the map form
    std::array<double, 4> bbox{-1.0, -1.0, -1.0, -1.0}; // left, top, width, height

    // A box dragged up or to the left has a negative size and is not valid.
    bool isValid() const;
    // (x, y, x + w, y + h).
    std::array<double, 4> corners() const;

    // {"cameraId", "bbox"}; both are required when reading (throws recordjson::RecordReadError).
    nlohmann::ordered_json to_dict() const;
    static CamBBox from_dict(const nlohmann::ordered_json& map);

    bool operator==(const CamBBox&) const = default;
};
