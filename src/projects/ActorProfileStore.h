#pragma once
// The actor profiles of one project: "<id>.json" files in its actor-profiles folder, their ids and
// names, and the skeleton a finished action run measured for one of them. The profiles are children of
// the owner given at construction (the project); whether a take still needs a profile is the project's
// to say before it asks for a removal.

#include "OrderedMap.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class McActorProfile;

class ActorProfileStore {
public:
    ActorProfileStore(QObject* owner, const QString& dir);
    ActorProfileStore(const ActorProfileStore&) = delete;
    ActorProfileStore& operator=(const ActorProfileStore&) = delete;

    const QString& dir() const { return m_dir; }
    // Reads every "*.json" file of the folder (sorted by name); files that do not load stay as they are.
    void load();

    QStringList ids() const { return m_profiles.keys(); }
    bool contains(const QString& id) const { return m_profiles.contains(id); }
    McActorProfile* get(const QString& id) const;
    QList<McActorProfile*> all() const;

    // "main" and the names of the profiles are taken.
    bool isValidName(const QString& name) const;
    // name, or the first free name_N ("actor" for an empty name).
    QString uniqueName(const QString& name) const;
    // A new profile under the smallest free number (anything on disk under its file name keeps that
    // number taken); every profile that loaded is written.
    QString create(const QString& name);
    // Deletes the profile and its file; false (logged) when there is none or the file cannot go.
    bool remove(const QString& id);
    // Gives the profile a unique form of name; false when it has that name already, is missing or did
    // not load.
    bool rename(const QString& id, const QString& name);
    // Takes the one skeleton file of the run output's actor-profile folder into the profile, marks it
    // ready and records where it came from; false (logged) otherwise.
    bool importSkeleton(const QString& id, const QString& runOutputDir, const QString& takeId,
                        const QString& runId);

private:
    QString pathOf(const QString& id) const;

    QObject* m_owner;
    QString m_dir;
    vorn::OrderedMap<QString, McActorProfile*> m_profiles;
};
