#pragma once
// How the take videos list finds a camera's calibration state ("Empty", "Intrinsic", "Extrinsic") in the
// open project's active calibration. The application gives it the lookup at start-up.

#include <QString>

class CameraCalibLookup {
public:
    virtual ~CameraCalibLookup() = default;
    // "Empty" when no project is open, no calibration is active or it does not hold the camera.
    virtual QString cameraCalibStatus(const QString& cameraId) const = 0;
};
