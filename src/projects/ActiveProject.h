#pragma once
// Look-ups in the active project of McContext, for the list models and the runs manager, which hold ids
// only and find the objects again on every read. Null or empty when no project is active.

#include "ActorProfileLookup.h"
#include "CameraCalibLookup.h"
#include "TakeLookup.h"

#include <QList>
#include <QString>

class McActorProfile;
class McProject;
class McTake;

namespace vorn {

McProject* activeProject();
McTake* activeProjectTake(const QString& takeId);
// In the project's order.
QList<McTake*> activeProjectTakes();
McActorProfile* activeProjectActorProfile(const QString& actorProfileId);
bool activeProjectIsCloudMode();
// The camera's calibration state in the active calibration ("Empty", "Intrinsic", "Extrinsic").
QString activeCalibStatus(const QString& cameraId);

// The three lookups the list models below the projects are given, answered from the active project.
class ActiveProjectLookup final : public TakeLookup, public CameraCalibLookup, public ActorProfileLookup {
public:
    McTake* findTake(const QString& takeId) const override { return activeProjectTake(takeId); }
    QString cameraCalibStatus(const QString& cameraId) const override { return activeCalibStatus(cameraId); }
    McActorProfile* findActorProfile(const QString& actorProfileId) const override {
        return activeProjectActorProfile(actorProfileId);
    }
};

// The one instance (it holds no state).
const ActiveProjectLookup& activeProjectLookup();

} // namespace vorn
