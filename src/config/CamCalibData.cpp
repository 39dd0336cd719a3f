/*
 * Turns a calibration record into a map and a stored map back into a record. The reading rules sit
 * once in fromMapSource, which asks an abstract source for typed values; fromMap feeds it the JSON
 * view defined further down, and other kinds of map can bring their own view. A source reports an
 * absent value as nullopt and throws on a wrong kind, so the rules can pick a default without
 * hiding a bad value. Shapes are checked last, once empty matrices have been replaced by zeros.
 */
#include "CamCalibData.h"

#include <cmath>

QString calibStatusText(CalibStatus s) {
    switch (s) {
    case CalibStatus::Extrinsic:
        return QStringLiteral("Extrinsic");
    case CalibStatus::Intrinsic:
        return QStringLiteral("Intrinsic");
    case CalibStatus::Empty:
        break;
    }
    return QStringLiteral("Empty");
}

CalibStatus CamCalibData::status() const {
    // Only the flags decide, not the matrices, and the pose goes first: hasRt without hasK still
    // counts as extrinsic.
    if (hasRt)
        return CalibStatus::Extrinsic;
    if (hasK)
        return CalibStatus::Intrinsic;
    return CalibStatus::Empty;
}

nlohmann::ordered_json CamCalibData::toMap() const {
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    m["deviceId"] = deviceId.toStdString();
    m["cameraId"] = cameraId.toStdString();
    m["imgWidth"] = imgWidth;
    m["imgHeight"] = imgHeight;
    // Nested lists carry no element type, so a 32-bit matrix comes back from fromMap as 64-bit and
    // the two records do not compare equal.
    m["K"] = K.toNestedList();
    m["distCoeffs"] = distCoeffs.toNestedList();
    m["Rt"] = Rt.toNestedList();
    m["hasK"] = hasK;
    m["hasRt"] = hasRt;
    if (convexCaptureVolume)
        m["convexCaptureVolume"] = convexCaptureVolume->toNestedList();
    if (calibKeypoints)
        m["calibKeypoints"] = calibKeypoints->toNestedList();
    return m;
}

void CamCalibData::validateShapes() const {
    // hasShape wants exactly two dimensions, so nine numbers in a flat list are refused as K.
    if (!K.isEmpty() && !K.hasShape(3, 3))
        throw CalibFormatError("K is not a 3x3 matrix");
    if (!Rt.isEmpty() && !Rt.hasShape(3, 4))
        throw CalibFormatError("Rt is not a 3x4 matrix");
}

CamCalibData CamCalibData::fromMapSource(const CalibMapSource& map) {
    CamCalibData d;
    d.deviceId = map.text("deviceId").value_or(QString());
    const QString camId = map.text("cameraId").value_or(QString());
    // The second spelling is used when the first is absent and also when it holds an empty text.
    d.cameraId = !camId.isEmpty() ? camId : map.text("cameraID").value_or(QString());
    auto size = [&](const char* key) {
        const std::int64_t v = map.integer(key).value_or(0);
        // Tested while still 64 bits wide: 3000000000 would not fit the int it is cast to below.
        if (v < 0 || v > std::numeric_limits<int>::max())
            throw CalibFormatError(std::string(key) + " is out of range");
        return int(v);
    };
    d.imgWidth = size("imgWidth");
    d.imgHeight = size("imgHeight");
    if (auto k = map.array("K"))
        d.K = *k;
    if (auto dc = map.array("distCoeffs"))
        d.distCoeffs = *dc;
    auto rt = map.array("Rt");
    // An absent K or distCoeffs keeps the zeros of a fresh record; Rt has no such fallback.
    if (!rt)
        throw CalibFormatError("the calibration has no Rt");
    d.Rt = *rt;

    // The capture volume under any spelling of its key: the values of the first, the element type of
    // a typed array among them (a pickled file holds a plain list and a typed array of the same points).
    std::vector<std::string> volumeKeys;
    for (const std::string& k : map.keys()) {
        std::string lower = k;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "convexcapturevolume")
            volumeKeys.push_back(k);
    }
    if (!volumeKeys.empty()) {
        d.convexCaptureVolume = map.array(volumeKeys.front());
        // With a plain list of 8 x 3 under the first spelling and a 32-bit array of 8 x 3 under
        // another, the list's numbers are kept and marked as 32-bit.
        if (d.convexCaptureVolume && !map.holdsTypedArray(volumeKeys.front())) {
            for (std::size_t i = 1; i < volumeKeys.size(); ++i) {
                if (!map.holdsTypedArray(volumeKeys[i]))
                    continue;
                auto typed = map.array(volumeKeys[i]);
                if (typed && typed->shape == d.convexCaptureVolume->shape)
                    d.convexCaptureVolume->type = typed->type;
                // Only the first typed array is considered, whether or not its shape matched.
                break;
            }
        }
    }
    d.calibKeypoints = map.array("calibKeypoints");
    d.hasK = map.boolean("hasK").value_or(false);
    d.hasRt = map.boolean("hasRt").value_or(false);
    // Empty matrices stand for "none": keep the usual zeros in their place.
    if (d.K.isEmpty())
        d.K = CalibArray::zeros(3, 3, d.K.type);
    if (d.Rt.isEmpty())
        d.Rt = CalibArray::zeros(3, 4, d.Rt.type);
    // Has to follow the replacement of empty matrices: it lets empty ones pass, while a returned
    // record is to hold a 3x3 K and a 3x4 Rt.
    d.validateShapes();
    return d;
}

CamCalibData CamCalibData::fromMap(const nlohmann::ordered_json& map) {
    if (!map.is_object())
        throw CalibFormatError("a calibration must be a map");
    // The view only refers to the map and is gone when this call ends, so the map outlives it.
    return fromMapSource(JsonCalibMapSource(map));
}

// JSON view ----------------------------------------------------------------------------------------

JsonCalibMapSource::JsonCalibMapSource(const nlohmann::ordered_json& j)
    : m_j(j) {}

// Folds null into absent, so no getter needs its own test for it. The pointer leads into the JSON
// object and is valid only as long as that object is.
const nlohmann::ordered_json* JsonCalibMapSource::find(const std::string& key) const {
    auto it = m_j.find(key);
    if (it == m_j.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::vector<std::string> JsonCalibMapSource::keys() const {
    std::vector<std::string> out;
    for (auto it = m_j.begin(); it != m_j.end(); ++it)
        out.push_back(it.key());
    return out;
}

std::optional<QString> JsonCalibMapSource::text(const std::string& key) const {
    const auto* v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw CalibFormatError(key + " is not a text");
    return QString::fromStdString(v->get<std::string>());
}

std::optional<std::int64_t> JsonCalibMapSource::integer(const std::string& key) const {
    const auto* v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // 1920.0 is taken as 1920 and 1920.5 is refused. The bound lies just below 2^53, up to
        // which a double holds each whole number exactly.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return std::int64_t(d);
    }
    throw CalibFormatError(key + " is not a whole number");
}

std::optional<bool> JsonCalibMapSource::boolean(const std::string& key) const {
    const auto* v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_boolean())
        return v->get<bool>();
    // A whole number serves as a flag too: 0 is false, anything else true.
    if (v->is_number_integer())
        return v->get<std::int64_t>() != 0;
    throw CalibFormatError(key + " is not a boolean");
}

std::optional<CalibArray> JsonCalibMapSource::array(const std::string& key) const {
    const auto* v = find(key);
    if (!v)
        return std::nullopt;
    try {
        return CalibArray::fromNestedList(*v);
    } catch (const CalibFormatError& e) {
        // Thrown again with the key in front, since fromNestedList does not know which value it
        // was reading.
        throw CalibFormatError(key + ": " + e.what());
    }
}
