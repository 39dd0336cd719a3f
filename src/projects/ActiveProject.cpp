/*
 * Asks McContext for the project anew on each call and keeps no pointer to it, so an answer
 * follows a change of project at once. Callers should likewise look objects up again rather than
 * store them.
 */
#include "ActiveProject.h"

#include "CamCalibData.h"
#include "McCalib.h"
#include "McCalibSet.h"
#include "McContext.h"
#include "McProject.h"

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
    McProject* p = activeProject();
    // No project, no active calibration and no entry for the camera all end in the "Empty" text.
    const McCalibSet* set = p ? p->getActiveCalibration() : nullptr;
    const McCalib* calib = set ? set->getCalibration(cameraId) : nullptr;
    return calib ? calib->calibStatus() : calibStatusText(CalibStatus::Empty);
}

const ActiveProjectLookup& activeProjectLookup() {
    // Built on the first call, and the reference stays valid until the program ends.
    static const ActiveProjectLookup lookup;
    return lookup;
}

} // namespace vorn
