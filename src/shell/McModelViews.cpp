/*
 * Hands the project's view updates on to the list models that show them, without checks or queues
 * of its own. Takes and actor profiles can be replaced in one reset call; take videos and camera
 * views are rebuilt with a clear followed by one add per entry.
 */
#include "McModelViews.h"

#include "McActorProfileModel.h"
#include "McCameraViewsModel.h"
#include "McTakeListModel.h"
#include "McTakeVideoModel.h"

// The three given models are only borrowed and are used without a null check, so they must stay
// valid for as long as this object passes calls on. The destructor deletes none of the four.
McModelViews::McModelViews(McTakeListModel* takes, McTakeVideoModel* videos, McCameraViewsModel* cameraViews,
                           QObject* modelParent)
    : m_takes(takes)
    , m_videos(videos)
    , m_cameraViews(cameraViews)
    , m_profiles(new McActorProfileModel(modelParent)) {}

McModelViews::~McModelViews() = default;

void McModelViews::resetTakes(const QStringList& takeIds) {
    m_takes->resetTakesList(takeIds);
}
void McModelViews::addTake(const QString& takeId) {
    m_takes->addTake(takeId);
}
void McModelViews::removeTake(const QString& takeId) {
    m_takes->removeTake(takeId);
}
void McModelViews::takeChanged(const QString& takeId) {
    m_takes->notifyTakePropsChanged(takeId);
}
void McModelViews::clearTakeVideos() {
    m_videos->clear();
}
void McModelViews::addTakeVideo(const QString& videoId) {
    m_videos->addVideo(videoId);
}
void McModelViews::clearCameraViews() {
    m_cameraViews->clear();
}
void McModelViews::addCameraView(const QString& cameraId, const QString& videoId) {
    m_cameraViews->addCameraView(cameraId, videoId);
}
void McModelViews::resetActorProfiles(const QStringList& ids) {
    m_profiles->resetActorProfileIds(ids);
}
void McModelViews::addActorProfile(const QString& id) {
    m_profiles->addActorProfileId(id);
}
void McModelViews::removeActorProfile(const QString& id) {
    m_profiles->removeActorProfileId(id);
}
void McModelViews::actorProfileChanged(const QString& id) {
    m_profiles->notifyActorProfileChanged(id);
}
QObject* McModelViews::actorProfilesModel() const {
    return m_profiles;
}
