// Calibrations: the record and its map rules, the OpenCV YAML and engine forms (the engine form against
// Python's pickle and NumPy), the pose and projection for the 3-D views, the capture-area polygon and
// the calibration sets on disk.
#include "CamCalibFiles.h"
#include "ConfigFixtures.h"
#include "McCalib.h"
#include "McCalibSet.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

#include <opencv2/core/persistence.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace vorn;
using json = nlohmann::ordered_json;

// Takes one calibration record through its map, YAML and pickle forms, then checks the pose and
// projection computed from it and the sets of cameras kept in a folder. Most tests start from
// sampleCalib() or a fixture file, change one thing and compare with fixed numbers, or with
// OpenCV, NumPy and pickle as independent readers and writers. Two rules run through them: the
// flags hasK and hasRt decide the status of a record in memory, and reading a file sets those
// flags from its matrices. The JSON type is registered here so that test tables can hold it in a
// QVariant.
Q_DECLARE_METATYPE(json)

namespace {

// Rt of an OpenCV camera at `centre` looking at `target`, with world z up (x right, y down in the image).
CalibArray lookAt(const cv::Vec3d& centre, const cv::Vec3d& target, const cv::Vec3d& up = {0, 0, 1}) {
    // The camera's axes in world coordinates become the rows of R. From (4, 0, 0) towards the
    // origin, z is (-1, 0, 0), x is (0, 1, 0) and y is (0, 0, -1), which points down as image rows
    // do; t is then (0, 0, 4), so the target lies 4 in front of the camera.
    const cv::Vec3d z = cv::normalize(target - centre);
    // The up vector must not be parallel to the viewing direction: the cross product would be zero
    // and R singular. The view from straight above therefore passes another one.
    const cv::Vec3d x = cv::normalize(z.cross(up));
    const cv::Vec3d y = z.cross(x);
    const cv::Matx33d R(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
    const cv::Vec3d t = -(R * centre);
    CalibArray rt = CalibArray::zeros(3, 4);
    // Values are stored row by row with four to a row, so the translation lands at indices 3, 7
    // and 11.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            rt.values[std::size_t(r * 4 + c)] = R(r, c);
        rt.values[std::size_t(r * 4 + 3)] = t[r];
    }
    return rt;
}

// Takes the rotation as it is, for exact half turns and the identity, where a computed direction
// could bring in rounding.
CalibArray rtOf(const cv::Matx33d& R, const cv::Vec3d& t) {
    CalibArray rt = CalibArray::zeros(3, 4);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            rt.values[std::size_t(r * 4 + c)] = R(r, c);
        rt.values[std::size_t(r * 4 + 3)] = t[r];
    }
    return rt;
}

// The shared starting point is a 1920 x 1080 camera with focal length 1000 and its principal point
// in the middle, (960, 540), placed at (4, 0, 2) and looking at (0, 0, 1). Several tests below
// rely on these numbers.
CamCalibData sampleCalib(const QString& id) {
    CamCalibData c;
    c.deviceId = "dev-" + id;
    c.cameraId = id;
    c.imgWidth = 1920;
    c.imgHeight = 1080;
    c.K = CalibArray::fromNestedList(json::parse("[[1000, 0, 960], [0, 1000, 540], [0, 0, 1]]"));
    // Marks K as 32 bits wide, so that tests can see whether writing and reading keep the element
    // type.
    c.K.type = CalibArray::Type::Float32;
    c.distCoeffs = CalibArray::fromNestedList(json::parse("[[-0.1], [0.01], [0], [0], [0.001]]"));
    c.Rt = lookAt({4, 0, 2}, {0, 0, 1});
    // Filling the matrices does not set the flags; without these two lines the status would be
    // Empty.
    c.hasK = true;
    c.hasRt = true;
    return c;
}

// Compares by the length of the difference, since poses are held in 32-bit floats and differ in
// the last digits.
bool fuzzy(const QVector3D& a, const QVector3D& b, float eps = 1e-4f) {
    return (a - b).length() < eps;
}

} // namespace

class TestCalib : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row, so the two names have to match.
    void statusRule_data();
    void statusRule();
    void mapForm();
    void mapRules_data();
    void mapRules();
    void cameraIdNumber_data();
    void cameraIdNumber();
    void yamlFromOpenCv();
    void yamlWrittenNodes();
    void yamlFaults_data();
    void yamlFaults();
    void yamlNesting_data();
    void yamlNesting();
    void zeroMatricesReadAlikeInBothForms_data();
    void zeroMatricesReadAlikeInBothForms();
    void otherExtensions();
    void pose_data();
    void pose();
    void poseFallbacks();
    void projection();
    void captureArea();
    void mcCalibProperties();
    void pklReadByPython();
    void pklFromPython_data();
    void pklFromPython();
    void pklKeepsElementTypes();
    void pklFaults_data();
    void pklFaults();
    void saveAndLoadDir();
    void loadDirWithoutCalibrations();
    void exportSkipsExisting();
    void exportPklSkipsExisting();
    void importFromFolder();
};

void TestCalib::statusRule_data() {
    QTest::addColumn<bool>("hasK");
    QTest::addColumn<bool>("hasRt");
    QTest::addColumn<QString>("status");
    QTest::addRow("neither") << false << false << "Empty";
    QTest::addRow("K only") << true << false << "Intrinsic";
    QTest::addRow("both") << true << true << "Extrinsic";
    // A pose without K still counts as Extrinsic, so that status alone does not promise a usable
    // K.
    QTest::addRow("Rt only") << false << true << "Extrinsic";
}

void TestCalib::statusRule() {
    QFETCH(bool, hasK);
    QFETCH(bool, hasRt);
    QFETCH(QString, status);
    CamCalibData c;
    c.hasK = hasK;
    c.hasRt = hasRt;
    QCOMPARE(calibStatusText(c.status()), status);
    // The same flags are read through the wrapper, by method and by property name, so the two
    // views cannot drift apart.
    McCalib m(c);
    QCOMPARE(m.calibStatus(), status);
    QCOMPARE(m.property("hasIntrinsic").toBool(), hasK);
    QCOMPARE(m.property("hasExtrinsic").toBool(), hasRt);
}

void TestCalib::mapForm() {
    CamCalibData c = sampleCalib("cam02");
    QStringList keys;
    const json plain = c.toMap();
    // The order matters here: the ordered JSON type keeps keys as they were inserted, where the
    // usual one would sort them.
    for (auto it = plain.begin(); it != plain.end(); ++it)
        keys << QString::fromStdString(it.key());
    QCOMPARE(keys, QStringList({"deviceId", "cameraId", "imgWidth", "imgHeight", "K", "distCoeffs", "Rt",
                                "hasK", "hasRt"}));
    c.convexCaptureVolume = CalibArray::fromNestedList(json::parse("[[0, 0, 0], [1, 0, 0], [1, 1, 0]]"));
    c.calibKeypoints = CalibArray::fromNestedList(json::parse("[[1, 2], [3, 4]]"));
    const json m = c.toMap();
    // The nine fixed keys are followed by the two optional arrays, which appear only when they are
    // set.
    QCOMPARE(m.size(), std::size_t(11));
    QCOMPARE(QString::fromStdString((--m.end()).key()), QString("calibKeypoints"));
    // Whole numbers come out as 0.0, so a reader that tells integers from floats still gets floats
    // throughout.
    QCOMPARE(m["distCoeffs"].dump(), std::string("[[-0.1],[0.01],[0.0],[0.0],[0.001]]"));
    // And back through the map rules.
    const CamCalibData back = CamCalibData::fromMap(json::parse(m.dump()));
    QCOMPARE(back.cameraId, c.cameraId);
    QCOMPARE(back.K.values, c.K.values);
    QCOMPARE(back.Rt.values, c.Rt.values);
    QCOMPARE(back.convexCaptureVolume->values, c.convexCaptureVolume->values);
    // The shape is checked besides the values, as a flat list of four numbers would hold the same
    // ones.
    QCOMPARE(back.calibKeypoints->shape, (std::vector<std::int64_t>{2, 2}));
    QVERIFY(back.hasK && back.hasRt);
}

void TestCalib::mapRules_data() {
    QTest::addColumn<json>("map");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("cameraId");
    QTest::addColumn<bool>("hasVolume");
    // An identity rotation with no translation serves as the smallest valid pose in the rows
    // below.
    const json rt = json::parse("[[1,0,0,0],[0,1,0,0],[0,0,1,0]]");
    QTest::addRow("only Rt: defaults") << json{{"Rt", rt}} << true << "" << false;
    // Rt is the one entry that a map cannot do without; K is given here, but empty.
    QTest::addRow("no Rt fails") << json{{"cameraId", "cam01"}, {"K", json::array()}} << false << "" << false;
    QTest::addRow("cameraID spelling") << json{{"cameraID", "cam04"}, {"Rt", rt}} << true << "cam04" << false;
    // An empty id counts as missing, so the other spelling is used. When both hold text, as in the
    // next row, cameraId wins.
    QTest::addRow("empty cameraId falls back")
        << json{{"cameraId", ""}, {"cameraID", "cam05"}, {"Rt", rt}} << true << "cam05" << false;
    QTest::addRow("cameraId wins") << json{{"cameraId", "cam01"}, {"cameraID", "cam05"}, {"Rt", rt}} << true
                                   << "cam01" << false;
    QTest::addRow("ConvexCaptureVolume")
        << json{{"Rt", rt}, {"ConvexCaptureVolume", json::parse("[[0,0,0],[1,0,0]]")}} << true << "" << true;
    QTest::addRow("convexCaptureVolume")
        << json{{"Rt", rt}, {"convexCaptureVolume", json::parse("[[0,0,0],[1,0,0]]")}} << true << "" << true;
    QTest::addRow("CONVEXCAPTUREVOLUME")
        << json{{"Rt", rt}, {"CONVEXCAPTUREVOLUME", json::parse("[[0,0,0],[1,0,0]]")}} << true << "" << true;
    // A name outside the three accepted spellings is passed over without an error, so the volume
    // is simply absent.
    QTest::addRow("other volume key")
        << json{{"Rt", rt}, {"captureVolume", json::parse("[[0,0,0]]")}} << true << "" << false;
    QTest::addRow("K of wrong shape")
        << json{{"Rt", rt}, {"K", json::parse("[1, 2, 3]")}} << false << "" << false;
    // The second row has three numbers and the others four; such a list has no shape and is
    // refused, not padded.
    QTest::addRow("ragged Rt") << json{{"Rt", json::parse("[[1,0,0,0],[0,1,0],[0,0,1,0]]")}} << false << ""
                               << false;
    QTest::addRow("text width") << json{{"Rt", rt}, {"imgWidth", "wide"}} << false << "" << false;
    // A size has to be a number and not below zero; text and -4 fail alike.
    QTest::addRow("negative width") << json{{"Rt", rt}, {"imgWidth", -4}} << false << "" << false;
}

void TestCalib::mapRules() {
    QFETCH(json, map);
    QFETCH(bool, ok);
    QFETCH(QString, cameraId);
    QFETCH(bool, hasVolume);
    if (!ok) {
        // A bad map is reported by an exception, where the file readers further down return
        // nothing and give a reason.
        QVERIFY_THROWS_EXCEPTION(CalibFormatError, CamCalibData::fromMap(map));
        return;
    }
    const CamCalibData c = CamCalibData::fromMap(map);
    QCOMPARE(c.cameraId, cameraId);
    QCOMPARE(c.convexCaptureVolume.has_value(), hasVolume);
    if (hasVolume)
        QCOMPARE(c.convexCaptureVolume->values, (std::vector<double>{0, 0, 0, 1, 0, 0}));
    QVERIFY(!c.hasK && !c.hasRt); // the flags say so, whatever the matrices hold
    // Missing matrices are filled in with their usual shapes, so code that uses the record can
    // index them without asking first.
    QVERIFY(c.K.hasShape(3, 3) && c.distCoeffs.hasShape(5, 1) && c.Rt.hasShape(3, 4));
}

// The number is the run of digits at the end of the id: "cam100" gives 100, while "cam1a" gives
// nothing because a letter follows the digit.
void TestCalib::cameraIdNumber_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("number"); // -1: none
    QTest::addRow("cam07") << "cam07" << 7;
    QTest::addRow("c12") << "c12" << 12;
    QTest::addRow("cam100") << "cam100" << 100;
    QTest::addRow("front") << "front" << -1;
    QTest::addRow("digit inside") << "cam1a" << -1;
    QTest::addRow("empty") << "" << -1;
}

void TestCalib::cameraIdNumber() {
    QFETCH(QString, id);
    QFETCH(int, number);
    const std::optional<int> n = McCalib::extractCameraIdAsNumber(id);
    // -1 is safe as a mark for "no number", since digits alone cannot give a negative one.
    QCOMPARE(n.value_or(-1), number);
}

void TestCalib::yamlFromOpenCv() {
    test::TestEnv env;
    // Intrinsic only, as OpenCV writes it: no RT node.
    QVERIFY(test::writeTextFile(env.path("cam01.yaml"), test::cvCalibYaml(1280, 720, 900)));
    std::optional<CamCalibData> c = readCalibFile(env.path("cam01.yaml"));
    QVERIFY(c);
    QCOMPARE(calibStatusText(c->status()), QString("Intrinsic"));
    QVERIFY(c->hasK && !c->hasRt);
    // A missing RT node is read as a zero matrix with hasRt off, so the shape is right even
    // without a pose.
    QCOMPARE(c->Rt, CalibArray::zeros(3, 4));
    QCOMPARE(c->imgWidth, 1280);
    QCOMPARE(c->imgHeight, 720);
    // The fixture puts the principal point in the middle of the image, so a width of 1280 gives
    // 640.
    QCOMPARE(c->K.at(0, 2), 640.0);
    QCOMPARE(c->K.type, CalibArray::Type::Float64);
    QCOMPARE(c->distCoeffs.values.size(), std::size_t(5));
    QVERIFY(c->cameraId.isEmpty()); // not held by this form

    // With a pose, a plain-sequence image size and no distortion node.
    QByteArray y = "%YAML:1.0\n---\n" + test::cvMatrix("K", 3, 3, {800, 0, 320, 0, 800, 240, 0, 0, 1}) +
                   test::cvMatrix("RT", 3, 4, {1, 0, 0, 0.5, 0, 1, 0, -0.25, 0, 0, 1, 3}) +
                   "ImgSizeWH: [ 640, 480 ]\n";
    // The extension is in upper case here and is accepted all the same.
    QVERIFY(test::writeTextFile(env.path("cam02.YAML"), y));
    c = readCalibFile(env.path("cam02.YAML"));
    QVERIFY(c);
    QVERIFY(c->hasRt);
    QCOMPARE(calibStatusText(c->status()), QString("Extrinsic"));
    QCOMPARE(c->Rt.at(2, 3), 3.0);
    // A missing node leaves the distortion empty, unlike the map form, which fills in five values.
    QVERIFY(c->distCoeffs.isEmpty());
    QCOMPARE(c->imgWidth, 640);
}

void TestCalib::yamlWrittenNodes() {
    test::TestEnv env;
    CamCalibData c = sampleCalib("cam01");
    c.convexCaptureVolume = CalibArray::fromNestedList(json::parse("[[0, 0, 0], [2, 0, 0], [2, 3, 0]]"));
    const QString path = env.path("out/cam01.yaml");
    // The folder is made first, as the test does not count on the writer to create it.
    QDir().mkpath(env.path("out"));
    McCalib(c).writeYaml(path);
    // Node order as written.
    cv::FileStorage fs(path.toStdString(), cv::FileStorage::READ);
    // The file is opened with OpenCV itself and not with readCalibYaml(), so that a mistake shared
    // by our writer and reader would still be noticed.
    QVERIFY(fs.isOpened());
    QStringList names;
    for (const auto& n : fs.root())
        names << QString::fromStdString(n.name());
    QCOMPARE(names, QStringList({"K", "P", "RT", "DistCoeffs", "ImgSizeWH", "ConvexCaptureVolume"}));
    cv::Mat size, dist, P;
    fs["ImgSizeWH"] >> size;
    fs["DistCoeffs"] >> dist;
    fs["P"] >> P;
    // The image size is stored as a column of 64-bit numbers, like the other nodes, and not as a
    // plain pair of integers.
    QCOMPARE(size.type(), CV_64F);
    QCOMPARE(size.rows, 2);
    QCOMPARE(dist.cols, 1);
    QCOMPARE(dist.rows, 5);
    // P = K.Rt: the camera centre projects to nothing, the target (0, 0, 1) to the principal point.
    cv::Mat X = (cv::Mat_<double>(4, 1) << 0, 0, 1, 1);
    cv::Mat x;
    // OpenCV multiplies only matrices of one element type, so P is brought to 64 bits to match X.
    cv::Mat(P).convertTo(P, CV_64F);
    x = P * X;
    // The target lies about 4.12 in front of the camera, so the product is roughly (3958, 2226,
    // 4.12); dividing by the third entry gives the principal point (960, 540).
    QVERIFY(std::abs(x.at<double>(0) / x.at<double>(2) - 960) < 1e-3);
    QVERIFY(std::abs(x.at<double>(1) / x.at<double>(2) - 540) < 1e-3);
    // Read back: what this form holds comes back.
    const std::optional<CamCalibData> back = readCalibYaml(path);
    // The direct YAML reader is used here; readCalibFile() would first choose the form by the
    // extension.
    QVERIFY(back);
    QCOMPARE(back->K, c.K); // 32 bits stay 32 bits
    QVERIFY(back->hasRt && back->hasK);
    QCOMPARE(back->imgWidth, 1920);
    QCOMPARE(back->distCoeffs.values, c.distCoeffs.values);
    // Without distortion values the node is left out.
    c.distCoeffs = CalibArray{};
    McCalib(c).writeYaml(env.path("out/cam02.yaml"));
    QVERIFY(!test::readFile(env.path("out/cam02.yaml")).contains("DistCoeffs"));
}

// Each row breaks one thing that a usable file needs, either a node, a shape or the syntax, and
// has to end in a refusal with a reason and not in a crash.
void TestCalib::yamlFaults_data() {
    QTest::addColumn<QByteArray>("text");
    const QByteArray k = test::cvMatrix("K", 3, 3, {800, 0, 320, 0, 800, 240, 0, 0, 1});
    const QByteArray size = test::cvMatrix("ImgSizeWH", 2, 1, {640, 480});
    QTest::addRow("no ImgSizeWH") << "%YAML:1.0\n---\n" + k;
    QTest::addRow("no K") << "%YAML:1.0\n---\n" + size;
    QTest::addRow("K of wrong shape") << "%YAML:1.0\n---\n" + test::cvMatrix("K", 2, 2, {1, 0, 0, 1}) + size;
    QTest::addRow("broken") << QByteArray("%YAML:1.0\n---\nK: !!opencv-matrix\n   rows: [\n");
    QTest::addRow("empty file") << QByteArray();
    // The length is given because the text starts with a zero byte; without it the array would be
    // empty and repeat the row above.
    QTest::addRow("binary") << QByteArray("\x00\x01\x02\xff", 4);
}

void TestCalib::yamlFaults() {
    QFETCH(QByteArray, text);
    test::TestEnv env;
    QVERIFY(test::writeTextFile(env.path("bad.yaml"), text));
    QString why;
    QVERIFY(!readCalibFile(env.path("bad.yaml"), &why));
    // The reason must be filled in, since an empty result alone would leave the user with nothing
    // to act on.
    QVERIFY(!why.isEmpty());
}

void TestCalib::yamlNesting_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason"); // empty: refused, but not for its depth or size
    const QByteArray head = "%YAML:1.0\n---\n";
    const QByteArray size = test::cvMatrix("ImgSizeWH", 2, 1, {640, 480});
    // The sequences are closed properly, so depth is what the reader has to object to and not
    // broken syntax.
    QTest::addRow("flow sequences 50000 deep")
        << head + "K: " + QByteArray(50000, '[') + QByteArray(50000, ']') + "\n"
        << "nested deeper than 64 levels";
    QByteArray dashes;
    for (int i = 0; i < 50000; ++i)
        dashes += "- ";
    QTest::addRow("block sequences 50000 deep") << head + "K:\n" + dashes + "1\n"
                                                << "nested deeper than 64 levels";
    // Each key is indented by one space more than the one before, which puts it inside that one:
    // 100 lines make 100 levels.
    QByteArray maps;
    for (int i = 0; i < 100; ++i)
        maps += QByteArray(i, ' ') + "a:\n";
    QTest::addRow("block mappings 100 deep") << head + maps + QByteArray(100, ' ') + "1\n"
                                             << "nested deeper than 64 levels";
    // The 64 braces lie inside the top mapping of the file, which makes 65 levels, one more than
    // is allowed.
    QTest::addRow("flow mappings 65 deep")
        << head + QByteArray("K: ") + QByteArray(64, '{').replace("{", "{a: ") + "1" + QByteArray(64, '}') +
               "\n" + size
        << "nested deeper than 64 levels";
    // With the top mapping, 63 brackets make exactly 64 levels. The depth check lets the file
    // pass, and it is refused later because K is not a matrix.
    QTest::addRow("64 levels are read")
        << head + "K: " + QByteArray(63, '[') + "1" + QByteArray(63, ']') + "\n" + size << "";
    // A valid calibration is followed by a comment of 1048576 characters, so the size alone is the
    // cause of the refusal.
    QTest::addRow("over 1 MiB") << test::cvCalibYaml(640, 480, 500) + "# " + QByteArray(1 << 20, 'x') + "\n"
                                << "is too large";
}

// OpenCV's reader recursed once per level and overflowed the stack; such files are refused first.
void TestCalib::yamlNesting() {
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    test::TestEnv env;
    const QString path = env.path("cam01.yaml");
    QVERIFY(test::writeTextFile(path, text));
    QString why;
    // The peak is reset first, because an earlier row may have pushed it up and would hide what
    // this one uses.
    test::resetPeakResident();
    const qint64 before = test::peakResidentKb();
    QVERIFY(!readCalibFile(path, &why));
    // Memory may grow by less than 100 MiB, so a file that is small on disk cannot make the reader
    // allocate far more before it is refused.
    QVERIFY(test::peakResidentKb() - before < 100 * 1024);
    if (reason.isEmpty()) {
        QVERIFY2(!why.isEmpty() && !why.contains("nested") && !why.contains("too large"), qPrintable(why));
    } else {
        // The message has to name the file as well as the cause, so that it helps when a whole
        // folder is read.
        QVERIFY2(why.contains(path) && why.contains(reason), qPrintable(why));
    }
}

void TestCalib::zeroMatricesReadAlikeInBothForms_data() {
    QTest::addColumn<bool>("zeroK");
    QTest::addColumn<bool>("zeroRt");
    QTest::addColumn<QString>("status");
    QTest::addRow("K and Rt") << false << false << "Extrinsic";
    QTest::addRow("K, zero Rt") << false << true << "Intrinsic";
    QTest::addRow("zero K, zero Rt") << true << true << "Empty";
    // The zero K is not enough to make the status Empty: the pose alone decides for Extrinsic, as
    // in the rule for the flags.
    QTest::addRow("zero K, Rt") << true << false << "Extrinsic";
}

// Both forms are written with every matrix, zeros standing for "none", and read back with one rule.
void TestCalib::zeroMatricesReadAlikeInBothForms() {
    QFETCH(bool, zeroK);
    QFETCH(bool, zeroRt);
    QFETCH(QString, status);
    test::TestEnv env;
    CamCalibData c = sampleCalib("cam01");
    // Only the matrix is cleared and hasK stays true in the record. The reader's answer below must
    // therefore come from the zeros in the file.
    if (zeroK)
        c.K = CalibArray::zeros(3, 3, c.K.type);
    if (zeroRt)
        c.Rt = CalibArray::zeros(3, 4, c.Rt.type);
    writeCalibYaml(env.path("cam01.yaml"), c);
    writeCalibPkl(env.path("cam01.pkl"), c);
    // One call reads both files and picks the form by the extension, so the results can be
    // compared side by side.
    const auto yaml = readCalibFile(env.path("cam01.yaml"));
    const auto pkl = readCalibFile(env.path("cam01.pkl"));
    QVERIFY(yaml && pkl);
    QCOMPARE(calibStatusText(yaml->status()), status);
    QCOMPARE(calibStatusText(pkl->status()), status);
    QCOMPARE(yaml->hasK, !zeroK);
    QCOMPARE(pkl->hasK, !zeroK);
}

void TestCalib::otherExtensions() {
    test::TestEnv env;
    // The content is a valid YAML calibration, so the extension is the only reason for the
    // refusal; .yml is not accepted either.
    QVERIFY(test::writeTextFile(env.path("cam01.json"), test::cvCalibYaml(640, 480, 500)));
    QVERIFY(test::writeTextFile(env.path("cam01.yml"), test::cvCalibYaml(640, 480, 500)));
    QVERIFY(!readCalibFile(env.path("cam01.json")));
    QVERIFY(!readCalibFile(env.path("cam01.yml")));
    QVERIFY(!readCalibFile(env.path("missing.yaml")));
    QVERIFY(!importCalibrationFile(env.path("cam01.json")));
}

void TestCalib::pose_data() {
    QTest::addColumn<CalibArray>("rt");
    QTest::addColumn<QVector3D>("centre");
    QTest::addColumn<QVector3D>("viewDir"); // world direction the camera looks along
    QTest::addColumn<QVector3D>("upDir");   // world direction of the image's up
    QTest::addRow("side, looking at the origin")
        << lookAt({4, 0, 0}, {0, 0, 0}) << QVector3D(4, 0, 0) << QVector3D(-1, 0, 0) << QVector3D(0, 0, 1);
    // The up direction is left as a null vector, which tells the test to skip that check for this
    // row.
    QTest::addRow("corner, raised") << lookAt({3, -3, 2}, {0, 0, 0}) << QVector3D(3, -3, 2)
                                    << QVector3D(-3, 3, -2).normalized() << QVector3D();
    QTest::addRow("behind, looking along +y")
        << lookAt({0, -5, 1}, {0, 0, 1}) << QVector3D(0, -5, 1) << QVector3D(0, 1, 0) << QVector3D(0, 0, 1);
    // Identity R: the OpenCV camera looks along +z, Qt's along -z: a half turn about x (trace -1).
    QTest::addRow("identity R, half turn about x")
        << rtOf(cv::Matx33d::eye(), {0, 0, 0}) << QVector3D(0, 0, 0) << QVector3D(0, 0, 1)
        << QVector3D(0, -1, 0);
    // A half turn about y in Qt's axes, away from the origin.
    QTest::addRow("half turn about y") << rtOf(cv::Matx33d(-1, 0, 0, 0, -1, 0, 0, 0, 1), {1, 2, 3})
                                       << QVector3D(1, 2, -3) << QVector3D(0, 0, 1) << QVector3D(0, 1, 0);
    // Looking straight down from above (trace of the Qt rotation below zero).
    QTest::addRow("from above") << lookAt({0, 0, 6}, {0, 0, 0}, {0, 1, 0}) << QVector3D(0, 0, 6)
                                << QVector3D(0, 0, -1) << QVector3D(0, 1, 0);
}

void TestCalib::pose() {
    QFETCH(CalibArray, rt);
    QFETCH(QVector3D, centre);
    QFETCH(QVector3D, viewDir);
    QFETCH(QVector3D, upDir);
    CamCalibData c = sampleCalib("cam01");
    c.Rt = rt;
    McCalib m(c);
    // The position is the camera centre, -R^T t. In the row with the half turn about y, R is
    // diag(-1, -1, 1) and t is (1, 2, 3), which gives (1, 2, -3).
    const auto [q, pos] = m.getQtLocalTransform();
    QVERIFY2(fuzzy(pos, centre),
             qPrintable(QString("position %1 %2 %3").arg(pos.x()).arg(pos.y()).arg(pos.z())));
    // A quaternion of another length would scale whatever is rotated with it.
    QVERIFY(std::abs(q.length() - 1.0f) < 1e-5f);
    // q and -q describe the same rotation; keeping the scalar part at zero or above picks one of
    // them, so results can be compared directly.
    QVERIFY(q.scalar() >= 0);
    // A Qt camera looks along its own -z with +y up, so turning these two axes into the world must
    // give the expected directions.
    QVERIFY(fuzzy(q.rotatedVector(QVector3D(0, 0, -1)), viewDir));
    if (!upDir.isNull())
        QVERIFY(fuzzy(q.rotatedVector(QVector3D(0, 1, 0)), upDir));
    // The single getters have to agree with the pair exactly, as callers may mix them.
    QCOMPARE(m.getQtLocalPosition(), pos);
    QCOMPARE(m.getQtLocalQuaternion(), q);
    // Where the plain formula holds, the quaternion is exactly what it gives.
    QMatrix4x4 flip;
    // Turns the y and z axes round, from OpenCV's y down and z forward to Qt's y up and z
    // backward.
    flip(1, 1) = flip(2, 2) = -1;
    QMatrix4x4 M;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            M(r, k) = float(rt.at(r, k));
    // Rt takes world points to the camera; the inverse gives the camera's placement in the world,
    // which a scene node needs.
    const QMatrix4x4 A = (flip * M).inverted();
    const float tr = A(0, 0) + A(1, 1) + A(2, 2);
    // The plain formula divides by w, which goes to zero as the trace nears -1. For the identity R
    // the trace is 1 - 1 - 1 = -1, so there is nothing to compare with and the row relies on the
    // checks above.
    if (1 + tr > 0.1f) {
        const float w = std::sqrt(1 + tr) / 2;
        const QQuaternion plain(w, (A(2, 1) - A(1, 2)) / (4 * w), (A(0, 2) - A(2, 0)) / (4 * w),
                                (A(1, 0) - A(0, 1)) / (4 * w));
        // The product of two unit quaternions is 1 only when they agree in sign too, so this is
        // stricter than comparing rotations.
        QVERIFY(std::abs(QQuaternion::dotProduct(plain, q) - 1.0f) < 1e-5f);
    }
}

void TestCalib::poseFallbacks() {
    CamCalibData c = sampleCalib("cam01");
    c.hasRt = false; // no pose: identity and zero, without a word
    test::LogCapture log;
    QCOMPARE(McCalib(c).getQtLocalPosition(), QVector3D());
    QCOMPARE(McCalib(c).getQtLocalQuaternion(), QQuaternion());
    // A camera without a pose is an ordinary case, so the log must stay quiet; the singular matrix
    // below gives the same result but is reported.
    QVERIFY(!log.contains("getQtLocalTransform"));
    c.hasRt = true;
    c.Rt = CalibArray::zeros(3, 4); // flagged but singular
    // A zero rotation cannot be inverted, so the identity is returned in place of infinities or an
    // exception.
    QCOMPARE(McCalib(c).getQtLocalQuaternion(), QQuaternion());
    QCOMPARE(McCalib(c).getQtLocalPosition(), QVector3D());
    QVERIFY(log.contains("Error in getQtLocalTransform: "));
}

void TestCalib::projection() {
    CamCalibData c;
    c.K = CalibArray::fromNestedList(json::parse("[[1000, 0, 900], [0, 1100, 500], [0, 0, 1]]"));
    c.imgWidth = 1920;
    c.imgHeight = 1080;
    // The near and far planes are 0.1 and 1000, from which the third row follows: -(1000 + 0.1) /
    // (1000 - 0.1) and -2 * 1000 * 0.1 / (1000 - 0.1).
    const QMatrix4x4 p = McCalib(c).getQtProjection(0.1, 1000);
    // The principal point (900, 500) is off the centre (960, 540), so the offsets are not zero:
    // 120 / 1920 = 0.0625 across and -80 / 1080, about -0.074, down. Their formulas have opposite
    // signs because image rows count downwards.
    const float expected[4][4] = {{2000.0f / 1920, 0, (1920 - 1800) / 1920.0f, 0},
                                  {0, 2200.0f / 1080, (1000 - 1080) / 1080.0f, 0},
                                  {0, 0, float(-1000.1 / 999.9), float(-200.0 / 999.9)},
                                  {0, 0, -1, 0}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            QVERIFY2(std::abs(p(r, k) - expected[r][k]) < 1e-6f,
                     qPrintable(QString("entry %1,%2").arg(r).arg(k)));
}

void TestCalib::captureArea() {
    McCalibSet set;
    QVERIFY(set.getPolyCaptureArea().isEmpty()); // no camera has a volume
    CamCalibData a = sampleCalib("cam02");
    // Seven corners of a box with height, of which five differ on the floor and four form its
    // outline; (1, 1) lies inside.
    a.convexCaptureVolume = CalibArray::fromNestedList(
        json::parse("[[0,0,0],[2,0,0],[2,2,0],[0,2,0],[1,1,0],[0,0,1.5],[2,2,1.5]]"));
    CamCalibData b = sampleCalib("cam10");
    b.convexCaptureVolume = CalibArray::fromNestedList(json::parse("[[5,5,0],[6,5,0],[5,6,0]]"));
    // The cameras are added out of order on purpose, to show that the id and not the time of
    // adding decides which volume is used.
    set.setCalibration("cam10", new McCalib(b));
    set.setCalibration("cam02", new McCalib(a));
    set.setCalibration("cam01", new McCalib(sampleCalib("cam01")));
    QCOMPARE(set.getCameraIDs(), QStringList({"cam01", "cam02", "cam10"}));
    // cam02 is the first in id order with a volume; its interior point and duplicates in height go.
    const QVariantList poly = set.getPolyCaptureArea();
    QCOMPARE(poly.size(), 4);
    // Sums the cross products of neighbouring corners, which gives twice the signed area: 8 for
    // the square of side 2. The sign tells which way round the corners run.
    double area2 = 0;
    QList<QPointF> pts;
    for (const QVariant& v : poly)
        pts << QPointF(v.toMap()["x"].toDouble(), v.toMap()["y"].toDouble());
    for (int i = 0; i < pts.size(); ++i)
        area2 += pts[i].x() * pts[(i + 1) % pts.size()].y() - pts[(i + 1) % pts.size()].x() * pts[i].y();
    QCOMPARE(std::abs(area2), 8.0);
    for (const QPointF& p : {QPointF(0, 0), QPointF(2, 0), QPointF(2, 2), QPointF(0, 2)})
        QVERIFY(pts.contains(p));
    // OpenCV's default orientation, whatever the order of the input.
    std::vector<cv::Point2f> in{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, hull;
    cv::convexHull(in, hull);
    double ref = 0;
    for (std::size_t i = 0; i < hull.size(); ++i)
        ref += hull[i].x * hull[(i + 1) % hull.size()].y - hull[(i + 1) % hull.size()].x * hull[i].y;
    // Compares only the signs, so the polygon may start at any corner but has to run the same way
    // round as OpenCV's.
    QCOMPARE(area2 > 0, ref > 0);

    // A volume of one column is an error: logged, empty.
    CamCalibData bad = sampleCalib("cam00");
    bad.convexCaptureVolume = CalibArray::fromNestedList(json::parse("[1, 2, 3]"));
    // "cam00" sorts before the others, so the bad volume is met first. The result is then empty,
    // and the valid volume of cam02 is not used in its place.
    set.setCalibration("cam00", new McCalib(bad));
    test::LogCapture log;
    QVERIFY(set.getPolyCaptureArea().isEmpty());
    QVERIFY(log.contains("Error in getPolyCaptureArea: "));
}

void TestCalib::mcCalibProperties() {
    McCalib m(sampleCalib("cam03"));
    QCOMPARE(m.property("cameraID").toString(), QString("cam03"));
    QCOMPARE(m.property("imageWidth").toInt(), 1920);
    QCOMPARE(m.property("imageHeight").toInt(), 1080);
    QCOMPARE(m.property("calibStatus").toString(), QString("Extrinsic"));
    QVERIFY(m.property("hasK").toBool() && m.property("hasRt").toBool());
    // The matrix handed out keeps the record's element type, which sampleCalib() sets to 32 bits.
    QCOMPARE(m.getK().type(), CV_32F);
    QCOMPARE(m.getRt().cols, 4);
    McCalib empty;
    QCOMPARE(empty.calibStatus(), QString("Empty"));
    m.setCaptureVolume(CalibArray::zeros(4, 3));
    // The volume may be missing, so the getter's result is tested before it is used.
    QVERIFY(m.getCaptureVolume() && m.getCaptureVolume()->rows() == 4);
}

void TestCalib::pklReadByPython() {
    test::TestEnv env;
    CamCalibData c = sampleCalib("cam01");
    // The letter outside ASCII shows whether text is stored as Unicode, which a plain id would not
    // reveal.
    c.deviceId = "Gerät 1";
    c.convexCaptureVolume = CalibArray::fromNestedList(json::parse("[[0, 0, 0], [2, 0, 0], [2, 3, 0]]"));
    // The list of the volume is written with 64-bit floats and its array with 32, so the script
    // compares the two with a tolerance.
    c.convexCaptureVolume->type = CalibArray::Type::Float32;
    c.calibKeypoints = CalibArray::fromNestedList(json::parse("[[1.5, 2.5], [3.5, 4.5]]"));
    const QString path = env.path("cam01.pkl");
    McCalib(c).writePkl(path);
    QByteArray out;
    // The script has only pickle and NumPy at hand, so loading succeeds only if the file needs no
    // class of this program. It reports types and shapes as JSON, because a plain dump of values
    // would not tell a list from an array.
    QVERIFY(test::python(R"(
import sys, json, pickle, numpy as np
with open(sys.argv[1], "rb") as f:
    d = pickle.load(f)
def desc(v):
    if isinstance(v, np.ndarray):
        return ["ndarray", str(v.dtype), list(v.shape)]
    if isinstance(v, list):
        return ["list", [type(e).__name__ for e in np.array(v, dtype=object).ravel()][:1]]
    return [type(v).__name__]
print(json.dumps({
    "keys": list(d.keys()),
    "types": {k: desc(v) for k, v in d.items()},
    "deviceId": d["deviceId"],
    "size": [d["imgWidth"], d["imgHeight"]],
    "K": d["K"].tolist(),
    "Rt_R_t": bool(np.array_equal(d["Rt"][:, :3], d["R"]) and np.array_equal(d["Rt"][:, 3], d["t"])),
    "dist": d["distCoeffs"],
    "vol": bool(np.allclose(np.array(d["convexCaptureVolume"]), d["ConvexCaptureVolume"])),
    "flags": [d["hasK"], d["hasRt"]],
}))
)",
                         {path}, &out));
    const QJsonObject r = QJsonDocument::fromJson(out).object();
    // The map's own keys come first and in their order, then the three that are added for the
    // engine: R, t and the volume under its capitalised name.
    QCOMPARE(
        r["keys"].toVariant().toStringList(),
        QStringList({"deviceId", "cameraId", "imgWidth", "imgHeight", "K", "distCoeffs", "Rt", "hasK",
                     "hasRt", "convexCaptureVolume", "calibKeypoints", "R", "t", "ConvexCaptureVolume"}));
    const QJsonObject t = r["types"].toObject();
    auto desc = [&](const char* k) { return t[k].toVariant().toList(); };
    QCOMPARE(desc("deviceId"), QVariantList({"str"}));
    QCOMPARE(desc("imgWidth"), QVariantList({"int"}));
    QCOMPARE(desc("hasK"), QVariantList({"bool"}));
    // Matrices become NumPy arrays, while distortion, volume and keypoints stay nested lists of
    // Python floats. Swapping the two kinds would break code that calls array methods on them.
    QCOMPARE(desc("K"), QVariantList({"ndarray", "float32", QVariantList{3, 3}}));
    QCOMPARE(desc("Rt"), QVariantList({"ndarray", "float32", QVariantList{3, 4}}));
    QCOMPARE(desc("R"), QVariantList({"ndarray", "float32", QVariantList{3, 3}}));
    // The translation is a flat vector of three and not a 3 x 1 column.
    QCOMPARE(desc("t"), QVariantList({"ndarray", "float32", QVariantList{3}}));
    QCOMPARE(desc("ConvexCaptureVolume"), QVariantList({"ndarray", "float32", QVariantList{3, 3}}));
    QCOMPARE(desc("distCoeffs"), QVariantList({"list", QVariantList{"float"}}));
    QCOMPARE(desc("convexCaptureVolume"), QVariantList({"list", QVariantList{"float"}}));
    QCOMPARE(desc("calibKeypoints"), QVariantList({"list", QVariantList{"float"}}));
    QCOMPARE(r["deviceId"].toString(), QString("Gerät 1"));
    QCOMPARE(r["size"].toVariant().toList(), QVariantList({1920, 1080}));
    QCOMPARE(r["K"].toArray()[0].toArray()[2].toDouble(), 960.0);
    // R and t must be exact cuts of Rt and not rounded again, since a reader may use either form.
    QVERIFY(r["Rt_R_t"].toBool());
    QCOMPARE(r["dist"].toArray().size(), 5);
    QCOMPARE(r["dist"].toArray()[0].toArray()[0].toDouble(), -0.1);
    QVERIFY(r["vol"].toBool());
    QCOMPARE(r["flags"].toVariant().toList(), QVariantList({true, true}));
}

void TestCalib::pklFromPython_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("protocol");
    // The protocols encode the same objects with different instructions, so the reader is tried on
    // each of them.
    for (int p : {2, 4, 5}) {
        QTest::addRow("R and t, frame, protocol %d", p) << "engine" << p;
        QTest::addRow("full map, NumPy scalars, protocol %d", p) << "full" << p;
    }
}

void TestCalib::pklFromPython() {
    QFETCH(QString, variant);
    QFETCH(int, protocol);
    test::TestEnv env;
    const QString path = env.path("cam07.pkl");
    // The first variant gives R and t apart, no image size and a frame instead; the other holds
    // the full map with NumPy numbers in place of Python ones. Both describe one camera, so most
    // checks below serve for both.
    QVERIFY(test::python(R"(
import sys, pickle, numpy as np
path, variant, protocol = sys.argv[1], sys.argv[2], int(sys.argv[3])
K = np.array([[1000.0, 0, 960], [0, 1001, 540], [0, 0, 1]])
R = np.array([[0.0, 1, 0], [0, 0, -1], [-1, 0, 0]])
t = np.array([0.5, 1.0, 4.0])
if variant == "engine":
    d = {"cameraID": "cam07", "K": K, "distCoeffs": np.zeros((1, 5)), "R": R, "t": t,
         "frame": np.zeros((480, 640, 3), dtype=np.uint8), "hasK": False, "hasRt": False,
         "ConvexCaptureVolume": np.array([[0, 0, 0], [3, 0, 0], [0, 3, 0], [1, 1, 0]], dtype=np.float32)}
else:
    d = {"deviceId": "serial-9", "cameraId": "cam07", "imgWidth": np.int64(640), "imgHeight": np.int32(480),
         "K": K.astype(np.float32), "distCoeffs": [[0.1], [0.0], [0.0], [0.0], [0.0]],
         "Rt": np.hstack([R, t[:, None]]), "hasK": np.bool_(False), "hasRt": True,
         "calibKeypoints": np.arange(6, dtype=np.float64).reshape(3, 2)}
with open(path, "wb") as f:
    pickle.dump(d, f, protocol=protocol)
)",
                         {path, variant, QString::number(protocol)}));
    const std::optional<CamCalibData> c = readCalibFile(path);
    QVERIFY(c);
    QCOMPARE(c->cameraId, QString("cam07"));
    // The first variant has no width, so it comes from the frame, whose shape (480, 640, 3) lists
    // the height before the width.
    QCOMPARE(c->imgWidth, 640);
    QCOMPARE(c->imgHeight, 480);
    QVERIFY(c->hasK && c->hasRt); // the stored flags are overridden by what the file holds
    QVERIFY(c->Rt.hasShape(3, 4));
    // R and t are joined row by row: the first row 0, 1, 0 is followed by 0.5, the second by 1 and
    // the third by 4.
    QCOMPARE(c->Rt.values, (std::vector<double>{0, 1, 0, 0.5, 0, 0, -1, 1, -1, 0, 0, 4}));
    QCOMPARE(c->K.at(1, 1), 1001.0);
    if (variant == "engine") {
        QCOMPARE(c->K.type, CalibArray::Type::Float64);
        QVERIFY(c->convexCaptureVolume);
        QCOMPARE(c->convexCaptureVolume->type, CalibArray::Type::Float32);
        QCOMPARE(c->convexCaptureVolume->rows(), 4);
        // The row of five is kept as a row and not turned into the column that the map form uses,
        // so callers have to allow for both.
        QCOMPARE(c->distCoeffs.shape, (std::vector<std::int64_t>{1, 5}));
    } else {
        QCOMPARE(c->deviceId, QString("serial-9"));
        QCOMPARE(c->K.type, CalibArray::Type::Float32);
        QVERIFY(c->calibKeypoints && c->calibKeypoints->hasShape(3, 2));
        QVERIFY(!c->convexCaptureVolume);
        // The list form keeps its order; this first value is the only one that is not zero.
        QCOMPARE(c->distCoeffs.values.front(), 0.1);
    }
    // The pose: camera centre -R^T t.
    const QVector3D pos = McCalib(*c).getQtLocalPosition();
    // With t = (0.5, 1, 4), R^T t is (-4, 0.5, -1), and its negative is the centre (4, -0.5, 1).
    QVERIFY(fuzzy(pos, QVector3D(4, -0.5, 1)));
}

void TestCalib::pklKeepsElementTypes() {
    test::TestEnv env;
    CamCalibData c = sampleCalib("cam01");
    c.K.type = CalibArray::Type::Float64;
    c.Rt.type = CalibArray::Type::Float64;
    // Near 1000 a 32-bit float moves in steps of about 0.00006, so the later digits would be lost
    // if the value passed through one.
    c.K.values[0] = 1000.123456789012;
    // 0.1 has no exact binary form and differs between 32 and 64 bits, so a careless conversion
    // would change the bytes of the second file.
    c.convexCaptureVolume = CalibArray::fromNestedList(json::parse("[[0.1, 0, 0], [2, 0, 0], [2, 3, 0]]"));
    c.convexCaptureVolume->type = CalibArray::Type::Float32;
    const QString a = env.path("a.pkl"), b = env.path("b.pkl");
    writeCalibPkl(a, c);
    const std::optional<CamCalibData> once = readCalibPkl(a);
    QVERIFY(once);
    QCOMPARE(once->K.type, CalibArray::Type::Float64);
    QCOMPARE(once->K.values[0], 1000.123456789012);
    QCOMPARE(once->convexCaptureVolume->type, CalibArray::Type::Float32);
    // Written again, the file is the same: nothing drifts between 32 and 64 bits.
    writeCalibPkl(b, *once);
    // Comparing whole files also covers the order of keys and the way each value is encoded.
    QCOMPARE(test::readFile(b), test::readFile(a));
}

void TestCalib::pklFaults_data() {
    QTest::addColumn<QString>("script");
    QTest::addRow("not a map") << "obj = [1, 2, 3]";
    QTest::addRow("no pose") << "obj = {'K': np.eye(3), 'imgWidth': 4, 'imgHeight': 4}";
    // A file may leave out the size only if it holds a frame from which the size can be taken.
    QTest::addRow("no size and no frame") << "obj = {'K': np.eye(3), 'Rt': np.zeros((3, 4))}";
    QTest::addRow("R of wrong size")
        << "obj = {'R': np.eye(2), 't': np.zeros(3), 'imgWidth': 4, 'imgHeight': 4}";
    QTest::addRow("Rt of wrong shape") << "obj = {'Rt': np.zeros((4, 4)), 'imgWidth': 4, 'imgHeight': 4}";
    QTest::addRow("text K") << "obj = {'K': 'eye', 'Rt': np.zeros((3, 4)), 'imgWidth': 4, 'imgHeight': 4}";
    // Loading this object would mean importing a class by the name stored in the file; the reader
    // refuses it, although it acts like a map in Python.
    QTest::addRow("foreign object")
        << "import collections\nobj = collections.OrderedDict(Rt=np.zeros((3, 4)))";
}

void TestCalib::pklFaults() {
    QFETCH(QString, script);
    test::TestEnv env;
    const QString path = env.path("bad.pkl");
    QVERIFY(test::python("import sys, pickle, numpy as np\n" + script +
                             "\nwith open(sys.argv[1], 'wb') as f:\n    pickle.dump(obj, f, protocol=4)\n",
                         {path}));
    QString why;
    QVERIFY(!readCalibFile(path, &why));
    QVERIFY(!why.isEmpty());
    // The first ten bytes break off in the middle of the stream, so running out of input has to
    // end in a refusal too.
    QVERIFY(test::writeTextFile(env.path("cut.pkl"), test::readFile(path).left(10)));
    QVERIFY(!readCalibFile(env.path("cut.pkl")));
}

void TestCalib::saveAndLoadDir() {
    test::TestEnv env;
    const QString folder = env.path("calibs/calib_3");
    McCalibSet set;
    set.setCalibrationId("calib_3");
    set.setSourceTakeId("take_2");
    set.setSourceTakeRunId("run_20261220120000");
    set.setCloudVolumeId("vol-1");
    // The flags are switched off while both matrices keep their values, which prepares the check
    // after loading.
    CamCalibData flagsOff = sampleCalib("cam02");
    flagsOff.hasK = flagsOff.hasRt = false;
    set.setCalibration("cam02", new McCalib(flagsOff));
    set.setCalibration("cam01", new McCalib(sampleCalib("cam01")));
    set.save(); // no folder: nothing
    QVERIFY(!QFileInfo::exists(folder));
    set.setFolder(folder);
    set.save();
    // The record files go into a subfolder, with the camera id as the file name; loading takes the
    // key from that name.
    QCOMPARE(QDir(folder + "/calib").entryList(QDir::Files), QStringList({"cam01.pkl", "cam02.pkl"}));
    // The text is compared byte by byte, so the order of the keys and the missing spaces are part
    // of what is fixed here.
    QCOMPARE(
        test::readFile(folder + "/.meta/calib_meta.json"),
        QByteArray(
            R"({"cloudVolumeId":"vol-1","sourceTakeId":"take_2","calibrationId":"calib_3","sourceTakeRunId":"run_20261220120000"})"));
    QCOMPARE(set.calibQualityDirUri(), QUrl::fromLocalFile(folder + "/calib_quality").toString());

    // A file whose record names another camera is still keyed by its file name; a broken one is skipped.
    QFile::copy(folder + "/calib/cam01.pkl", folder + "/calib/cam09.pkl");
    // One damaged file must not cost the user the other cameras.
    QVERIFY(test::writeTextFile(folder + "/calib/cam05.pkl", "garbage"));
    test::LogCapture log;
    std::unique_ptr<McCalibSet> back(McCalibSet::loadDir(folder));
    QVERIFY(back);
    QCOMPARE(back->getCameraIDs(), QStringList({"cam01", "cam02", "cam09"}));
    // The copy still names cam01 inside, so a camera's key in the set and its own id may differ.
    QCOMPARE(back->getCalibration("cam09")->cameraID(), QString("cam01"));
    QVERIFY(log.contains("Skipping calibration file " + folder + "/calib/cam05.pkl"));
    // K and Rt are always written, so an engine file always reads back calibrated.
    QVERIFY(back->getCalibration("cam02")->hasK() && back->getCalibration("cam02")->hasRt());
    QCOMPARE(back->getCalibrationId(), QString("calib_3"));
    QCOMPARE(back->getSourceTakeId(), QString("take_2"));
    QCOMPARE(back->getSourceTakeRunId(), QString("run_20261220120000"));
    QCOMPARE(back->getCloudVolumeId(), QString("vol-1"));
    QCOMPARE(back->property("cloudVolumeId").toString(), QString("vol-1"));
    // Loading remembers the folder, so a later save() writes back to the same place.
    QCOMPARE(back->getFolder().value_or(""), folder);

    // Without a meta file, or with a damaged one, the ids are empty and the cameras still load.
    const QString other = env.path("runs/run_1");
    QDir().mkpath(other + "/calib");
    QFile::copy(folder + "/calib/cam01.pkl", other + "/calib/cam01.pkl");
    std::unique_ptr<McCalibSet> bare(McCalibSet::loadDir(other));
    QVERIFY(bare && bare->getCalibrationId().isEmpty() && bare->getCloudVolumeId().isEmpty());
    // The test made only the calib folder, so the .meta folder has been created by loading.
    QVERIFY(QFileInfo(other + "/.meta").isDir());
    QVERIFY(test::writeTextFile(other + "/.meta/calib_meta.json", "{broken"));
    // Cleared so that the message looked for below can only come from the next load.
    log.clear();
    std::unique_ptr<McCalibSet> damaged(McCalibSet::loadDir(other));
    QVERIFY(damaged && damaged->getSourceTakeId().isEmpty());
    QVERIFY(log.contains("Failed to read calibration meta file"));
}

void TestCalib::loadDirWithoutCalibrations() {
    test::TestEnv env;
    const QString folder = env.path("calibs/calib_1");
    test::LogCapture log;
    QDir().mkpath(folder);
    // A missing calib folder gives no set and a message; the caller has to expect a null pointer.
    QVERIFY(McCalibSet::loadDir(folder) == nullptr);
    QVERIFY(log.contains("No calibration files found in " + folder + "/calib"));
    QVERIFY(test::writeTextFile(folder + "/calib/cam01.yaml", test::cvCalibYaml(640, 480, 500)));
    QVERIFY(test::writeTextFile(folder + "/calib/notes.txt", "x"));
    // A YAML file in the calib folder does not count: a stored set consists of pickle files, and
    // YAML is for import and export.
    QVERIFY(McCalibSet::loadDir(folder) == nullptr);
    // Only unreadable engine files: no set either (a set without cameras would count as calibrated).
    QVERIFY(test::writeTextFile(folder + "/calib/cam02.pkl", "not a pickle"));
    log.clear();
    QVERIFY(McCalibSet::loadDir(folder) == nullptr);
    QVERIFY(log.contains("Skipping calibration file " + folder + "/calib/cam02.pkl"));
}

void TestCalib::exportSkipsExisting() {
    test::TestEnv env;
    McCalibSet set;
    for (const char* id : {"cam01", "cam02", "cam03"})
        set.setCalibration(id, new McCalib(sampleCalib(id)));
    const QString out = env.path("export");
    // Put there before the export and not a valid calibration, so overwriting it would be noticed
    // at once.
    QVERIFY(test::writeTextFile(out + "/cam01.yaml", "kept as it was"));
    test::LogCapture log;
    set.exportYaml(out);
    QCOMPARE(test::readFile(out + "/cam01.yaml"), QByteArray("kept as it was"));
    QVERIFY(log.contains("Calibration file " + out +
                         "/cam01.yaml already exists. Skipping export. ==> ONLY FOR DEVELOPMENT"));
    // Skipping one file does not stop the export; the other two cameras are still written.
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList({"cam01.yaml", "cam02.yaml", "cam03.yaml"}));
    QVERIFY(readCalibYaml(out + "/cam03.yaml"));
}

void TestCalib::exportPklSkipsExisting() {
    test::TestEnv env;
    McCalibSet set;
    for (const char* id : {"cam01", "cam02"})
        set.setCalibration(id, new McCalib(sampleCalib(id)));
    const QString out = env.path("export");
    QVERIFY(test::writeTextFile(out + "/cam01.pkl", "kept"));
    set.exportPkl(out);
    // The pickle export follows the same rule: a file that exists is left alone.
    QCOMPARE(test::readFile(out + "/cam01.pkl"), QByteArray("kept"));
    const std::optional<CamCalibData> c = readCalibPkl(out + "/cam02.pkl");
    // Unlike YAML, this form stores the camera id, so it can be checked after reading.
    QVERIFY(c && c->cameraId == "cam02");
}

void TestCalib::importFromFolder() {
    test::TestEnv env;
    // The space in the name becomes %20 in the address, so the importer has to decode it to find
    // the folder.
    const QString dir = env.path("import me");
    // The one file with a pose; cam01 is written without, so the set mixes both kinds.
    QVERIFY(test::writeTextFile(dir + "/cam02.yaml", test::cvCalibYaml(1280, 720, 900, true)));
    QVERIFY(test::writeTextFile(dir + "/cam01.yaml", test::cvCalibYaml(1280, 720, 910)));
    QVERIFY(test::writeTextFile(dir + "/cam03.yaml", "K: [broken"));
    QVERIFY(test::writeTextFile(dir + "/readme.md", "notes"));
    // A folder with a matching name, which must not be taken for a calibration file.
    QDir().mkpath(dir + "/sub.yaml");
    test::LogCapture log;
    std::unique_ptr<McCalibSet> set(importCalibrationFromUri(QUrl::fromLocalFile(dir).toString()));
    QVERIFY(set);
    // Only the two readable files give cameras. The broken one and the notes are logged and passed
    // over, so one bad file does not end the import.
    QCOMPARE(set->getCameraIDs(), QStringList({"cam01", "cam02"}));
    QVERIFY(log.contains("Imported calibration for camera cam02 from " + dir + "/cam02.yaml"));
    QVERIFY(log.contains("Skipping calibration file " + dir + "/cam03.yaml"));
    QVERIFY(log.contains("Skipping " + dir + "/readme.md: not a calibration file"));
    QCOMPARE(set->getCalibration("cam02")->calibStatus(), QString("Extrinsic"));
    // The set is the parent, so Qt deletes the calibration together with it and callers must not
    // delete it themselves.
    QCOMPARE(set->getCalibration("cam02")->parent(), set.get());
    QVERIFY(set->getCalibration("cam04") == nullptr);
    // An imported set has no place on disk yet, so save() does nothing until a folder is set, and
    // there is no quality folder to point to.
    QVERIFY(!set->getFolder());
    QCOMPARE(set->calibQualityDirUri(), QString());
    QCOMPARE(set->getCalibrationId(), QString());
    // Nothing to import.
    QDir().mkpath(env.path("empty"));
    // An empty folder and one that does not exist both give no set, so the caller needs just one
    // check.
    QVERIFY(!importCalibrationFromUri(QUrl::fromLocalFile(env.path("empty")).toString()));
    QVERIFY(!importCalibrationFromUri(QUrl::fromLocalFile(env.path("nowhere")).toString()));
}

QTEST_GUILESS_MAIN(TestCalib)
#include "tst_calib.moc"
