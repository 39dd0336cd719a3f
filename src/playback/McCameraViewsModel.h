#pragma once
// The camera views of the viewport, one row per camera in ascending camera-id order. The viewport makes
// one view per row, so the rows decide which cameras the decoder has open.

#include "CameraViewItem.h"

#include <QAbstractListModel>
#include <QList>

class McCameraViewsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCountProperty CONSTANT)

public:
    enum Roles {
        CameraIdRole = Qt::UserRole + 1,
        VideoIdRole,
        IsShowVideoRole,
        IsShow3DOverlayRole,
    };
    Q_ENUM(Roles)

    static McCameraViewsModel* Instance();
    explicit McCameraViewsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool isCameraViewAdded(const QString& cameraId) const;
    Q_INVOKABLE void addCameraView(const QString& cameraId, const QString& videoId);
    Q_INVOKABLE void removeCameraView(const QString& cameraId);
    Q_INVOKABLE void toggleCameraView(const QString& cameraId, const QString& videoId);
    Q_INVOKABLE void setCameraViewVisibility(const QString& cameraId, bool visible);
    Q_INVOKABLE void setCameraView3DOverlay(const QString& cameraId, bool enabled);
    Q_INVOKABLE void setAllCameraVisibility(bool visible);
    Q_INVOKABLE void setAllCamera3DOverlay(bool enabled);
    void clear();

    QList<CameraViewItem> items() const { return m_items; }

signals:
    void cameraViewAdded(const QString& cameraId, const QString& videoId);
    void cameraViewRemoved(const QString& cameraId);

private:
    int rowCountProperty() const { return rowCount(); }
    int indexOf(const QString& cameraId) const;
    // Sets one flag of one row; false when the camera id is absent.
    bool setFlag(const QString& cameraId, bool CameraViewItem::*flag, int role, bool value);
    bool setFlagAll(bool CameraViewItem::*flag, int role, bool value);

    QList<CameraViewItem> m_items;
};
