/*
 * Stores a calibration record in an open HDF5 group and reads it back. Both directions spell out
 * the same names, so a name changed in one must change in the other. Reading repeats the rules of
 * the map form, with a range check on the sizes, zeros for an empty K or Rt and then the shape
 * check, but here K and distCoeffs must be present as well.
 */
#include "CamCalibHdf5.h"

#include "H5Util.h"

using namespace vorn;

void writeCalibH5Group(H5::Group& g, const CamCalibData& calib) {
    h5::writeText(g, "deviceId", calib.deviceId);
    h5::writeText(g, "cameraId", calib.cameraId);
    h5::writeInt(g, "imgWidth", calib.imgWidth);
    h5::writeInt(g, "imgHeight", calib.imgHeight);
    h5::writeBool(g, "hasK", calib.hasK);
    h5::writeBool(g, "hasRt", calib.hasRt);
    h5::writeArray(g, "K", calib.K);
    h5::writeArray(g, "distCoeffs", calib.distCoeffs);
    h5::writeArray(g, "Rt", calib.Rt);
    if (calib.convexCaptureVolume)
        h5::writeArray(g, "convexCaptureVolume", *calib.convexCaptureVolume);
    if (calib.calibKeypoints)
        h5::writeArray(g, "calibKeypoints", *calib.calibKeypoints);
}

CamCalibData readCalibH5Group(const H5::Group& g, vorn::h5::ReadBudget* budget) {
    CamCalibData d;
    d.deviceId = h5::readText(g, "deviceId").value_or(QString());
    d.cameraId = h5::readText(g, "cameraId").value_or(QString());
    auto size = [&](const char* name) {
        const std::int64_t v = h5::readInt(g, name).value_or(0);
        // An absent size has become 0 and passes; a negative one is refused before the cast.
        if (v < 0 || v > std::numeric_limits<int>::max())
            throw CalibFormatError(std::string(name) + " is out of range");
        return int(v);
    };
    d.imgWidth = size("imgWidth");
    d.imgHeight = size("imgHeight");
    d.hasK = h5::readBool(g, "hasK").value_or(false);
    d.hasRt = h5::readBool(g, "hasRt").value_or(false);
    auto required = [&](const char* name) {
        // The same budget goes to each array read here, so the datasets of one calibration count
        // together, optional ones included.
        auto a = h5::readArray(g, name, budget);
        if (!a)
            throw CalibFormatError(std::string("the calibration has no dataset ") + name);
        return *a;
    };
    d.K = required("K");
    d.distCoeffs = required("distCoeffs");
    d.Rt = required("Rt");
    d.convexCaptureVolume = h5::readArray(g, "convexCaptureVolume", budget);
    d.calibKeypoints = h5::readArray(g, "calibKeypoints", budget);
    if (d.K.isEmpty())
        d.K = CalibArray::zeros(3, 3, d.K.type);
    if (d.Rt.isEmpty())
        d.Rt = CalibArray::zeros(3, 4, d.Rt.type);
    d.validateShapes();
    return d;
}
