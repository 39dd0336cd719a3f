/*
 * Builds walking figures whose joint positions are known, then simulates what a ring of cameras
 * would detect of them. makeSyntheticRig places the cameras with lookAt, samples walker for each
 * actor and frame as the truth, and projects that truth into each camera, adding noise, gaps, side
 * swaps and outliers on the way. One random generator, seeded from the options, runs through
 * cameras, frames, actors and joints in that nesting, so adding or moving a draw changes the data
 * that follows it. The two JSON functions turn parts of a rig into text and leave writing files to
 * the caller.
 */
#include "Synthetic.h"

#include <cmath>
#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

namespace vgeo {

namespace {

// The vector must not be zero: its norm is the divisor, and the result would not be finite.
cv::Vec3d unit(const cv::Vec3d& v) {
    return v / cv::norm(v);
}

// Rodrigues' rotation formula; the axis must have unit length. With the axis along z and a = pi/2,
// the x axis turns into the y axis.
cv::Vec3d rotateAbout(const cv::Vec3d& v, const cv::Vec3d& axis, double a) {
    return v * std::cos(a) + axis.cross(v) * std::sin(a) + axis * axis.dot(v) * (1 - std::cos(a));
}

// One person's joints at time t, walking a wobbling circle; actor k starts k/n of the way round.
Pose walker(double t, double H, int actor, int actors, bool straight) {
    using B = BodyProportions;
    const double phase0 = 2 * CV_PI * actor / std::max(1, actors);
    const double speed = 1.0; // m/s
    const double r = 1.0 + 0.3 * std::sin(0.37 * t + phase0);
    // The angle advances as if the radius were a constant 1.1 m, so a lap takes 2 * pi * 1.1 = 6.9
    // s while r itself wanders between 0.7 and 1.3 m.
    const double a = phase0 + speed * t / 1.1;
    const cv::Vec3d up(0, 0, 1);
    // Round a wobbling circle counter-clockwise, or straight along x through the middle.
    const cv::Vec3d centre = straight ? cv::Vec3d(-2.0 + speed * t, 0.3 - 0.6 * actor, 0)
                                      : cv::Vec3d(r * std::cos(a), r * std::sin(a), 0);
    const cv::Vec3d f = straight ? cv::Vec3d(1, 0, 0) : unit(cv::Vec3d(-std::sin(a), std::cos(a), 0));
    // With up along z and f along x this gives +y, the walker's left; the side factors 1 and -1
    // below rely on that.
    const cv::Vec3d l = up.cross(f);
    const double gait = 2 * CV_PI * t / 1.1;

    // Legs relative to the hip centre, then the hips lifted so the standing ankle is at its height.
    auto leg = [&](double ph, double side, cv::Vec3d& hip, cv::Vec3d& knee, cv::Vec3d& ankle) {
        const double th = 0.35 * std::sin(ph);
        // The knee bend stays between 0.08 and 0.63 rad. It is subtracted from the thigh angle, so
        // the shank swings back and the knee never bends forwards.
        const double kappa = 0.08 + 0.55 * std::max(0.0, std::sin(ph - 0.9));
        hip = side * 0.5 * B::hipWidth * H * l;
        knee = hip + B::thigh * H * (-up * std::cos(th) + f * std::sin(th));
        ankle = knee + B::shank * H * (-up * std::cos(th - kappa) + f * std::sin(th - kappa));
    };
    cv::Vec3d lh, lk, la, rh, rk, ra;
    leg(gait, 1, lh, lk, la);
    leg(gait + CV_PI, -1, rh, rk, ra);
    // Both ankles hang below the hip centre, so their z is negative here and the minimum is the
    // lower foot. Adding hipZ puts that foot at exactly ankleHeight * H.
    const double hipZ = B::ankleHeight * H - std::min(la[2], ra[2]);
    const cv::Vec3d hipMid = centre + cv::Vec3d(0, 0, hipZ);
    const double lean = 0.06 + 0.03 * std::sin(2 * gait);
    const cv::Vec3d trunkDir = unit(up * std::cos(lean) + f * std::sin(lean));
    const cv::Vec3d shoMid = hipMid + B::trunk * H * trunkDir;

    Pose p;
    p[LHip] = hipMid + lh;
    p[LKnee] = hipMid + lk;
    p[LAnkle] = hipMid + la;
    p[RHip] = hipMid + rh;
    p[RKnee] = hipMid + rk;
    p[RAnkle] = hipMid + ra;
    p[LShoulder] = shoMid + 0.5 * B::shoulderWidth * H * l;
    p[RShoulder] = shoMid - 0.5 * B::shoulderWidth * H * l;
    // Reads the shoulder from p, so the shoulders must be set before the calls, and the elbow
    // before the wrist. The minus sign swings the arm against the leg of the same side; unit()
    // restores the bone length after the sideways term.
    auto arm = [&](Joint sho, Joint elb, Joint wri, double ph, double side) {
        const double sw = -0.3 * std::sin(ph);
        const cv::Vec3d upper = unit(-up * std::cos(sw) + f * std::sin(sw) + 0.12 * side * l);
        const cv::Vec3d fore = unit(-up * std::cos(sw + 0.35) + f * std::sin(sw + 0.35) + 0.05 * side * l);
        p[elb] = *p[sho] + B::upperArm * H * upper;
        p[wri] = *p[elb] + B::foreArm * H * fore;
    };
    arm(LShoulder, LElbow, LWrist, gait, 1);
    arm(RShoulder, RElbow, RWrist, gait + CV_PI, -1);
    // Head points relative to the mid-shoulder, turned a little from side to side.
    const double yaw = 0.3 * std::sin(0.5 * t + phase0);
    const cv::Vec3d noseDir = unit(0.88 * up + 0.47 * f);
    const double s = H / 1.75;
    auto head = [&](const cv::Vec3d& offset) { return shoMid + rotateAbout(offset, up, yaw); };
    const cv::Vec3d nose = B::neckToNose * H * noseDir;
    p[Nose] = head(nose);
    p[LEye] = head(nose + s * (-0.02 * f + 0.03 * up + 0.032 * l));
    p[REye] = head(nose + s * (-0.02 * f + 0.03 * up - 0.032 * l));
    p[LEar] = head(nose + s * (-0.10 * f + 0.01 * up + 0.075 * l));
    p[REar] = head(nose + s * (-0.10 * f + 0.01 * up - 0.075 * l));
    return p;
}

} // namespace

// The rows of R are the camera's right, down and forward axes in world coordinates, and t = -R *
// centre brings the camera's own centre to the origin. The view must not be vertical, since the
// cross product with z would then be zero.
Camera lookAt(const std::string& name, const cv::Vec3d& centre, const cv::Vec3d& target) {
    const cv::Vec3d z = unit(target - centre);
    const cv::Vec3d x = unit(z.cross(cv::Vec3d(0, 0, 1)));
    const cv::Vec3d y = z.cross(x);
    Camera c;
    c.name = name;
    c.R = cv::Matx33d(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
    c.t = -(c.R * centre);
    return c;
}

SyntheticRig makeSyntheticRig(const SyntheticOptions& o) {
    SyntheticRig rig;
    for (int i = 0; i < o.cameras; ++i) {
        // The first camera on the negative y side, the others round the ring.
        const double a = -CV_PI / 2 + 2 * CV_PI * i / o.cameras;
        char name[16];
        std::snprintf(name, sizeof name, "cam%02d", i + 1);
        Camera c = lookAt(name, {o.ringRadius * std::cos(a), o.ringRadius * std::sin(a), o.cameraHeight},
                          {0, 0, 1.0});
        c.K = o.K;
        c.dist = o.dist;
        c.width = o.width;
        c.height = o.height;
        rig.cameras.push_back(c);
    }
    const int frames = static_cast<int>(std::lround(o.seconds * o.fps));
    rig.truth.assign(o.actors, std::vector<Pose>(frames));
    for (int k = 0; k < o.actors; ++k)
        for (int f = 0; f < frames; ++f)
            rig.truth[k][f] = walker(f / o.fps, o.stature, k, o.actors, o.straight);
    std::mt19937 rng(o.seed);
    std::normal_distribution<double> noise(0.0, o.noisePx);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    for (const auto& cam : rig.cameras) {
        CameraKeypoints kp;
        kp.camera = cam.name;
        kp.width = o.width;
        kp.height = o.height;
        kp.fps = o.fps;
        kp.frames.resize(frames);
        for (int f = 0; f < frames; ++f)
            for (int k = 0; k < o.actors; ++k) {
                Person p;
                p.track = k;
                for (int j = 0; j < kJoints; ++j) {
                    const cv::Point2d px = project(cam, *rig.truth[k][f][j]);
                    const double x = px.x + noise(rng), y = px.y + noise(rng);
                    const bool dropped = uni(rng) < o.dropFraction;
                    // Seen keypoints get a confidence from 0.5 to 1, which keeps 0 free as the
                    // mark of a missing one.
                    const double c = 0.5 + 0.5 * uni(rng);
                    if (dropped || x < 0 || y < 0 || x >= o.width || y >= o.height)
                        p.kp[j] = {0, 0, 0};
                    else
                        p.kp[j] = {x, y, c};
                }
                // The exchange takes neighbours in pairs, which holds only while each left joint
                // is directly followed by its right one, starting at LEye.
                if (uni(rng) < o.swapFraction)
                    for (int j = LEye; j < kJoints; j += 2)
                        std::swap(p.kp[j], p.kp[j + 1]);
                // Missing keypoints stay missing. An outlier keeps its old confidence, so the
                // confidence does not give it away.
                for (auto& q : p.kp)
                    if (q.c > 0 && uni(rng) < o.outlierFraction)
                        q = {uni(rng) * o.width, uni(rng) * o.height, q.c};
                kp.frames[f].push_back(p);
            }
        rig.keypoints.push_back(std::move(kp));
    }
    return rig;
}

// Coordinates are rounded to three decimals, 123.45678 becoming 123.457. A frame without people
// stays as an empty array, so that position in the list remains the frame number.
std::string keypointsJson(const CameraKeypoints& k) {
    nlohmann::ordered_json root;
    root["camera"] = k.camera;
    root["width"] = k.width;
    root["height"] = k.height;
    root["fps"] = k.fps;
    auto frames = nlohmann::ordered_json::array();
    for (const auto& frame : k.frames) {
        auto people = nlohmann::ordered_json::array();
        for (const auto& p : frame) {
            auto kp = nlohmann::ordered_json::array();
            for (const auto& q : p.kp)
                kp.push_back({std::round(q.x * 1000) / 1000, std::round(q.y * 1000) / 1000,
                              std::round(q.c * 1000) / 1000});
            people.push_back({{"track", p.track}, {"kp", kp}});
        }
        frames.push_back(people);
    }
    root["frames"] = frames;
    return root.dump() + "\n";
}

// Writes only the lens and picture size, not R and t, so a calibration reading this gets no hint
// of the true poses. An empty dist becomes five zeros.
std::string intrinsicsJson(const std::vector<Camera>& cameras) {
    nlohmann::ordered_json cams = nlohmann::ordered_json::object();
    for (const auto& c : cameras) {
        nlohmann::ordered_json K = nlohmann::ordered_json::array();
        for (int r = 0; r < 3; ++r)
            K.push_back({c.K(r, 0), c.K(r, 1), c.K(r, 2)});
        cams[c.name] = {{"K", K},
                        {"dist", c.dist.empty() ? std::vector<double>(5, 0.0) : c.dist},
                        {"width", c.width},
                        {"height", c.height}};
    }
    return nlohmann::ordered_json{{"cameras", cams}}.dump(2) + "\n";
}

} // namespace vgeo
