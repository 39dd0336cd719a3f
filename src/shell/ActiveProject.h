#pragma once
// Look-ups in the active project of McContext, for the list models and the runs manager, which hold ids
// only and find the objects again on every read. Null or empty when no project is active.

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

} // namespace vorn
