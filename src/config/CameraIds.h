#pragma once
// Camera ids ("cam01") and the numbers they carry.

#include <QString>

#include <optional>

namespace vorn {

// The number formed by the decimal digits at the end of a camera id: cam07 gives 7, c12 gives 12,
// front gives nothing.
std::optional<int> extractCameraIdAsNumber(const QString& cameraId);

} // namespace vorn
