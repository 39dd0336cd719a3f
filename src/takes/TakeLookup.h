#pragma once
// How the take list finds the take of a row: by id, in whatever project is open. The model holds ids
// only and asks again on every read; the application gives it the lookup at start-up.

#include <QString>

class McTake;

class TakeLookup {
public:
    virtual ~TakeLookup() = default;
    // Null when no project is open or it has no take of that id.
    virtual McTake* findTake(const QString& takeId) const = 0;
};
