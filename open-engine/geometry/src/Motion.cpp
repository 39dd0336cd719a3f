#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

namespace vgeo {

namespace {
constexpr double kMinConfidence = 0.2;
constexpr double kOutlierPx = 12.0; // a camera further off than this from the others' point is dropped
} // namespace

std::vector<Actor> triangulate(const std::vector<Camera>& cams, const std::vector<CameraKeypoints>& kps,
                               double fps, int frameCount, TriangulationStats* stats,
                               const Progress& progress) {
    std::set<int> tracks;
    for (const auto& k : kps)
        for (const auto& frame : k.frames)
            for (const auto& p : frame)
                tracks.insert(p.track);
    std::vector<cv::Matx34d> P;
    for (const auto& c : cams)
        P.push_back(poseMatrix(c));
    TriangulationStats local;
    std::vector<Actor> actors;
    for (int track : tracks) {
        Actor actor;
        actor.track = track;
        actor.frames.resize(frameCount);
        bool any = false;
        for (int f = 0; f < frameCount; ++f) {
            const double time = f / fps;
            // The person's keypoints in each camera at this time, undistorted.
            std::vector<std::array<cv::Point2d, kJoints>> norm(cams.size());
            std::vector<std::array<double, kJoints>> conf(cams.size());
            for (std::size_t c = 0; c < cams.size(); ++c) {
                conf[c].fill(0);
                const long i = std::lround(time * kps[c].fps);
                if (i < 0 || i >= static_cast<long>(kps[c].frames.size()) ||
                    std::abs(i / kps[c].fps - time) > 0.5 / std::min(fps, kps[c].fps) + 1e-9)
                    continue;
                for (const auto& p : kps[c].frames[i]) {
                    if (p.track != track)
                        continue;
                    std::vector<cv::Point2d> px;
                    for (const auto& k : p.kp)
                        px.emplace_back(k.x, k.y);
                    const auto n = normalise(cams[c], px);
                    for (int j = 0; j < kJoints; ++j) {
                        norm[c][j] = n[j];
                        conf[c][j] = p.kp[j].c >= kMinConfidence ? p.kp[j].c : 0;
                    }
                    break;
                }
            }
            for (int j = 0; j < kJoints; ++j) {
                std::vector<std::size_t> use;
                for (std::size_t c = 0; c < cams.size(); ++c)
                    if (conf[c][j] > 0)
                        use.push_back(c);
                // Every camera's error against the point of a subset of cameras (worst first).
                auto solve = [&](const std::vector<std::size_t>& subset, double& worst) {
                    std::vector<cv::Matx34d> Ps;
                    std::vector<cv::Point2d> xs;
                    std::vector<double> ws;
                    for (auto c : subset) {
                        Ps.push_back(P[c]);
                        xs.push_back(norm[c][j]);
                        ws.push_back(conf[c][j]);
                    }
                    auto X = dlt(Ps, xs, ws);
                    worst = 1e9;
                    if (!X)
                        return X;
                    worst = 0;
                    for (auto c : subset) {
                        const Camera& cam = cams[c];
                        const cv::Vec3d p = cam.R * *X + cam.t;
                        const double e = p[2] > 0 ? std::hypot(cam.K(0, 0) * (p[0] / p[2] - norm[c][j].x),
                                                               cam.K(1, 1) * (p[1] / p[2] - norm[c][j].y))
                                                  : 1e9;
                        worst = std::max(worst, e);
                    }
                    return X;
                };
                double worst = 1e9;
                std::optional<cv::Vec3d> X;
                if (use.size() >= 2)
                    X = solve(use, worst);
                // While the cameras disagree, drop the one without which the others agree best: the
                // camera with the largest error is not always the wrong one (two cameras facing each
                // other share the error of either).
                while (worst > kOutlierPx && use.size() >= 3) {
                    double bestWorst = 1e18;
                    std::size_t drop = 0;
                    std::optional<cv::Vec3d> bestX;
                    for (std::size_t u = 0; u < use.size(); ++u) {
                        std::vector<std::size_t> rest = use;
                        rest.erase(rest.begin() + static_cast<long>(u));
                        double w = 0;
                        auto Y = solve(rest, w);
                        if (w < bestWorst) {
                            bestWorst = w;
                            drop = u;
                            bestX = Y;
                        }
                    }
                    use.erase(use.begin() + static_cast<long>(drop));
                    ++local.droppedCameras;
                    worst = bestWorst;
                    X = bestX;
                }
                if (worst > kOutlierPx)
                    X.reset();
                if (X) {
                    actor.frames[f][j] = X;
                    ++local.points;
                    any = true;
                }
            }
            if (progress && f % 50 == 0)
                progress(static_cast<int>(100.0 * f / std::max(1, frameCount)));
        }
        if (any)
            actors.push_back(std::move(actor));
    }
    if (stats)
        *stats = local;
    return actors;
}

void smooth(Actor& actor, double fps) {
    const int n = static_cast<int>(actor.frames.size());
    const int maxGap = std::max(1, static_cast<int>(std::lround(0.25 * fps)));
    const double sigma = std::max(0.6, 0.03 * fps);
    const int radius = static_cast<int>(std::ceil(2.5 * sigma));
    for (int j = 0; j < kJoints; ++j) {
        std::vector<std::optional<cv::Vec3d>> v(n);
        for (int f = 0; f < n; ++f)
            v[f] = actor.frames[f][j];
        // Short gaps are bridged linearly; longer ones stay empty.
        int last = -1;
        for (int f = 0; f < n; ++f) {
            if (!v[f])
                continue;
            if (last >= 0 && f - last > 1 && f - last - 1 <= maxGap)
                for (int g = last + 1; g < f; ++g) {
                    const double a = double(g - last) / (f - last);
                    v[g] = (1 - a) * *v[last] + a * *v[f];
                }
            last = f;
        }
        // Gaussian smoothing within each run of known frames.
        for (int f = 0; f < n; ++f) {
            if (!v[f]) {
                actor.frames[f][j].reset();
                continue;
            }
            cv::Vec3d sum(0, 0, 0);
            double wsum = 0;
            for (int d = -radius; d <= radius; ++d) {
                const int g = f + d;
                if (g < 0 || g >= n || !v[g])
                    continue;
                bool connected = true;
                for (int h = std::min(f, g); h <= std::max(f, g); ++h)
                    connected = connected && v[h].has_value();
                if (!connected)
                    continue;
                const double w = std::exp(-0.5 * d * d / (sigma * sigma));
                sum += w * *v[g];
                wsum += w;
            }
            actor.frames[f][j] = sum / wsum;
        }
    }
}

std::string poseJson(const std::vector<Actor>& actors, double fps) {
    nlohmann::ordered_json root;
    root["fps"] = fps;
    auto list = nlohmann::ordered_json::array();
    for (const auto& a : actors) {
        nlohmann::ordered_json actor;
        actor["track"] = a.track;
        auto frames = nlohmann::ordered_json::array();
        for (const auto& pose : a.frames) {
            auto joints = nlohmann::ordered_json::array();
            for (const auto& X : pose) {
                if (X)
                    joints.push_back({std::round((*X)[0] * 1e5) / 1e5, std::round((*X)[1] * 1e5) / 1e5,
                                      std::round((*X)[2] * 1e5) / 1e5});
                else
                    joints.push_back(nullptr);
            }
            frames.push_back(joints);
        }
        actor["frames"] = frames;
        list.push_back(actor);
    }
    root["actors"] = list;
    return root.dump() + "\n";
}

} // namespace vgeo
