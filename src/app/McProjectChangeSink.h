#pragma once
// Where the project manager sends each change of the active project that the list models show (take
// list, take videos, camera views, actor profiles). McListModelUpdater pushes them into the models; the
// project manager does not depend on the models' classes. Every call arrives on the GUI thread. The default
// does nothing (no screen attached: the command line, tests of the back end).

#include <QObject>
#include <QString>
#include <QStringList>

class McProjectChangeSink {
public:
    virtual ~McProjectChangeSink() = default;

    // Take list: all rows replaced, one added or removed, one row's values changed.
    virtual void resetTakes(const QStringList& takeIds) { Q_UNUSED(takeIds); }
    virtual void addTake(const QString& takeId) { Q_UNUSED(takeId); }
    virtual void removeTake(const QString& takeId) { Q_UNUSED(takeId); }
    virtual void takeChanged(const QString& takeId) { Q_UNUSED(takeId); }
    // Another process took the take's lock (holder names it) or released it (holder "").
    virtual void takeLockChanged(const QString& takeId, const QString& holder) {
        Q_UNUSED(takeId);
        Q_UNUSED(holder);
    }
    // Videos of the active take.
    virtual void clearTakeVideos() {}
    virtual void addTakeVideo(const QString& videoId) { Q_UNUSED(videoId); }
    // Camera views of the active take.
    virtual void clearCameraViews() {}
    virtual bool hasCameraView(const QString& cameraId) const {
        Q_UNUSED(cameraId);
        return false;
    }
    virtual void addCameraView(const QString& cameraId, const QString& videoId) {
        Q_UNUSED(cameraId);
        Q_UNUSED(videoId);
    }
    // Actor profiles of the project.
    virtual void resetActorProfiles(const QStringList& ids) { Q_UNUSED(ids); }
    virtual void addActorProfile(const QString& id) { Q_UNUSED(id); }
    virtual void removeActorProfile(const QString& id) { Q_UNUSED(id); }
    virtual void actorProfileChanged(const QString& id) { Q_UNUSED(id); }
    // The editor session: its take and status, both empty when none is active.
    virtual void editSessionChanged(const QString& takeId, const QString& status) {
        Q_UNUSED(takeId);
        Q_UNUSED(status);
    }
    // The actor profiles model as QML reads it (actorProfilesModel), or null.
    virtual QObject* actorProfilesModel() const { return nullptr; }
};
