#pragma once
// The list models of the screens (take list, take videos, camera views, actor profiles) attached to the
// project manager, which drives them on the GUI thread.

#include "McProjectViews.h"

class McActorProfileModel;
class McCameraViewsModel;
class McTakeListModel;
class McTakeVideoModel;

class McModelViews : public McProjectViews {
public:
    // The three singleton models unless others are given; the actor profiles model is owned here.
    McModelViews(McTakeListModel* takes, McTakeVideoModel* videos, McCameraViewsModel* cameraViews,
                 QObject* modelParent);
    ~McModelViews() override;

    void resetTakes(const QStringList& takeIds) override;
    void addTake(const QString& takeId) override;
    void removeTake(const QString& takeId) override;
    void takeChanged(const QString& takeId) override;
    void clearTakeVideos() override;
    void addTakeVideo(const QString& videoId) override;
    void clearCameraViews() override;
    void addCameraView(const QString& cameraId, const QString& videoId) override;
    void resetActorProfiles(const QStringList& ids) override;
    void addActorProfile(const QString& id) override;
    void removeActorProfile(const QString& id) override;
    void actorProfileChanged(const QString& id) override;
    QObject* actorProfilesModel() const override;

    McActorProfileModel* profiles() const { return m_profiles; }

private:
    McTakeListModel* m_takes;
    McTakeVideoModel* m_videos;
    McCameraViewsModel* m_cameraViews;
    McActorProfileModel* m_profiles;
};
