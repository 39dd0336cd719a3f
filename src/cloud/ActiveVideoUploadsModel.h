#pragma once
// The uploads that have started and not ended, one row each, for the uploads view. Uploads are not part
// of this build yet, so the list stays empty; the roles are those the view binds to.

#include <QAbstractListModel>

class ActiveVideoUploadsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { VideoIdRole = Qt::UserRole + 1, ProgressRole, StatusRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 0;
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QHash<int, QByteArray> roleNames() const override {
        return {{VideoIdRole, "videoId"}, {ProgressRole, "progress"}, {StatusRole, "status"}};
    }
};
