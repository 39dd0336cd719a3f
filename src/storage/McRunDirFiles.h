#pragma once
// Files inside a run folder (or a take's "run" folder): animations, visualisation videos, 2D tracks.

#include <QString>
#include <QStringList>

struct McRunDirFiles {
    static inline const QString TIMING = QStringLiteral("timing.pkl");
    static inline const QString RENDERED_VIDEO = QStringLiteral("rendered_video.mp4");

    static QString getSyncDataFilePath(const QString& runDir); // videos_processed/timing.pkl

    // Name rules for animation files (exposed for the filing code and tests).
    static bool isActorTrackGlb(const QString& fileName);
    static bool isPropGlb(const QString& fileName);
    // Actor tracks of the folder (not of sub-folders); the lone "main_vornia.glb" when there is none.
    static QStringList gatherActorTrackGlbFiles(const QString& dir);
    static QStringList gatherPropGlbFiles(const QString& dir);

    static QStringList getCalibTakeVizVideoFiles(const QString& resultDir);
    static QStringList getActionTakeVizVideoFiles(const QString& resultDir);
    static QStringList getProcessedVideoFiles(const QString& resultDir);

    static QStringList getPose2DTracksPaths(const QString& runDir);
    static QStringList getPose2DTracksEditedPaths(const QString& runDir);
    static QStringList getPose2DTracksBackupPaths(const QString& runDir);
    static bool hasPose2DTracksEditedPaths(const QString& runDir);
    // Copies "pose2d_track" into "pose2d_track_backup" unless the backup already holds as many files.
    static void ensureBackupPose2DTracks(const QString& runDir);
    // Replaces the files of "pose2d_track" by the edited ones, when there are any.
    static void copyEditedPoseTracks(const QString& runDir);
};
