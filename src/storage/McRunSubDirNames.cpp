/*
 * Builds each keep-list once, on its first call, and hands out a reference to that shared set.
 */
#include "McRunSubDirNames.h"

const QSet<QString>& McRunSubDirNames::actionRunSaveDirs() {
    static const QSet<QString> dirs{
        ActorProfile, ActorPriorObs, SyncVis, CalibDetectVizDebug, ZorozVizDebug, VisCalibArea, Log,
        Calib,        Blender,       Props,   VideosProcessed,     Pose2DTrack};
    return dirs;
}

// Keeps the calibration quality folder, which the action list lacks.
const QSet<QString>& McRunSubDirNames::extrinsicRunSaveDirs() {
    static const QSet<QString> dirs{SyncVis, CalibDetectVizDebug, VisCalibArea, CalibQuality, Log, Calib};
    return dirs;
}
