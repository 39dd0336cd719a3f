/*
 * Shows a list of profile ids as the rows of a Qt list model. Only the ids are held here; data
 * finds the profile through the lookup at each read. The model listens to no profile, so code that
 * changes one must call notifyActorProfileChanged for the views to read the row again.
 */
#include "McActorProfileModel.h"

#include "McActorProfile.h"

McActorProfileModel::McActorProfileModel(QObject* parent)
    : QAbstractListModel(parent) {}

int McActorProfileModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_ids.size());
}

QHash<int, QByteArray> McActorProfileModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ProfileIdRole, "profileId");
    names.insert(ProfileNameRole, "profileName");
    names.insert(ProfileIsReadyRole, "profileIsReady");
    return names;
}

QVariant McActorProfileModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_ids.size())
        return {};
    McActorProfile* profile = m_lookup ? m_lookup->findActorProfile(m_ids.at(index.row())) : nullptr;
    // This comes before the role switch, so an id whose profile is not found gives an empty value
    // even for ProfileIdRole.
    if (!profile)
        return {};
    switch (role) {
    case ProfileIdRole:
        return m_ids.at(index.row());
    case ProfileNameRole:
        return profile->getActorName();
    case ProfileIsReadyRole:
        return profile->getIsReady();
    default:
        return {};
    }
}

void McActorProfileModel::addActorProfileId(const QString& actorProfileId) {
    const int row = int(m_ids.size());
    // The list may change only between the begin and end calls; attached views rely on them to
    // keep their row numbers right.
    beginInsertRows(QModelIndex(), row, row);
    m_ids << actorProfileId;
    endInsertRows();
}

bool McActorProfileModel::removeActorProfileId(const QString& actorProfileId) {
    // Ids are not checked for duplicates when added; this takes out the first match only.
    const int row = int(m_ids.indexOf(actorProfileId));
    if (row < 0)
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_ids.removeAt(row);
    endRemoveRows();
    return true;
}

void McActorProfileModel::resetActorProfileIds(const QStringList& actorProfileIds) {
    beginResetModel();
    m_ids = actorProfileIds;
    endResetModel();
}

void McActorProfileModel::notifyActorProfileChanged(const QString& actorProfileId) {
    const int row = int(m_ids.indexOf(actorProfileId));
    // No roles are named, which tells views that any of them may have changed.
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}
