#pragma once
// How the actor profiles list finds the profile of a row: by id, in whatever project is open. The model
// holds ids only and asks again on every read; the application gives it the lookup at start-up.

#include <QString>

class McActorProfile;

class ActorProfileLookup {
public:
    virtual ~ActorProfileLookup() = default;
    // Null when no project is open or it has no profile of that id.
    virtual McActorProfile* findActorProfile(const QString& actorProfileId) const = 0;
};
