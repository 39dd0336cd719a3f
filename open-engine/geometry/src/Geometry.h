// Calibration and motion from per-camera 2D keypoints of people.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vgeo {

constexpr int kJoints = 17;

enum Joint {
    Nose,
    LEye,
    REye,
    LEar,
    REar,
    LShoulder,
    RShoulder,
    LElbow,
    RElbow,
    LWrist,
    RWrist,
    LHip,
    RHip,
    LKnee,
    RKnee,
    LAnkle,
    RAnkle
};

enum class ErrorCode { BadInput, NoPerson, TooFewPoints, IdenticalViews, CalibNotConverged };
const char* codeName(ErrorCode code);

// A failure that the program reports with its code (exit status 2).
class GeoError : public std::runtime_error {
public:
    GeoError(ErrorCode code, const std::string& message)
        : std::runtime_error(message)
        , code_(code) {}
    ErrorCode code() const { return code_; }

private:
    ErrorCode code_;
};

struct Keypoint {
    double x = 0, y = 0, c = 0;
};

struct Person {
    int track = 0;
    std::array<Keypoint, kJoints> kp{};
};

struct CameraKeypoints {
    std::string camera;
    int width = 0, height = 0;
    double fps = 0;
    std::vector<std::vector<Person>> frames;
};

struct Camera {
    std::string name;
    cv::Matx33d K = cv::Matx33d::eye();
    std::vector<double> dist;
    cv::Matx33d R = cv::Matx33d::eye(); // world to camera
    cv::Vec3d t{0, 0, 0};
    int width = 0, height = 0;
    double reprojectionErrorPx = 0; // of this camera's observations, after a calibration

    cv::Vec3d centre() const { return -(R.t() * t); }
};

struct Volume {
    cv::Vec3d min{0, 0, 0}, max{0, 0, 0};
};

struct Calibration {
    std::vector<Camera> cameras; // in name order
    double reprojectionErrorPx = 0;
    Volume captureVolume;
};

using Progress = std::function<void(int percent)>;

// Segment lengths of an adult as fractions of the stature: the metric scale of a calibration comes
// from them and the subject's height, and the synthetic walk is built with them.
struct BodyProportions {
    static constexpr double shank = 0.246;         // knee to ankle
    static constexpr double thigh = 0.245;         // hip to knee
    static constexpr double trunk = 0.288;         // mid-hip to mid-shoulder
    static constexpr double neckToNose = 0.115;    // mid-shoulder to nose
    static constexpr double ankleHeight = 0.039;   // ground to ankle joint
    static constexpr double hipWidth = 0.191;      // between the hip joints
    static constexpr double shoulderWidth = 0.220; // between the shoulder joints
    static constexpr double upperArm = 0.186;
    static constexpr double foreArm = 0.146;
    static constexpr double sum() { return shank + thigh + trunk + neckToNose; }
};

// Reading and writing (Io.cpp).
std::string readSmallFile(const std::string& path, std::size_t limit);
void writeFileAtomic(const std::string& path, const std::string& data);
std::vector<Camera> readIntrinsics(const std::string& path);
Calibration readCalibration(const std::string& path);
void writeCalibration(const std::string& path, const Calibration& calib);
CameraKeypoints readKeypoints(const std::string& path);
std::vector<CameraKeypoints> readKeypointsDir(const std::string& dir, std::vector<Camera>& cameras);
std::string calibrationJson(const Calibration& calib);

// Calibration (Calibrate.cpp): cameras carry their intrinsics; their poses are estimated.
Calibration calibrate(std::vector<Camera> cameras, const std::vector<CameraKeypoints>& keypoints,
                      double subjectHeightM, const Progress& progress = {});

// Motion (Motion.cpp).
using Pose = std::array<std::optional<cv::Vec3d>, kJoints>;
struct Actor {
    int track = 0;
    std::vector<Pose> frames;
};
struct TriangulationStats {
    long points = 0, droppedCameras = 0;
};
std::vector<Actor> triangulate(const std::vector<Camera>& cameras,
                               const std::vector<CameraKeypoints>& keypoints, double fps, int frameCount,
                               TriangulationStats* stats = nullptr, const Progress& progress = {});
void smooth(Actor& actor, double fps);
std::string poseJson(const std::vector<Actor>& actors, double fps);

// Skeleton and animation (Skeleton.cpp).
struct BoneMapping {
    std::string rig;
    std::map<std::string, std::string> targetOf; // source bone -> rig bone
};
BoneMapping readBoneMapping(const std::string& path);
const std::vector<std::string>& sourceBones();
// The GLB bytes of one actor's animation, key frames from 0 to exactly durationMs.
std::string actorGlb(const Actor& actor, double fps, long durationMs, const BoneMapping& mapping,
                     const std::string& name);

// Undistorted normalised image coordinates of pixel points.
std::vector<cv::Point2d> normalise(const Camera& cam, const std::vector<cv::Point2d>& px);
cv::Point2d project(const Camera& cam, const cv::Vec3d& X);

} // namespace vgeo

namespace vgeo {
// Linear triangulation from normalised image points of cameras [R|t], each row pair weighted.
std::optional<cv::Vec3d> dlt(const std::vector<cv::Matx34d>& P, const std::vector<cv::Point2d>& x,
                             const std::vector<double>& w);
inline cv::Matx34d poseMatrix(const Camera& c) {
    return {c.R(0, 0), c.R(0, 1), c.R(0, 2), c.t[0],    c.R(1, 0), c.R(1, 1),
            c.R(1, 2), c.t[1],    c.R(2, 0), c.R(2, 1), c.R(2, 2), c.t[2]};
}
} // namespace vgeo
