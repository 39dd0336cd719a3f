#pragma once
// Filling a run folder with what the engine reads: the camera videos and calibrations under uniform
// names (cam01, cam02, ...), the rig and scene files and the actor-profile inputs. Runs on the job's
// pool task, so it works on value copies that the job takes on the GUI thread.

#include "CamCalibData.h"
#include "McActionSettingsData.h"
#include "McRig.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>

class McActorProfile;

namespace vorn::processing {

// One camera's video as the run needs it.
struct RunVideo {
    QString path;
    QSize size; // from the video's metadata; an invalid size leaves the camera out of prior observations
};
using RunVideoMap = std::map<QString, RunVideo>; // camera id -> video

// What the preparation needs of one actor profile, taken on the GUI thread.
struct RunActorProfile {
    QString actorId;
    QString actorName;
    bool isReady = false;
    QString exportFileName;                                 // "<id>_<name>.json"
    std::optional<nlohmann::ordered_json> exportedSkeleton; // none when it could not be made
    QString exportError;

    static RunActorProfile of(const McActorProfile& profile);
};
using RunActorProfileMap = std::map<QString, RunActorProfile>; // profile id -> profile

struct ActionRunFolderInputs {
    QString takeId;
    McActionSettingsData settings; // the take's action settings
    RunVideoMap videos;
    McRig rig;
    std::map<QString, CamCalibData> calibs; // the project's active calibration, camera id -> calibration
    RunActorProfileMap actorProfiles;       // the project's profiles
    QString diskCheckDir;                   // the folder whose volume must hold the run (the projects folder)
};

// What the preparation found for the run record.
struct ActionRunFolderResult {
    std::optional<QString> outputActorProfileId; // "ActorProfile" mode: the profile it creates
    std::optional<nlohmann::ordered_json> inputActorProfileCfgs; // track id -> configuration (map form)
};

// Refuses a run whose videos need more than the free space of dir's volume: required is three times
// the videos' size. Throws VornError "VN_080_001_0006".
void checkDiskSpaceForVideos(const QStringList& videoPaths, const QString& dir);

// The action run's inputs. The disk check comes first, so a refused run copies nothing. Throws
// VornError (disk space), std::invalid_argument (a rig source other than "default" or "user") and
// FileSystemError (a file that cannot be copied, written or renamed).
ActionRunFolderResult prepareActionRunFolder(const QString& runDir, const ActionRunFolderInputs& in);

// The calibration run's inputs: videos, an empty "calib" and "zoroz_calib_tmp". A non-empty diskCheckDir
// checks the disk space first.
void prepareCalibRunFolder(const QString& runDir, const RunVideoMap& videos,
                           const QString& diskCheckDir = {});

// The actor-profile inputs of the take's track configurations; nothing (with a logged warning naming
// the take) when a configuration is not valid or names a profile that is missing or not ready.
std::optional<nlohmann::ordered_json> prepareTrackActorProfiles(const QString& runDir, const QString& takeId,
                                                                const McActionSettingsData& settings,
                                                                const RunVideoMap& videos,
                                                                const RunActorProfileMap& profiles);

// A re-run of a finished action run: its clean-up removed the run's copies of the videos, which the
// engine reads again. Copies and renames them as the first run did when the "videos" folder is missing
// or empty; false (nothing done) when they are there.
bool restoreRunVideos(const QString& runDir, const RunVideoMap& videos);

// The regular files (not sub-folders) of src into dst, which is created. A missing src is an error.
void copyAllFiles(const QString& src, const QString& dst);
// Each video whose extension is a video extension, as "<camera id><extension>" in dst (created).
void copyVideos(const RunVideoMap& videos, const QString& dst);
// Gives every entry of both folders whose name has a dot the name "cam" + its position (from 1, at least
// two digits) in the sorted union of the base names, keeping its extension. Goes through temporary
// names, so that no file is overwritten by another's new name. An empty folder path stands for none.
void renameCamFiles(const QString& videosDir, const QString& calibDir);

} // namespace vorn::processing
