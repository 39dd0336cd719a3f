/*
 * Presents an ordered list of video ids to Qt views and fetches progress and status from the video
 * manager whenever a view asks. Adding and removing change the list between the begin and end
 * calls that Qt requires, while videoChanged() only tells the views to read a row again.
 */
#include "ActiveVideoUploadsModel.h"

#include "McVideoManager.h"

ActiveVideoUploadsModel::ActiveVideoUploadsModel(McVideoManager* videos, QObject* parent)
    : QAbstractListModel(parent)
    , m_videos(videos) {}

int ActiveVideoUploadsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant ActiveVideoUploadsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_ids.size())
        return {};
    const QString& id = m_ids.at(index.row());
    // Answered before the lookup, so the id stays readable when the manager has no such video.
    if (role == VideoIdRole)
        return id;
    const McTakeVideo* video = m_videos ? m_videos->getVideo(id) : nullptr;
    if (!video)
        return {};
    switch (role) {
    case ProgressRole:
        return video->getUploadProgress();
    case StatusRole:
        return video->getUploadStatusValue();
    default:
        return {};
    }
}

QHash<int, QByteArray> ActiveVideoUploadsModel::roleNames() const {
    return {{VideoIdRole, "videoId"}, {ProgressRole, "progress"}, {StatusRole, "status"}};
}

void ActiveVideoUploadsModel::addVideo(const QString& videoId) {
    if (m_ids.contains(videoId))
        return;
    // Announced before the list changes: with two ids present, the new row is 2.
    beginInsertRows({}, int(m_ids.size()), int(m_ids.size()));
    m_ids << videoId;
    endInsertRows();
}

void ActiveVideoUploadsModel::removeVideo(const QString& videoId) {
    const int row = int(m_ids.indexOf(videoId));
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_ids.removeAt(row);
    endRemoveRows();
}

void ActiveVideoUploadsModel::videoChanged(const QString& videoId) {
    const int row = int(m_ids.indexOf(videoId));
    // Without a role list, views take every role of the row as changed.
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}
