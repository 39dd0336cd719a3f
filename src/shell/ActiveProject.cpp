#include "ActiveProject.h"

#include "McContext.h"

#if __has_include("McProject.h")
#include "McProject.h"
#define VORN_HAS_PROJECT 1
#endif
#if __has_include("McProjectManager.h")
#include "McProjectManager.h"
#define VORN_HAS_PROJECT_MANAGER 1
#endif

namespace vorn {

McProject* activeProject() {
    return McContext::Instance()->getProject();
}

#ifdef VORN_HAS_PROJECT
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
#else
McTake* activeProjectTake(const QString&) {
    return nullptr;
}
QList<McTake*> activeProjectTakes() {
    return {};
}
McActorProfile* activeProjectActorProfile(const QString&) {
    return nullptr;
}
bool activeProjectIsCloudMode() {
    return false;
}
#endif

#ifdef VORN_HAS_PROJECT_MANAGER
QString activeCalibStatus(const QString& cameraId) {
    return McProjectManager::Instance()->getCalibStatus(cameraId);
}
#else
QString activeCalibStatus(const QString&) {
    return QStringLiteral("Empty");
}
#endif

} // namespace vorn
