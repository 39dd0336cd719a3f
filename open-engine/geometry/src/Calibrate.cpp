/*
 * Works out where a group of cameras stand and look from the body joints they see at the same
 * moments, with no calibration board. Detections are lined up in time and paired between cameras,
 * each pair yields a relative pose, and the poses are chained from the strongest pair outwards. A
 * non-linear refinement then moves poses and joint positions together. Up to there the unit of
 * length is arbitrary; the person's stature turns it into metres, and the feet and hips set the
 * world axes. The order matters, as the floor fit and the later distance checks use thresholds in
 * metres.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include <ceres/ceres.h>
#include <ceres/product_manifold.h>
#include <ceres/rotation.h>
#include <ceres/sphere_manifold.h>
#include <glog/logging.h>
#include <opencv2/calib3d.hpp>

namespace vgeo {

namespace {

// Detections below this are not collected, and a camera with nothing at or above it counts as
// seeing nobody.
constexpr double kMinConfidence = 0.3;
// Least joints two cameras must share before a pose is tried; half of it is the least number of
// inliers, and the refinement needs as many triangulated points.
constexpr int kMinPairPoints = 40;
constexpr int kMaxSamples = 900;  // time samples used for the calibration
constexpr double kRansacPx = 6.0; // essential-matrix inlier threshold: loose, the refinement follows
// Above this mean error the refinement did not converge: 8 px, or 0.8 % of the picture's diagonal for
// large pictures, where the keypoints' own error grows with the resolution.
constexpr double kMaxMeanErrorPx = 8;
// Overtakes the fixed 8 px once the diagonal passes 1000 px: a 1920 x 1080 picture has a diagonal
// of about 2203 px and so allows about 17.6 px.
constexpr double kMaxMeanErrorOfDiagonal = 0.008;
// Cameras closer than this share of their distance to the person, turned less than this many radians
// apart, see the same picture.
constexpr double kMinBaselineShare = 0.05;

// The geometry works on n, while px serves to tell whether two cameras show the same picture. The
// confidence doubles as a state: above 0 is usable, 0 is unseen, and -1 marks an entry claimed
// while collecting.
struct Obs {
    cv::Point2d n;  // undistorted, normalised
    cv::Point2d px; // as detected
    double c = 0;
};

// obs[camera][sample][joint]; c == 0 where the joint is not seen.
using Observations = std::vector<std::vector<std::array<Obs, kJoints>>>;

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values, so {1, 2, 3, 4} gives 3.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    const auto mid = v.begin() + v.size() / 2;
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Observations are grouped in slots whose joints correspond across the cameras. Track ids are each
// camera's own unless the take's tracking boxes gave them, so moments where every camera sees one
// person at most are used alone where there are enough of them (a slot per moment, ids ignored); a
// take with people together throughout falls back on the ids (a slot per track and moment).
Observations collect(const std::vector<Camera>& cams, const std::vector<CameraKeypoints>& kps) {
    // The first camera's frame rate sets the time grid; the other cameras are looked up at their
    // nearest frame.
    const double fps0 = kps[0].fps;
    double duration = 0;
    for (const auto& k : kps)
        duration = std::max(duration, k.frames.size() / k.fps);
    // The small term keeps a product such as 899.9999999999 from being floored to one frame too
    // few.
    const int total = static_cast<int>(std::floor(duration * fps0 + 1e-9));
    // Rounds up so that the samples stay within the limit: 1800 frames give a step of 2 and 900
    // samples, 2000 frames a step of 3 and 667 samples.
    const int step = std::max(1, (total + kMaxSamples - 1) / kMaxSamples);
    std::vector<double> times;
    for (int i = 0; i < total; i += step)
        times.push_back(i / fps0);
    // Gives the people in the camera's nearest frame, or null past its end or when that frame is
    // over half a grid step away. With a 30 fps grid and a 10 fps camera, t = 1/30 s rounds to
    // frame 0, which is 33 ms off against 17 ms allowed, so that moment is skipped for this
    // camera.
    auto frameAt = [&](std::size_t c, double t) -> const std::vector<Person>* {
        const long f = std::lround(t * kps[c].fps);
        if (f < 0 || f >= static_cast<long>(kps[c].frames.size()) ||
            std::abs(f / kps[c].fps - t) > 0.5 / fps0)
            return nullptr;
        return &kps[c].frames[f];
    };
    // A moment stays single until some camera shows two or more people; seenBy counts the cameras
    // showing exactly one.
    std::vector<bool> single(times.size(), true);
    std::vector<int> seenBy(times.size(), 0);
    for (std::size_t c = 0; c < cams.size(); ++c)
        for (std::size_t s = 0; s < times.size(); ++s)
            if (const auto* people = frameAt(c, times[s])) {
                single[s] = single[s] && people->size() <= 1;
                seenBy[s] += people->size() == 1;
            }
    std::size_t singles = 0, crowded = 0;
    for (std::size_t s = 0; s < times.size(); ++s) {
        // A lone person seen by one camera gives nothing to match, so two views are required here.
        singles += single[s] && seenBy[s] >= 2;
        crowded += !single[s];
    }
    const bool byMoment = crowded == 0 || singles >= 100;
    // Slots are numbered in order of first appearance: emplace leaves an existing key alone, so
    // cameras that share a key share its slot.
    std::map<std::pair<std::size_t, int>, std::size_t> slotOf;
    auto key = [&](std::size_t s, int track) { return std::pair{s, byMoment ? 0 : track}; };
    for (std::size_t c = 0; c < cams.size(); ++c)
        for (std::size_t s = 0; s < times.size(); ++s)
            if (const auto* people = frameAt(c, times[s]))
                if (!byMoment || single[s])
                    for (const auto& p : *people)
                        slotOf.emplace(key(s, p.track), slotOf.size());

    Observations obs(cams.size(), std::vector<std::array<Obs, kJoints>>(slotOf.size()));
    for (std::size_t c = 0; c < cams.size(); ++c) {
        // These three lists run in parallel, so that a camera's points can be undistorted in one
        // call and then put back by index.
        std::vector<cv::Point2d> px;
        std::vector<std::pair<std::size_t, int>> where;
        std::vector<double> conf;
        for (std::size_t s = 0; s < times.size(); ++s) {
            const auto* people = frameAt(c, times[s]);
            if (!people || (byMoment && !single[s]))
                continue;
            for (const auto& p : *people) {
                const std::size_t slot = slotOf.at(key(s, p.track));
                for (int j = 0; j < kJoints; ++j)
                    if (p.kp[j].c >= kMinConfidence && obs[c][slot][j].c == 0) {
                        px.emplace_back(p.kp[j].x, p.kp[j].y);
                        where.emplace_back(slot, j);
                        conf.push_back(p.kp[j].c);
                        obs[c][slot][j].c = -1; // taken: a track twice in a frame counts once
                    }
            }
        }
        // Relies on the result keeping the order of px. Writing the entries also replaces the -1
        // marks with the real confidences.
        const auto n = normalise(cams[c], px);
        for (std::size_t i = 0; i < px.size(); ++i)
            obs[c][where[i].first][where[i].second] = {n[i], px[i], conf[i]};
    }
    return obs;
}

// Inliers stay 0 when no pose was found, and such a pair is then turned down before R and t are
// read. The translation has unit length, since two views alone cannot tell the distance.
struct PairResult {
    int points = 0, inliers = 0;
    cv::Matx33d R; // x_b = R x_a + t
    cv::Vec3d t;
};

// Matches the joints both cameras saw in the same slot and derives b's pose relative to a from the
// essential matrix. Too few points or a degenerate set give a result without inliers; two equal
// pictures throw.
PairResult relativePose(const Camera& ca, const Camera& cb, const Observations& obs, std::size_t a,
                        std::size_t b) {
    std::vector<cv::Point2d> na, nb;
    std::vector<double> shift;
    for (std::size_t s = 0; s < obs[a].size(); ++s)
        for (int j = 0; j < kJoints; ++j) {
            const Obs &oa = obs[a][s][j], &ob = obs[b][s][j];
            if (oa.c > 0 && ob.c > 0) {
                na.push_back(oa.n);
                nb.push_back(ob.n);
                shift.push_back(cv::norm(oa.px - ob.px));
            }
        }
    PairResult r;
    r.points = static_cast<int>(na.size());
    // Tested ahead of the minimum for a pose, so that even 8 shared joints are enough to report
    // equal pictures. The median lets a few jumping detections pass without hiding the match.
    if (r.points >= 8 && median(shift) < 1.0)
        throw GeoError(ErrorCode::IdenticalViews, "Cameras " + ca.name + " and " + cb.name +
                                                      " see the same image: no baseline to calibrate from");
    // The points are normalised, so the pixel threshold is divided by the mean focal length: at
    // 1200 px, 6 px become 0.005.
    const double f = 0.25 * (ca.K(0, 0) + ca.K(1, 1) + cb.K(0, 0) + cb.K(1, 1));
    if (r.points < kMinPairPoints)
        return r;
    cv::Mat mask, R, t;
    try {
        cv::Mat E =
            cv::findEssentialMat(na, nb, 1.0, cv::Point2d(0, 0), cv::RANSAC, 0.999, kRansacPx / f, mask);
        // OpenCV may return an empty matrix or several candidates stacked into more rows; just a
        // single 3 x 3 solution is accepted.
        if (E.rows != 3 || E.cols != 3)
            return r; // degenerate: no essential matrix
        // An essential matrix allows four poses; recoverPose takes the one that puts the most
        // points in front of both cameras. The mask limits the vote to the RANSAC inliers, and the
        // count returned is later used to rank the pairs.
        r.inliers = cv::recoverPose(E, na, nb, R, t, 1.0, cv::Point2d(0, 0), mask);
    } catch (const cv::Exception&) {
        return r; // degenerate points: no pose from this pair
    }
    r.R = cv::Matx33d(R);
    r.t = cv::Vec3d(t);
    return r;
}

// A triangulated joint; s and j are its slot and joint index in the observations, which is how its
// measurements are found again.
struct Point3 {
    std::size_t s;
    int j;
    cv::Vec3d X;
};

// Rebuilds the whole list from the cameras placed so far, so that older points also gain from a
// newly added view.
void triangulateAll(const std::vector<Camera>& cams, const std::vector<bool>& placed, const Observations& obs,
                    std::vector<Point3>& points) {
    points.clear();
    std::vector<cv::Matx34d> P(cams.size());
    for (std::size_t c = 0; c < cams.size(); ++c)
        P[c] = poseMatrix(cams[c]);
    for (std::size_t s = 0; s < obs[0].size(); ++s)
        for (int j = 0; j < kJoints; ++j) {
            std::vector<cv::Matx34d> Ps;
            std::vector<cv::Point2d> xs;
            std::vector<double> ws;
            for (std::size_t c = 0; c < cams.size(); ++c)
                if (placed[c] && obs[c][s][j].c > 0) {
                    Ps.push_back(P[c]);
                    xs.push_back(obs[c][s][j].n);
                    ws.push_back(obs[c][s][j].c);
                }
            if (Ps.size() < 2)
                continue;
            if (auto X = dlt(Ps, xs, ws))
                points.push_back({s, j, *X});
        }
}

// Reprojection error of one joint in one camera, in weighted pixels. The camera block holds three
// angle-axis values followed by the translation.
struct ReprojectionCost {
    ReprojectionCost(cv::Point2d n, double fx, double fy, double w)
        : n(n)
        , fx(fx)
        , fy(fy)
        , w(w) {}
    // A template because Ceres calls it with plain doubles for the value and with its dual numbers
    // for the derivatives.
    template <typename T> bool operator()(const T* cam, const T* X, T* res) const {
        T p[3];
        ceres::AngleAxisRotatePoint(cam, X, p);
        p[0] += cam[3];
        p[1] += cam[4];
        p[2] += cam[5];
        // The difference of normalised coordinates times the focal length is in pixels; the
        // principal point would cancel out and lens distortion is already removed from n.
        res[0] = T(w * fx) * (p[0] / p[2] - T(n.x));
        res[1] = T(w * fy) * (p[1] / p[2] - T(n.y));
        return true;
    }
    cv::Point2d n;
    double fx, fy, w;
};

struct Residual {
    std::size_t cam, point;
};

double pixelError(const Camera& cam, const cv::Vec3d& X, const Obs& o) {
    const cv::Vec3d p = cam.R * X + cam.t;
    // A point at or behind the camera plane could still project onto the right spot, so it gets a
    // huge error instead.
    if (p[2] <= 0)
        return 1e9;
    return std::hypot(cam.K(0, 0) * (p[0] / p[2] - o.n.x), cam.K(1, 1) * (p[1] / p[2] - o.n.y));
}

// Refines every camera pose but the first placed one and every point; returns the mean error (px) of
// the observations kept.
double bundleAdjust(std::vector<Camera>& cams, std::size_t fixed, std::size_t scaled,
                    std::vector<Point3>& points, const Observations& obs, double& keptFraction) {
    // Ceres changes these arrays in place through raw pointers, so they are sized once here and
    // must outlive both solves.
    std::vector<std::array<double, 6>> camParams(cams.size());
    for (std::size_t c = 0; c < cams.size(); ++c) {
        cv::Vec3d r;
        cv::Rodrigues(cams[c].R, r);
        camParams[c] = {r[0], r[1], r[2], cams[c].t[0], cams[c].t[1], cams[c].t[2]};
    }
    std::vector<std::array<double, 3>> X(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        X[i] = {points[i].X[0], points[i].X[1], points[i].X[2]};

    // Equal to the error given to points behind a camera, and the test below is strict, so the
    // first round lets those through as well.
    double outlierPx = 1e9;
    double meanError = 0;
    std::size_t kept = 0, total = 0;
    // The first solve takes in the outliers and relies on the robust loss; the second starts from
    // its result and leaves out what then lies beyond the measured limit.
    for (int round = 0; round < 2; ++round) {
        ceres::Problem problem;
        kept = total = 0;
        std::vector<double> errors;
        for (std::size_t i = 0; i < points.size(); ++i)
            for (std::size_t c = 0; c < cams.size(); ++c) {
                const Obs& o = obs[c][points[i].s][points[i].j];
                if (o.c <= 0)
                    continue;
                ++total;
                if (pixelError(cams[c], points[i].X, o) > outlierPx)
                    continue;
                ++kept;
                // The problem takes ownership of the cost and loss objects. The square root makes
                // a squared residual count in proportion to the confidence, and the Huber loss
                // lets residuals beyond 2 grow linearly rather than squared.
                auto* cost = new ceres::AutoDiffCostFunction<ReprojectionCost, 2, 6, 3>(
                    new ReprojectionCost(o.n, cams[c].K(0, 0), cams[c].K(1, 1), std::sqrt(o.c)));
                problem.AddResidualBlock(cost, new ceres::HuberLoss(2.0), camParams[c].data(), X[i].data());
            }
        if (kept == 0)
            throw GeoError(ErrorCode::CalibNotConverged,
                           "Calibration did not converge: no consistent points");
        // The gauge: the first camera fixed, the second one's distance from it kept (the scale comes
        // from the body afterwards).
        if (problem.HasParameterBlock(camParams[fixed].data()))
            problem.SetParameterBlockConstant(camParams[fixed].data());
        // Ceres aborts on a block it does not know, hence the check. The fixed camera sits at the
        // origin, so the length of this translation is the distance between the two; the sphere
        // lets its direction turn but not its length, as from (0.6, 0, 0.8) to (0, 0, 1).
        if (problem.HasParameterBlock(camParams[scaled].data()))
            problem.SetManifold(
                camParams[scaled].data(),
                new ceres::ProductManifold<ceres::EuclideanManifold<3>, ceres::SphereManifold<3>>());
        ceres::Solver::Options options;
        // Eliminates the many small point blocks first, which leaves a dense system just the size
        // of the few cameras.
        options.linear_solver_type = ceres::DENSE_SCHUR;
        options.max_num_iterations = 100;
        options.num_threads = 2;
        options.logging_type = ceres::SILENT;
        ceres::Solver::Summary summary;
        ceres::Solve(options, &problem, &summary);
        if (!summary.IsSolutionUsable())
            throw GeoError(ErrorCode::CalibNotConverged,
                           "Calibration did not converge: the refinement failed (" + summary.message + ")");
        // The solution has to be written back before the errors are measured, since pixelError
        // reads the cameras and points, not the solver's arrays.
        for (std::size_t c = 0; c < cams.size(); ++c) {
            cv::Vec3d r(camParams[c][0], camParams[c][1], camParams[c][2]);
            cv::Mat R;
            cv::Rodrigues(r, R);
            cams[c].R = cv::Matx33d(R);
            cams[c].t = {camParams[c][3], camParams[c][4], camParams[c][5]};
        }
        for (std::size_t i = 0; i < points.size(); ++i)
            points[i].X = {X[i][0], X[i][1], X[i][2]};
        // Runs parallel to errors and names the camera behind each entry.
        std::vector<std::size_t> camOf;
        for (std::size_t i = 0; i < points.size(); ++i)
            for (std::size_t c = 0; c < cams.size(); ++c) {
                const Obs& o = obs[c][points[i].s][points[i].j];
                if (o.c > 0) {
                    errors.push_back(pixelError(cams[c], points[i].X, o));
                    camOf.push_back(c);
                }
            }
        // Four times the typical error, but at least 3 px so that a very good fit does not discard
        // sound points: a median of 0.5 px gives 3, one of 2 px gives 8. It bounds this round's
        // mean and selects the next round's input.
        outlierPx = std::max(3.0, 4.0 * median(errors));
        double sum = 0;
        std::size_t n = 0;
        std::vector<double> camSum(cams.size(), 0);
        std::vector<std::size_t> camCount(cams.size(), 0);
        for (std::size_t i = 0; i < errors.size(); ++i)
            if (errors[i] <= outlierPx) {
                sum += errors[i];
                ++n;
                camSum[camOf[i]] += errors[i];
                ++camCount[camOf[i]];
            }
        meanError = n ? sum / n : 1e9;
        // Replaces the count of residuals solved with the count within the new limit, taken over
        // all observations, so an observation left out of the solve can count again if it now
        // fits.
        kept = n;
        for (std::size_t c = 0; c < cams.size(); ++c)
            cams[c].reprojectionErrorPx = camCount[c] ? camSum[c] / camCount[c] : 0;
    }
    keptFraction = total ? double(kept) / total : 0;
    return meanError;
}

cv::Vec3d mid(const cv::Vec3d& a, const cv::Vec3d& b) {
    return 0.5 * (a + b);
}

} // namespace

// Weighted linear triangulation. Each view adds two equations that vanish when the homogeneous
// point projects onto x, and the point is the direction that violates them least. The three lists
// must be equally long; fewer than two views give no point.
std::optional<cv::Vec3d> dlt(const std::vector<cv::Matx34d>& P, const std::vector<cv::Point2d>& x,
                             const std::vector<double>& w) {
    if (P.size() < 2)
        return std::nullopt;
    cv::Mat A(static_cast<int>(2 * P.size()), 4, CV_64F);
    for (std::size_t i = 0; i < P.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            A.at<double>(2 * i, k) = w[i] * (x[i].x * P[i](2, k) - P[i](0, k));
            A.at<double>(2 * i + 1, k) = w[i] * (x[i].y * P[i](2, k) - P[i](1, k));
        }
    }
    cv::Mat u, s, vt;
    cv::SVD::compute(A, s, u, vt, cv::SVD::MODIFY_A);
    // The last row of vt belongs to the smallest singular value. A fourth coordinate near zero
    // means almost parallel rays, a point too far away to be placed.
    const double h = vt.at<double>(3, 3);
    if (std::abs(h) < 1e-12)
        return std::nullopt;
    const cv::Vec3d X(vt.at<double>(3, 0) / h, vt.at<double>(3, 1) / h, vt.at<double>(3, 2) / h);
    if (!std::isfinite(X[0]) || !std::isfinite(X[1]) || !std::isfinite(X[2]))
        return std::nullopt;
    // Crossing lines can meet behind a camera, where it could not have seen the joint; one such
    // view rejects the point.
    for (const auto& p : P)
        if (p(2, 0) * X[0] + p(2, 1) * X[1] + p(2, 2) * X[2] + p(2, 3) <= 0)
            return std::nullopt; // behind a camera
    return X;
}

// Takes the cameras by value because their poses are overwritten; kps[c] must belong to cams[c].
// Failures throw a GeoError that names the camera where one can be singled out.
Calibration calibrate(std::vector<Camera> cams, const std::vector<CameraKeypoints>& kps, double height,
                      const Progress& progress) {
    auto report = [&](int p) {
        if (progress)
            progress(p);
    };
    if (cams.size() < 2)
        throw GeoError(ErrorCode::TooFewPoints, "A calibration needs at least two cameras");
    // Written as a negation so that a NaN is refused too.
    if (!(height > 0.5 && height < 2.8))
        throw GeoError(ErrorCode::BadInput, "The subject height must lie between 0.5 and 2.8 m");
    // Ceres reports through glog; the program's standard error carries only its own failure line.
    static const bool quiet = [] {
        FLAGS_minloglevel = google::GLOG_FATAL;
        return true;
    }();
    (void)quiet;
    // Done before any pairing, so that an empty view is reported as such and not as a lack of
    // shared joints.
    for (std::size_t c = 0; c < cams.size(); ++c) {
        const bool seen = std::any_of(kps[c].frames.begin(), kps[c].frames.end(), [](const auto& people) {
            return std::any_of(people.begin(), people.end(), [](const Person& p) {
                return std::any_of(p.kp.begin(), p.kp.end(),
                                   [](const Keypoint& k) { return k.c >= kMinConfidence; });
            });
        });
        if (!seen)
            throw GeoError(ErrorCode::NoPerson, "No person found in the view of camera " + cams[c].name);
    }
    const Observations obs = collect(cams, kps);
    report(10);

    // Relative poses of every pair.
    const std::size_t n = cams.size();
    // Filled for a < b alone; the helpers below swap the indices for the other order.
    std::vector<std::vector<PairResult>> pairs(n, std::vector<PairResult>(n));
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b) {
            pairs[a][b] = relativePose(cams[a], cams[b], obs, a, b);
            report(10 + static_cast<int>(30.0 * (a * n + b) / (n * n)));
        }
    // Asks for 40 shared joints, 20 inliers and at least half of the joints as inliers: 45 inliers
    // out of 100 are refused although 45 exceeds 20.
    auto usable = [&](std::size_t a, std::size_t b) {
        const PairResult& p = a < b ? pairs[a][b] : pairs[b][a];
        return p.points >= kMinPairPoints && p.inliers >= kMinPairPoints / 2 && p.inliers >= p.points / 2;
    };
    auto weight = [&](std::size_t a, std::size_t b) {
        return a < b ? pairs[a][b].inliers : pairs[b][a].inliers;
    };
    // x_b = R x_a + t for the ordered pair (a, b).
    auto relative = [&](std::size_t a, std::size_t b) -> std::pair<cv::Matx33d, cv::Vec3d> {
        if (a < b)
            return {pairs[a][b].R, pairs[a][b].t};
        const PairResult& p = pairs[b][a];
        // The inverse of x_b = R x_a + t, which is x_a = R^T x_b - R^T t.
        return {p.R.t(), -(p.R.t() * p.t)};
    };

    // Chain the pairs: the strongest pair first, then each camera from its strongest placed partner.
    std::size_t bestA = 0, bestB = 0;
    int best = -1;
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b)
            if (usable(a, b) && weight(a, b) > best) {
                best = weight(a, b);
                bestA = a;
                bestB = b;
            }
    // Builds the error without throwing it. The best partner decides the wording: under 40 shared
    // joints the views overlap too little, otherwise the joints were there but gave no consistent
    // pose.
    auto unplacedError = [&](std::size_t c) {
        int shared = 0;
        for (std::size_t o = 0; o < n; ++o)
            if (o != c)
                shared = std::max(shared, c < o ? pairs[c][o].points : pairs[o][c].points);
        if (shared < kMinPairPoints)
            return GeoError(ErrorCode::TooFewPoints, "Camera " + cams[c].name +
                                                         " shares too few seen joints (" +
                                                         std::to_string(shared) + ") with any other camera");
        return GeoError(ErrorCode::CalibNotConverged,
                        "Calibration did not converge: no consistent relative pose for camera " +
                            cams[c].name);
    };
    if (best < 0) {
        // No pair to start from: name the camera that shares the least with the others.
        std::size_t worst = 0;
        int least = -1;
        for (std::size_t c = 0; c < n; ++c) {
            int shared = 0;
            for (std::size_t o = 0; o < n; ++o)
                if (o != c)
                    shared = std::max(shared, c < o ? pairs[c][o].points : pairs[o][c].points);
            if (least < 0 || shared < least) {
                least = shared;
                worst = c;
            }
        }
        throw unplacedError(worst);
    }
    std::vector<bool> placed(n, false);
    placed[bestA] = placed[bestB] = true;
    // The first camera is the provisional world frame and the pair's unit translation the
    // provisional unit of length.
    cams[bestA].R = cv::Matx33d::eye();
    cams[bestA].t = {0, 0, 0};
    std::tie(cams[bestB].R, cams[bestB].t) = relative(bestA, bestB);
    std::vector<Point3> points;
    triangulateAll(cams, placed, obs, points);
    // Two cameras are already placed, so n - 2 rounds remain, and none with two cameras.
    for (std::size_t round = 2; round < n; ++round) {
        std::size_t from = n, to = n;
        int w = -1;
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b)
                if (placed[a] && !placed[b] && usable(a, b) && weight(a, b) > w) {
                    w = weight(a, b);
                    from = a;
                    to = b;
                }
        // Still n when no usable pair links a placed camera to an unplaced one. One is left
        // unplaced in each round, so the loop throws.
        if (to == n) {
            for (std::size_t c = 0; c < n; ++c)
                if (!placed[c])
                    throw unplacedError(c);
        }
        const auto [Rr, tr] = relative(from, to);
        // Chains world to placed camera to new camera: x = Rr (R X + t) + s tr, where a gathers
        // the part that does not depend on the unknown s.
        const cv::Matx33d R = Rr * cams[from].R;
        const cv::Vec3d a = Rr * cams[from].t;
        // The pair gives the direction of the new camera's offset; its length comes from the points
        // already placed: x ~ R X + a + s tr, solved for s point by point.
        std::vector<double> scales;
        for (const auto& p : points) {
            const Obs& o = obs[to][p.s][p.j];
            if (o.c <= 0)
                continue;
            const cv::Vec3d x(o.n.x, o.n.y, 1.0);
            // The joint must lie on its viewing ray, so x cross (R X + a + s tr) = 0, that is v +
            // s u = 0, solved by least squares: u = (0, 2, 0) and v = (0, -3, 0) give s = 1.5. A
            // ray along tr makes u vanish and says nothing about s.
            const cv::Vec3d u = x.cross(tr), v = x.cross(R * p.X + a);
            const double uu = u.dot(u);
            if (uu > 1e-12)
                scales.push_back(-u.dot(v) / uu);
        }
        if (scales.size() < 10)
            throw GeoError(ErrorCode::TooFewPoints,
                           "Camera " + cams[to].name +
                               " sees too few of the joints placed by the other cameras");
        cams[to].R = R;
        // The median keeps a minority of wrongly matched joints from distorting the offset.
        cams[to].t = a + median(scales) * tr;
        placed[to] = true;
        triangulateAll(cams, placed, obs, points);
    }
    report(50);
    if (points.size() < static_cast<std::size_t>(kMinPairPoints))
        throw GeoError(ErrorCode::TooFewPoints, "Too few joints seen by two cameras at once");

    double keptFraction = 0;
    // The same pair that set the provisional frame is handed over, as holding the second camera's
    // distance presumes the first one at the origin.
    const double error = bundleAdjust(cams, bestA, bestB, points, obs, keptFraction);
    report(85);
    double diagonal = 0;
    for (const auto& c : cams)
        diagonal = std::max(diagonal, std::hypot(c.width, c.height));
    // The negated comparison also catches a NaN error. The share of kept observations is checked
    // as well, because a small mean over a few survivors proves little.
    if (!(error <= std::max(kMaxMeanErrorPx, kMaxMeanErrorOfDiagonal * diagonal)) || keptFraction < 0.6)
        throw GeoError(ErrorCode::CalibNotConverged,
                       "Calibration did not converge: mean reprojection error " + std::to_string(error) +
                           " px over " + std::to_string(static_cast<int>(100 * keptFraction)) +
                           " % of the points");

    // Metric scale from the body: the median length of each rigid segment against the stature.
    std::map<std::size_t, std::array<std::optional<cv::Vec3d>, kJoints>> bySample;
    // Regroups the flat list into one skeleton per slot; joints without a position stay empty.
    for (const auto& p : points)
        bySample[p.s][p.j] = p.X;
    auto seg = [&](Joint a, Joint b) {
        std::vector<double> v;
        for (const auto& [s, J] : bySample)
            if (J[a] && J[b])
                v.push_back(cv::norm(*J[a] - *J[b]));
        return median(v);
    };
    // Passing one joint as both b1 and b2, as done for the nose, makes the midpoint that joint
    // itself.
    auto segMid = [&](Joint a1, Joint a2, Joint b1, Joint b2) {
        std::vector<double> v;
        for (const auto& [s, J] : bySample)
            if (J[a1] && J[a2] && J[b1] && (b2 == b1 || J[b2]))
                v.push_back(cv::norm(mid(*J[a1], *J[a2]) - mid(*J[b1], *J[b2])));
        return median(v);
    };
    // Adds up the body from ankle to nose: shins, thighs, trunk and neck to nose, with left and
    // right legs averaged. Lengths of segments are used, not the standing height, because they
    // hold in any posture.
    const double proxy = 0.5 * (seg(LKnee, LAnkle) + seg(RKnee, RAnkle)) +
                         0.5 * (seg(LHip, LKnee) + seg(RHip, RKnee)) +
                         segMid(LHip, RHip, LShoulder, RShoulder) + segMid(LShoulder, RShoulder, Nose, Nose);
    if (!(proxy > 1e-9))
        throw GeoError(ErrorCode::TooFewPoints,
                       "Too few legs, hips and shoulders seen to find the metric scale");
    const double scale = height * BodyProportions::sum() / proxy;
    // Scaling translations and points by one factor leaves each projection as it was, so the
    // refined fit is kept.
    for (auto& c : cams)
        c.t *= scale;
    for (auto& p : points)
        p.X *= scale;
    // These are copies of the points and need the same factor.
    for (auto& [s, J] : bySample)
        for (auto& x : J)
            if (x)
                *x *= scale;

    // World axes: z along the body's up, the ground under the ankles, the origin under the walk's centre.
    cv::Vec3d up(0, 0, 0), hipSum(0, 0, 0);
    int hips = 0;
    for (const auto& [s, J] : bySample) {
        if (J[LShoulder] && J[RShoulder] && J[LAnkle] && J[RAnkle]) {
            const cv::Vec3d d = mid(*J[LShoulder], *J[RShoulder]) - mid(*J[LAnkle], *J[RAnkle]);
            // Unit vectors give each moment the same say, whatever the apparent length of the
            // body.
            up += d / cv::norm(d);
        }
        if (J[LHip] && J[RHip]) {
            hipSum += mid(*J[LHip], *J[RHip]);
            ++hips;
        }
    }
    if (cv::norm(up) < 1e-9 || hips == 0)
        throw GeoError(ErrorCode::TooFewPoints, "Too few shoulders, hips and ankles seen to find the ground");
    cv::Vec3d z = up / cv::norm(up);
    // The body leans while it walks, so up is better the normal of the ground under the standing foot
    // (the lower ankle of each moment), where the walk covers an area rather than a line.
    std::vector<cv::Vec3d> feet;
    for (const auto& [s, J] : bySample) {
        if (J[LAnkle] && J[RAnkle])
            feet.push_back(J[LAnkle]->dot(z) < J[RAnkle]->dot(z) ? *J[LAnkle] : *J[RAnkle]);
    }
    // Fits a plane to the feet up to three times; with fewer than 30 feet left, the current up
    // direction stands.
    for (int round = 0; round < 3 && feet.size() >= 30; ++round) {
        cv::Vec3d mean(0, 0, 0);
        for (const auto& f : feet)
            mean += f;
        mean /= double(feet.size());
        cv::Matx33d cov = cv::Matx33d::zeros();
        for (const auto& f : feet)
            cov += (f - mean) * (f - mean).t();
        cov *= 1.0 / feet.size();
        // OpenCV sorts the eigenvalues in descending order with the vectors as rows: row 0 runs
        // along the widest spread of the feet, row 2 is the normal of the plane.
        cv::Mat values, vectors;
        cv::eigen(cv::Mat(cov), values, vectors);
        // The root of the second eigenvalue is the spread across the walk in metres. Below 0.3 m
        // the plane could tilt freely about the line walked, so its normal is not used.
        if (std::sqrt(std::max(0.0, values.at<double>(1))) < 0.3) {
            // A walk along a line: the floor holds the line, so up is square to it; the body's up,
            // leaning along the walk, gives the rest.
            if (std::sqrt(std::max(0.0, values.at<double>(0))) > 0.5) {
                const cv::Vec3d along(vectors.at<double>(0, 0), vectors.at<double>(0, 1),
                                      vectors.at<double>(0, 2));
                // Removes the lean along the walk: z = (0.1, 0, 0.995) with a walk along (1, 0, 0)
                // becomes (0, 0, 1).
                z = (z - z.dot(along) * along) / cv::norm(z - z.dot(along) * along);
            }
            break;
        }
        cv::Vec3d normal(vectors.at<double>(2, 0), vectors.at<double>(2, 1), vectors.at<double>(2, 2));
        // The sign of an eigenvector is arbitrary, so it is turned to the body's side.
        if (normal.dot(z) < 0)
            normal = -normal;
        if (normal.dot(z) < std::cos(20 * CV_PI / 180))
            break; // not the floor under an upright person
        z = normal;
        // Drop the feet off the plane (a foot in the air, a wrong detection) and fit again.
        std::vector<double> dev;
        for (const auto& f : feet)
            dev.push_back(std::abs((f - mean).dot(z)));
        // The floor of 5 mm on the median stops a near-perfect plane from shedding good feet: a
        // median of 2 mm gives a limit of 15 mm, one of 10 mm gives 30 mm.
        const double limit = 3 * std::max(0.005, median(dev));
        std::erase_if(feet, [&](const cv::Vec3d& f) { return std::abs((f - mean).dot(z)) > limit; });
    }
    const cv::Vec3d centre = hipSum / hips;
    // World y is the horizontal direction from the first camera to the middle of the walk. If that
    // camera is straight above or below it, the old x axis, made level, takes its place.
    cv::Vec3d y = centre - cams[0].centre();
    y -= y.dot(z) * z;
    if (cv::norm(y) < 1e-9)
        y = cv::Vec3d(1, 0, 0) - z[0] * z;
    y /= cv::norm(y);
    const cv::Vec3d x = y.cross(z);
    // The rows are the new axes, so W times a point gives its coordinates along them.
    const cv::Matx33d W(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
    std::vector<double> lowAnkle;
    for (const auto& [s, J] : bySample) {
        double low = 1e18;
        for (Joint a : {LAnkle, RAnkle})
            if (J[a])
                low = std::min(low, (W * *J[a])[2]);
        if (low < 1e17)
            lowAnkle.push_back(low);
    }
    const cv::Vec3d wc = W * centre;
    // Puts the floor one ankle height below the median of the lower ankles, so that lifted feet
    // and stray detections barely move it.
    const cv::Vec3d origin(wc[0], wc[1], median(lowAnkle) - BodyProportions::ankleHeight * height);
    for (auto& c : cams) {
        // New coordinates are W X - origin, so X = W^T (X' + origin) and the translation gains R
        // W^T origin. The next line depends on R being updated first.
        c.R = c.R * W.t();
        c.t = c.R * origin + c.t;
    }

    // Two cameras at one place looking one way show the same picture, even when one runs a few frames
    // behind: a person walking on looks then like a short baseline that the refinement fits well.
    cv::Vec3d middle(0, 0, 0);
    // The points themselves stay in the old axes, so they are converted here and again for the box
    // below.
    for (const auto& p : points)
        middle += W * p.X - origin;
    middle /= double(points.size());
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b) {
            const double baseline = cv::norm(cams[a].centre() - cams[b].centre());
            const double range =
                0.5 * (cv::norm(middle - cams[a].centre()) + cv::norm(middle - cams[b].centre()));
            // The third row of R is the camera's viewing direction in the world.
            const cv::Vec3d za(cams[a].R(2, 0), cams[a].R(2, 1), cams[a].R(2, 2));
            const cv::Vec3d zb(cams[b].R(2, 0), cams[b].R(2, 1), cams[b].R(2, 2));
            // Both must hold: at 4 m the cameras must be less than 0.2 m apart and their
            // directions differ by less than 0.05 rad, about 2.9 degrees. Two close cameras turned
            // apart pass.
            if (baseline < kMinBaselineShare * range && za.dot(zb) > std::cos(kMinBaselineShare))
                throw GeoError(ErrorCode::IdenticalViews,
                               "Cameras " + cams[a].name + " and " + cams[b].name + " stand " +
                                   std::to_string(static_cast<int>(std::lround(100 * baseline))) +
                                   " cm apart looking the same way: they see the same image");
        }

    Calibration calib;
    calib.cameras = cams;
    calib.reprojectionErrorPx = error;
    // The box of the joints seen, without the few stray points at its edges.
    std::array<std::vector<double>, 3> coords;
    for (const auto& p : points) {
        const cv::Vec3d X = W * p.X - origin;
        for (int k = 0; k < 3; ++k)
            coords[k].push_back(X[k]);
    }
    Volume v;
    for (int k = 0; k < 3; ++k) {
        std::sort(coords[k].begin(), coords[k].end());
        // Cuts half a percent at each end: 1000 points lose 5 on either side, fewer than 200 lose
        // none.
        const std::size_t cut = coords[k].size() / 200;
        v.min[k] = coords[k][cut];
        v.max[k] = coords[k][coords[k].size() - 1 - cut];
    }
    // Leaves 0.25 m of room at the sides and 0.1 m on top, and starts the box at the floor
    // whatever the lowest joint was.
    v.min = {v.min[0] - 0.25, v.min[1] - 0.25, 0.0};
    v.max = {v.max[0] + 0.25, v.max[1] + 0.25, v.max[2] + 0.1};
    calib.captureVolume = v;
    report(100);
    return calib;
}

} // namespace vgeo
