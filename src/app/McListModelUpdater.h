#pragma once
// Pushes the project manager's changes into the list models of the screens (take list, take videos,
// camera views, actor profiles), on the GUI thread, and gives the models their look-ups in the active
// project.

#include "McProjectChangeSink.h"

class McActorProfileModel;
class McCameraViewsModel;
class McTakeListModel;
class McTakeVideoModel;

class McListModelUpdater : public McProjectChangeSink {
public:
    // The actor profiles model is made here (a child of modelParent). The take list, take videos and actor
    // profiles models find their rows in the active project from then on.
    McListModelUpdater(McTakeListModel* takes, McTakeVideoModel* videos, McCameraViewsModel* cameraViews,
                       QObject* modelParent);
    ~McListModelUpdater() override;

    void resetTakes(const QStringList& takeIds) override;
    void addTake(const QString& takeId) override;
    void removeTake(const QString& takeId) override;
    void takeChanged(const QString& takeId) override;
    void takeLockChanged(const QString& takeId, const QString& holder) override;
    void clearTakeVideos() override;
    void addTakeVideo(const QString& videoId) override;
    void clearCameraViews() override;
    bool hasCameraView(const QString& cameraId) const override;
    void addCameraView(const QString& cameraId, const QString& videoId) override;
    void resetActorProfiles(const QStringList& ids) override;
    void addActorProfile(const QString& id) override;
    void removeActorProfile(const QString& id) override;
    void actorProfileChanged(const QString& id) override;
    void editSessionChanged(const QString& takeId, const QString& status) override;
    QObject* actorProfilesModel() const override;

    McActorProfileModel* profiles() const { return m_profiles; }

private:
    McTakeListModel* m_takes;
    McTakeVideoModel* m_videos;
    McCameraViewsModel* m_cameraViews;
    McActorProfileModel* m_profiles;
};
