/*
 * Holds the folder names as shared constants, from which McRunDirFiles builds its paths and the
 * two keep-lists are made. A folder survives a clean-up only through its presence in the matching
 * list, so a new constant alone does not keep it.
 */
#pragma once
// Names of the sub-folders of a run folder, and which of them a finished run keeps.

#include <QSet>
#include <QString>

struct McRunSubDirNames {
    // The values are the names on disk: changing one means folders written under the old name are
    // no longer found.
    static inline const QString ActorProfile = QStringLiteral("actor_profile");
    static inline const QString ActorPriorObs = QStringLiteral("actor_prior_obs");
    static inline const QString SyncVis = QStringLiteral("sync_vis");
    static inline const QString CalibDetectVizDebug = QStringLiteral("calib_detect_viz_debug");
    static inline const QString ZorozVizDebug = QStringLiteral("zoroz_viz_debug");
    static inline const QString VisCalibArea = QStringLiteral("vis_calib_area");
    static inline const QString CalibQuality = QStringLiteral("calib_quality");
    static inline const QString Log = QStringLiteral("log");
    static inline const QString Calib = QStringLiteral("calib");
    static inline const QString Blender = QStringLiteral("blender");
    static inline const QString Props = QStringLiteral("props_anims");
    static inline const QString VideosProcessed = QStringLiteral("videos_processed");
    static inline const QString Pose2DTrack = QStringLiteral("pose2d_track");
    // The edited and backup tracks, the "cleanup" folder and "rig" are in neither keep-list.
    static inline const QString Pose2DTrackEdited = QStringLiteral("pose2d_track_edited");
    static inline const QString Pose2DTrackBackup = QStringLiteral("pose2d_track_backup");
    static inline const QString EditorDataDir = QStringLiteral("cleanup");
    static inline const QString Rig = QStringLiteral("rig");

    // Sub-folders the clean-up keeps after an action run and after a calibration run.
    static const QSet<QString>& actionRunSaveDirs();
    // Not a subset of the action list: calib_quality is kept here only.
    static const QSet<QString>& extrinsicRunSaveDirs();
};
