/*
 * Turns one camera's calibration record into the pose and projection that Qt's 3-D views take, and
 * hands file writing to the YAML and pkl writers. For the pose, the world-to-camera matrix is
 * flipped to Qt's axes and inverted, then split into a position and a rotation that becomes a unit
 * quaternion. A failure on that path is logged and gives the identity pose, the same value as for
 * a record without Rt. The member forms compute anew from m_data at each call.
 */
#include "McCalib.h"

#include "CamCalibFiles.h"
#include "CameraIds.h"
#include "Log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

McCalib::McCalib(QObject* parent)
    : QObject(parent) {}
McCalib::McCalib(CamCalibData data, QObject* parent)
    : QObject(parent)
    , m_data(std::move(data)) {}

QQuaternion McCalib::quaternionFromRotation(const double r[9]) {
    // Shepperd's method: divide by the largest of 4w², 4x², 4y², 4z², never by a value near zero.
    const double tr = r[0] + r[4] + r[8];
    double w, x, y, z;
    // 4w² is 1 + tr and 4x² is 1 + 2*r[0] - tr, so comparing tr with the diagonal finds the
    // largest square. The four sum to 4, so the chosen one is at least 1 and its divisor at least
    // 2. A half turn about x has the diagonal 1, -1, -1 and tr = -1: w would be 0, so the next
    // branch runs and gives x = 1.
    if (tr >= r[0] && tr >= r[4] && tr >= r[8]) {
        w = std::sqrt(std::max(0.0, 1.0 + tr)) / 2.0;
        x = (r[7] - r[5]) / (4.0 * w);
        y = (r[2] - r[6]) / (4.0 * w);
        z = (r[3] - r[1]) / (4.0 * w);
    } else if (r[0] >= r[4] && r[0] >= r[8]) {
        x = std::sqrt(std::max(0.0, 1.0 + r[0] - r[4] - r[8])) / 2.0;
        w = (r[7] - r[5]) / (4.0 * x);
        y = (r[1] + r[3]) / (4.0 * x);
        z = (r[2] + r[6]) / (4.0 * x);
    } else if (r[4] >= r[8]) {
        y = std::sqrt(std::max(0.0, 1.0 - r[0] + r[4] - r[8])) / 2.0;
        w = (r[2] - r[6]) / (4.0 * y);
        x = (r[1] + r[3]) / (4.0 * y);
        z = (r[5] + r[7]) / (4.0 * y);
    } else {
        z = std::sqrt(std::max(0.0, 1.0 - r[0] - r[4] + r[8])) / 2.0;
        w = (r[3] - r[1]) / (4.0 * z);
        x = (r[2] + r[6]) / (4.0 * z);
        y = (r[5] + r[7]) / (4.0 * z);
    }
    // Negating all four parts leaves the rotation unchanged and settles which of the two equal
    // forms is returned.
    if (w < 0) {
        w = -w;
        x = -x;
        y = -y;
        z = -z;
    }
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    // Written as !(n > 0) so that NaN is caught too. NaN entries fail the comparisons above and
    // end up here through the last branch.
    if (!(n > 0) || !std::isfinite(n))
        throw std::runtime_error("the rotation matrix has no quaternion");
    return QQuaternion(float(w / n), float(x / n), float(y / n), float(z / n));
}

std::pair<QQuaternion, QVector3D> McCalib::qtLocalTransform(const CamCalibData& data) {
    if (!data.hasRt)
        return {QQuaternion(), QVector3D()};
    try {
        if (!data.Rt.hasShape(3, 4))
            throw std::runtime_error("Rt is not a 3x4 matrix");
        // M: the world-to-camera transform in 32 bits, as the views use it.
        QMatrix4x4 m;
        // A new QMatrix4x4 is the identity, so filling three rows leaves 0 0 0 1 at the bottom and
        // the matrix can be inverted.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                m(r, c) = float(data.Rt.at(r, c));
        // OpenCV's camera axes (y down, looking down +z) to Qt's (y up, looking down -z).
        QMatrix4x4 flip;
        flip(1, 1) = -1.0f;
        flip(2, 2) = -1.0f;
        bool invertible = false;
        // The inverse maps camera to world, so its last column is the camera's position. With no
        // rotation and a translation of (0, 0, 5) the position is (0, 0, -5) and the rotation is a
        // half turn about x.
        const QMatrix4x4 a = (flip * m).inverted(&invertible);
        if (!invertible)
            throw std::runtime_error("Rt is not invertible");
        double r[9];
        for (int i = 0; i < 9; ++i)
            r[i] = a(i / 3, i % 3);
        const QVector3D position(a(0, 3), a(1, 3), a(2, 3));
        // The quaternion check does not see the translation column, so it is tested separately.
        if (!std::isfinite(position.x()) || !std::isfinite(position.y()) || !std::isfinite(position.z()))
            throw std::runtime_error("Rt holds values that are not finite");
        return {quaternionFromRotation(r), position};
    } catch (const std::exception& e) {
        vorn::log::error("Error in getQtLocalTransform: {}", e.what());
        return {QQuaternion(), QVector3D()};
    }
}

// Needs a non-zero image size and different near and far planes, as it divides by them. A
// principal point in the middle gives no shift; with w = 1920 and cx = 1000 the x shift is -80 /
// 1920. The y term has the opposite sign because image rows count downwards. Depth runs from -1 at
// the near plane to 1 at the far plane.
QMatrix4x4 McCalib::qtProjection(const CamCalibData& data, qreal nearPlane, qreal farPlane) {
    const double fx = data.K.at(0, 0), fy = data.K.at(1, 1), cx = data.K.at(0, 2), cy = data.K.at(1, 2);
    const double w = data.imgWidth, h = data.imgHeight, d = farPlane - nearPlane;
    QMatrix4x4 p(float(2 * fx / w), 0, float((w - 2 * cx) / w), 0,                               //
                 0, float(2 * fy / h), float((2 * cy - h) / h), 0,                               //
                 0, 0, float(-(farPlane + nearPlane) / d), float(-2 * farPlane * nearPlane / d), //
                 0, 0, -1, 0);
    return p;
}

std::pair<QQuaternion, QVector3D> McCalib::getQtLocalTransform() const {
    return qtLocalTransform(m_data);
}
QVector3D McCalib::getQtLocalPosition() const {
    return getQtLocalTransform().second;
}
QQuaternion McCalib::getQtLocalQuaternion() const {
    return getQtLocalTransform().first;
}
QMatrix4x4 McCalib::getQtProjection(qreal nearPlane, qreal farPlane) const {
    return qtProjection(m_data, nearPlane, farPlane);
}

void McCalib::writeYaml(const QString& path) const {
    writeCalibYaml(path, m_data);
}
void McCalib::writePkl(const QString& path) const {
    writeCalibPkl(path, m_data);
}

McCalib* McCalib::fromMap(const nlohmann::ordered_json& map, QObject* parent) {
    // The parent owns the new object; without one, the caller must delete it.
    return new McCalib(CamCalibData::fromMap(map), parent);
}

std::optional<int> McCalib::extractCameraIdAsNumber(const QString& cameraId) {
    return vorn::extractCameraIdAsNumber(cameraId);
}
