#pragma once
// One camera's calibration: intrinsics K, lens distortion, image size and, after a calibration run, the
// pose Rt. Plain record; McCalib exposes it to QML. The three file forms (OpenCV YAML, the engine's
// pickle, an HDF5 group) live in CamCalibFiles.h and CamCalibHdf5.h.

#include "CalibArray.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

enum class CalibStatus { Empty, Intrinsic, Extrinsic };
// "Empty", "Intrinsic", "Extrinsic".
QString calibStatusText(CalibStatus s);

// A read-only view of one stored map (a JSON object, a pickled dict), so that the map rules are written
// once. Each getter gives nullopt for an absent key (or a null value) and throws CalibFormatError for a
// value of the wrong kind.
class CalibMapSource {
public:
    virtual ~CalibMapSource() = default;
    virtual std::vector<std::string> keys() const = 0; // in map order
    virtual std::optional<QString> text(const std::string& key) const = 0;
    virtual std::optional<std::int64_t> integer(const std::string& key) const = 0;
    virtual std::optional<bool> boolean(const std::string& key) const = 0;
    virtual std::optional<CalibArray> array(const std::string& key) const = 0;
    // True when the key holds a typed array (its element type is real), false for a plain list.
    virtual bool holdsTypedArray(const std::string& key) const = 0;
};

struct CamCalibData {
    QString deviceId;
    QString cameraId;
    int imgWidth = 0;
    int imgHeight = 0;
    CalibArray K = CalibArray::zeros(3, 3);
    CalibArray distCoeffs = CalibArray::zeros(5, 1);
    CalibArray Rt = CalibArray::zeros(3, 4);
    std::optional<CalibArray> convexCaptureVolume;
    std::optional<CalibArray> calibKeypoints;
    bool hasK = false;
    bool hasRt = false;

    // "Extrinsic" with Rt, else "Intrinsic" with K, else "Empty".
    CalibStatus status() const;

    // The map form: "deviceId", "cameraId", "imgWidth", "imgHeight", "K", "distCoeffs", "Rt", "hasK",
    // "hasRt", then "convexCaptureVolume" and "calibKeypoints" when present; matrices as nested lists.
    nlohmann::ordered_json toMap() const;
    // The map rules; throws CalibFormatError without "Rt" or for a value of the wrong kind or shape.
    static CamCalibData fromMap(const nlohmann::ordered_json& map);
    static CamCalibData fromMapSource(const CalibMapSource& map);

    // Throws CalibFormatError when K is not 3x3 or Rt not 3x4 (an empty one stands for "none").
    void validateShapes() const;

    bool operator==(const CamCalibData& o) const = default;
};

// The map view of a JSON object.
class JsonCalibMapSource : public CalibMapSource {
public:
    explicit JsonCalibMapSource(const nlohmann::ordered_json& j);
    std::vector<std::string> keys() const override;
    std::optional<QString> text(const std::string& key) const override;
    std::optional<std::int64_t> integer(const std::string& key) const override;
    std::optional<bool> boolean(const std::string& key) const override;
    std::optional<CalibArray> array(const std::string& key) const override;
    bool holdsTypedArray(const std::string&) const override { return false; }

private:
    const nlohmann::ordered_json* find(const std::string& key) const;
    const nlohmann::ordered_json& m_j;
};
