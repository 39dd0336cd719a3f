#include "FileLimits.h"

#include <array>
#include <stdexcept>

namespace vorn::formats {

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// Each limit is far above the largest file of its kind that we or the engine write, and low enough
// that reading one costs a bounded amount of memory. Keep docs/decisions.md in step.
constexpr std::array<FileKindLimit, 18> limits{{
    {FileKind::ProjectFile, "project file", 16 * MiB},
    {FileKind::TakeFile, "take file", 16 * MiB},
    {FileKind::RunRecord, "run record", 16 * MiB},
    {FileKind::VideoMeta, "video metadata file", 1 * MiB},
    {FileKind::CalibMeta, "calibration meta file", 1 * MiB},
    {FileKind::ActorProfile, "actor profile", 16 * MiB},
    {FileKind::CalibYaml, "calibration YAML file", 1 * MiB},
    {FileKind::CalibPickle, "calibration pickle", 64 * MiB},
    {FileKind::CameraModelFile, "camera model file", 64 * MiB},
    {FileKind::CameraModelCatalogue, "camera model catalogue", 4 * MiB},
    {FileKind::SettingsIni, "settings file", 1 * MiB},
    {FileKind::TimingPickle, "timing file", 16 * MiB},
    {FileKind::InspectedPickle, "pickle", 256 * MiB},
    {FileKind::EnvFile, "environment file", 1 * MiB},
    {FileKind::OsRelease, "os-release file", 64 * KiB},
    {FileKind::EngineSettings, "engine settings file", 4 * MiB},
    {FileKind::GenProgress, "generator progress file", 1 * MiB},
    {FileKind::AnimationGlb, "animation file", 1024 * MiB},
}};

} // namespace

const FileKindLimit& fileKindLimit(FileKind kind) {
    for (const auto& l : limits)
        if (l.kind == kind)
            return l;
    throw std::logic_error("no size limit for a file kind");
}

std::string byteSizeText(std::uint64_t bytes) {
    if (bytes >= MiB && bytes % MiB == 0)
        return std::to_string(bytes / MiB) + " MiB";
    if (bytes >= KiB && bytes % KiB == 0)
        return std::to_string(bytes / KiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace vorn::formats
