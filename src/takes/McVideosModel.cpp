/*
 * Holds a list of parsed video records and presents each one to views by role, as stored values or
 * as text built from them. setVideos replaces the whole list and sorts its own copy inside a model
 * reset. data formats values at each read from the record alone, without opening the video file.
 */
#include "McVideosModel.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

QString resolutionText(const ParsedVideoMeta& m) {
    return QStringLiteral("%1x%2").arg(m.camWidth).arg(m.camHeight);
}

} // namespace

McVideosModel::McVideosModel(QObject* parent)
    : QAbstractListModel(parent) {}

int McVideosModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_videos.size());
}

QString McVideosModel::detailText(const ParsedVideoMeta& m) {
    // The four values are filled in together, so a "%1" inside the codec text would not be taken
    // for a placeholder. One decimal is kept: 29.97 fps reads "30.0".
    return QStringLiteral("Resolution: %1\nFps: %2\nCodec: %3\nDuration: %4")
        .arg(resolutionText(m), QString::number(m.fps, 'f', 1), m.codecFourcc, m.durationText());
}

QVariant McVideosModel::data(const QModelIndex& index, int role) const {
    // This confirms that the index belongs to this model, has no parent and lies within the
    // current rows, which at() below depends on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ParsedVideoMeta& m = m_videos.at(index.row());
    switch (role) {
    case CamIdRole:
        return m.cameraId;
    case VideoNameRole:
        return QFileInfo(m.filePath).completeBaseName();
    case VideoPathRole:
        return m.filePath;
    case VideoSourceRole:
        return QUrl::fromLocalFile(m.filePath).toString();
    case ResolutionRole:
        return resolutionText(m);
    case FpsRole:
        return m.fps;
    case IsValidRole:
        return m.isValid();
    case ErrorMsgRole:
        return m.errorMsg;
    case DetailTextRole:
        return detailText(m);
    case VideoFileNameRole:
        return QFileInfo(m.filePath).fileName();
    default:
        return {};
    }
}

QHash<int, QByteArray> McVideosModel::roleNames() const {
    return {{CamIdRole, "camId"},           {VideoNameRole, "videoName"},
            {VideoPathRole, "videoPath"},   {VideoSourceRole, "videoSource"},
            {ResolutionRole, "resolution"}, {FpsRole, "fps"},
            {IsValidRole, "isValid"},       {ErrorMsgRole, "errorMsg"},
            {DetailTextRole, "detailText"}, {VideoFileNameRole, "videoFileName"}};
}

void McVideosModel::setVideos(const QList<ParsedVideoMeta>& videos) {
    beginResetModel();
    m_videos = videos;
    // Ids compare as text, so "10" comes before "9". The stable sort keeps files with the same
    // camera id in the order they were passed in.
    std::stable_sort(
        m_videos.begin(), m_videos.end(),
        [](const ParsedVideoMeta& a, const ParsedVideoMeta& b) { return a.cameraId < b.cameraId; });
    endResetModel();
}
