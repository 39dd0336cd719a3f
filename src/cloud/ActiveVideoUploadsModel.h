#pragma once
// The uploads that have started and not ended, one row each in start order, for the uploads view. Rows
// hold video ids and read the video on every access.

#include <QAbstractListModel>
#include <QStringList>

class McVideoManager;

class ActiveVideoUploadsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { VideoIdRole = Qt::UserRole + 1, ProgressRole, StatusRole };
    explicit ActiveVideoUploadsModel(McVideoManager* videos, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addVideo(const QString& videoId);
    void removeVideo(const QString& videoId);
    void videoChanged(const QString& videoId);
    QStringList videoIds() const { return m_ids; }

private:
    McVideoManager* m_videos;
    QStringList m_ids;
};
