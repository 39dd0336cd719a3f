#pragma once
// The video files of the candidate take selected in the import dialog, sorted by camera id.

#include "ParsedVideoMeta.h"

#include <QAbstractListModel>
#include <QList>

class McVideosModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum McVideosRole {
        CamIdRole = Qt::UserRole + 1,
        VideoNameRole,
        VideoPathRole,
        VideoSourceRole,
        ResolutionRole,
        FpsRole,
        IsValidRole,
        ErrorMsgRole,
        DetailTextRole,
        VideoFileNameRole,
    };
    Q_ENUM(McVideosRole)

    explicit McVideosModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setVideos(const QList<ParsedVideoMeta>& videos);
    QList<ParsedVideoMeta> videos() const { return m_videos; }

    // "Resolution: 64x48", "Fps: 30.0", "Codec: ...", "Duration: ..." on four lines.
    static QString detailText(const ParsedVideoMeta& meta);

private:
    QList<ParsedVideoMeta> m_videos;
};
