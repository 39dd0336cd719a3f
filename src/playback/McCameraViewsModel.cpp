/*
 * Holds the camera views as a flat list sorted by camera id and reports its changes to Qt's views.
 * Callers name a view by camera id, which indexOf turns into a row; addCameraView refuses an id
 * already present, so an id has at most one row. The flag setters share setFlag and setFlagAll,
 * which take a pointer to the member to change and the role to report. Listeners to
 * cameraViewAdded and cameraViewRemoved are told after the rows are updated.
 */
#include "McCameraViewsModel.h"

#include "Log.h"

#include <QCoreApplication>

McCameraViewsModel* McCameraViewsModel::Instance() {
    static McCameraViewsModel* instance = new McCameraViewsModel(QCoreApplication::instance());
    return instance;
}

McCameraViewsModel::McCameraViewsModel(QObject* parent)
    : QAbstractListModel(parent) {}

// The list is flat: only the invalid root index has rows, and a row has no children.
int McCameraViewsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant McCameraViewsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return {};
    const CameraViewItem& item = m_items.at(index.row());
    switch (role) {
    case CameraIdRole:
        return item.cameraId;
    case VideoIdRole:
        return item.videoId;
    case IsShowVideoRole:
        return item.isShowVideo;
    case IsShow3DOverlayRole:
        return item.isShow3DOverlay;
    default:
        return {};
    }
}

QHash<int, QByteArray> McCameraViewsModel::roleNames() const {
    return {{CameraIdRole, "cameraId"},
            {VideoIdRole, "videoId"},
            {IsShowVideoRole, "isShowVideo"},
            {IsShow3DOverlayRole, "isShow3DOverlay"}};
}

int McCameraViewsModel::indexOf(const QString& cameraId) const {
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).cameraId == cameraId)
            return i;
    return -1;
}

bool McCameraViewsModel::isCameraViewAdded(const QString& cameraId) const {
    return indexOf(cameraId) >= 0;
}

void McCameraViewsModel::addCameraView(const QString& cameraId, const QString& videoId) {
    if (isCameraViewAdded(cameraId)) {
        vorn::log::warning("Camera view with cameraId {} already exists in model.", cameraId);
        return;
    }
    // Before the first row whose camera id is greater: the rows stay sorted.
    int row = 0;
    // Ids compare as text, not as numbers: with rows "cam1" and "cam2", "cam10" passes "cam1",
    // stops at "cam2" and goes in at row 1.
    while (row < m_items.size() && m_items.at(row).cameraId < cameraId)
        ++row;
    // Qt needs the row announced before the list changes, and it must be the row the insertion
    // uses.
    beginInsertRows(QModelIndex(), row, row);
    m_items.insert(row, CameraViewItem{cameraId, videoId, true, true});
    endInsertRows();
    emit cameraViewAdded(cameraId, videoId);
}

void McCameraViewsModel::removeCameraView(const QString& cameraId) {
    const int row = indexOf(cameraId);
    if (row < 0) {
        vorn::log::warning("Camera view with cameraId {} not found in model.", cameraId);
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_items.removeAt(row);
    endRemoveRows();
    vorn::log::info("Removed camera view: {}", cameraId);
    emit cameraViewRemoved(cameraId);
}

// The video id counts only when the view is added; a removal goes by camera id alone.
void McCameraViewsModel::toggleCameraView(const QString& cameraId, const QString& videoId) {
    if (isCameraViewAdded(cameraId))
        removeCameraView(cameraId);
    else
        addCameraView(cameraId, videoId);
}

// The result tells whether the row exists, not whether it changed: setting the value already held
// returns true and emits nothing, so callers warn only about an unknown id.
bool McCameraViewsModel::setFlag(const QString& cameraId, bool CameraViewItem::*flag, int role, bool value) {
    const int row = indexOf(cameraId);
    if (row < 0)
        return false;
    if (m_items[row].*flag != value) {
        m_items[row].*flag = value;
        const QModelIndex idx = index(row);
        emit dataChanged(idx, idx, {role});
    }
    return true;
}

void McCameraViewsModel::setCameraViewVisibility(const QString& cameraId, bool visible) {
    if (!setFlag(cameraId, &CameraViewItem::isShowVideo, IsShowVideoRole, visible))
        vorn::log::warning("Camera view with cameraId {} not found for setCameraViewVisibility.", cameraId);
}

void McCameraViewsModel::setCameraView3DOverlay(const QString& cameraId, bool enabled) {
    if (!setFlag(cameraId, &CameraViewItem::isShow3DOverlay, IsShow3DOverlayRole, enabled))
        vorn::log::warning("Camera view with cameraId {} not found for setCameraView3DOverlay.", cameraId);
}

bool McCameraViewsModel::setFlagAll(bool CameraViewItem::*flag, int role, bool value) {
    bool changed = false;
    for (CameraViewItem& item : m_items) {
        if (item.*flag != value) {
            item.*flag = value;
            changed = true;
        }
    }
    // One signal spans all rows, changed or not. The check also covers an empty list, where the
    // last row would be -1.
    if (changed)
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {role});
    return changed;
}

void McCameraViewsModel::setAllCameraVisibility(bool visible) {
    if (setFlagAll(&CameraViewItem::isShowVideo, IsShowVideoRole, visible))
        vorn::log::info("Set isShowVideo for all cameras to {}", visible);
}

void McCameraViewsModel::setAllCamera3DOverlay(bool enabled) {
    if (setFlagAll(&CameraViewItem::isShow3DOverlay, IsShow3DOverlayRole, enabled))
        vorn::log::info("Set isShow3DOverlay for all cameras to {}", enabled);
}

// A reset drops all rows at once and emits no cameraViewRemoved for them.
void McCameraViewsModel::clear() {
    beginResetModel();
    m_items.clear();
    endResetModel();
}
