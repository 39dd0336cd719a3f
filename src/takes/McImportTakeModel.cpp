/*
 * Serves a list of shared candidate takes to a view, one row per take, and writes an edited take
 * type back into the candidate itself. setTakes replaces the whole list and sorts it. After that
 * the rows keep their places, and notifyTakeChanged tells the views to read a take again once its
 * fields have changed outside the model.
 */
#include "McImportTakeModel.h"

#include "Log.h"

#include <algorithm>

McImportTakeModel::McImportTakeModel(QObject* parent)
    : QAbstractListModel(parent) {}

int McImportTakeModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(m_takes.size());
}

QVariant McImportTakeModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const McPreviewTake& take = *m_takes.at(index.row());
    switch (role) {
    case TakeNameRole:
        return take.takeName;
    case TakeTypeRole:
        return takeTypeValue(take.takeType);
    case IsImportedRole:
        return take.isImported;
    case IsValidRole:
        return take.isValid;
    case ErrorMsgRole:
        return take.errorMsg;
    default:
        return {};
    }
}

bool McImportTakeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != TakeTypeRole)
        return false;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const std::optional<TakeType> type = takeTypeFromValue(value.toString());
    if (!type) {
        // Claiming success for a type that was not stored would leave the dialog showing a wrong type.
        vorn::log::warning("Invalid take type {} for take {}", value.toString(),
                           m_takes.at(index.row())->takeName);
        return false;
    }
    McPreviewTake& take = *m_takes[index.row()];
    // Choosing the type the take already has counts as success but sends no signal.
    if (take.takeType == *type)
        return true;
    take.takeType = *type;
    emit dataChanged(index, index, {TakeTypeRole});
    emit takeTypeChanged();
    return true;
}

Qt::ItemFlags McImportTakeModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsEditable : base;
}

QHash<int, QByteArray> McImportTakeModel::roleNames() const {
    return {{TakeNameRole, "takeName"},
            {TakeTypeRole, "takeType"},
            {IsImportedRole, "isImported"},
            {IsValidRole, "isValid"},
            {ErrorMsgRole, "errorMsg"}};
}

void McImportTakeModel::setTakes(const QList<McPreviewTakePtr>& takes) {
    beginResetModel();
    m_takes = takes;
    // Sorting inside the reset keeps views from seeing the unsorted list. Names compare by
    // character code, so "Take10" comes before "Take2"; equal names keep the order they were given
    // in.
    std::stable_sort(
        m_takes.begin(), m_takes.end(),
        [](const McPreviewTakePtr& a, const McPreviewTakePtr& b) { return a->takeName < b->takeName; });
    endResetModel();
}

void McImportTakeModel::notifyTakeChanged(const QString& takeName) {
    for (int row = 0; row < m_takes.size(); ++row) {
        if (m_takes.at(row)->takeName == takeName) {
            const QModelIndex i = index(row);
            // Without a role list the signal covers every role of the row.
            emit dataChanged(i, i);
        }
    }
}
