#pragma once
// The HDF5 group form of one camera calibration, as the user camera-model files hold it: attributes
// "deviceId", "cameraId", "imgWidth", "imgHeight", "hasK", "hasRt"; datasets "K", "distCoeffs", "Rt" and,
// when present, "convexCaptureVolume" and "calibKeypoints". Callers hold vorn::h5::h5Lock().

#include "CamCalibData.h"

#include <H5Cpp.h>

namespace vorn::h5 {
struct ReadBudget;
}

void writeCalibH5Group(H5::Group& g, const CamCalibData& calib);
// Missing attributes read as "", 0 and false; the three main datasets are required. Throws
// CalibFormatError or H5::Exception. The datasets' elements are taken from the budget when one is given.
CamCalibData readCalibH5Group(const H5::Group& g, vorn::h5::ReadBudget* budget = nullptr);
