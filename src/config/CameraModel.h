#pragma once
// One intrinsic camera model: the nominal resolution and the K shared by all cameras of the model, or,
// for a model measured camera by camera (the user's own), one intrinsic calibration per camera id.

#include "CamCalibData.h"

#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <map>
#include <optional>
#include <vector>

struct CameraModel {
    QString cameraType; // catalogue key, or the folder name of a user model
    QString name;       // sent to the cloud as the lens name; key of user models
    QString displayName;
    int width = 0; // nominal resolution; 0 x 0 for user models
    int height = 0;
    std::vector<double> intrinsic = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // K, 9 values in row order
    bool isLocal = false;
    bool isCloud = false;
    std::map<QString, CamCalibData> cameraCalibs; // camera id -> intrinsic calibration

    // "1920x1080".
    QString resolutionText() const;
    // One K for every camera (no per-camera calibrations).
    bool isSharedIntrinsic() const { return cameraCalibs.empty(); }
    // The shared K as a 3x3 matrix of 32-bit reals.
    cv::Mat getSharedK() const;
    // The K of one camera's calibration as a 3x3 matrix of 32-bit reals; empty for an unknown camera.
    cv::Mat getCameraK(const QString& cameraId) const;
    bool isIntrinsicAvailable(const QString& cameraId) const;
    QStringList getCameraIds() const;
    // A shared-intrinsic model accepts exactly its resolution; a per-camera model the image size of that
    // camera's calibration (an unknown camera logs a warning and fails).
    bool checkValidCameraResolution(const QString& cameraId, int width, int height) const;
};

// The user model file (HDF5): group "CameraModel" with the model's attributes, the dataset "intrinsic"
// and the group "cameraCalibs". Reading throws CalibFormatError (or H5::Exception); writing goes through
// a temporary file in the same folder, so a failed write leaves no file behind.
CameraModel readCameraModelFile(const QString& path);
void writeCameraModelFile(const QString& path, const CameraModel& model);
