#pragma once
// The known projects for the launch dialog, one row per project record, newest "lastUsedTime" first.

#include "McProjectData.h"

#include <QAbstractListModel>
#include <QList>

class McProjectListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        ProjectIdRole = Qt::UserRole + 1,
        ProjectNameRole,
        CreationTimeRole,
        LastUsedTimeRole,
    };
    Q_ENUM(Roles)

    explicit McProjectListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Model reset to these records, ordered by the stored "lastUsedTime" text, newest first (the ISO
    // form sorts in time order).
    void resetProjects(const QList<McProjectData>& records);
    QList<McProjectData> records() const { return m_records; }

    static void sortByLastUsedNewestFirst(QList<McProjectData>& records);

private:
    QList<McProjectData> m_records;
};
