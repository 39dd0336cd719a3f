/*
 * Walks back over the trailing ASCII digits of an id and converts them, giving nothing if they
 * overflow an int.
 */
#include "CameraIds.h"

namespace vorn {

std::optional<int> extractCameraIdAsNumber(const QString& cameraId) {
    int start = int(cameraId.size());
    // isDigit also accepts digits of other scripts; the bound of 128 stops at those.
    while (start > 0 && cameraId.at(start - 1).isDigit() && cameraId.at(start - 1).unicode() < 128)
        --start;
    if (start == cameraId.size())
        return std::nullopt;
    bool ok = false;
    const int n = cameraId.mid(start).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace vorn
