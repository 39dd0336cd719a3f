#pragma once
// The catalogue's models as a list for QML (new-project dialog), with one selected model.

#include "CameraModel.h"

#include <QAbstractListModel>
#include <QVariantList>

#include <memory>
#include <vector>

class CameraModelList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString selectedCameraName READ selectedCameraName NOTIFY selectedCameraChanged)
    Q_PROPERTY(bool selectedCameraIsCloud READ selectedCameraIsCloud NOTIFY selectedCameraChanged)
    Q_PROPERTY(bool selectedCameraIsLocal READ selectedCameraIsLocal NOTIFY selectedCameraChanged)
    Q_PROPERTY(QString selectedCameraResolution READ selectedCameraResolution NOTIFY selectedCameraChanged)
    Q_PROPERTY(
        QVariantList selectedCameraCalibrations READ selectedCameraCalibrations NOTIFY selectedCameraChanged)
    Q_PROPERTY(bool selectedCameraIsSharedIntrinsic READ selectedCameraIsSharedIntrinsic NOTIFY
                   selectedCameraChanged)
public:
    enum Roles { NameRole = Qt::UserRole + 1, ResolutionRole, IsCloudRole, IsLocalRole };

    explicit CameraModelList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows (a reset); the selection keeps the model it held.
    void setModels(std::vector<std::shared_ptr<const CameraModel>> models);
    std::shared_ptr<const CameraModel> selectedModel() const { return m_selected; }

    // An index inside the list selects that model; any other index changes nothing.
    Q_INVOKABLE void selectCamera(int index);

    QString selectedCameraName() const;
    bool selectedCameraIsCloud() const;
    bool selectedCameraIsLocal() const;
    QString selectedCameraResolution() const;
    // {"cameraId", "imgWidth", "imgHeight"} per camera calibration of the selected model.
    QVariantList selectedCameraCalibrations() const;
    bool selectedCameraIsSharedIntrinsic() const;

signals:
    void selectedCameraChanged();

private:
    std::vector<std::shared_ptr<const CameraModel>> m_models;
    std::shared_ptr<const CameraModel> m_selected;
};
