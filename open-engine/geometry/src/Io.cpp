/*
 * Reads cameras, calibrations and keypoints from JSON, checks them, and writes calibrations back.
 * Both kinds of camera file go through one reader that differs in whether a pose is required, and
 * input that fails a check ends in a GeoError with BadInput. Cameras have to be read before the
 * keypoints directory, because their names select the files there and their intrinsics are
 * rescaled to the size of the videos. The lens model sits here too: one function takes pixels to
 * undistorted normalised coordinates, the other takes world points to pixels.
 */
#include "Geometry.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>

namespace vgeo {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

const char* codeName(ErrorCode code) {
    switch (code) {
    case ErrorCode::BadInput:
        return "BAD_INPUT";
    case ErrorCode::NoPerson:
        return "NO_PERSON";
    case ErrorCode::TooFewPoints:
        return "TOO_FEW_POINTS";
    case ErrorCode::IdenticalViews:
        return "IDENTICAL_VIEWS";
    case ErrorCode::CalibNotConverged:
        return "CALIB_NOT_CONVERGED";
    }
    // Reached only by a value outside the enumerators, as the switch covers each of them. Without
    // a default label, a compiler can warn when a new code has no case.
    return "BAD_INPUT";
}

namespace {

constexpr std::size_t kSmallLimit = 16u << 20;       // intrinsics, calibration, skeleton
// The shift is done in unsigned int before the conversion to size_t: 1024u << 20 is 2^30 and fits,
// but 4096u << 20 would wrap to 0.
constexpr std::size_t kKeypointsLimit = 1024u << 20; // an hour of several people at 60 fps fits

// Being noreturn lets callers end a branch with it and return nothing, as the catch block in parse
// does.
[[noreturn]] void bad(const std::string& message) {
    throw GeoError(ErrorCode::BadInput, message);
}

// Turns the JSON library's exceptions into GeoError, so that malformed text is reported with a
// code like other bad input.
json parse(const std::string& path, std::size_t limit) {
    const std::string text = readSmallFile(path, limit);
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        bad("Malformed JSON in " + path + ": " + e.what());
    }
}

// Whole numbers pass as well and become doubles. NaN must not get through, since later range
// checks such as q.c < 0 || q.c > 1 are false for it.
double number(const json& v, const std::string& what) {
    if (!v.is_number())
        bad(what + " is not a number");
    const double d = v.get<double>();
    if (!std::isfinite(d))
        bad(what + " is not finite");
    return d;
}

// Accepts 1 to 100000. The range is tested as long long before the value is narrowed to int, and
// 1920.0 is refused because the library stores it as a floating-point number.
int positiveInt(const json& obj, const char* key, const std::string& where) {
    if (!obj.contains(key) || !obj[key].is_number_integer() || obj[key].get<long long>() <= 0 ||
        obj[key].get<long long>() > 100000)
        bad(where + ": \"" + key + "\" must be a positive whole number");
    return obj[key].get<int>();
}

// The outer list holds the rows, the same layout that mat writes.
cv::Matx33d matrix3(const json& v, const std::string& what) {
    if (!v.is_array() || v.size() != 3)
        bad(what + " must be a 3x3 matrix");
    cv::Matx33d m;
    for (int r = 0; r < 3; ++r) {
        if (!v[r].is_array() || v[r].size() != 3)
            bad(what + " must be a 3x3 matrix");
        for (int c = 0; c < 3; ++c)
            m(r, c) = number(v[r][c], what);
    }
    return m;
}

std::vector<double> vector(const json& v, const std::string& what) {
    if (!v.is_array())
        bad(what + " must be a list of numbers");
    std::vector<double> out;
    for (const auto& x : v)
        out.push_back(number(x, what));
    return out;
}

void readCameraCommon(const json& j, const std::string& name, const std::string& path, Camera& cam) {
    const std::string where = path + ", camera " + name;
    if (!j.is_object())
        bad(where + ": not an object");
    cam.name = name;
    if (!j.contains("K"))
        bad(where + ": no \"K\"");
    cam.K = matrix3(j["K"], where + " K");
    // The last row must be exactly 0, 0, 1 and both focal lengths positive. Skew, K(0, 1), is left
    // free.
    if (cam.K(0, 0) <= 0 || cam.K(1, 1) <= 0 || cam.K(2, 2) != 1.0 || cam.K(1, 0) != 0 || cam.K(2, 0) != 0 ||
        cam.K(2, 1) != 0)
        bad(where + ": K is not an intrinsic matrix");
    cam.dist = j.contains("dist") ? vector(j["dist"], where + " dist") : std::vector<double>{};
    // The coefficient counts that OpenCV's lens models take, plus 0 for a missing or empty list,
    // which means no distortion. Checking here reports the camera by name instead of failing later
    // inside OpenCV.
    static const std::vector<std::size_t> sizes{0, 4, 5, 8, 12, 14};
    if (std::find(sizes.begin(), sizes.end(), cam.dist.size()) == sizes.end())
        bad(where + ": \"dist\" must hold 4, 5, 8, 12 or 14 coefficients");
    cam.width = positiveInt(j, "width", where);
    cam.height = positiveInt(j, "height", where);
}

std::vector<Camera> readCameras(const json& root, const std::string& path, bool withPose) {
    if (!root.is_object() || !root.contains("cameras") || !root["cameras"].is_object() ||
        root["cameras"].empty())
        bad(path + ": no \"cameras\" object");
    std::vector<Camera> cams;
    for (const auto& [name, j] : root["cameras"].items()) {
        // The name becomes a file name in readKeypointsDir, so a slash or a leading dot, as in
        // "../a", would lead out of the directory or to a hidden file.
        if (name.empty() || name.size() > 64 || name.find('/') != std::string::npos || name[0] == '.')
            bad(path + ": camera name \"" + name + "\" is not a plain name");
        Camera cam;
        readCameraCommon(j, name, path, cam);
        // Without a pose the camera keeps the identity rotation and zero translation of its
        // defaults.
        if (withPose) {
            const std::string where = path + ", camera " + name;
            if (!j.contains("R") || !j.contains("t"))
                bad(where + ": no \"R\" and \"t\"");
            cam.R = matrix3(j["R"], where + " R");
            const auto t = vector(j["t"], where + " t");
            if (t.size() != 3)
                bad(where + ": \"t\" must hold 3 numbers");
            cam.t = {t[0], t[1], t[2]};
            // For a rotation, R times its transpose is the identity. A mirror such as diag(1, 1,
            // -1) passes that test too, so the sign of the determinant is checked as well.
            const cv::Matx33d rr = cam.R * cam.R.t() - cv::Matx33d::eye();
            if (cv::norm(rr) > 1e-3 || cv::determinant(cam.R) < 0)
                bad(where + ": \"R\" is not a rotation");
            // Files of single precision: the nearest rotation.
            cv::Mat w, u, vt;
            // Dropping the singular values leaves u * vt, the closest orthogonal matrix. Its
            // determinant stays positive because that of R was. Code such as Camera::centre uses
            // the transpose as the inverse, which holds only for an exact rotation.
            cv::SVD::compute(cv::Mat(cam.R), w, u, vt);
            cam.R = cv::Matx33d(cv::Mat(u * vt));
        }
        cams.push_back(cam);
    }
    // This order fixes the camera indices; readKeypointsDir returns its lists in the same order,
    // and triangulate pairs the two by index.
    std::sort(cams.begin(), cams.end(), [](const Camera& a, const Camera& b) { return a.name < b.name; });
    return cams;
}

ojson mat(const cv::Matx33d& m) {
    ojson rows = ojson::array();
    for (int r = 0; r < 3; ++r)
        rows.push_back({m(r, 0), m(r, 1), m(r, 2)});
    return rows;
}

} // namespace

// Reads as many bytes as the file had when it was opened; what is appended meanwhile is ignored.
// An empty file gives an empty string.
std::string readSmallFile(const std::string& path, std::size_t limit) {
    // Non-blocking open so that a FIFO never hangs the reader; regular files only.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        bad("Cannot open " + path + ": " + std::strerror(errno));
    // The open descriptor is examined, not the path, so the checks and the reading concern the
    // same file even if the path is replaced in between.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        bad(path + " is not a regular file");
    }
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::size_t>(st.st_size) > limit) {
        ::close(fd);
        bad(path + " is too large (" + std::to_string(st.st_size) + " bytes, at most " +
            std::to_string(limit) + ")");
    }
    std::string data;
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // One read may deliver less than asked for, hence the loop. A return of 0 before the expected
    // size means that the file has become shorter.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            bad("Cannot read " + path + (n < 0 ? std::string(": ") + std::strerror(errno) : ": file shrank"));
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return data;
}

// Writes a temporary file and renames it over the target, so a reader sees the old content or the
// new, not a half-written file. On failure the temporary file is removed and the target stays as
// it was.
void writeFileAtomic(const std::string& path, const std::string& data) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // The temporary file must share the target's directory, since rename cannot cross file
    // systems. A bare "calib.json" has an empty parent, which becomes ".".
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        bad("Cannot write in " + dir.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // mkstemp creates the file readable by its owner alone, so the mode is widened. The fsync
    // comes before the rename so that the new name does not point to data that a crash could still
    // lose.
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // Kept now because close may change errno.
    const int err = errno;
    // The close stands first in the expression so that it runs even when ok is already false.
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmpl.c_str(), path.c_str()) != 0) {
        const int e = ok ? errno : err;
        ::unlink(tmpl.c_str());
        bad("Cannot write " + path + ": " + std::strerror(e));
    }
}

std::vector<Camera> readIntrinsics(const std::string& path) {
    return readCameras(parse(path, kSmallLimit), path, false);
}

Calibration readCalibration(const std::string& path) {
    const json root = parse(path, kSmallLimit);
    Calibration calib;
    calib.cameras = readCameras(root, path, true);
    // The overall error is optional. The per-camera errors and the capture volume are not read and
    // keep their zero defaults.
    if (root.contains("reprojection_error_px") && root["reprojection_error_px"].is_number())
        calib.reprojectionErrorPx = root["reprojection_error_px"].get<double>();
    return calib;
}

std::string calibrationJson(const Calibration& calib) {
    ojson root;
    ojson cams = ojson::object();
    for (const auto& c : calib.cameras) {
        ojson j;
        j["K"] = mat(c.K);
        // No distortion is written as five zeros, which readCameraCommon accepts as a
        // five-coefficient model without effect.
        j["dist"] = c.dist.empty() ? std::vector<double>(5, 0.0) : c.dist;
        j["R"] = mat(c.R);
        j["t"] = {c.t[0], c.t[1], c.t[2]};
        j["width"] = c.width;
        j["height"] = c.height;
        j["reprojection_error_px"] = c.reprojectionErrorPx;
        cams[c.name] = j;
    }
    root["cameras"] = cams;
    root["reprojection_error_px"] = calib.reprojectionErrorPx;
    const auto& v = calib.captureVolume;
    // The JSON library turns a list of pairs that each start with a string into an object, so this
    // gives the keys "min" and "max", each with three numbers.
    root["capture_volume"] = {{"min", {v.min[0], v.min[1], v.min[2]}},
                              {"max", {v.max[0], v.max[1], v.max[2]}}};
    return root.dump(2) + "\n";
}

void writeCalibration(const std::string& path, const Calibration& calib) {
    writeFileAtomic(path, calibrationJson(calib));
}

CameraKeypoints readKeypoints(const std::string& path) {
    const json root = parse(path, kKeypointsLimit);
    if (!root.is_object())
        bad(path + ": not a keypoints object");
    CameraKeypoints k;
    if (!root.contains("camera") || !root["camera"].is_string())
        bad(path + ": no \"camera\" name");
    k.camera = root["camera"].get<std::string>();
    k.width = positiveInt(root, "width", path);
    k.height = positiveInt(root, "height", path);
    if (!root.contains("fps"))
        bad(path + ": no \"fps\"");
    k.fps = number(root["fps"], path + " fps");
    if (k.fps <= 0 || k.fps > 1000)
        bad(path + ": \"fps\" must lie in (0, 1000]");
    if (!root.contains("frames") || !root["frames"].is_array())
        bad(path + ": no \"frames\" list");
    k.frames.reserve(root["frames"].size());
    std::size_t fi = 0;
    for (const auto& frame : root["frames"]) {
        const std::string where = path + ", frame " + std::to_string(fi);
        if (!frame.is_array())
            bad(where + ": not a list of people");
        std::vector<Person> people;
        // A frame without people still adds an empty list below: the index in frames, divided by
        // fps, is the time that triangulate relies on.
        for (const auto& p : frame) {
            if (!p.is_object() || !p.contains("track") || !p["track"].is_number_integer() ||
                p["track"].get<long long>() < 0 || p["track"].get<long long>() > 1000000)
                bad(where + ": a person without a whole, non-negative \"track\"");
            if (!p.contains("kp") || !p["kp"].is_array() || p["kp"].size() != kJoints)
                bad(where + ": \"kp\" must hold 17 keypoints");
            Person person;
            person.track = p["track"].get<int>();
            for (int j = 0; j < kJoints; ++j) {
                const auto& kp = p["kp"][j];
                if (!kp.is_array() || kp.size() != 3)
                    bad(where + ": a keypoint is not [x, y, c]");
                Keypoint q{number(kp[0], where + " x"), number(kp[1], where + " y"),
                           number(kp[2], where + " c")};
                if (q.c < 0 || q.c > 1)
                    bad(where + ": a confidence outside 0..1");
                person.kp[j] = q;
            }
            people.push_back(person);
        }
        k.frames.push_back(std::move(people));
        ++fi;
    }
    return k;
}

// Entry i of the result belongs to cameras[i]. The cameras are changed in place, so after a
// failure those already visited may have been rescaled.
std::vector<CameraKeypoints> readKeypointsDir(const std::string& dir, std::vector<Camera>& cameras) {
    std::vector<CameraKeypoints> all;
    for (auto& cam : cameras) {
        const std::string path = (std::filesystem::path(dir) / (cam.name + ".json")).string();
        CameraKeypoints k = readKeypoints(path);
        if (k.camera != cam.name)
            bad(path + ": names camera \"" + k.camera + "\", expected \"" + cam.name + "\"");
        if (k.width != cam.width || k.height != cam.height) {
            // Same lens at another video size: the intrinsics scale with the picture.
            const double sx = double(k.width) / cam.width, sy = double(k.height) / cam.height;
            // The tolerance is relative, to allow for sizes rounded to whole pixels: 1920x1080 to
            // 854x480 gives 0.44479 and 0.44444, which differ by less than 0.1 % and pass.
            if (std::abs(sx - sy) > 1e-3 * std::max(sx, sy))
                bad(path + ": picture " + std::to_string(k.width) + "x" + std::to_string(k.height) +
                    " does not have the aspect ratio of camera " + cam.name + " (" +
                    std::to_string(cam.width) + "x" + std::to_string(cam.height) + ")");
            // The first row of K yields x and the second y, so each scales with its own side: a
            // focal length of 1500 at width 1920 becomes 1000 at 1280. The distortion coefficients
            // apply to normalised coordinates and stay as they are.
            cam.K(0, 0) *= sx;
            cam.K(0, 1) *= sx;
            cam.K(0, 2) *= sx;
            cam.K(1, 1) *= sy;
            cam.K(1, 2) *= sy;
            cam.width = k.width;
            cam.height = k.height;
        }
        all.push_back(std::move(k));
    }
    return all;
}

std::vector<cv::Point2d> normalise(const Camera& cam, const std::vector<cv::Point2d>& px) {
    if (px.empty())
        return {};
    std::vector<cv::Point2d> out;
    // With no new camera matrix given, the result has focal length 1 and its origin at the
    // principal point. Without distortion, pixel x = 1460 with focal length 1000 and centre 960
    // becomes 0.5.
    cv::undistortPoints(px, out, cv::Mat(cam.K), cam.dist.empty() ? cv::Mat() : cv::Mat(cam.dist));
    return out;
}

// The sign of the depth p[2] is not tested, so a point behind the camera yields a pixel as well;
// callers to whom that matters must check the depth themselves.
cv::Point2d project(const Camera& cam, const cv::Vec3d& X) {
    const cv::Vec3d p = cam.R * X + cam.t;
    std::vector<cv::Point3d> obj{cv::Point3d(X)};
    if (cam.dist.empty()) {
        const double x = p[0] / p[2], y = p[1] / p[2];
        return {cam.K(0, 0) * x + cam.K(0, 1) * y + cam.K(0, 2), cam.K(1, 1) * y + cam.K(1, 2)};
    }
    std::vector<cv::Point2d> img;
    cv::Vec3d rvec;
    // projectPoints takes the rotation as a rotation vector, not as a matrix.
    cv::Rodrigues(cam.R, rvec);
    cv::projectPoints(obj, rvec, cam.t, cv::Mat(cam.K), cv::Mat(cam.dist), img);
    return img[0];
}

} // namespace vgeo
