/*
 * Finds the animation, video and 2D track files of a run folder by name, and moves 2D tracks
 * between their working, edited and backup folders. Every listing goes through plainFiles, so
 * results are full paths sorted by name, sub-folders are not searched, and a missing folder gives
 * an empty list. The copying methods throw FileSystemError at the first file that fails, leaving
 * what was done until then.
 */
#include "McRunDirFiles.h"

#include "FileUrls.h"
#include "McRunSubDirNames.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Plain files of a folder, sorted by name, full paths.
QStringList plainFiles(const QString& dir) {
    QStringList out;
    const QDir d(dir);
    if (!d.exists())
        return out;
    for (const QFileInfo& fi : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        out << fi.absoluteFilePath();
    return out;
}

QStringList videosIn(const QString& dir) {
    QStringList out;
    for (const QString& f : plainFiles(dir))
        if (vorn::isVideo(f))
            out << f;
    return out;
}

// Names without a dot are left out here, although the backup and replace steps below count and
// copy them.
QStringList trackFiles(const QString& dir) {
    QStringList out;
    for (const QString& f : plainFiles(dir))
        if (QFileInfo(f).fileName().contains('.'))
            out << f;
    return out;
}

// The name without its last extension, and the extension with its dot (".glb").
QString stemOf(const QString& fileName) {
    // A dot at position 0 starts no extension: ".glb" has the stem ".glb" and an empty extension,
    // so it matches neither animation rule.
    const int dot = fileName.lastIndexOf('.');
    return dot <= 0 ? fileName : fileName.left(dot);
}
QString extOf(const QString& fileName) {
    const int dot = fileName.lastIndexOf('.');
    return dot <= 0 ? QString() : fileName.mid(dot);
}

// QFile::copy refuses to overwrite, so an existing target has to be removed first.
void copyFileOver(const QString& src, const QString& dst) {
    if (QFileInfo::exists(dst) && !QFile::remove(dst))
        throw vorn::FileSystemError("Cannot replace " + dst.toStdString());
    if (!QFile::copy(src, dst))
        throw vorn::FileSystemError("Cannot copy " + src.toStdString() + " to " + dst.toStdString());
}

} // namespace

QString McRunDirFiles::getSyncDataFilePath(const QString& runDir) {
    return runDir + '/' + McRunSubDirNames::VideosProcessed + '/' + TIMING;
}

// "a1_vornia.glb" passes; "main_vornia.glb" fails on its prefix and "a1_vornia_retargeted.glb" on
// its ending. The comparison is case-sensitive, so ".GLB" fails too.
bool McRunDirFiles::isActorTrackGlb(const QString& fileName) {
    if (extOf(fileName) != QLatin1String(".glb"))
        return false;
    const QString stem = stemOf(fileName);
    return !stem.startsWith(QLatin1String("main_")) && !stem.endsWith(QLatin1String("_retargeted")) &&
           stem.endsWith(QLatin1String("_vornia"));
}

bool McRunDirFiles::isPropGlb(const QString& fileName) {
    return extOf(fileName) == QLatin1String(".glb") && stemOf(fileName).contains(QLatin1String("ball"));
}

// With "a1_vornia.glb" and "main_vornia.glb" present, only the first is returned; the main file
// counts only when no actor track exists.
QStringList McRunDirFiles::gatherActorTrackGlbFiles(const QString& dir) {
    QStringList tracks, mains;
    for (const QString& f : plainFiles(dir)) {
        const QString name = QFileInfo(f).fileName();
        if (isActorTrackGlb(name))
            tracks << f;
        else if (name == QLatin1String("main_vornia.glb"))
            mains << f;
    }
    if (!tracks.isEmpty())
        return tracks;
    return mains.size() == 1 ? mains : QStringList();
}

QStringList McRunDirFiles::gatherPropGlbFiles(const QString& dir) {
    QStringList out;
    for (const QString& f : plainFiles(dir))
        if (isPropGlb(QFileInfo(f).fileName()))
            out << f;
    return out;
}

QStringList McRunDirFiles::getCalibTakeVizVideoFiles(const QString& resultDir) {
    return videosIn(resultDir + '/' + McRunSubDirNames::CalibDetectVizDebug);
}
QStringList McRunDirFiles::getActionTakeVizVideoFiles(const QString& resultDir) {
    return videosIn(resultDir + '/' + McRunSubDirNames::ZorozVizDebug);
}
// The isVideo filter keeps other files of this folder, such as timing.pkl, out of the result.
QStringList McRunDirFiles::getProcessedVideoFiles(const QString& resultDir) {
    return videosIn(resultDir + '/' + McRunSubDirNames::VideosProcessed);
}

QStringList McRunDirFiles::getPose2DTracksPaths(const QString& runDir) {
    return trackFiles(runDir + '/' + McRunSubDirNames::Pose2DTrack);
}
QStringList McRunDirFiles::getPose2DTracksEditedPaths(const QString& runDir) {
    return trackFiles(runDir + '/' + McRunSubDirNames::Pose2DTrackEdited);
}
QStringList McRunDirFiles::getPose2DTracksBackupPaths(const QString& runDir) {
    return trackFiles(runDir + '/' + McRunSubDirNames::Pose2DTrackBackup);
}
bool McRunDirFiles::hasPose2DTracksEditedPaths(const QString& runDir) {
    return !getPose2DTracksEditedPaths(runDir).isEmpty();
}

void McRunDirFiles::ensureBackupPose2DTracks(const QString& runDir) {
    const QString backupDir = runDir + '/' + McRunSubDirNames::Pose2DTrackBackup;
    const QStringList tracks = plainFiles(runDir + '/' + McRunSubDirNames::Pose2DTrack);
    // The folder test matters when there are no tracks: a missing backup also counts 0 files, and
    // without the test it would never be created.
    if (QFileInfo(backupDir).isDir() && plainFiles(backupDir).size() == tracks.size())
        return;
    vorn::ensureDir(backupDir);
    for (const QString& f : tracks)
        copyFileOver(f, backupDir + '/' + QFileInfo(f).fileName());
}

// Makes no backup itself: the previous tracks survive only if ensureBackupPose2DTracks copied them
// earlier.
void McRunDirFiles::copyEditedPoseTracks(const QString& runDir) {
    const QStringList edited = plainFiles(runDir + '/' + McRunSubDirNames::Pose2DTrackEdited);
    // Must come before the removal below; otherwise a run without edits would lose its tracks.
    if (edited.isEmpty())
        return;
    const QString trackDir = vorn::ensureDir(runDir + '/' + McRunSubDirNames::Pose2DTrack);
    // Clearing first drops tracks that the edit removed: with a, b and c in place and only a and b
    // edited, c must not remain.
    for (const QString& f : plainFiles(trackDir))
        if (!QFile::remove(f))
            throw vorn::FileSystemError("Cannot remove " + f.toStdString());
    for (const QString& f : edited)
        copyFileOver(f, trackDir + '/' + QFileInfo(f).fileName());
}
