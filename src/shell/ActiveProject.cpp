/*
 * The project look-ups ask McContext for the current project on every call and keep no pointer, so
 * a project switch shows at the next call. The calibration state comes from McProjectManager
 * instead, with no check for a project here.
 */
#include "ActiveProject.h"

#include "McContext.h"
#include "McProject.h"
#include "McProjectManager.h"

namespace vorn {

McProject* activeProject() {
    return McContext::Instance()->getProject();
}

McTake* activeProjectTake(const QString& takeId) {
    McProject* p = activeProject();
    return p ? p->getTake(takeId) : nullptr;
}

QList<McTake*> activeProjectTakes() {
    McProject* p = activeProject();
    return p ? p->getTakes() : QList<McTake*>();
}

McActorProfile* activeProjectActorProfile(const QString& actorProfileId) {
    McProject* p = activeProject();
    return p ? p->getActorProfile(actorProfileId) : nullptr;
}

bool activeProjectIsCloudMode() {
    McProject* p = activeProject();
    return p && p->getIsCloudMode();
}

QString activeCalibStatus(const QString& cameraId) {
    return McProjectManager::Instance()->getCalibStatus(cameraId);
}

} // namespace vorn
