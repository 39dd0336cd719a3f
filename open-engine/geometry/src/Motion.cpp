/*
 * Turns the 2D tracks of several cameras into 3D motion. Triangulation first puts every camera on
 * one time grid, then joins tracks of different cameras into people by their epipolar distance,
 * and last solves each joint in each frame, leaving out cameras that disagree. Smoothing works in
 * place on one actor at a time and is meant to run between triangulation and the JSON output. The
 * steps share just the Actor layout: one pose per grid frame, with an empty optional for a joint
 * that has no position. Cameras and keypoint lists are matched by index, so both must be in the
 * same order.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include <nlohmann/json.hpp>

namespace vgeo {

namespace {
// Keypoints below this count as not seen.
constexpr double kMinConfidence = 0.2;
// A camera further off than this from the others' point is dropped: 12 px, or 0.55 % of the picture's
// diagonal for large pictures.
constexpr double kOutlierPx = 12.0;
// Takes over from the 12 px above a diagonal of about 2182 px: 1280x720 stays at 12 px, while
// 3840x2160, with a diagonal of 4406 px, gets 24.2 px.
constexpr double kOutlierOfDiagonal = 0.0055;
constexpr double kSamePersonPx = 20.0; // median epipolar distance under which two tracks are one person
constexpr int kMinSharedFrames = 5;

// One person as one camera saw it at one moment, undistorted.
struct View {
    int track;
    // Normalised coordinates; errors have to be multiplied by the focal length before they are
    // compared with a limit in pixels.
    std::array<cv::Point2d, kJoints> n;
    // 0 marks a joint as not seen, whatever its coordinates say.
    std::array<double, kJoints> c;
};

// A camera's track: the frames of the motion's time grid where it is seen.
struct Tracklet {
    std::size_t cam;
    int track;
    // Ascending and without repeats, because triangulate visits the grid in order and takes a
    // track once per frame. set_intersection and overlap depend on this.
    std::vector<int> frames;
};

// Median distance (px) of one track's joints from the epipolar lines of the other's, over the
// frames both are seen in; a negative value when they share too little.
double epipolarCost(const std::vector<Camera>& cams, const std::vector<std::vector<std::vector<View>>>& views,
                    const Tracklet& a, const Tracklet& b) {
    const Camera &ca = cams[a.cam], &cb = cams[b.cam];
    // R and t take camera a's coordinates to camera b's: with x_a = Ra X + ta, x_b = R x_a + t.
    const cv::Matx33d R = cb.R * ca.R.t();
    const cv::Vec3d t = cb.t - R * ca.t;
    // The matrix form of the cross product with t.
    const cv::Matx33d tx(0, -t[2], t[1], t[2], 0, -t[0], -t[1], t[0], 0);
    const cv::Matx33d E = tx * R; // x_b' E x_a = 0
    std::vector<int> shared;
    std::set_intersection(a.frames.begin(), a.frames.end(), b.frames.begin(), b.frames.end(),
                          std::back_inserter(shared));
    if (static_cast<int>(shared.size()) < kMinSharedFrames)
        return -1;
    // Long overlaps are sampled, which keeps the number of frames compared below 400: 1000 shared
    // frames give a step of 5 and 200 samples.
    const std::size_t step = std::max<std::size_t>(1, shared.size() / 200);
    auto find = [&](std::size_t cam, int f, int track) -> const View* {
        for (const auto& v : views[cam][f])
            if (v.track == track)
                return &v;
        return nullptr;
    };
    std::vector<double> d;
    for (std::size_t i = 0; i < shared.size(); i += step) {
        // Neither pointer can be null here: a frame enters a tracklet's list only together with
        // its View.
        const View* va = find(a.cam, shared[i], a.track);
        const View* vb = find(b.cam, shared[i], b.track);
        for (int j = 0; j < kJoints; ++j) {
            if (va->c[j] <= 0 || vb->c[j] <= 0)
                continue;
            const cv::Vec3d xa(va->n[j].x, va->n[j].y, 1), xb(vb->n[j].x, vb->n[j].y, 1);
            const cv::Vec3d lb = E * xa, la = E.t() * xb;
            const double r = xb.dot(lb);
            // The epipolar residual r is the same in both pictures. Divided by the length of the
            // line's normal it is a distance in normalised units, and the focal length turns that
            // into pixels: 0.01 at focal length 1000 is 10 px.
            const double db = std::abs(r) / std::hypot(lb[0], lb[1]) * cb.K(0, 0);
            const double da = std::abs(r) / std::hypot(la[0], la[1]) * ca.K(0, 0);
            d.push_back(0.5 * (da + db));
        }
    }
    // At least 15 joint distances are needed, as the shared frames may have few joints that both
    // cameras saw.
    if (d.size() < 3 * kMinSharedFrames)
        return -1;
    // The median lets a minority of badly detected joints pass without spoiling the match.
    // nth_element puts just this one element in place, which is cheaper than sorting.
    std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
    return d[d.size() / 2];
}

// Compares the spans from first to last frame, not the single frames: {0, 1, 9} and {4, 5} overlap
// although they share none. Both lists must be non-empty, which holds because a tracklet receives
// its first frame as soon as it is created.
bool overlap(const std::vector<int>& a, const std::vector<int>& b) {
    return !(a.back() < b.front() || b.back() < a.front());
}

} // namespace

// Each returned actor has exactly frameCount poses, with frame f at time f / fps. People for whom
// no joint could be placed are left out.
std::vector<Actor> triangulate(const std::vector<Camera>& cams, const std::vector<CameraKeypoints>& kps,
                               double fps, int frameCount, TriangulationStats* stats,
                               const Progress& progress) {
    // Every camera's people on the motion's time grid, undistorted once.
    std::vector<std::vector<std::vector<View>>> views(cams.size(),
                                                      std::vector<std::vector<View>>(frameCount));
    // Keyed by camera and track id together, since the same id in two cameras may be two people.
    std::map<std::pair<std::size_t, int>, std::size_t> trackletOf;
    std::vector<Tracklet> tracklets;
    for (std::size_t c = 0; c < cams.size(); ++c)
        for (int f = 0; f < frameCount; ++f) {
            const double time = f / fps;
            // Takes the video frame nearest in time. A slower video repeats frames: at 25 fps on a
            // 60 fps grid, f = 2 and f = 3 both use frame 1.
            const long i = std::lround(time * kps[c].fps);
            if (i < 0 || i >= static_cast<long>(kps[c].frames.size()) ||
                std::abs(i / kps[c].fps - time) > 0.5 / std::min(fps, kps[c].fps) + 1e-9)
                continue;
            for (const auto& p : kps[c].frames[i]) {
                if (std::any_of(views[c][f].begin(), views[c][f].end(),
                                [&](const View& v) { return v.track == p.track; }))
                    continue; // a track twice in one frame: the first one counts
                std::vector<cv::Point2d> px;
                for (const auto& k : p.kp)
                    px.emplace_back(k.x, k.y);
                // All joints are converted, even the unseen ones, so that n[j] stays joint j.
                const auto n = normalise(cams[c], px);
                View v{p.track, {}, {}};
                for (int j = 0; j < kJoints; ++j) {
                    v.n[j] = n[j];
                    v.c[j] = p.kp[j].c >= kMinConfidence ? p.kp[j].c : 0;
                }
                views[c][f].push_back(v);
                // emplace stores the index only for a new key, and size() is then the place that
                // push_back fills next. The two must stay together.
                auto [it, fresh] = trackletOf.emplace(std::pair{c, p.track}, tracklets.size());
                if (fresh)
                    tracklets.push_back({c, p.track, {}});
                tracklets[it->second].frames.push_back(f);
            }
        }
    if (progress)
        progress(10);

    // People across the cameras: track ids are a camera's own, so tracks are joined where their
    // joints lie on each other's epipolar lines, closest first. A group never holds two tracks of one
    // camera at the same time; a camera's track that ends and one that starts later may both join.
    struct Edge {
        double cost;
        std::size_t a, b;
    };
    std::vector<Edge> edges;
    for (std::size_t a = 0; a < tracklets.size(); ++a)
        for (std::size_t b = a + 1; b < tracklets.size(); ++b)
            if (tracklets[a].cam != tracklets[b].cam) {
                const double cost = epipolarCost(cams, views, tracklets[a], tracklets[b]);
                // The limit applies to the cost before the preference: a pair at 21 px is refused
                // even with equal ids, though 0.8 times that would lie below 20.
                if (cost >= 0 && cost < kSamePersonPx)
                    // Equal ids are the same person when the take's tracking boxes gave them: a small
                    // preference settles near-ties that way.
                    edges.push_back({cost * (tracklets[a].track == tracklets[b].track ? 0.8 : 1.0), a, b});
            }
    std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.cost < y.cost; });
    // group gives the group of a tracklet and members the reverse; both have to change together in
    // a merge.
    std::vector<std::size_t> group(tracklets.size());
    std::iota(group.begin(), group.end(), 0);
    std::vector<std::vector<std::size_t>> members(tracklets.size());
    for (std::size_t i = 0; i < tracklets.size(); ++i)
        members[i] = {i};
    for (const Edge& e : edges) {
        // Copies, not references, because group is rewritten during the merge below.
        const std::size_t ga = group[e.a], gb = group[e.b];
        if (ga == gb)
            continue;
        // Members of both groups are compared pairwise, not just the two ends of the edge, since
        // earlier merges may have brought in other tracks of the same camera.
        bool clash = false;
        for (std::size_t x : members[ga])
            for (std::size_t y : members[gb])
                clash = clash || (tracklets[x].cam == tracklets[y].cam &&
                                  overlap(tracklets[x].frames, tracklets[y].frames));
        if (clash)
            continue;
        for (std::size_t y : members[gb]) {
            group[y] = ga;
            members[ga].push_back(y);
        }
        members[gb].clear();
    }
    std::vector<std::vector<std::size_t>> people;
    // Edges join different cameras only, so a group of two or more tracks has at least two
    // cameras. Groups emptied by a merge drop out here too.
    for (const auto& m : members)
        if (m.size() >= 2) // one camera alone places nobody
            people.push_back(m);
    // Each person is named by the smallest track id among their tracks, unless another took it already.
    std::vector<int> names;
    for (auto& m : people) {
        int name = tracklets[m[0]].track;
        for (auto i : m)
            name = std::min(name, tracklets[i].track);
        names.push_back(name);
    }
    std::vector<std::size_t> order(people.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return names[x] < names[y]; });

    std::vector<cv::Matx34d> P;
    double diagonal = 0;
    for (const auto& c : cams) {
        P.push_back(poseMatrix(c));
        diagonal = std::max(diagonal, std::hypot(c.width, c.height));
    }
    const double outlierPx = std::max(kOutlierPx, kOutlierOfDiagonal * diagonal);
    TriangulationStats local;
    std::vector<Actor> actors;
    std::set<int> taken;
    // New names start above the highest one, so they cannot collide with a name still to come.
    // Names 1, 1 and 4 become 1, 5 and 4.
    int nextName = names.empty() ? 0 : *std::max_element(names.begin(), names.end()) + 1;
    std::size_t done = 0;
    for (std::size_t who : order) {
        Actor actor;
        actor.track = taken.count(names[who]) ? nextName++ : names[who];
        taken.insert(actor.track);
        actor.frames.resize(frameCount);
        bool any = false;
        for (int f = 0; f < frameCount; ++f) {
            std::vector<std::array<cv::Point2d, kJoints>> norm(cams.size());
            std::vector<std::array<double, kJoints>> conf(cams.size());
            for (std::size_t c = 0; c < cams.size(); ++c) {
                conf[c].fill(0);
                // A person may have several tracks from one camera, but their spans do not
                // overlap, so at most one of them supplies this frame.
                for (std::size_t t : people[who]) {
                    if (tracklets[t].cam != c)
                        continue;
                    for (const auto& v : views[c][f])
                        if (v.track == tracklets[t].track) {
                            norm[c] = v.n;
                            conf[c] = v.c;
                        }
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
                    // Stays this large when no point is found, so that the loop below treats a
                    // failed solution like a gross disagreement and tries fewer cameras.
                    worst = 1e9;
                    if (!X)
                        return X;
                    worst = 0;
                    for (auto c : subset) {
                        const Camera& cam = cams[c];
                        const cv::Vec3d p = cam.R * *X + cam.t;
                        // The error is measured against the undistorted point and scaled by the
                        // focal lengths, so the lens model is not needed again. A point behind a
                        // camera that saw it cannot be right and gets the huge error.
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
                while (worst > outlierPx && use.size() >= 3) {
                    // Above the 1e9 of a failed solution, so that a camera is chosen for removal
                    // even when every subset fails.
                    double bestWorst = 1e18;
                    std::size_t drop = 0;
                    std::optional<cv::Vec3d> bestX;
                    for (std::size_t u = 0; u < use.size(); ++u) {
                        std::vector<std::size_t> rest = use;
                        // Each round tries every subset with one camera less. It stops at two
                        // cameras, where a disagreement no longer shows which of them is wrong.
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
                // What remains is a pair that still disagrees or a joint seen by fewer than two
                // cameras; it stays empty rather than get a doubtful position.
                if (worst > outlierPx)
                    X.reset();
                if (X) {
                    actor.frames[f][j] = X;
                    ++local.points;
                    any = true;
                }
            }
            // The first 10 percent went to loading the views; the rest is shared evenly among
            // people and frames, with done counting the people finished.
            if (progress && f % 50 == 0)
                progress(10 + static_cast<int>(90.0 * (done * frameCount + f) /
                                               std::max<std::size_t>(1, people.size() * frameCount)));
        }
        if (any)
            actors.push_back(std::move(actor));
        ++done;
    }
    if (stats)
        *stats = local;
    return actors;
}

void smooth(Actor& actor, double fps) {
    const int n = static_cast<int>(actor.frames.size());
    // A quarter of a second: 15 frames at 60 fps, and at least one frame at very low rates.
    const int maxGap = std::max(1, static_cast<int>(std::lround(0.25 * fps)));
    // In frames: 0.03 s is 1.8 frames at 60 fps, with a radius of 5. Below 20 fps the floor of 0.6
    // applies, with a radius of 2.
    const double sigma = std::max(0.6, 0.03 * fps);
    const int radius = static_cast<int>(std::ceil(2.5 * sigma));
    for (int j = 0; j < kJoints; ++j) {
        // The filter reads from this copy, so frames already smoothed do not feed into the
        // following ones.
        std::vector<std::optional<cv::Vec3d>> v(n);
        for (int f = 0; f < n; ++f)
            v[f] = actor.frames[f][j];
        // Short gaps are bridged linearly; longer ones stay empty.
        int last = -1;
        for (int f = 0; f < n; ++f) {
            if (!v[f])
                continue;
            // f - last - 1 is the number of empty frames. Gaps before the first known frame or
            // after the last have no second end and stay open.
            if (last >= 0 && f - last > 1 && f - last - 1 <= maxGap)
                for (int g = last + 1; g < f; ++g) {
                    // With last = 10 and f = 14, frame 11 gets a = 0.25: three quarters of frame
                    // 10 and one quarter of frame 14.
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
                // A neighbour counts only if every frame up to it is known; otherwise positions
                // from before and after a long gap would be mixed.
                bool connected = true;
                for (int h = std::min(f, g); h <= std::max(f, g); ++h)
                    connected = connected && v[h].has_value();
                if (!connected)
                    continue;
                const double w = std::exp(-0.5 * d * d / (sigma * sigma));
                sum += w * *v[g];
                wsum += w;
            }
            // Dividing by the weights actually used makes up for neighbours missing at the ends of
            // a run. wsum cannot be 0, as the frame itself always adds a weight of 1.
            actor.frames[f][j] = sum / wsum;
        }
    }
}

// Joints are written in the order of the Joint enum, with null for an empty one, so that the
// position in the list still tells which joint it is.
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
                // Rounded to five decimals, which keeps the text short: 1.2345678 becomes 1.23457.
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
