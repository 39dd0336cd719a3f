// Accuracy of the calibration and the triangulation on generated rigs with ground truth: 4 cameras on a
// circle of 4 m radius with the project's default intrinsics, a person walking inside it, 1 px of
// Gaussian noise on every keypoint and 5 % of the keypoints dropped. Prints a Markdown table; exits
// with status 1 when a figure misses its bound.
#include "Synthetic.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vgeo;

namespace {

struct Alignment {
    cv::Matx33d A = cv::Matx33d::eye(); // truth = A * estimate + b
    cv::Vec3d b{0, 0, 0};
};

// Rigid (no scale) fit of the estimated camera centres onto the true ones.
Alignment align(const std::vector<Camera>& est, const std::vector<Camera>& truth) {
    cv::Vec3d me(0, 0, 0), mt(0, 0, 0);
    for (std::size_t i = 0; i < est.size(); ++i) {
        me += est[i].centre();
        mt += truth[i].centre();
    }
    me /= double(est.size());
    mt /= double(est.size());
    cv::Matx33d S = cv::Matx33d::zeros();
    for (std::size_t i = 0; i < est.size(); ++i)
        S += (truth[i].centre() - mt) * (est[i].centre() - me).t();
    cv::Mat w, u, vt;
    cv::SVD::compute(cv::Mat(S), w, u, vt);
    cv::Matx33d U(u), Vt(vt);
    cv::Matx33d D = cv::Matx33d::eye();
    if (cv::determinant(U * Vt) < 0)
        D(2, 2) = -1;
    Alignment al;
    al.A = U * D * Vt;
    al.b = mt - al.A * me;
    return al;
}

double angleDeg(const cv::Matx33d& R) {
    const double c = std::clamp((cv::trace(R) - 1) / 2, -1.0, 1.0);
    return std::acos(c) * 180 / CV_PI;
}

struct Figures {
    double rotDeg = 0, transPct = 0, mpjpeMm = 0, mpjpeTruthCalibMm = 0, reprojPx = 0;
};

double mpjpe(const std::vector<Actor>& actors, const std::vector<std::vector<Pose>>& truth,
             const Alignment& al) {
    double sum = 0;
    long n = 0;
    for (const auto& a : actors)
        for (std::size_t f = 0; f < a.frames.size() && f < truth[a.track].size(); ++f)
            for (int j = 0; j < kJoints; ++j)
                if (a.frames[f][j]) {
                    sum += cv::norm(al.A * *a.frames[f][j] + al.b - *truth[a.track][f][j]);
                    ++n;
                }
    return n ? 1000 * sum / n : 1e9;
}

Figures run(unsigned seed, bool hard) {
    SyntheticOptions o;
    o.seed = seed;
    if (hard) {
        o.noisePx = 3;
        o.swapFraction = 0.03;
        o.outlierFraction = 0.02;
    }
    const SyntheticRig rig = makeSyntheticRig(o);
    std::vector<Camera> cams = rig.cameras;
    const Calibration calib = calibrate(cams, rig.keypoints, o.stature);
    Figures fig;
    fig.reprojPx = calib.reprojectionErrorPx;
    const Alignment al = align(calib.cameras, rig.cameras);
    for (std::size_t i = 0; i < cams.size(); ++i) {
        const Camera &e = calib.cameras[i], &t = rig.cameras[i];
        fig.rotDeg = std::max(fig.rotDeg, angleDeg(e.R * al.A.t() * t.R.t()));
        fig.transPct =
            std::max(fig.transPct, 100 * cv::norm(al.A * e.centre() + al.b - t.centre()) / o.ringRadius);
    }
    const int frames = static_cast<int>(rig.truth[0].size());
    auto actors = triangulate(calib.cameras, rig.keypoints, o.fps, frames);
    for (auto& a : actors)
        smooth(a, o.fps);
    fig.mpjpeMm = mpjpe(actors, rig.truth, al);
    auto truthActors = triangulate(rig.cameras, rig.keypoints, o.fps, frames);
    for (auto& a : truthActors)
        smooth(a, o.fps);
    fig.mpjpeTruthCalibMm = mpjpe(truthActors, rig.truth, Alignment{});
    return fig;
}

} // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf(
        "| rig | seed | rotation error (deg, worst camera) | translation error (%% of 4 m, worst camera) | "
        "MPJPE (mm, estimated calibration) | MPJPE (mm, true calibration) | reprojection error (px) |\n"
        "| --- | --- | --- | --- | --- | --- | --- |\n");
    bool ok = true;
    for (bool hard : {false, true})
        for (int s = 1; s <= seeds; ++s) {
            const char* rig = hard ? "harder" : "issue";
            try {
                const Figures f = run(static_cast<unsigned>(s), hard);
                std::printf("| %s | %d | %.3f | %.3f | %.2f | %.2f | %.3f |\n", rig, s, f.rotDeg, f.transPct,
                            f.mpjpeMm, f.mpjpeTruthCalibMm, f.reprojPx);
                // The bounds hold for the rig of the issue; the harder one is reported only.
                ok = ok && (hard || (f.rotDeg < 0.5 && f.transPct < 1.0 && f.mpjpeMm < 15.0));
            } catch (const GeoError& e) {
                std::printf("| %s | %d | failed: %s %s | | | |\n", rig, s, codeName(e.code()), e.what());
                ok = ok && hard;
            }
            std::fflush(stdout);
        }
    std::printf("\nbounds: rotation < 0.5 deg, translation < 1 %%, MPJPE < 15 mm: %s\n",
                ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
