#pragma once
// The list of every video of the open project. It holds ids only and looks each video up in the video
// manager when a role is read.

#include <QAbstractListModel>
#include <QMultiHash>
#include <QStringList>

class McVideoManager;

class VideosModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        VideoRole = Qt::UserRole + 1,
        VideoIdRole,
        VideoSourceRole,
        ThumbnailSourceRole,
        UploadStatusRole,
    };

    explicit VideosModel(McVideoManager* manager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addVideo(const QString& videoId);
    void removeVideo(const QString& videoId);
    void notifyPropChanged(const QString& videoId);
    void clear();
    QStringList videoIds() const { return m_videoIds; }

private:
    void rebuildRows();

    McVideoManager* m_manager;
    QStringList m_videoIds;
    // The rows of each id: a change of one video (each thumbnail of an opened project brings one) finds
    // its rows without a search through every video.
    QMultiHash<QString, int> m_rowsOf;
};
