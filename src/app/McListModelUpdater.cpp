/*
 * Forwards each change the project manager reports to the list model that shows it, nearly always
 * as a single call. The constructor connects three of the models to one shared look-up in the
 * active project, so the calls pass ids and not objects. The updater keeps no rows of its own;
 * hasCameraView asks the camera views model.
 */
#include "McListModelUpdater.h"

#include "ActiveProject.h"
#include "McActorProfileModel.h"
#include "McCameraViewsModel.h"
#include "McTakeListModel.h"
#include "McTakeVideoModel.h"

// The take, video and camera view models come from the caller and are used through bare pointers,
// so they must outlive the updater.
McListModelUpdater::McListModelUpdater(McTakeListModel* takes, McTakeVideoModel* videos,
                                       McCameraViewsModel* cameraViews, QObject* modelParent)
    : m_takes(takes)
    , m_videos(videos)
    , m_cameraViews(cameraViews)
    , m_profiles(new McActorProfileModel(modelParent)) {
    // The models are handed the address of this one object, so it has to stay alive as long as
    // they use it.
    const vorn::ActiveProjectLookup& lookup = vorn::activeProjectLookup();
    m_takes->setTakeLookup(&lookup);
    m_videos->setCalibLookup(&lookup);
    m_profiles->setProfileLookup(&lookup);
}

McListModelUpdater::~McListModelUpdater() = default;

void McListModelUpdater::resetTakes(const QStringList& takeIds) {
    m_takes->resetTakesList(takeIds);
}
void McListModelUpdater::addTake(const QString& takeId) {
    m_takes->addTake(takeId);
}
void McListModelUpdater::removeTake(const QString& takeId) {
    m_takes->removeTake(takeId);
}
void McListModelUpdater::takeChanged(const QString& takeId) {
    m_takes->notifyTakePropsChanged(takeId);
}
// The holder travels as an extra row property named "lockHolder"; an empty text marks the take as
// free.
void McListModelUpdater::takeLockChanged(const QString& takeId, const QString& holder) {
    m_takes->updateTakeExtraProps(takeId, {{QStringLiteral("lockHolder"), holder}});
}
void McListModelUpdater::editSessionChanged(const QString& takeId, const QString& status) {
    m_takes->updateZorozEditSession(takeId, status);
}
void McListModelUpdater::clearTakeVideos() {
    m_videos->clear();
}
void McListModelUpdater::addTakeVideo(const QString& videoId) {
    m_videos->addVideo(videoId);
}
bool McListModelUpdater::hasCameraView(const QString& cameraId) const {
    return m_cameraViews->isCameraViewAdded(cameraId);
}
void McListModelUpdater::clearCameraViews() {
    m_cameraViews->clear();
}
void McListModelUpdater::addCameraView(const QString& cameraId, const QString& videoId) {
    m_cameraViews->addCameraView(cameraId, videoId);
}
void McListModelUpdater::resetActorProfiles(const QStringList& ids) {
    m_profiles->resetActorProfileIds(ids);
}
void McListModelUpdater::addActorProfile(const QString& id) {
    m_profiles->addActorProfileId(id);
}
void McListModelUpdater::removeActorProfile(const QString& id) {
    m_profiles->removeActorProfileId(id);
}
void McListModelUpdater::actorProfileChanged(const QString& id) {
    m_profiles->notifyActorProfileChanged(id);
}
// Returned as a plain QObject, which spares the project manager the model's class.
QObject* McListModelUpdater::actorProfilesModel() const {
    return m_profiles;
}
