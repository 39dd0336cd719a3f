/*
 * Answers questions about intrinsics and image sizes from one of two sources: the shared K with
 * the nominal resolution, or the map of calibrations per camera. An empty map means the shared
 * values apply, but getCameraK and getCameraIds look only at the map.
 */
#include "CameraModel.h"

#include "Log.h"

QString CameraModel::resolutionText() const {
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

cv::Mat CameraModel::getSharedK() const {
    cv::Mat k(3, 3, CV_32F, cv::Scalar(0));
    // Value i goes to row i / 3, column i % 3, so value 5 lands in row 1, column 2. A shorter list
    // leaves the remaining cells zero.
    for (int i = 0; i < 9 && i < int(intrinsic.size()); ++i)
        k.at<float>(i / 3, i % 3) = float(intrinsic[std::size_t(i)]);
    return k;
}

cv::Mat CameraModel::getCameraK(const QString& cameraId) const {
    auto it = cameraCalibs.find(cameraId);
    if (it == cameraCalibs.end())
        return cv::Mat();
    return it->second.K.toMat(CV_32F);
}

bool CameraModel::isIntrinsicAvailable(const QString& cameraId) const {
    if (isSharedIntrinsic())
        return true;
    auto it = cameraCalibs.find(cameraId);
    return it != cameraCalibs.end() && it->second.hasK;
}

QStringList CameraModel::getCameraIds() const {
    QStringList ids;
    for (const auto& [id, calib] : cameraCalibs)
        ids << id;
    return ids;
}

bool CameraModel::checkValidCameraResolution(const QString& cameraId, int w, int h) const {
    if (isSharedIntrinsic())
        return w == width && h == height;
    auto it = cameraCalibs.find(cameraId);
    if (it == cameraCalibs.end()) {
        vorn::log::warning("Camera ID {} not found in cameraCalibs.", cameraId);
        return false;
    }
    return it->second.imgWidth == w && it->second.imgHeight == h;
}
