// vorn-open-geometry as the open engine runs it: a child process on generated rigs with ground truth,
// real files in temporary folders, the animations read back with tinygltf and converted by Qt's balsam.
#include "Synthetic.h"

#include <functional>
#include <map>
#include <random>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

using namespace vgeo;
using json = nlohmann::json;

namespace {

// The defaults describe a failed run, so a result that was never filled in cannot pass for a
// normal exit with code 0.
struct Result {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out, err;
};

// Waits up to five minutes. After a kill it waits again, so the child is gone before the QProcess
// is destroyed. A program that could not be started also takes the early return, with the default
// exit code and status.
Result runGeometry(const QStringList& args) {
    QProcess p;
    p.start(VORN_GEOMETRY_EXE, args);
    Result r;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A failed check returns from this helper only; the calling test is marked as failed but carries
// on with its next statement.
void writeText(const QString& path, const std::string& text) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// A file that cannot be opened reads as an empty string, so comparing the result with known text
// also catches a missing file.
std::string readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// Intrinsics and keypoints of a rig in `dir`: intrinsics.json and kp/<cam>.json.
void writeRig(const QString& dir, const SyntheticRig& rig) {
    // Each keypoints file is named after its camera, the same name that keys the camera in
    // intrinsics.json.
    QDir().mkpath(dir + "/kp");
    writeText(dir + "/intrinsics.json", intrinsicsJson(rig.cameras));
    for (const auto& k : rig.keypoints)
        writeText(dir + "/kp/" + QString::fromStdString(k.camera) + ".json", keypointsJson(k));
}

// The height is passed as text so that a test can hand over something that is not a number. The
// default equals the stature in SyntheticOptions.
QStringList calibrateArgs(const QString& dir, const QString& height = "1.75") {
    return {"calibrate",
            "--intrinsics",
            dir + "/intrinsics.json",
            "--keypoints-dir",
            dir + "/kp",
            "--subject-height-m",
            height,
            "--out",
            dir + "/calib.json"};
}

// The rig's bone mapping as the pipeline hands it over: mapping_body.csv as JSON.
json mappingJson(const QString& rig) {
    QFile f(QString(VORN_RIG_DIR) + "/" + rig + "/mapping_body.csv");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    json bones = json::array();
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // Starts at 1 to skip the header line. Only the first two columns are used, source and then
    // target.
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].trimmed().split(',');
        bones.push_back({{"source", cells[0].toStdString()}, {"target", cells[1].toStdString()}});
    }
    return {{"rig", rig.toStdString()}, {"bones", bones}};
}

// Gives the parsed object only when stderr holds exactly one non-empty line of valid JSON.
// Anything else, such as an extra warning line, gives null, which the caller's is_object() check
// turns into a failure.
json errorLine(const Result& r) {
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    if (lines.size() != 1)
        return {};
    try {
        return json::parse(lines[0].toStdString());
    } catch (const json::exception&) {
        return {};
    }
}

// The multiline option lets ^ and $ match at every line, so other output, such as the reprojection
// error, is passed over.
QList<int> progressOf(const QString& out) {
    QList<int> values;
    auto it = QRegularExpression("^PROGRESS (\\d+)$", QRegularExpression::MultilineOption).globalMatch(out);
    while (it.hasNext())
        values << it.next().captured(1).toInt();
    return values;
}

// World positions (glTF axes) of the named nodes at key frame `key`, from the animation's key values.
std::map<std::string, cv::Vec3d> nodePositions(const tinygltf::Model& m, std::size_t key) {
    // Returns a pointer into the model's own buffer, valid while the model lives. The values are
    // taken as tightly packed floats: the caller steps by 4 per key for rotations and by 3 for
    // translations.
    auto floats = [&](int accessor) {
        const auto& a = m.accessors[accessor];
        const auto& v = m.bufferViews[a.bufferView];
        const auto* p =
            reinterpret_cast<const float*>(m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset);
        return p;
    };
    std::vector<cv::Matx44d> local(m.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        const auto& n = m.nodes[i];
        std::vector<double> t = n.translation.empty() ? std::vector<double>{0, 0, 0} : n.translation;
        std::vector<double> q = n.rotation.empty() ? std::vector<double>{0, 0, 0, 1} : n.rotation;
        // A channel replaces the node's rest value with its value at the key; nodes without
        // channels keep the rest pose. Any path other than rotation is read as a translation, so
        // scale channels are not supported here.
        for (const auto& ch : m.animations[0].channels)
            if (ch.target_node == static_cast<int>(i)) {
                const float* v = floats(m.animations[0].samplers[ch.sampler].output);
                if (ch.target_path == "rotation")
                    q = {v[4 * key], v[4 * key + 1], v[4 * key + 2], v[4 * key + 3]};
                else
                    t = {v[3 * key], v[3 * key + 1], v[3 * key + 2]};
            }
        // glTF stores quaternions as x, y, z, w. The matrix below is written row by row, with the
        // translation in the last column, and is a rotation only if the quaternion has unit
        // length.
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        local[i] = {1 - 2 * (y * y + z * z),
                    2 * (x * y - z * w),
                    2 * (x * z + y * w),
                    t[0],
                    2 * (x * y + z * w),
                    1 - 2 * (x * x + z * z),
                    2 * (y * z - x * w),
                    t[1],
                    2 * (x * z - y * w),
                    2 * (y * z + x * w),
                    1 - 2 * (x * x + y * y),
                    t[2],
                    0,
                    0,
                    0,
                    1};
    }
    std::map<std::string, cv::Vec3d> out;
    // Multiplies the parent's matrix by the node's own on the way down, so a node's position is
    // the last column of the product. It is a std::function because the lambda has to call itself.
    // Nodes sharing a name would overwrite each other in the map.
    std::function<void(int, const cv::Matx44d&)> walk = [&](int i, const cv::Matx44d& parent) {
        const cv::Matx44d g = parent * local[i];
        out[m.nodes[i].name] = {g(0, 3), g(1, 3), g(2, 3)};
        for (int c : m.nodes[i].children)
            walk(c, g);
    };
    for (int root : m.scenes[0].nodes)
        walk(root, cv::Matx44d::eye());
    return out;
}

} // namespace

// Qt Test runs each private slot as a test of its own, except that a slot ending in _data supplies
// the rows for the slot of the same name. The tests share no members; each builds its own rig and,
// where it needs files, its own temporary folder.
class TestOpenGeometry : public QObject {
    Q_OBJECT
private slots:
    void calibrationAndMotionOfTwoWalkers();
    void failures_data();
    void failures();
    void walkShapes_data();
    void walkShapes();
    void lensOfAnotherPictureSize();
    void tracksOfEachCameraOwn();
    void outlierCameraDropped();
    void accuracyBenchmark();
};

// Runs the two commands in the order of real use: calibrate writes calib.json, and motion then
// reads that file rather than the true cameras, so the later checks include the calibration's
// error.
void TestOpenGeometry::calibrationAndMotionOfTwoWalkers() {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    SyntheticOptions o;
    o.seconds = 10;
    o.actors = 2;
    const SyntheticRig rig = makeSyntheticRig(o);
    writeRig(dir, rig);

    const Result cal = runGeometry(calibrateArgs(dir));
    QVERIFY2(cal.status == QProcess::NormalExit && cal.exitCode == 0, qPrintable(cal.err));
    const QList<int> progress = progressOf(cal.out);
    QVERIFY(!progress.isEmpty());
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(progress.last(), 100);

    // The world of the calibration: metres, z up, the ground at 0, the first camera on the -y side.
    const json c = json::parse(readText(dir + "/calib.json"));
    QVERIFY(c["reprojection_error_px"].get<double>() < 2.0);
    // The keypoints carry 1 px of noise, so an error close to zero would be as suspicious as a
    // large one; hence a lower bound too.
    for (const auto& [name, cam] : c["cameras"].items())
        QVERIFY2(cam["reprojection_error_px"].get<double>() > 0.3 &&
                     cam["reprojection_error_px"].get<double>() < 2.0,
                 name.c_str());
    const Calibration calib = readCalibration((dir + "/calib.json").toStdString());
    QCOMPARE(calib.cameras.size(), rig.cameras.size());
    for (std::size_t i = 0; i < calib.cameras.size(); ++i) {
        const cv::Vec3d e = calib.cameras[i].centre(), t = rig.cameras[i].centre();
        QVERIFY2(std::abs(e[2] - t[2]) < 0.05, qPrintable(QString("camera height %1").arg(e[2])));
        // Compares only the distance from the vertical axis, which a turn of the whole world about
        // z would not change. The check on the first camera below pins that turn.
        QVERIFY2(std::abs(std::hypot(e[0], e[1]) - o.ringRadius) < 0.2, qPrintable(QString::number(e[0])));
    }
    // The true position of the first camera is (0, -4, 2.2).
    QVERIFY(std::abs(calib.cameras[0].centre()[0]) < 0.2 && calib.cameras[0].centre()[1] < -3.5);
    const auto& vol = c["capture_volume"];
    QCOMPARE(vol["min"][2].get<double>(), 0.0);
    // The walker is 1.75 m tall, so the top of the volume has to lie around that height.
    QVERIFY(vol["max"][2].get<double>() > 1.5 && vol["max"][2].get<double>() < 2.2);

    // Motion with a rig's bone mapping file as delivered, over a duration that is not a whole number
    // of frames.
    QDir().mkpath(dir + "/out");
    const long durationMs = 9876;
    const Result mot =
        runGeometry({"motion", "--calibration", dir + "/calib.json", "--keypoints-dir", dir + "/kp", "--fps",
                     "30", "--duration-ms", QString::number(durationMs), "--skeleton",
                     QString(VORN_RIG_DIR) + "/mixamo_m/mapping_body.csv", "--out-dir", dir + "/out"});
    QVERIFY2(mot.exitCode == 0, qPrintable(mot.err));
    QCOMPARE(progressOf(mot.out).last(), 100);
    const json pose = json::parse(readText(dir + "/out/pose3d.json"));
    QCOMPARE(pose["fps"].get<double>(), 30.0);
    QCOMPARE(pose["actors"].size(), std::size_t(2));
    for (const auto& a : pose["actors"]) {
        // Integer division: 296280 / 1000 gives 296, and one more for the frame at time 0 makes
        // 297.
        QCOMPARE(a["frames"].size(), std::size_t(9876 * 30 / 1000 + 1));
        const auto& frame = a["frames"][100];
        QCOMPARE(frame.size(), std::size_t(kJoints));
        // Both cameras' worlds agree with the truth up to the calibration's own small error.
        const auto& truth = *rig.truth[a["track"].get<int>()][100][LAnkle];
        QVERIFY(frame[LAnkle].is_array());
        // Only the height is compared. The ground at z = 0 fixes it, whereas a small turn of the
        // calibrated world about the vertical would move x and y.
        QVERIFY(std::abs(frame[LAnkle][2].get<double>() - truth[2]) < 0.03);
    }

    const QString balsam = QLibraryInfo::path(QLibraryInfo::BinariesPath) + "/balsam";
    // The files are numbered from 1 and the actors in pose3d.json from 0, hence n - 1 below.
    for (int n : {1, 2}) {
        const QString glb = dir + QString("/out/actor%1.glb").arg(n);
        tinygltf::Model model;
        tinygltf::TinyGLTF loader;
        std::string err, warn;
        QVERIFY2(loader.LoadBinaryFromFile(&model, &err, &warn, glb.toStdString()), err.c_str());
        QVERIFY(std::any_of(model.nodes.begin(), model.nodes.end(),
                            [](const auto& node) { return node.name == "mixamorig:LeftForeArm"; }));
        QCOMPARE(model.animations.size(), std::size_t(1));
        const auto& times = model.accessors[model.animations[0].samplers[0].input];
        QCOMPARE(times.minValues[0], 0.0);
        // The last key lies at the end of the take, 9.876 s, and not at the time of frame 296,
        // which would be 9.867 s.
        QCOMPARE(static_cast<float>(times.maxValues[0]), 9.876f);

        // The fitted skeleton puts the limb joints where the triangulation found them.
        const auto& frames = pose["actors"][n - 1]["frames"];
        double worst = 0;
        // With 297 frames, 0 and 296 are the two ends of the take.
        for (std::size_t key : {0, 45, 150, 296}) {
            const auto at = nodePositions(model, key);
            // A bone's node sits at the joint where the bone begins, so LeftLeg is held against
            // the knee and RightHand against the wrist.
            for (auto [bone, joint] : {std::pair{"mixamorig:LeftLeg", LKnee},
                                       {"mixamorig:RightFoot", RAnkle},
                                       {"mixamorig:LeftForeArm", LElbow},
                                       {"mixamorig:RightHand", RWrist},
                                       {"mixamorig:LeftUpLeg", LHip},
                                       {"mixamorig:RightArm", RShoulder}}) {
                const auto& X = frames[key][joint];
                QVERIFY(X.is_array() && at.count(bone));
                // Turns the z-up world into glTF's y-up axes: (x, y, z) becomes (x, z, -y), so (1,
                // 2, 3) becomes (1, 3, -2).
                const cv::Vec3d gl(X[0].get<double>(), X[2].get<double>(), -X[1].get<double>());
                worst = std::max(worst, cv::norm(at.at(bone) - gl));
            }
        }
        QVERIFY2(worst < 0.04, qPrintable(QString("a joint of the figure is %1 m off").arg(worst)));

        // balsam turns it into a scene whose Timeline spans the take.
        const QString conv = dir + QString("/conv%1").arg(n);
        QProcess p;
        // Merging the channels puts balsam's error output into the message of the exit code check.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(balsam, {"-o", conv, glb});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAll().constData());
        const QString qml = QString::fromStdString(readText(conv + QString("/Actor%1.qml").arg(n)));
        // The [^}] parts keep the match from running past the first closing brace after Timeline,
        // so both numbers come from the same block. startFrame has to come before endFrame.
        const auto m =
            QRegularExpression(R"(Timeline\s*\{[^}]*?startFrame:\s*(\d+)[^}]*?endFrame:\s*(\d+))").match(qml);
        QVERIFY2(m.hasMatch(), qPrintable(qml.left(500)));
        QCOMPARE(m.captured(1).toInt(), 0);
        // The timeline counts in milliseconds, so its end is compared with the duration directly,
        // with 1 ms allowed for rounding.
        QVERIFY2(std::abs(m.captured(2).toInt() - durationMs) <= 1, qPrintable(m.captured(2)));
    }
}

void TestOpenGeometry::failures_data() {
    // Each case: how the good rig is spoiled, the command, the code expected.
    QTest::addColumn<QString>("spoil");
    // The spoil word chooses a branch in failures(). A word without a branch leaves the rig good,
    // and the row then fails on the exit code.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("code");
    QTest::addRow("every camera sees the same image") << "identical"
                                                      << "calibrate"
                                                      << "IDENTICAL_VIEWS";
    QTest::addRow("every camera sees the same image, each a frame later") << "identical-late"
                                                                          << "calibrate"
                                                                          << "IDENTICAL_VIEWS";
    QTest::addRow("one camera's keypoints unrelated to the others") << "scramble"
                                                                    << "calibrate"
                                                                    << "CALIB_NOT_CONVERGED";
    QTest::addRow("lens model of half the focal length") << "focal"
                                                         << "calibrate"
                                                         << "CALIB_NOT_CONVERGED";
    QTest::addRow("one camera sees the person in two frames") << "brief"
                                                              << "calibrate"
                                                              << "TOO_FEW_POINTS";
    QTest::addRow("one camera sees nobody") << "empty-one"
                                            << "calibrate"
                                            << "NO_PERSON";
    QTest::addRow("nobody in any camera") << "empty-all"
                                          << "motion"
                                          << "NO_PERSON";
    QTest::addRow("keypoints file missing") << "missing"
                                            << "calibrate"
                                            << "BAD_INPUT";
    QTest::addRow("keypoints file cut short") << "truncated"
                                              << "calibrate"
                                              << "BAD_INPUT";
    QTest::addRow("16 keypoints a person") << "short-kp"
                                           << "calibrate"
                                           << "BAD_INPUT";
    QTest::addRow("confidence above 1") << "confidence"
                                        << "calibrate"
                                        << "BAD_INPUT";
    QTest::addRow("intrinsics are a FIFO") << "fifo"
                                           << "calibrate"
                                           << "BAD_INPUT";
    QTest::addRow("subject height not a number") << "height"
                                                 << "calibrate"
                                                 << "BAD_INPUT";
    QTest::addRow("picture of another aspect ratio") << "aspect"
                                                     << "calibrate"
                                                     << "BAD_INPUT";
    QTest::addRow("unknown source bone in the skeleton") << "bone"
                                                         << "motion"
                                                         << "BAD_INPUT";
    QTest::addRow("output folder missing") << "outdir"
                                           << "motion"
                                           << "BAD_INPUT";
    QTest::addRow("unknown option") << "option"
                                    << "calibrate"
                                    << "BAD_INPUT";
}

// Runs once per row in a fresh folder. Faults in the keypoints are made on the rig before it is
// written; faults in files and arguments are made afterwards, because writeRig would overwrite
// them. All rows then share the same checks.
void TestOpenGeometry::failures() {
    QFETCH(QString, spoil);
    QFETCH(QString, command);
    QFETCH(QString, code);
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    SyntheticOptions o;
    o.seconds = 6;
    SyntheticRig rig = makeSyntheticRig(o);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uni(0, 1);
    // A reference into rig.keypoints, which must not be resized while it is in use. The branch for
    // empty cameras also compares addresses with it.
    auto& last = rig.keypoints.back();
    if (spoil == "identical" || spoil == "identical-late") {
        // Copies only the frames, so each camera keeps its own name and the files remain distinct.
        for (std::size_t c = 1; c < rig.keypoints.size(); ++c) {
            auto& frames = rig.keypoints[c].frames;
            frames = rig.keypoints[0].frames;
            // Rotating through reverse iterators moves frames later: camera c is delayed by c
            // frames, and its last c frames wrap round to the start.
            if (spoil == "identical-late")
                std::rotate(frames.rbegin(), frames.rbegin() + static_cast<long>(c), frames.rend());
        }
    } else if (spoil == "scramble") {
        // The high confidence makes every joint count as seen, including those that were missing,
        // so only the positions are wrong.
        for (auto& frame : last.frames)
            for (auto& p : frame)
                for (auto& k : p.kp)
                    k = {uni(rng) * o.width, uni(rng) * o.height, 0.9};
    } else if (spoil == "brief") {
        for (std::size_t f = 2; f < last.frames.size(); ++f)
            last.frames[f].clear();
    } else if (spoil == "empty-one" || spoil == "empty-all") {
        for (auto& k : rig.keypoints)
            if (spoil == "empty-all" || &k == &last)
                for (auto& frame : k.frames)
                    frame.clear();
    }
    writeRig(dir, rig);
    // A calibration on disk already: a failed run must leave it as it was.
    const std::string before = calibrationJson(Calibration{rig.cameras, 0.5, {}});
    // For the motion rows this file is also the input, holding the rig's true cameras.
    writeText(dir + "/calib.json", before);
    writeText(dir + "/skeleton.json", mappingJson("ue5_manne").dump());
    QDir().mkpath(dir + "/out");
    const QString kp = dir + "/kp/" + QString::fromStdString(last.camera) + ".json";
    QStringList args = command == "calibrate" ? calibrateArgs(dir) : QStringList{"motion",
                                                                                 "--calibration",
                                                                                 dir + "/calib.json",
                                                                                 "--keypoints-dir",
                                                                                 dir + "/kp",
                                                                                 "--fps",
                                                                                 "30",
                                                                                 "--duration-ms",
                                                                                 "2000",
                                                                                 "--skeleton",
                                                                                 dir + "/skeleton.json",
                                                                                 "--out-dir",
                                                                                 dir + "/out"};
    if (spoil == "missing") {
        QVERIFY(QFile::remove(kp));
    } else if (spoil == "truncated") {
        // Half of the text leaves brackets open, so it is no longer valid JSON.
        const std::string text = readText(kp);
        writeText(kp, text.substr(0, text.size() / 2));
    } else if (spoil == "short-kp") {
        json j = json::parse(readText(kp));
        // Drops the seventeenth keypoint of one person in one frame of one camera; a single short
        // entry must be enough for the whole input to be refused.
        j["frames"][3][0]["kp"].erase(16);
        writeText(kp, j.dump());
    } else if (spoil == "confidence") {
        json j = json::parse(readText(kp));
        // The third number of a keypoint is its confidence.
        j["frames"][3][0]["kp"][0][2] = 1.5;
        writeText(kp, j.dump());
    } else if (spoil == "fifo") {
        QVERIFY(QFile::remove(dir + "/intrinsics.json"));
        // Opening a FIFO for reading normally blocks until something opens it for writing, and
        // nothing here does. The program has to refuse it up front; if it hung, runGeometry would
        // time out.
        QCOMPARE(::mkfifo(QFile::encodeName(dir + "/intrinsics.json").constData(), 0600), 0);
    } else if (spoil == "height") {
        args = calibrateArgs(dir, "tall");
    } else if (spoil == "aspect") {
        json j = json::parse(readText(kp));
        // The intrinsics still say 1920 by 1080, so 1920 by 1000 cannot be the same picture at
        // another scale.
        j["height"] = 1000;
        writeText(kp, j.dump());
    } else if (spoil == "bone") {
        json j = mappingJson("ue5_manne");
        j["bones"].push_back({{"source", "Tail"}, {"target", "tail_01"}});
        writeText(dir + "/skeleton.json", j.dump());
    } else if (spoil == "focal") {
        // Changes a copy that goes only into intrinsics.json. The keypoints were projected with a
        // focal length of 1145 px, while the program is told 572.5.
        auto model = rig.cameras;
        for (auto& c : model) {
            c.K(0, 0) *= 0.5;
            c.K(1, 1) *= 0.5;
        }
        writeText(dir + "/intrinsics.json", intrinsicsJson(model));
    } else if (spoil == "csv") {
        writeText(dir + "/skeleton.json", "source_bone,target_bone\nHips,pelvis\nSpine,spine_01,extra\n");
    } else if (spoil == "outdir") {
        // Replaces the value that follows the option's name, which only the motion arguments
        // contain.
        args[args.indexOf("--out-dir") + 1] = dir + "/nowhere";
    } else if (spoil == "option") {
        // A value is supplied as well, so the option is refused for its name and not for a missing
        // value.
        args << "--fast"
             << "1";
    }

    const Result r = runGeometry(args);
    QCOMPARE(r.status, QProcess::NormalExit);
    // 2 is the code for failures the program recognises; an internal error would end with 3.
    QVERIFY2(r.exitCode == 2, qPrintable(r.err));
    const json e = errorLine(r);
    QVERIFY2(e.is_object(), qPrintable(r.err));
    QCOMPARE(QString::fromStdString(e.value("error", "")), code);
    QVERIFY(!e.value("message", "").empty());
    QCOMPARE(readText(dir + "/calib.json"), before);
    // Hidden files are listed too, so a temporary file left behind would show up.
    QCOMPARE(QDir(dir + "/out").entryList(QDir::Files | QDir::Hidden), QStringList());
    // Looks for hidden leftovers beside calib.json, where a partly written calibration would lie.
    QCOMPARE(QDir(dir).entryList({".calib*"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestOpenGeometry::walkShapes_data() {
    QTest::addColumn<bool>("straight");
    QTest::addColumn<double>("seconds");
    QTest::addRow("part of a circle") << false << 8.0;
    // At 1 m/s from x = -2, four seconds take the walker through the middle to nearly x = 2.
    QTest::addRow("a straight line") << true << 4.0;
}

void TestOpenGeometry::walkShapes() {
    // Up and the ground found from a short walk of either shape: the cameras at their true height.
    QFETCH(bool, straight);
    QFETCH(double, seconds);
    SyntheticOptions o;
    o.seconds = seconds;
    o.straight = straight;
    const SyntheticRig rig = makeSyntheticRig(o);
    // Calls the library directly, so no files or child process are involved.
    const Calibration calib = calibrate(rig.cameras, rig.keypoints, o.stature);
    // The height depends on both the ground and the up direction: an up tilted by 0.01 rad moves a
    // camera 4 m away by about 4 cm, which is already over the limit.
    for (const auto& c : calib.cameras)
        QVERIFY2(std::abs(c.centre()[2] - o.cameraHeight) < 0.03,
                 qPrintable(QString("%1 at height %2").arg(c.name.c_str()).arg(c.centre()[2])));
}

void TestOpenGeometry::lensOfAnotherPictureSize() {
    // A camera model given for 4K with lens distortion, footage in 1080p: K scales to the picture and the
    // distortion is undone before the geometry.
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    SyntheticOptions o;
    o.seconds = 8;
    o.dist = {-0.12, 0.03, 0.0005, -0.0003, 0.0};
    SyntheticRig rig = makeSyntheticRig(o);
    writeRig(dir, rig);
    auto model = rig.cameras;
    for (auto& c : model) {
        // Doubling the matrix takes the focal length from 1145 to 2290 and the centre from 960 to
        // 1920, but also makes the bottom right element 2, so that is set back to 1 on the next
        // line.
        c.K = c.K * 2.0;
        c.K(2, 2) = 1.0;
        c.width *= 2;
        c.height *= 2;
    }
    // Replaces the intrinsics from writeRig, while the keypoints files keep their 1080p size.
    writeText(dir + "/intrinsics.json", intrinsicsJson(model));
    const Result r = runGeometry(calibrateArgs(dir));
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const Calibration calib = readCalibration((dir + "/calib.json").toStdString());
    QVERIFY(calib.reprojectionErrorPx < 1.5);
    for (std::size_t i = 0; i < calib.cameras.size(); ++i) {
        QCOMPARE(calib.cameras[i].width, 1920);
        // The program has to scale by 1920 / 3840, which brings 2290 back to 1145.
        QVERIFY(cv::norm(calib.cameras[i].K - o.K) < 1e-9);
        QVERIFY(std::abs(calib.cameras[i].centre()[2] - o.cameraHeight) < 0.05);
    }
}

void TestOpenGeometry::tracksOfEachCameraOwn() {
    // Track ids that each camera gave on its own: other numbers per camera, a track that breaks off
    // and starts again under a new id. The calibration still pairs the joints of one walker, and the
    // motion still finds two people, each whole over the take.
    auto renumber = [](SyntheticRig& rig, int breakAt) {
        // Camera 0 keeps its ids. Camera 1 exchanges 0 and 1, or uses 5 for a single walker;
        // camera 2 adds 10 before the break and 20 from it on; camera 3 adds 7. With two walkers,
        // the same number can thus mean different people in cameras 0 and 1.
        for (int f = 0; f < static_cast<int>(rig.keypoints[1].frames.size()); ++f) {
            for (auto& p : rig.keypoints[1].frames[f])
                p.track = rig.truth.size() > 1 ? 1 - p.track : 5;
            for (auto& p : rig.keypoints[2].frames[f])
                p.track += f < breakAt ? 10 : 20;
            for (auto& p : rig.keypoints[3].frames[f])
                p.track += 7;
        }
    };
    {
        QTemporaryDir tmp;
        SyntheticOptions o;
        o.seconds = 8;
        SyntheticRig rig = makeSyntheticRig(o);
        // The break falls inside the take of 240 frames, so camera 2 has the one walker under two
        // ids.
        renumber(rig, 100);
        writeRig(tmp.path(), rig);
        const Result r = runGeometry(calibrateArgs(tmp.path()));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(readCalibration((tmp.path() + "/calib.json").toStdString()).reprojectionErrorPx < 1.5);
    }
    SyntheticOptions o;
    o.seconds = 10;
    o.actors = 2;
    SyntheticRig rig = makeSyntheticRig(o);
    renumber(rig, 150);
    const int frames = static_cast<int>(rig.truth[0].size());
    // Uses the rig's true cameras, so an error found below comes from the matching and
    // triangulation and not from a calibration.
    const auto actors = triangulate(rig.cameras, rig.keypoints, o.fps, frames);
    QCOMPARE(actors.size(), std::size_t(2));
    for (const auto& a : actors) {
        // The id is used as an index into the truth below. It has to be camera 0's numbering,
        // since camera 1 has the same two ids the other way round, which would show up as a large
        // mean error.
        QVERIFY(a.track == 0 || a.track == 1);
        double sum = 0;
        int n = 0, whole = 0;
        for (int f = 0; f < frames; ++f) {
            int seen = 0;
            for (int j = 0; j < kJoints; ++j)
                if (a.frames[f][j]) {
                    sum += cv::norm(*a.frames[f][j] - *rig.truth[a.track][f][j]);
                    ++n;
                    ++seen;
                }
            // Counts a frame only when all its joints were found.
            whole += seen == kJoints;
        }
        // Of 300 frames more than 270 must be whole. A walker split in two at the break would
        // reach only about 150. Passing this also ensures that n is not zero in the division
        // below.
        QVERIFY2(whole > frames * 9 / 10,
                 qPrintable(QString("%1 of %2 frames whole").arg(whole).arg(frames)));
        QVERIFY2(sum / n < 0.015, qPrintable(QString("mean error %1 m").arg(sum / n)));
    }
}

void TestOpenGeometry::outlierCameraDropped() {
    // One camera puts a wrist 60 px off in every frame: the wrist comes from the other three cameras.
    SyntheticOptions o;
    o.seconds = 4;
    o.noisePx = 0.5;
    // Without random gaps, a joint is missing only where it falls outside the picture.
    o.dropFraction = 0;
    SyntheticRig rig = makeSyntheticRig(o);
    for (auto& frame : rig.keypoints[1].frames)
        for (auto& p : frame)
            p.kp[LWrist].x += 60;
    TriangulationStats stats;
    const auto actors =
        triangulate(rig.cameras, rig.keypoints, o.fps, static_cast<int>(rig.truth[0].size()), &stats);
    QCOMPARE(actors.size(), std::size_t(1));
    double worst = 0;
    int seen = 0;
    for (std::size_t f = 0; f < actors[0].frames.size(); ++f) {
        const auto& X = actors[0].frames[f][LWrist];
        if (!X)
            continue;
        ++seen;
        worst = std::max(worst, cv::norm(*X - *rig.truth[0][f][LWrist]));
    }
    // The take has 120 frames. Without this check, a wrist that was hardly ever found would pass
    // the error bound.
    QVERIFY(seen > 100);
    // At a focal length of 1145 px and a distance of about 4 m, 60 px is some 0.21 m, so 1 cm can
    // be kept only if the shifted view has no part in the result.
    QVERIFY2(worst < 0.01, qPrintable(QString("worst wrist error %1 m").arg(worst)));
    // At least one camera must have been dropped for each frame in which the wrist was found.
    QVERIFY(stats.droppedCameras >= seen);
}

void TestOpenGeometry::accuracyBenchmark() {
    // The benchmark's own bounds on three generated rigs: rotation < 0.5 deg, translation < 1 % of the
    // ring radius, MPJPE < 15 mm.
    QProcess p;
    // The argument is the number of rigs. The child process judges the bounds itself and answers
    // with its exit code; its output is shown only on failure.
    p.start(VORN_GEOMETRY_BENCH_EXE, {"3"});
    QVERIFY(p.waitForFinished(300000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardOutput().constData());
}

// A main without a GUI application is enough for QProcess and needs no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOpenGeometry)
#include "tst_open_geometry.moc"
