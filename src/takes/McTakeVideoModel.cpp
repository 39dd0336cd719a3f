/*
 * Serves a list of video ids to QML as rows and looks up the video behind an id at the moment a
 * role is read. addVideo and clear change the id list between the begin and end calls that
 * attached views rely on. data then asks the manager for the video, and takes the value from that
 * video or from the calibration lookup. Since no video pointers are kept, a row can outlive its
 * video, and it then reads as an invalid QVariant.
 */
#include "McTakeVideoModel.h"

#include "CamCalibData.h"
#include "Log.h"
#include "McVideoManager.h"

#include <QCoreApplication>

McTakeVideoModel* McTakeVideoModel::Instance() {
    static McTakeVideoModel* instance = new McTakeVideoModel(QCoreApplication::instance());
    return instance;
}

McTakeVideoModel::McTakeVideoModel(QObject* parent, McVideoManager* videoManager)
    : QAbstractListModel(parent)
    , m_videoManager(videoManager) {}

// The fallback is resolved at each call, so building this model does not by itself create the
// shared manager.
McVideoManager* McTakeVideoModel::videoManager() const {
    return m_videoManager ? m_videoManager : McVideoManager::Instance();
}

// The list is flat: a valid parent is itself a row and must report no children.
int McTakeVideoModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_videoIds.size());
}

QHash<int, QByteArray> McTakeVideoModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(CameraIdRole, "cameraId");
    names.insert(VideoSourceRole, "videoSource");
    names.insert(CalibStateRole, "calibState");
    names.insert(VideoFpsRole, "videoFps");
    names.insert(VideoDurationRole, "videoDuration");
    names.insert(VideoIdRole, "videoId");
    names.insert(ResolutionRole, "resolution");
    names.insert(VideoNameRole, "videoName");
    return names;
}

QVariant McTakeVideoModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_videoIds.size())
        return {};
    const QString videoId = m_videoIds.at(index.row());
    McTakeVideo* video = videoManager()->getVideo(videoId);
    // This happens when the manager has dropped a video, for instance by loading another project,
    // while its id is still listed here.
    if (!video) {
        vorn::log::error("McTakeVideoModel: data: video not found: {}", videoId);
        return {};
    }
    switch (role) {
    case CameraIdRole:
        return video->getCameraId();
    case VideoSourceRole:
        return video->getVideoSource();
    case CalibStateRole:
        return m_calibLookup ? m_calibLookup->cameraCalibStatus(video->getCameraId())
                             : calibStatusText(CalibStatus::Empty);
    case VideoFpsRole:
        // Without valid cached metadata this query reads the video file, so a view's read can take
        // that long.
        return video->queryVideoMeta().fps;
    case VideoDurationRole:
        return video->queryVideoMeta().duration;
    case VideoIdRole:
        return video->getVideoId();
    case ResolutionRole: {
        const VideoMeta meta = video->queryVideoMeta();
        return QVariantMap{{QStringLiteral("w"), meta.width}, {QStringLiteral("h"), meta.height}};
    }
    case VideoNameRole:
        return video->getVideoName();
    default:
        return {};
    }
}

// Ids are not checked for duplicates or for being known. With three ids present the new row is 3,
// which must be announced before the list grows.
void McTakeVideoModel::addVideo(const QString& videoId) {
    const int row = int(m_videoIds.size());
    beginInsertRows(QModelIndex(), row, row);
    m_videoIds << videoId;
    endInsertRows();
}

void McTakeVideoModel::clear() {
    beginResetModel();
    m_videoIds.clear();
    endResetModel();
}
