#pragma once
// Owner of every video of the open project: loads them from the project's videos folder, copies new
// files in, serves them by id, and keeps their thumbnails made.

#include "McTakeVideo.h"
#include "OrderedMap.h"
#include "UploadStatus.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

class McTake;

using TakeCameraVideos = vorn::OrderedMap<QString, McTakeVideo*>; // camera id -> video
class VideosModel;

class McVideoManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* videosModel READ videosModelObject CONSTANT)

public:
    static McVideoManager* Instance();
    // The application uses Instance(); tests may make managers of their own.
    explicit McVideoManager(QObject* parent = nullptr);
    ~McVideoManager() override;

    VideosModel* videosModel() const { return m_model; }
    QString videosDir() const { return m_videosDir; }

    // Called once at start-up; there is nothing to set up.
    Q_INVOKABLE void initialize();

    // Replaces every video by those of the project's videos folder (created when missing): each file
    // with a video extension and a metadata file beside it. False when the folder cannot be made.
    Q_INVOKABLE bool loadProjectVideos(const QString& projectId);

    // The base name without its last extension.
    static QString exactVideoIdFromVideoPath(const QString& path);

    Q_INVOKABLE McTakeVideo* getVideo(const QString& videoId) const;
    QList<McTakeVideo*> getVideosFromStatus(UploadStatus status) const;
    QList<McTakeVideo*> videos() const { return m_videos.values(); }

    // Copies the file into the videos folder and registers its video; null (with a warning) for a missing
    // file, a known id or a copy that failed. May be called from a thread-pool task: the object is moved to
    // this manager's thread, and the registration (parent, map, model row, thumbnails) runs on the GUI
    // thread while the task waits.
    McTakeVideo* importVideo(const QString& videoPath, const QString& cameraId);

    // Starts one thumbnail task for the videos without a thumbnail that no task is handling yet.
    void generateThumbnails();

    // The take's camera videos known to this manager (camera id -> video, in the take's order); pairs
    // whose video id is unknown are left out.
    TakeCameraVideos getTakeCameraVideos(const McTake* take) const;
    // The summed file sizes of those videos, in MiB.
    double calcTakeVideosSizeMb(const McTake* take) const;

private:
    QObject* videosModelObject() const;
    void onThumbnailGenerated(const QString& videoId, const QString& thumbnailPath);
    // The steps of importVideo. Reserving the id happens on the GUI thread, so that two tasks never
    // import the same id at once; gives the videos folder of the reservation, empty when refused.
    QString reserveImport(const QString& videoId, const QString& videoPath);
    void releaseImport(const QString& videoId);
    // Copies the file into the videos folder (unless it is the project's copy already) after removing
    // what an earlier video of that id left; false (logged) when it failed.
    static bool copyIntoVideosDir(const QString& videoPath, const QString& target, bool inPlace);
    // The record with its metadata file, moved to this object's thread; null (logged) when the file
    // could not be written (the copy is removed again then).
    McTakeVideo* createImportedVideo(const QString& videoId, const QString& videoPath, const QString& target,
                                     const QString& cameraId, bool inPlace);
    // On the GUI thread: the video joins the list if its project is still the loaded one.
    bool registerImportedVideo(McTakeVideo* video, const QString& videosDir);
    // The video, already in the map, joins the list; its row follows its upload status (the gallery's
    // square).
    void addToList(McTakeVideo* video);

    QMap<QString, McTakeVideo*> m_videos;
    VideosModel* m_model;
    QString m_videosDir;
    QSet<QString> m_pendingImports;     // ids reserved by imports in progress
    QSet<QString> m_thumbnailsInFlight; // video paths in a queued or running thumbnail task
};
