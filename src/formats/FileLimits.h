#pragma once
// The kinds of file the application reads and the largest file of each kind it will read. Every reader
// names its kind, so that a file far larger than any we write (a sparse file, a device, a mistake) is
// refused before anything is allocated for it. The table is in FileLimits.cpp and in docs/decisions.md.

#include <cstdint>
#include <string>

namespace vorn::formats {

enum class FileKind {
    ProjectFile,          // meta.json of a project
    TakeFile,             // .meta.json of a take
    RunRecord,            // .meta.json of a take's run folder
    VideoMeta,            // videos/<id>.json
    CalibMeta,            // .meta/calib_meta.json of a calibration
    ActorProfile,         // actor profile JSON and the skeleton file imported with it
    CalibYaml,            // one camera's calibration in OpenCV's YAML form
    CalibPickle,          // one camera's calibration in the engine's pickle form
    CameraModelFile,      // a user camera model (HDF5)
    CameraModelCatalogue, // the delivered camera_models.yaml
    SettingsIni,          // settings.ini beside the program
    TimingPickle,         // the engine's timing file of a run
    InspectedPickle,      // any pickle given to the command-line inspector
    EnvFile,              // KEY=VALUE files read for the error settings
    OsRelease,            // /etc/os-release for the system information
    EngineSettings,       // engine settings templates and a run's input_settings(_default).yaml
    GenProgress,          // the inference-engine generator's progress file
    AnimationGlb,         // a result animation (GLB) hashed for the 3D scene's conversion cache
};

struct FileKindLimit {
    FileKind kind;
    const char* name; // what the kind is called in messages: "project file"
    std::uint64_t maxBytes;
};

const FileKindLimit& fileKindLimit(FileKind kind);
inline std::uint64_t maxFileBytes(FileKind kind) {
    return fileKindLimit(kind).maxBytes;
}
// "1 MiB", "64 KiB", "123 bytes"
std::string byteSizeText(std::uint64_t bytes);

} // namespace vorn::formats
