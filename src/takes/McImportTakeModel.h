#pragma once
// Candidate takes of a folder import (one instance for the valid, one for the invalid candidates),
// sorted by take name. The rows are the backend's own candidate objects; the take type is editable.

#include "McPreviewTake.h"

#include <QAbstractListModel>
#include <QList>

class McImportTakeModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum McImportTakeRole {
        TakeNameRole = Qt::UserRole + 1,
        TakeTypeRole,
        IsImportedRole,
        IsValidRole,
        ErrorMsgRole,
    };
    Q_ENUM(McImportTakeRole)

    explicit McImportTakeModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The take-type role accepts one of the take type texts; everything else is refused (false).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setTakes(const QList<McPreviewTakePtr>& takes);
    void notifyTakeChanged(const QString& takeName);
    QList<McPreviewTakePtr> takes() const { return m_takes; }

signals:
    void takeTypeChanged();

private:
    QList<McPreviewTakePtr> m_takes;
};
