/*
 * Serves camera models to QML as list rows and keeps one of them selected. Rows and selection
 * share ownership of the same constant models, so the selected one stays alive when a reset drops
 * its row. The selectedCamera getters read only the selection; with none they give empty or false
 * results, except selectedCameraIsSharedIntrinsic, which gives true.
 */
#include "CameraModelList.h"

#include <QVariantMap>

CameraModelList::CameraModelList(QObject* parent)
    : QAbstractListModel(parent) {}

int CameraModelList::rowCount(const QModelIndex& parent) const {
    // Qt asks for the children of a row through a valid parent, and a flat list has none.
    return parent.isValid() ? 0 : int(m_models.size());
}

QVariant CameraModelList::data(const QModelIndex& index, int role) const {
    // Guards the unchecked element access below against stale or foreign indexes. The pointer
    // itself is not tested, so setModels must receive no null entries.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const CameraModel& m = *m_models[std::size_t(index.row())];
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return m.displayName;
    case ResolutionRole:
        return m.resolutionText();
    case IsCloudRole:
        return m.isCloud;
    case IsLocalRole:
        return m.isLocal;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CameraModelList::roleNames() const {
    return {{NameRole, "name"},
            {ResolutionRole, "resolution"},
            {IsCloudRole, "isCloud"},
            {IsLocalRole, "isLocal"}};
}

void CameraModelList::setModels(std::vector<std::shared_ptr<const CameraModel>> models) {
    beginResetModel();
    // Must sit between the two reset calls, so that views drop their old indexes and fetch the
    // rows again.
    m_models = std::move(models);
    endResetModel();
}

void CameraModelList::selectCamera(int index) {
    if (index < 0 || index >= int(m_models.size()))
        return;
    m_selected = m_models[std::size_t(index)];
    // Also emitted when the same row is chosen again.
    emit selectedCameraChanged();
}

QString CameraModelList::selectedCameraName() const {
    return m_selected ? m_selected->displayName : QString();
}
bool CameraModelList::selectedCameraIsCloud() const {
    return m_selected && m_selected->isCloud;
}
bool CameraModelList::selectedCameraIsLocal() const {
    return m_selected && m_selected->isLocal;
}
QString CameraModelList::selectedCameraResolution() const {
    return m_selected ? m_selected->resolutionText() : QString();
}

QVariantList CameraModelList::selectedCameraCalibrations() const {
    QVariantList out;
    if (!m_selected)
        return out;
    for (const auto& [id, calib] : m_selected->cameraCalibs)
        out << QVariantMap{{"cameraId", id}, {"imgWidth", calib.imgWidth}, {"imgHeight", calib.imgHeight}};
    return out;
}

bool CameraModelList::selectedCameraIsSharedIntrinsic() const {
    return !m_selected || m_selected->isSharedIntrinsic();
}
