/*
 * Shows a flat list of video ids to Qt views and asks the manager for the video each time a role
 * is read. m_videoIds holds the row order and m_rowsOf leads from an id back to its rows, so a
 * change to one must reach the other before the end call tells the views.
 */
#include "VideosModel.h"

#include "McTakeVideo.h"
#include "McVideoManager.h"

#include <algorithm>

VideosModel::VideosModel(McVideoManager* manager, QObject* parent)
    : QAbstractListModel(parent)
    , m_manager(manager) {}

int VideosModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_videoIds.size());
}

QVariant VideosModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_videoIds.size() || !m_manager)
        return QVariant();
    McTakeVideo* video = m_manager->getVideo(m_videoIds.at(index.row()));
    if (!video)
        return QVariant();
    switch (role) {
    case VideoRole:
        return QVariant::fromValue<QObject*>(video);
    case VideoIdRole:
        return video->getVideoId();
    case VideoSourceRole:
        return video->getVideoSource();
    case ThumbnailSourceRole:
        return video->getThumbnailSource();
    case UploadStatusRole:
        return video->getUploadStatusValue();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> VideosModel::roleNames() const {
    return {{VideoRole, "video"},
            {VideoIdRole, "videoId"},
            {VideoSourceRole, "videoSource"},
            {ThumbnailSourceRole, "thumbnailSource"},
            {UploadStatusRole, "uploadStatus"}};
}

void VideosModel::addVideo(const QString& videoId) {
    const int row = int(m_videoIds.size());
    beginInsertRows(QModelIndex(), row, row);
    m_videoIds.append(videoId);
    // An id added twice keeps both rows here, for example 0 and 2.
    m_rowsOf.insert(videoId, row);
    endInsertRows();
}

void VideosModel::removeVideo(const QString& videoId) {
    // Finds the first row of the id; a second row of the same id stays.
    const int row = int(m_videoIds.indexOf(videoId));
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_videoIds.removeAt(row);
    rebuildRows(); // the rows below moved up
    endRemoveRows();
}

void VideosModel::rebuildRows() {
    m_rowsOf.clear();
    for (int row = 0; row < m_videoIds.size(); ++row)
        m_rowsOf.insert(m_videoIds.at(row), row);
}

void VideosModel::notifyPropChanged(const QString& videoId) {
    QList<int> rows = m_rowsOf.values(videoId);
    // The hash gives the rows of one id in no useful order, so they are sorted to signal from top
    // to bottom.
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        const QModelIndex i = index(row);
        // Naming no roles tells the views that any of them may have changed.
        emit dataChanged(i, i);
    }
}

void VideosModel::clear() {
    beginResetModel();
    m_videoIds.clear();
    m_rowsOf.clear();
    endResetModel();
}
