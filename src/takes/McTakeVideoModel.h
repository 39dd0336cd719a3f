#pragma once
// The camera videos of the loaded take, one row each, as the take videos panel shows them. Rows hold
// video ids only; each read finds the video in McVideoManager again.

#include "CameraCalibLookup.h"

#include <QAbstractListModel>
#include <QStringList>

class McVideoManager;

class McTakeVideoModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCountProperty CONSTANT)

public:
    enum Roles {
        CameraIdRole = Qt::UserRole + 1,
        VideoSourceRole,
        CalibStateRole,
        VideoFpsRole,
        VideoDurationRole,
        VideoIdRole,
        ResolutionRole,
        VideoNameRole,
    };
    Q_ENUM(Roles)

    static McTakeVideoModel* Instance();
    // videoManager: where the rows' videos are found (McVideoManager::Instance() when null).
    explicit McTakeVideoModel(QObject* parent = nullptr, McVideoManager* videoManager = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void addVideo(const QString& videoId);
    Q_INVOKABLE void clear();
    QStringList videoIds() const { return m_videoIds; }
    // Where a camera's calibration state is found; null reads "Empty". Not owned.
    void setCalibLookup(const CameraCalibLookup* lookup) { m_calibLookup = lookup; }
    const CameraCalibLookup* calibLookup() const { return m_calibLookup; }

private:
    int rowCountProperty() const { return rowCount(); }
    McVideoManager* videoManager() const;

    QStringList m_videoIds;
    McVideoManager* m_videoManager;
    const CameraCalibLookup* m_calibLookup = nullptr;
};
