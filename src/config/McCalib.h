#pragma once
// One camera's calibration as QML sees it, plus what the 3-D views need from it: the camera pose as a
// Qt transform (Qt's axes: y up, looking down -z), the projection matrix from K, and the file forms.

#include "CamCalibData.h"

#include <QMatrix4x4>
#include <QObject>
#include <QQuaternion>
#include <QVector3D>

#include <optional>
#include <utility>

class McCalib : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cameraID READ cameraID CONSTANT)
    Q_PROPERTY(int imageWidth READ imageWidth CONSTANT)
    Q_PROPERTY(int imageHeight READ imageHeight CONSTANT)
    Q_PROPERTY(bool hasIntrinsic READ hasK CONSTANT)
    Q_PROPERTY(bool hasExtrinsic READ hasRt CONSTANT)
    Q_PROPERTY(QString calibStatus READ calibStatus CONSTANT)
    Q_PROPERTY(bool hasK READ hasK CONSTANT)
    Q_PROPERTY(bool hasRt READ hasRt CONSTANT)
public:
    explicit McCalib(QObject* parent = nullptr);
    explicit McCalib(CamCalibData data, QObject* parent = nullptr);

    const CamCalibData& data() const { return m_data; }
    QString cameraID() const { return m_data.cameraId; }
    int imageWidth() const { return m_data.imgWidth; }
    int imageHeight() const { return m_data.imgHeight; }
    bool hasK() const { return m_data.hasK; }
    bool hasRt() const { return m_data.hasRt; }
    QString calibStatus() const { return calibStatusText(m_data.status()); }

    Q_INVOKABLE QVector3D getQtLocalPosition() const;
    Q_INVOKABLE QQuaternion getQtLocalQuaternion() const;
    Q_INVOKABLE QMatrix4x4 getQtProjection(qreal nearPlane, qreal farPlane) const;

    // (rotation, position) of the camera in Qt's 3-D axes; identity and zero without Rt or on failure.
    std::pair<QQuaternion, QVector3D> getQtLocalTransform() const;
    static std::pair<QQuaternion, QVector3D> qtLocalTransform(const CamCalibData& data);
    static QMatrix4x4 qtProjection(const CamCalibData& data, qreal nearPlane, qreal farPlane);
    // The unit quaternion of a rotation matrix (row order), sound for every rotation; w >= 0, so that it
    // equals w = sqrt(1 + r0 + r4 + r8) / 2, x = (r7 - r5) / 4w, ... wherever that formula holds.
    static QQuaternion quaternionFromRotation(const double r[9]);

    cv::Mat getK() const { return m_data.K.toMat(); }
    cv::Mat getRt() const { return m_data.Rt.toMat(); }
    cv::Mat getDistCoeffs() const { return m_data.distCoeffs.toMat(); }
    const std::optional<CalibArray>& getCaptureVolume() const { return m_data.convexCaptureVolume; }
    void setCaptureVolume(std::optional<CalibArray> volume) {
        m_data.convexCaptureVolume = std::move(volume);
    }

    // The OpenCV YAML form and the engine's form; both throw on failure and leave no partial file.
    void writeYaml(const QString& path) const;
    void writePkl(const QString& path) const;

    nlohmann::ordered_json toMap() const { return m_data.toMap(); }
    // Throws CalibFormatError for a map the map rules refuse.
    static McCalib* fromMap(const nlohmann::ordered_json& map, QObject* parent = nullptr);

    // cam07 gives 7; nothing when the id does not end in a digit.
    static std::optional<int> extractCameraIdAsNumber(const QString& cameraId);

private:
    CamCalibData m_data;
};
