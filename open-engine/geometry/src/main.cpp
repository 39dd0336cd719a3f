// vorn-open-geometry: camera calibration and 3D motion from per-camera 2D keypoints.
#include "Geometry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>

#include <nlohmann/json.hpp>

namespace {

using vgeo::ErrorCode;
using vgeo::GeoError;

// Exit code for failures that carry an error code; other exceptions make main return 3.
constexpr int kFailure = 2;

// Throws instead of exiting, so the text reaches main's handler and is printed there as the
// message of an error line.
[[noreturn]] void usage(const std::string& why) {
    throw GeoError(ErrorCode::BadInput,
                   why + ". Usage: vorn-open-geometry calibrate --intrinsics I.json --keypoints-dir D "
                         "--subject-height-m H --out C.json | motion --calibration C.json --keypoints-dir D "
                         "--fps F --duration-ms N [--skeleton S.json] --out-dir O");
}

// Reads pairs of name and value from argv[2] on. The word after a name is taken as its value
// whatever it looks like. An optional name that was not given is absent from the map, so callers
// test count() before using [], which would insert an empty entry.
std::map<std::string, std::string> options(int argc, char** argv, const std::vector<std::string>& required,
                                           const std::vector<std::string>& optional) {
    std::map<std::string, std::string> out;
    for (int i = 2; i < argc; ++i) {
        const std::string key = argv[i];
        auto known = [&](const std::vector<std::string>& v) {
            return std::find(v.begin(), v.end(), key) != v.end();
        };
        if (!known(required) && !known(optional))
            usage("Unknown option " + key);
        if (i + 1 >= argc)
            usage("No value for " + key);
        if (out.count(key))
            usage("Option " + key + " given twice");
        out[key] = argv[++i];
    }
    for (const auto& r : required)
        if (!out.count(r))
            usage("Missing option " + r);
    return out;
}

// The whole text must be used up: "1.75m" stops after 4 of 5 characters and is refused. After an
// exception used is 0, which differs from the length of the text, and an empty text is caught by v
// still being 0. The finite check is needed because stod accepts "inf".
double positive(const std::string& text, const std::string& what) {
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || !std::isfinite(v) || v <= 0)
        usage(what + " must be a positive number, not \"" + text + "\"");
    return v;
}

// Remembers the last value printed, so the output strictly rises and repeated calls print nothing.
// The flush matters when stdout is a pipe, where lines would otherwise wait in the buffer.
void progress(int percent) {
    static int last = -1;
    percent = std::clamp(percent, 0, 100);
    if (percent <= last)
        return;
    last = percent;
    std::printf("PROGRESS %d\n", percent);
    std::fflush(stdout);
}

int runCalibrate(int argc, char** argv) {
    auto o = options(argc, argv, {"--intrinsics", "--keypoints-dir", "--subject-height-m", "--out"}, {});
    const double height = positive(o["--subject-height-m"], "--subject-height-m");
    progress(0);
    auto cams = vgeo::readIntrinsics(o["--intrinsics"]);
    const auto kps = vgeo::readKeypointsDir(o["--keypoints-dir"], cams);
    progress(5);
    // The callback's 0 to 100 is mapped to 5 to 95, for example 50 to 50, leaving the last step
    // for after the file is written.
    const auto calib =
        vgeo::calibrate(cams, kps, height, [](int p) { progress(5 + static_cast<int>(0.9 * p)); });
    vgeo::writeCalibration(o["--out"], calib);
    std::printf("reprojection error %.3f px\n", calib.reprojectionErrorPx);
    progress(100);
    return 0;
}

int runMotion(int argc, char** argv) {
    auto o = options(argc, argv, {"--calibration", "--keypoints-dir", "--fps", "--duration-ms", "--out-dir"},
                     {"--skeleton"});
    const double fps = positive(o["--fps"], "--fps");
    if (fps > 1000)
        usage("--fps must be at most 1000");
    const double durationMs = positive(o["--duration-ms"], "--duration-ms");
    // Together with the limit on fps this keeps the frame count within an int: a day at 1000 fps
    // is 86,400,000 frames and one more. Being whole, the value also loses nothing in the later
    // cast to long.
    if (durationMs != std::floor(durationMs) || durationMs > 24.0 * 3600 * 1000)
        usage("--duration-ms must be a whole number of milliseconds up to a day");
    namespace fs = std::filesystem;
    // With an error_code the check returns false instead of throwing, so an unreadable path is
    // also reported as bad input.
    std::error_code ec;
    if (!fs::is_directory(o["--out-dir"], ec))
        throw GeoError(ErrorCode::BadInput, "Output folder " + o["--out-dir"] + " does not exist");
    progress(0);
    vgeo::BoneMapping mapping;
    if (o.count("--skeleton"))
        mapping = vgeo::readBoneMapping(o["--skeleton"]);
    auto calib = vgeo::readCalibration(o["--calibration"]);
    const auto kps = vgeo::readKeypointsDir(o["--keypoints-dir"], calib.cameras);
    progress(5);
    // Counts the frame at time 0 too: 9876 ms at 30 fps is 296.28, hence 297 frames. The small
    // addend keeps a product that rounding left just under a whole number from losing a frame.
    const int frames = static_cast<int>(std::floor(durationMs / 1000.0 * fps + 1e-9)) + 1;
    vgeo::TriangulationStats stats;
    auto actors = vgeo::triangulate(calib.cameras, kps, fps, frames, &stats,
                                    [](int p) { progress(5 + static_cast<int>(0.75 * p)); });
    // A person seen only in bits (no hips with shoulders in any frame) gives no figure.
    std::erase_if(actors, [](const vgeo::Actor& a) {
        // The four joints must be present in the same frame. An actor with no frames also
        // satisfies none_of and is removed.
        return std::none_of(a.frames.begin(), a.frames.end(), [](const vgeo::Pose& p) {
            return p[vgeo::LHip] && p[vgeo::RHip] && p[vgeo::LShoulder] && p[vgeo::RShoulder];
        });
    });
    if (actors.empty())
        throw GeoError(ErrorCode::NoPerson, "No person found: no joints seen by two cameras at once");
    for (auto& a : actors)
        vgeo::smooth(a, fps);
    progress(85);
    // Every figure is built in memory before the first is written, so an exception while building
    // one leaves the output folder untouched.
    std::vector<std::string> glbs;
    for (std::size_t i = 0; i < actors.size(); ++i)
        glbs.push_back(vgeo::actorGlb(actors[i], fps, static_cast<long>(durationMs), mapping,
                                      "actor" + std::to_string(i + 1)));
    const fs::path out(o["--out-dir"]);
    for (std::size_t i = 0; i < glbs.size(); ++i)
        vgeo::writeFileAtomic((out / ("actor" + std::to_string(i + 1) + ".glb")).string(), glbs[i]);
    vgeo::writeFileAtomic((out / "pose3d.json").string(), vgeo::poseJson(actors, fps));
    std::printf("actors %zu, joints %ld, cameras dropped as outliers %ld\n", actors.size(), stats.points,
                stats.droppedCameras);
    progress(100);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2)
            usage("No command");
        const std::string cmd = argv[1];
        if (cmd == "calibrate")
            return runCalibrate(argc, argv);
        if (cmd == "motion")
            return runMotion(argc, argv);
        usage("Unknown command " + cmd);
    } catch (const GeoError& e) {
        // Empties stdout first, so the progress lines are out before the error appears on stderr.
        std::fflush(stdout);
        std::cerr << nlohmann::json{{"error", vgeo::codeName(e.code())}, {"message", e.what()}}.dump()
                  << std::endl;
        return kFailure;
    } catch (const std::exception& e) {
        // A fault of the program itself, not of its input: not one of the failure codes.
        std::fflush(stdout);
        std::cerr << "internal error: " << e.what() << std::endl;
        return 3;
    }
}
