/*
 * Fills a run folder in a fixed order: disk space and rig are checked, files are copied under
 * their camera ids, and one rename then gives them uniform names. prepareActionRunFolder and
 * prepareCalibRunFolder serve new runs and restoreRunVideos a repeated one; the three share
 * copyVideos and renameCamFiles. A video and its calibration belong together only through their
 * equal base name, the camera id, so for a new run the rename must see both folders at once and
 * come after the last copy. Failures leave as exceptions with nothing rolled back, while video and
 * calibration mismatches and unusable actor profiles are only logged.
 */
#include "RunFolderPrep.h"

#include "CamCalibFiles.h"
#include "FileOps.h"
#include "FileUrls.h"
#include "JsonFile.h"
#include "Log.h"
#include "McActorProfile.h"
#include "McRunSubDirNames.h"
#include "Paths.h"
#include "VnDesktopErrorCode.h"
#include "VornError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace vorn::processing {

namespace {

using Json = nlohmann::ordered_json;

const QString VideosDirName = QStringLiteral("videos");
const QString CalibTmpDirName = QStringLiteral("zoroz_calib_tmp");
const QString SceneDirName = QStringLiteral("scene");

QString sub(const QString& dir, const QString& name) {
    return QDir(dir).filePath(name);
}

// A camera id or rig name becomes a file or folder name: it must stay one plain name.
bool isPlainName(const QString& name) {
    // Both kinds of slash are refused on every platform, since either could lead the path out of
    // the folder that sub() joins it to, as "." and ".." would.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains('/') && !name.contains('\\') && !name.contains(QChar(0));
}

void requirePlainCameraId(const QString& cameraId) {
    if (!isPlainName(cameraId))
        throw FileSystemError("Invalid camera id for a run file name: '" + cameraId.toStdString() + "'");
}

void copyFileReplacing(const QString& src, const QString& dst) {
    // QFile::copy never overwrites, so an existing target has to go first. If the copy then fails,
    // the old file is already lost.
    if (entryExists(dst) && !QFile::remove(dst))
        throw FileSystemError("Cannot replace " + dst.toStdString());
    QFile in(src);
    if (!in.copy(dst))
        throw FileSystemError("Cannot copy " + src.toStdString() + " to " + dst.toStdString() + ": " +
                              in.errorString().toStdString());
}

QString idList(const QStringList& ids) {
    return "[" + ids.join(", ") + "]";
}

// Videos against the calibration: logged, never fatal (the engine names what it lacks).
void compareVideosWithCalibs(const RunVideoMap& videos, const std::map<QString, CamCalibData>& calibs) {
    QStringList videoIds, calibIds;
    QSet<QString> all;
    for (const auto& [id, v] : videos) {
        videoIds << id;
        all.insert(id);
    }
    for (const auto& [id, c] : calibs) {
        calibIds << id;
        all.insert(id);
    }
    QString msg;
    // With equal counts the sets can still differ, which shows as a union larger than either:
    // videos {a, b} and calibs {a, c} give three ids against two.
    if (videoIds.size() != calibIds.size())
        msg = QStringLiteral("number of videos %1 does not match number of calibs %2")
                  .arg(videoIds.size())
                  .arg(calibIds.size());
    else if (all.size() != videoIds.size())
        msg = "video names and calib names do not match: " + idList(videoIds) + " " + idList(calibIds);
    if (!msg.isEmpty())
        log::warning("invalid take videos vs calibs:  msg = {}", msg);
}

struct DottedEntry {
    QString dir;
    QString name;
    QString base;
    QString ext; // with its dot
};

// Splits at the last dot, so "a.b.mp4" gives base "a.b" and ext ".mp4". Sub-folders with a dot in
// their name are listed too, and a missing folder gives an empty list.
std::vector<DottedEntry> dottedEntries(const QString& dir) {
    std::vector<DottedEntry> out;
    if (dir.isEmpty()) // no folder (QDir would take the working folder)
        return out;
    const QDir d(dir);
    if (!d.exists())
        return out;
    for (const QString& name :
         d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const int dot = name.lastIndexOf('.');
        // A name whose only dot leads it is a hidden file without an extension, not a camera's file.
        if (dot <= 0)
            continue;
        out.push_back({dir, name, name.left(dot), name.mid(dot)});
    }
    return out;
}

} // namespace

RunActorProfile RunActorProfile::of(const McActorProfile& profile) {
    RunActorProfile p;
    p.actorId = profile.getActorId();
    p.actorName = profile.getActorName();
    p.isReady = profile.getIsReady();
    p.exportFileName = profile.exportFileName();
    // A skeleton that cannot be made must not stop the copying of the profiles. Its message is
    // kept and comes out in the log when prepareTrackActorProfiles needs the file.
    try {
        p.exportedSkeleton = profile.exportedSkeleton();
    } catch (const std::exception& e) {
        p.exportError = QString::fromUtf8(e.what());
    }
    return p;
}

void checkDiskSpaceForVideos(const QStringList& videoPaths, const QString& dir) {
    const double requiredMb = 3.0 * calcRequiredDiskSpaceMb(videoPaths);
    const double freeSpaceMb = calcFreeDiskSpaceMb(dir);
    // Space that is exactly enough passes: 500 MB of videos need 1500 MB, and 1500 MB free is
    // accepted.
    if (freeSpaceMb < requiredMb)
        throw errors::VornError(
            errors::VnDesktopErrorCode::VN_080_001_0006(), errors::Info(),
            fmt::format(
                "Not enough disk space available. Requires at least {:.1f} MB. Free space: {:.1f} MB.",
                requiredMb, freeSpaceMb));
}

void copyAllFiles(const QString& src, const QString& dst) {
    const QDir from(src);
    if (!from.exists())
        throw FileSystemError("Folder not found: " + src.toStdString());
    ensureDir(dst);
    for (const QFileInfo& fi : from.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        // The System filter can also list entries such as sockets or broken links, which cannot be
        // copied as files.
        if (!fi.isFile())
            continue;
        copyFileReplacing(fi.absoluteFilePath(), sub(dst, fi.fileName()));
    }
}

void copyVideos(const RunVideoMap& videos, const QString& dst) {
    ensureDir(dst);
    for (const auto& [cameraId, video] : videos) {
        // A skipped video leaves its camera without a file in the run. The later numbering then
        // counts that camera only if a calibration file carries its id.
        if (!isVideo(video.path)) {
            log::warning("Not a video file, not copied into the run: {}", video.path);
            continue;
        }
        requirePlainCameraId(cameraId);
        // Only the last suffix is kept, in its own case: camera "left" with "clip.old.MP4" becomes
        // "left.MP4".
        const QString ext = QFileInfo(video.path).suffix();
        copyFileReplacing(video.path, sub(dst, cameraId + (ext.isEmpty() ? QString() : "." + ext)));
    }
}

void renameCamFiles(const QString& videosDir, const QString& calibDir) {
    std::vector<DottedEntry> entries = dottedEntries(videosDir);
    for (DottedEntry& e : dottedEntries(calibDir))
        entries.push_back(std::move(e));

    // Code-point order: UTF-8 bytes compare in that order.
    std::vector<QByteArray> bases;
    for (const DottedEntry& e : entries)
        bases.push_back(e.base.toUtf8());
    std::sort(bases.begin(), bases.end());
    // One entry per base name is what gives a camera's video and calibration the same number. With
    // videos A and B but a calibration for B alone, B is still cam02 in both folders.
    bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
    auto newName = [&](const DottedEntry& e) {
        // The base is certain to be found, as the list was built from these same entries. Adding 1
        // makes numbers start at cam01; two digits are a minimum, so the hundredth base becomes
        // cam100.
        const auto pos = std::lower_bound(bases.begin(), bases.end(), e.base.toUtf8()) - bases.begin() + 1;
        return QStringLiteral("cam%1").arg(qlonglong(pos), 2, 10, QChar('0')) + e.ext;
    };

    // Every entry first moves to a temporary name of its own, so that no new name can meet a file that
    // has not moved yet (cam02 -> cam01 while cam01 -> cam02, and the like).
    std::vector<std::pair<QString, QString>> moves; // temporary path -> final path
    int counter = 0;
    for (const DottedEntry& e : entries) {
        QString tmp;
        // The counter runs on across both folders, and the loop steps past a temporary name that
        // is already taken, for instance one left by an interrupted rename.
        do {
            tmp = sub(e.dir, QStringLiteral(".vn-rename-%1-").arg(counter++) + e.name);
        } while (entryExists(tmp));
        const QString from = sub(e.dir, e.name);
        if (!QDir().rename(from, tmp))
            throw FileSystemError("Cannot rename " + from.toStdString() + " to " + tmp.toStdString());
        moves.emplace_back(tmp, sub(e.dir, newName(e)));
    }
    // Starts only when every entry has its temporary name. An exception in either loop leaves the
    // entries moved so far under the names they have then.
    for (const auto& [tmp, target] : moves) {
        if (entryExists(target))
            throw FileSystemError("Cannot rename " + tmp.toStdString() + ": " + target.toStdString() +
                                  " is already there");
        if (!QDir().rename(tmp, target))
            throw FileSystemError("Cannot rename " + tmp.toStdString() + " to " + target.toStdString());
    }
}

std::optional<Json> prepareTrackActorProfiles(const QString& runDir, const QString& takeId,
                                              const McActionSettingsData& settings, const RunVideoMap& videos,
                                              const RunActorProfileMap& profiles) {
    const TrackConfigMap& tracks = settings.tracksConfigs;
    // The three checks below run before any folder or file is made, and one bad track drops the
    // configurations of all tracks, not just its own.
    if (tracks.isEmpty())
        return std::nullopt;
    const QString prefix = "prep_track_actor_profiles: take_id " + takeId + ". invalid track config";
    for (const auto& [id, cfg] : tracks)
        if (!cfg.isValid()) {
            log::warning("{}", prefix);
            return std::nullopt;
        }
    for (const auto& [id, cfg] : tracks)
        if (!profiles.count(cfg.actorProfileId)) {
            log::warning("{}: actor profile not found", prefix);
            return std::nullopt;
        }
    // at() cannot throw here or further down, because the loop before has found every profile id.
    for (const auto& [id, cfg] : tracks)
        if (!profiles.at(cfg.actorProfileId).isReady) {
            log::warning("{}: actor profile not ready", prefix);
            return std::nullopt;
        }

    QMap<QString, QSize> sizes;
    for (const auto& [cameraId, video] : videos)
        if (video.size.isValid() && !video.size.isEmpty())
            sizes.insert(cameraId, video.size);

    Json cfgs = Json::object();
    // The keys are the track ids as text, so track 3 is stored under "3".
    for (const auto& [id, cfg] : tracks)
        formats::appendNewMember(cfgs, std::to_string(id), cfg.to_dict());

    const QString profileDir = ensureDir(sub(runDir, McRunSubDirNames::ActorProfile));
    const QString priorDir = ensureDir(sub(runDir, McRunSubDirNames::ActorPriorObs));
    for (const auto& [id, cfg] : tracks) {
        const RunActorProfile& profile = profiles.at(cfg.actorProfileId);
        const QString path = sub(profileDir, profile.exportFileName);
        try {
            // The missing skeleton is thrown so that it ends in the same log line as a failed
            // write. Either way the loop goes on: the track stays in the returned configurations
            // and its export below still runs, though its profile file may be missing.
            if (!profile.exportedSkeleton)
                throw std::runtime_error(profile.exportError.toStdString());
            formats::writeJsonFile(QFile::encodeName(path).toStdString(), *profile.exportedSkeleton);
        } catch (const std::exception& e) {
            log::error("Error saving actor profile to {}: {}", path, e.what());
        }
        // The camera numbers in the file are those of the take's camera ids (TrackConfig writes them).
        cfg.exportToEngine(profile.actorName, sizes, priorDir);
    }
    return cfgs;
}

ActionRunFolderResult prepareActionRunFolder(const QString& runDir, const ActionRunFolderInputs& in) {
    QStringList videoPaths;
    for (const auto& [id, v] : in.videos)
        videoPaths << v.path;
    if (!in.diskCheckDir.isEmpty())
        checkDiskSpaceForVideos(videoPaths, in.diskCheckDir);
    // The rig is checked before anything is made, so that a bad one leaves no half-filled folder.
    if (in.rig.source == QLatin1String("default") || in.rig.source == QLatin1String("user")) {
        if (!isPlainName(in.rig.name))
            throw std::invalid_argument("Invalid rig name: '" + in.rig.name.toStdString() + "'");
    }
    const QString rigDir = getRigDir(in.rig.name, in.rig.source); // throws for another source

    compareVideosWithCalibs(in.videos, in.calibs);

    ensureDir(runDir);
    const QString videosDir = ensureDir(sub(runDir, VideosDirName));
    const QString calibDir = ensureDir(sub(runDir, McRunSubDirNames::Calib));
    ensureDir(sub(runDir, CalibTmpDirName));

    // The camera id as file name is what later pairs this file with the camera's video. An id that
    // is not a plain name throws here, after the folders have been made.
    for (const auto& [cameraId, calib] : in.calibs) {
        requirePlainCameraId(cameraId);
        const QString path = sub(calibDir, cameraId + ".pkl");
        if (!entryExists(path))
            writeCalibPkl(path, calib);
    }

    copyAllFiles(rigDir, sub(runDir, McRunSubDirNames::Rig));
    copyAllFiles(getSceneDir(), sub(runDir, SceneDirName));
    copyVideos(in.videos, videosDir);
    ensureDir(sub(runDir, McRunSubDirNames::ActorProfile));
    ensureDir(sub(runDir, McRunSubDirNames::ActorPriorObs));

    ActionRunFolderResult result;
    // The mode decides first: in "ActorProfile" mode track configurations are ignored even when
    // there are some. In other modes an unset result means either no tracks or refused ones, and
    // the run folder is completed all the same.
    if (in.settings.actionTakeMode == ActionTakeMode::ActorProfile)
        result.outputActorProfileId = in.settings.linkedActorProfileId;
    else if (!in.settings.tracksConfigs.isEmpty())
        result.inputActorProfileCfgs =
            prepareTrackActorProfiles(runDir, in.takeId, in.settings, in.videos, in.actorProfiles);

    // Has to stay last. The numbers come from the base names in both folders, so a file added
    // afterwards would keep its camera id as its name.
    renameCamFiles(videosDir, calibDir);
    return result;
}

bool restoreRunVideos(const QString& runDir, const RunVideoMap& videos) {
    const QString videosDir = sub(runDir, VideosDirName);
    // A single entry with a dot in its name counts as "there", so a partly filled folder is left
    // as it is.
    if (!dottedEntries(videosDir).empty())
        return false;
    copyVideos(videos, videosDir);
    // The calibration files kept their run names: the videos alone get theirs, which come out the same
    // since the take's camera ids are the same.
    renameCamFiles(videosDir, QString());
    return true;
}

void prepareCalibRunFolder(const QString& runDir, const RunVideoMap& videos, const QString& diskCheckDir) {
    if (!diskCheckDir.isEmpty()) {
        QStringList videoPaths;
        for (const auto& [id, v] : videos)
            videoPaths << v.path;
        checkDiskSpaceForVideos(videoPaths, diskCheckDir);
    }
    ensureDir(runDir);
    const QString videosDir = ensureDir(sub(runDir, VideosDirName));
    const QString calibDir = ensureDir(sub(runDir, McRunSubDirNames::Calib));
    ensureDir(sub(runDir, CalibTmpDirName));
    copyVideos(videos, videosDir);
    // In a new folder "calib" is still empty, so the videos alone set the numbers. Files already
    // in it would be renamed and counted too.
    renameCamFiles(videosDir, calibDir);
}

} // namespace vorn::processing
