// A generated rig with ground truth: people walking inside a ring of cameras, and the 2D keypoints the
// cameras would report. The accuracy benchmark and the tests run the real calibration and motion on it.
#pragma once

#include "Geometry.h"

namespace vgeo {

struct SyntheticOptions {
    int cameras = 4;
    double ringRadius = 4.0; // metres from the centre of the walk
    double cameraHeight = 2.2;
    cv::Matx33d K{1145.0, 0.0, 960.0, 0.0, 1145.0, 540.0, 0.0, 0.0, 1.0};
    std::vector<double> dist = std::vector<double>(5, 0.0);
    int width = 1920, height = 1080;
    double fps = 30;
    double seconds = 20;
    double noisePx = 1.0;
    double dropFraction = 0.05;
    double swapFraction = 0;    // people seen with left and right exchanged, as 2D models sometimes do
    double outlierFraction = 0; // keypoints anywhere in the picture
    double stature = 1.75;
    int actors = 1;
    bool straight = false; // a straight walk instead of a circle
    unsigned seed = 1;
};

struct SyntheticRig {
    std::vector<Camera> cameras;          // true poses, world z up, ground at z = 0
    std::vector<std::vector<Pose>> truth; // per actor, per frame, every joint
    std::vector<CameraKeypoints> keypoints;
};

SyntheticRig makeSyntheticRig(const SyntheticOptions& options);
// A camera at `centre` looking at `target` (z up).
Camera lookAt(const std::string& name, const cv::Vec3d& centre, const cv::Vec3d& target);
std::string keypointsJson(const CameraKeypoints& k);
std::string intrinsicsJson(const std::vector<Camera>& cameras);

} // namespace vgeo
