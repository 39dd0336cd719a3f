/*
 * Holds a sorted copy of the project records and serves them to a view as a flat, read-only list.
 * resetProjects replaces all rows at once, and data() then answers by row and role.
 */
#include "McProjectListModel.h"

#include <algorithm>

McProjectListModel::McProjectListModel(QObject* parent)
    : QAbstractListModel(parent) {}

// A valid parent means a row is asked for children, and rows of a flat list have none.
int McProjectListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

QHash<int, QByteArray> McProjectListModel::roleNames() const {
    return {{ProjectIdRole, "projectId"},
            {ProjectNameRole, "projectName"},
            {CreationTimeRole, "creationTime"},
            {LastUsedTimeRole, "lastUsedTime"}};
}

QVariant McProjectListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_records.size())
        return {};
    const McProjectData& r = m_records.at(index.row());
    switch (role) {
    case ProjectIdRole:
        return r.projectId;
    case ProjectNameRole:
        return r.projectName;
    case CreationTimeRole:
        return r.creationTime;
    case LastUsedTimeRole:
        // Text for display; sorting uses the stored value instead.
        return r.getReadableLastUsedTime();
    default:
        return {};
    }
}

// A stable sort, so records with equal times keep their incoming order.
void McProjectListModel::sortByLastUsedNewestFirst(QList<McProjectData>& records) {
    std::stable_sort(records.begin(), records.end(), [](const McProjectData& a, const McProjectData& b) {
        return a.lastUsedTime > b.lastUsedTime;
    });
}

void McProjectListModel::resetProjects(const QList<McProjectData>& records) {
    beginResetModel();
    m_records = records;
    // Sorted inside the reset, so views never read the unsorted rows.
    sortByLastUsedNewestFirst(m_records);
    endResetModel();
}
