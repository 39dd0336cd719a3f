#pragma once
// The actor profiles of the active project, one row per profile id; each read finds the profile in the
// active project again, through the lookup it is given (no rows are found without one).

#include "ActorProfileLookup.h"

#include <QAbstractListModel>
#include <QStringList>

class McActorProfileModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCountProperty CONSTANT)

public:
    enum Roles {
        ProfileIdRole = Qt::UserRole + 1,
        ProfileNameRole,
        ProfileIsReadyRole,
    };
    Q_ENUM(Roles)

    explicit McActorProfileModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addActorProfileId(const QString& actorProfileId);
    // False when the id is not listed.
    bool removeActorProfileId(const QString& actorProfileId);
    void resetActorProfileIds(const QStringList& actorProfileIds);
    void notifyActorProfileChanged(const QString& actorProfileId);
    QStringList actorProfileIds() const { return m_ids; }
    // Where the rows' profiles are found; null finds none. Not owned.
    void setProfileLookup(const ActorProfileLookup* lookup) { m_lookup = lookup; }
    const ActorProfileLookup* profileLookup() const { return m_lookup; }

private:
    int rowCountProperty() const { return rowCount(); }

    QStringList m_ids;
    const ActorProfileLookup* m_lookup = nullptr;
};
