// vornia-cli inspect calib FILE: one camera calibration (".yaml", ".pkl") or a user camera model
// (".h5") as JSON.
#include "CamCalibFiles.h"
#include "CameraModel.h"
#include "CliCommand.h"
#include "McCalib.h"

#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <ostream>

namespace vorn::cli {

namespace {

// A 32-bit value in its shortest decimal form (4 rather than 4.000000476837158).
double shortest(float v) {
    // NaN and the infinities have no shortest decimal form and go through unchanged; the JSON
    // writer prints them as null.
    if (!std::isfinite(v))
        return double(v);
    if (v == 0.0f)
        return 0.0; // no "-0.0"
    // to_chars picks the fewest digits that still read back as the same float, so 0.1f becomes
    // "0.1". Reading that text as a double gives 0.1, where a plain widening would give
    // 0.10000000149011612. The longest shortest form of a float fits well within 32 characters.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating NUL, so the text is cut at r.ptr and copied into a string
    // before strtod reads it.
    return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

// Starts from the calibration's own map and adds the status text and the pose from
// McCalib::qtLocalTransform. The quaternion is written scalar first: w, x, y, z.
nlohmann::ordered_json calibJson(const CamCalibData& c) {
    nlohmann::ordered_json j = c.toMap();
    const auto [q, p] = McCalib::qtLocalTransform(c);
    j["calibStatus"] = calibStatusText(c.status()).toStdString();
    j["qtPosition"] = {shortest(p.x()), shortest(p.y()), shortest(p.z())};
    j["qtRotation"] = {shortest(q.scalar()), shortest(q.x()), shortest(q.y()), shortest(q.z())};
    return j;
}

nlohmann::ordered_json modelJson(const CameraModel& m) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["cameraType"] = m.cameraType.toStdString();
    j["name"] = m.name.toStdString();
    j["displayName"] = m.displayName.toStdString();
    j["resolution"] = {m.width, m.height};
    nlohmann::ordered_json k = nlohmann::ordered_json::array();
    // The matrix is stored flat, row by row: r = 1 reads elements 3, 4 and 5. Each value is
    // narrowed to float first, so that shortest() can drop the digits beyond 32-bit precision.
    for (int r = 0; r < 3; ++r)
        k.push_back({shortest(float(m.intrinsic[std::size_t(r * 3)])),
                     shortest(float(m.intrinsic[std::size_t(r * 3 + 1)])),
                     shortest(float(m.intrinsic[std::size_t(r * 3 + 2)]))});
    j["intrinsic"] = k;
    j["isLocal"] = m.isLocal;
    j["isCloud"] = m.isCloud;
    nlohmann::ordered_json calibs = nlohmann::ordered_json::object();
    for (const auto& [id, c] : m.cameraCalibs)
        calibs[id.toStdString()] = c.toMap();
    j["cameraCalibs"] = calibs;
    return j;
}

int run(const QStringList& args, CliContext& ctx) {
    if (args.size() != 1) {
        ctx.err << "usage: vornia-cli inspect calib FILE\n";
        return 2;
    }
    const QString path = args.first();
    // Only the last extension counts, in either case: "rig.v2.H5" is read as a camera model. Any
    // other name goes to readCalibFile below.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("h5")) {
        try {
            // The text is complete before any of it is written, so an exception from reading or
            // converting leaves standard output empty.
            ctx.out << modelJson(readCameraModelFile(path)).dump(2) << '\n';
            return 0;
        } catch (const std::exception& e) {
            ctx.err << "vornia-cli: cannot read a camera model from " << path.toStdString() << ": "
                    << e.what() << '\n';
            return 2;
        }
    }
    QString why;
    // Failure comes back here as an empty optional with the reason in why, not as an exception as
    // for the camera model.
    const std::optional<CamCalibData> c = readCalibFile(path, &why);
    if (!c) {
        ctx.err << "vornia-cli: cannot read a calibration from " << path.toStdString() << ": "
                << why.toStdString() << '\n';
        return 2;
    }
    ctx.out << calibJson(*c).dump(2) << '\n';
    return 0;
}

} // namespace

CliCommand makeInspectCalibCommand() {
    return {{"inspect", "calib"},
            "FILE",
            "print a camera calibration (.yaml, .pkl) or a user camera model (.h5) as JSON",
            run};
}

} // namespace vorn::cli
