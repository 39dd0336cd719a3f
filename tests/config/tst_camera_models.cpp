// Camera models: the delivered catalogue, the user model files (checked against h5py), the merge rule,
// the resolution check, the list model and the import of a folder of calibrations.
#include "CamCalibFiles.h"
#include "CameraModelCatalogue.h"
#include "CameraModels.h"
#include "ConfigFixtures.h"
#include "Paths.h"
#include "QmlRegistration.h"
#include "TestEnv.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace vorn;

namespace {

// Four entries that cover the accepted shapes: K nested in rows (alpha, gamma) or flat (beta), and
// a resolution of two or three numbers. The entry broken has only three K values, so three models
// load. alpha and gamma are local, beta and gamma are cloud; tests below rely on these counts and
// on the file order.
const QByteArray kSmallCatalogue = R"(
alpha:
  name: alpha
  displayName: Alpha
  K: [[100, 0, 50], [0, 100, 40], [0, 0, 1]]
  resolution: [100, 80]
  isLocal: true
  isCloud: false
beta:
  name: beta
  displayName: Beta
  K: [200, 0, 50, 0, 200, 40, 0, 0, 1]
  resolution: [1920, 1080, 30]
  isLocal: false
  isCloud: true
broken:
  name: broken
  K: [1, 2, 3]
  resolution: [10, 10]
gamma:
  name: gamma
  displayName: Gamma
  K: [[300, 0, 50], [0, 300, 40], [0, 0, 1]]
  resolution: [640, 480]
  isLocal: true
  isCloud: true
)";

// Keeps the order in which the catalogue iterates, so comparing the result with a list checks the
// order of the models as well as which ones are there.
QStringList keys(const CameraModels& models) {
    QStringList out;
    for (const auto& [k, m] : models.catalogue())
        out << k;
    return out;
}

// A model with calibrations per camera: cam01 at 1280x720 and cam03 at 1920x1080. There is no
// cam02, which the resolution check uses as its unknown camera. The type, name and display name
// are all rig_a, so a test that has to tell these fields apart must change one of them first.
CameraModel perCameraModel() {
    CameraModel m;
    m.cameraType = m.name = m.displayName = "rig_a";
    for (const char* id : {"cam01", "cam03"}) {
        CamCalibData c;
        c.cameraId = id;
        c.imgWidth = 1280;
        c.imgHeight = 720;
        c.K = CalibArray::identity3();
        c.hasK = true;
        m.cameraCalibs[id] = c;
    }
    // The loop gave both cameras the same size; cam03 gets its own here so that a lookup that
    // picks the wrong camera gives a wrong answer.
    m.cameraCalibs["cam03"].imgWidth = 1920;
    m.cameraCalibs["cam03"].imgHeight = 1080;
    return m;
}

// An h5py-written user model with per-camera calibrations; bools either as NumPy bools or plain ints.
const char* kH5pyWriter = R"(
import sys, h5py, numpy as np
path, name, bools_as_ints = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
b = (lambda v: np.int64(v)) if bools_as_ints else (lambda v: np.bool_(v))
with h5py.File(path, "w") as f:
    g = f.create_group("CameraModel")
    g.attrs["cameraType"] = name
    g.attrs["name"] = name
    g.attrs["displayName"] = name.upper()
    g.attrs["resolution"] = np.array([0, 0])
    g.attrs["isLocal"] = b(True)
    g.attrs["isCloud"] = b(False)
    g.create_dataset("intrinsic", data=np.eye(3, dtype=np.float32))
    cc = g.create_group("cameraCalibs")
    c = cc.create_group("cam02")
    c.attrs["deviceId"] = "dev-2"
    c.attrs["cameraId"] = "cam02"
    c.attrs["imgWidth"] = 1280
    c.attrs["imgHeight"] = 720
    c.attrs["hasK"] = b(True)
    c.attrs["hasRt"] = b(False)
    c.create_dataset("K", data=np.array([[900, 0, 640], [0, 901, 360], [0, 0, 1]], dtype=np.float64))
    c.create_dataset("distCoeffs", data=np.zeros((5, 1), dtype=np.float32))
    c.create_dataset("Rt", data=np.zeros((3, 4), dtype=np.float32))
    c.create_dataset("convexCaptureVolume", data=np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0]], dtype=np.float64))
)";

} // namespace

// Most slots write a small catalogue into a TestEnv of their own, build CameraModels from that
// file and a user model folder, and then look at the catalogue, the list model, the log or the
// stored files. The class has no fields, so no slot depends on what an earlier one did. Qt Test
// runs a slot once for each row of the slot with the same name and the ending _data.
class TestCameraModels : public QObject {
    Q_OBJECT
private slots:
    void deliveredCatalogue();
    void classifiers_data();
    void classifiers();
    void catalogueFaults();
    void mergeRuleAndUnreadableUserFile();
    void hostileUserModelFiles_data();
    void hostileUserModelFiles();
    void userModelFileReadByH5py();
    void userModelFileFromH5py_data();
    void userModelFileFromH5py();
    void resolutionCheck_data();
    void resolutionCheck();
    void listModelSelection();
    void importEmptyFolder();
    void importCalibrationFolder();
    void importRefusals();
    void seenFromQml();
};

void TestCameraModels::deliveredCatalogue() {
    test::TestEnv env;
    CameraModels models(getPredefinedCameraModelPath(), getUserCamsModelsDir());
    const auto cat = models.catalogue();
    // A lower bound, so that models can be added to the delivered catalogue without touching this
    // test.
    QVERIFY(cat.size() >= 8);
    bool gopro = false, iphone = false, sony = false, bm = false, localOnly = false, cloudOnly = false;
    for (const auto& [key, m] : cat) {
        QCOMPARE(m->cameraType, key);
        QVERIFY(!m->name.isEmpty() && !m->displayName.isEmpty());
        QVERIFY(m->width > 0 && m->height > 0);
        QVERIFY(m->isSharedIntrinsic());
        // The matrix is read as float below. cv::Mat::at does not convert, so getSharedK must
        // return 32-bit floats; with doubles the same reads would give meaningless numbers.
        const cv::Mat k = m->getSharedK();
        QVERIFY(k.at<float>(0, 0) > 0 && k.at<float>(2, 2) == 1.0f);
        // The width is turned into a float before the division, so an odd width keeps its half
        // pixel: 1081 gives 540.5, not 540.
        QCOMPARE(k.at<float>(0, 2), float(m->width) / 2); // principal point at the centre
        // These flags gather over the whole loop: each kind has to turn up at least once in the
        // catalogue, not in every model.
        gopro |= CameraModels::is_gopro(key);
        iphone |= CameraModels::is_iphone(key);
        sony |= key.contains("sony");
        bm |= key.contains("blackmagic");
        // A model with both flags set counts for neither localOnly nor cloudOnly, so the catalogue
        // must hold at least one model of each exclusive kind.
        localOnly |= m->isLocal && !m->isCloud;
        cloudOnly |= m->isCloud && !m->isLocal;
    }
    QVERIFY(gopro && iphone && sony && bm && localOnly && cloudOnly);
    // The QML lists, with the resolution in the display text.
    const QVariantMap first = models.localCameraModels().value(0).toMap();
    // If the list were empty, value(0) would give an invalid variant and so an empty map, and this
    // count would fail instead of an index running out of range.
    QCOMPARE(first.keys().size(), 6);
    QCOMPARE(first["displayNameRes"].toString(), first["displayName"].toString() + " [" +
                                                     first["width"].toString() + "x" +
                                                     first["height"].toString() + "]");
    // Each bool adds 0 or 1. A model that is both local and cloud counts in both sums, as it
    // appears in both QML lists, so the sums together may exceed the size of the catalogue.
    int local = 0, cloud = 0;
    for (const auto& [k, m] : cat) {
        local += m->isLocal;
        cloud += m->isCloud;
    }
    QCOMPARE(models.localCameraModels().size(), local);
    QCOMPARE(models.cloudCameraModels().size(), cloud);
}

// The rows mix upper and lower case, spaces and underscores, since the classifiers must recognise
// both a written product name and a catalogue key.
void TestCameraModels::classifiers_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("gopro");
    QTest::addColumn<bool>("iphone");
    QTest::addColumn<bool>("timecode");
    QTest::addRow("GoPro Hero") << "GoPro Hero" << true << false << false;
    QTest::addRow("lower-case key") << "gopro_hero12_linear_1080p" << true << false << false;
    QTest::addRow("iPhone") << "IPHONE_15" << false << true << false;
    QTest::addRow("Sony FX3") << "Sony FX3" << false << false << true;
    QTest::addRow("BlackMagic Pocket") << "BlackMagic Pocket" << false << false << true;
    QTest::addRow("webcam") << "webcam_1080p" << false << false << false;
    QTest::addRow("display name does not count") << "cam_x" << false << false << false;
}

// Every row checks all three classifiers, so a type that one of them must accept is also a type
// that the others may have to refuse: "Sony FX3" is timecode synced but neither a GoPro nor an
// iPhone.
void TestCameraModels::classifiers() {
    QFETCH(QString, type);
    QFETCH(bool, gopro);
    QFETCH(bool, iphone);
    QFETCH(bool, timecode);
    QCOMPARE(CameraModels::is_gopro(type), gopro);
    QCOMPARE(CameraModels::is_iphone(type), iphone);
    QCOMPARE(CameraModels::is_timecode_synced(type), timecode);
}

// Two levels of fault: a catalogue that is missing, cannot be parsed or is no map makes the
// constructor throw, while a single bad entry costs only that entry.
void TestCameraModels::catalogueFaults() {
    test::TestEnv env;
    const QString userDir = env.path("models");
    QVERIFY_THROWS_EXCEPTION(CameraCatalogueError, CameraModels(env.path("none.yaml"), userDir));
    // The bracket is never closed, so this fails in the YAML parser itself.
    QVERIFY(test::writeTextFile(env.path("bad.yaml"), "a: [1, 2\n"));
    QVERIFY_THROWS_EXCEPTION(CameraCatalogueError, CameraModels(env.path("bad.yaml"), userDir));
    // This is valid YAML, but its top level is a list where the catalogue needs a map from key to
    // model, so it gets past the parser and must be refused by the structure check.
    QVERIFY(test::writeTextFile(env.path("list.yaml"), "- a\n- b\n"));
    QVERIFY_THROWS_EXCEPTION(CameraCatalogueError, CameraModels(env.path("list.yaml"), userDir));

    // One bad entry is left out with an error; the others load in file order.
    QVERIFY(test::writeTextFile(env.path("small.yaml"), kSmallCatalogue));
    // The capture has to exist before the models are built, because loading and its error messages
    // happen in the constructor.
    test::LogCapture log;
    CameraModels models(env.path("small.yaml"), userDir);
    QCOMPARE(keys(models), QStringList({"alpha", "beta", "gamma"}));
    QVERIFY(log.contains("Camera model 'broken'"));
    // beta gives [1920, 1080, 30]; the third number must not show up in the text.
    QCOMPARE(models.get_cam("beta")->resolutionText(), QString("1920x1080"));
    // The intrinsic is stored flat, row by row, so index 4 is row 1, column 1, here 200. beta
    // wrote its K flat already, alpha and gamma as nested rows.
    QCOMPARE(models.get_cam("beta")->intrinsic[4], 200.0);
    QVERIFY(models.is_valid("gamma"));
    QVERIFY(!models.is_valid("broken"));
    QVERIFY(models.get_cam("nothing") == nullptr);
}

// The user folder holds one model that replaces a predefined one, one that is new, one file that
// cannot be read and one that is no model file. A fault in one of them must not keep the others
// from loading.
void TestCameraModels::mergeRuleAndUnreadableUserFile() {
    test::TestEnv env;
    QVERIFY(test::writeTextFile(env.path("small.yaml"), kSmallCatalogue));
    const QString userDir = env.path("models");
    QDir().mkpath(userDir);
    CameraModel beta = perCameraModel();
    // The type differs from the name on purpose: the replacement below can then not come from a
    // match on cameraType, and the new type shows which of the two models is in the catalogue.
    beta.cameraType = "beta_user";
    beta.name = "beta"; // replaces the predefined "beta" in place
    writeCameraModelFile(userDir + "/beta.h5", beta);
    CameraModel extra = perCameraModel();
    extra.name = "extra";
    writeCameraModelFile(userDir + "/extra.h5", extra);
    // By name this file sorts before the good ones, so a loader going through the folder in name
    // order meets the failure first and has to carry on after it.
    QVERIFY(test::writeTextFile(userDir + "/aaa_broken.h5", "not an hdf5 file"));
    QVERIFY(test::writeTextFile(userDir + "/notes.txt", "ignored"));

    test::LogCapture log;
    CameraModels models(env.path("small.yaml"), userDir);
    // beta keeps its second place although the user model took over, and extra, which replaces
    // nothing, goes to the end.
    QCOMPARE(keys(models), QStringList({"alpha", "beta", "gamma", "extra"}));
    QCOMPARE(models.get_cam("beta")->cameraType, QString("beta_user"));
    QVERIFY(!models.get_cam("beta")->isSharedIntrinsic());
    QVERIFY(log.contains("Failed to load camera model " + userDir + "/aaa_broken.h5"));
    // Listed with its reason, for the camera models dialog.
    const QVariantList unreadable = models.unreadableCameraModels();
    // Only aaa_broken.h5 is reported. notes.txt does not have the ending of a model file, so it is
    // passed over and not counted as a failure.
    QCOMPARE(unreadable.size(), 1);
    QCOMPARE(unreadable[0].toMap().value("fileName").toString(), QString("aaa_broken.h5"));
    QVERIFY(!unreadable[0].toMap().value("reason").toString().isEmpty());
    QCOMPARE(models.list()->rowCount(), 4);
    // Row 1 is the replaced beta, whose name is "beta" and whose display name is still rig_a from
    // perCameraModel. NameRole therefore gives the display name, not the key.
    QCOMPARE(models.list()->index(1).data(CameraModelList::NameRole).toString(), QString("rig_a"));
}

// The first column tells the Python script which file to write, the second is a piece of the
// message that the loader must log for it.
void TestCameraModels::hostileUserModelFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addRow("a list of 64 texts as the name") << "names"
                                                    << "name is not one text";
    QTest::addRow("a list of 64 fixed-length texts") << "fixed names"
                                                     << "displayName is not one text";
    QTest::addRow("an attribute of 5000 ints") << "many ints"
                                               << "resolution declares 5000 elements";
    QTest::addRow("a dataset declaring 1e9 doubles") << "huge dataset"
                                                     << "intrinsic declares 1000000000 elements";
    QTest::addRow("datasets together over the file's budget") << "datasets over budget"
                                                              << "elements a camera model may have";
}

// Each is refused with its reason before anything is allocated for it; the catalogue starts without it.
void TestCameraModels::hostileUserModelFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    test::TestEnv env;
    QVERIFY(test::writeTextFile(env.path("small.yaml"), kSmallCatalogue));
    const QString userDir = env.path("models");
    QDir().mkpath(userDir);
    const QString path = userDir + "/hostile.h5";
    QVERIFY(test::python(test::kHostileH5, {path, kind}));
    // The file stays small while it declares huge contents: 1e9 doubles would take 8,000,000,000
    // bytes once read. Its size on disk thus gives no hint, and the loader has to look at the
    // declared element counts.
    QVERIFY(QFileInfo(path).size() < 200 * 1024);

    // The peak only ever rises, so it is reset right before the baseline is taken; otherwise an
    // earlier, higher peak could hide what loading this file used.
    test::resetPeakResident();
    const qint64 before = test::peakResidentKb();
    test::LogCapture log;
    CameraModels models(env.path("small.yaml"), userDir);
    const qint64 grownKb = test::peakResidentKb() - before;
    QCOMPARE(keys(models), QStringList({"alpha", "beta", "gamma"}));
    const QString line = "Failed to load camera model " + path + ": ";
    QVERIFY2(log.contains(line), qPrintable(log.lines().join('\n')));
    QVERIFY2(log.contains(reason), qPrintable(log.lines().join('\n')));
    // Both figures are in kB, so the limit is 100 MB of growth. Reading the 1e9 doubles would need
    // more than 7,800,000 kB and could not stay under it.
    QVERIFY2(grownKb < 100 * 1024, qPrintable(QString("grew by %1 kB").arg(grownKb)));
}

// The file is first read by h5py, as an independent check of names, types and shapes, and only
// then by our own reader. A round trip alone would not notice an error that the writer and the
// reader share.
void TestCameraModels::userModelFileReadByH5py() {
    test::TestEnv env;
    CameraModel m = perCameraModel();
    // The letter outside ASCII checks that text is stored as UTF-8 and marked so that h5py decodes
    // it.
    m.displayName = "Rig Ä";
    m.isLocal = true;
    m.isCloud = true;
    // The values off the diagonal show a transposed matrix: 0.5 must be at row 0, column 2. Both
    // 0.5 and 0.25 are exact in float32, the type the file stores, so the comparison after reading
    // back can ask for equal values.
    m.intrinsic = {1, 0, 0.5, 0, 1, 0.25, 0, 0, 1};
    m.cameraCalibs["cam01"].convexCaptureVolume =
        CalibArray::fromNestedList(nlohmann::ordered_json::parse("[[0,0,0],[2,0,0],[0,2,0]]"));
    // Only K becomes float64 while Rt stays float32, so the file must keep the element type of
    // each array and not use one type for all.
    m.cameraCalibs["cam01"].K.type = CalibArray::Type::Float64;
    const QString path = env.path("rig_a.h5");
    writeCameraModelFile(path, m);
    // Nothing may be left under the temporary name once the write has succeeded.
    QVERIFY(!QFileInfo::exists(path + ".tmp"));
    QByteArray out;
    QVERIFY(test::python(R"(
import sys, json, h5py, numpy as np
with h5py.File(sys.argv[1], "r") as f:
    g = f["CameraModel"]
    a = g.attrs
    c = g["cameraCalibs"]["cam01"]
    r = {
        "attrs": sorted(a.keys()),
        "types": [type(a[k]).__name__ for k in ("cameraType", "name", "displayName", "isLocal", "isCloud")],
        "displayName": a["displayName"], "resolution": [int(v) for v in a["resolution"]],
        "isLocal": bool(a["isLocal"]), "isCloud": bool(a["isCloud"]),
        "intrinsic": [str(g["intrinsic"].dtype), list(g["intrinsic"].shape), g["intrinsic"][0, 2].item()],
        "cams": sorted(g["cameraCalibs"].keys()),
        "calibAttrs": sorted(c.attrs.keys()), "calibSets": sorted(c.keys()),
        "hasK": [type(c.attrs["hasK"]).__name__, bool(c.attrs["hasK"]), bool(c.attrs["hasRt"])],
        "size": [int(c.attrs["imgWidth"]), int(c.attrs["imgHeight"])],
        "K": [str(c["K"].dtype), str(c["Rt"].dtype), list(c["Rt"].shape), list(c["distCoeffs"].shape)],
        "vol": c["convexCaptureVolume"][1].tolist(),
    }
    print(json.dumps(r))
)",
                         {path}, &out));
    const QJsonObject r = QJsonDocument::fromJson(out).object();
    // The script sorts the keys, so this checks the exact set of attributes and not the order in
    // which they were written.
    QCOMPARE(r["attrs"].toVariant().toStringList(),
             QStringList({"cameraType", "displayName", "isCloud", "isLocal", "name", "resolution"}));
    // "str" means that h5py sees real text and not bytes, and "bool_" that the flags are stored as
    // NumPy style booleans; a plain integer attribute would come back under an integer type name.
    QCOMPARE(r["types"].toVariant().toStringList(), QStringList({"str", "str", "str", "bool_", "bool_"}));
    QCOMPARE(r["displayName"].toString(), QString("Rig Ä"));
    QCOMPARE(r["resolution"].toVariant().toList(), QVariantList({0, 0}));
    QVERIFY(r["isLocal"].toBool() && r["isCloud"].toBool());
    QCOMPARE(r["intrinsic"].toVariant().toList(), QVariantList({"float32", QVariantList{3, 3}, 0.5}));
    QCOMPARE(r["cams"].toVariant().toStringList(), QStringList({"cam01", "cam03"}));
    QCOMPARE(r["calibAttrs"].toVariant().toStringList(),
             QStringList({"cameraId", "deviceId", "hasK", "hasRt", "imgHeight", "imgWidth"}));
    // The capture volume is there because it was set above. The calibration keypoints were not
    // set, and an optional array without a value gets no dataset.
    QCOMPARE(r["calibSets"].toVariant().toStringList(),
             QStringList({"K", "Rt", "convexCaptureVolume", "distCoeffs"}));
    // hasRt is false although an Rt dataset exists in the file. The flag tells whether the pose
    // counts, not the presence of the dataset.
    QCOMPARE(r["hasK"].toVariant().toList(), QVariantList({"bool_", true, false}));
    QCOMPARE(r["size"].toVariant().toList(), QVariantList({1280, 720}));
    // In this order: the element types of K and Rt, then the shapes of Rt and distCoeffs.
    QCOMPARE(r["K"].toVariant().toList(),
             QVariantList({"float64", "float32", QVariantList{3, 4}, QVariantList{5, 1}}));
    QCOMPARE(r["vol"].toVariant().toList(), QVariantList({2.0, 0.0, 0.0}));

    // And back: everything we wrote reads as it was.
    const CameraModel back = readCameraModelFile(path);
    QCOMPARE(back.displayName, m.displayName);
    QCOMPARE(back.intrinsic, m.intrinsic);
    // Compares the whole map, so cam03 is covered too, which the h5py script only lists by name.
    QVERIFY(back.cameraCalibs == m.cameraCalibs);
}

void TestCameraModels::userModelFileFromH5py_data() {
    QTest::addColumn<bool>("boolsAsInts");
    QTest::addRow("NumPy bools") << false;
    QTest::addRow("plain integers") << true;
}

// The other direction: h5py writes and our reader reads. Flags must be understood both as NumPy
// booleans and as plain integers, with the same result in either row.
void TestCameraModels::userModelFileFromH5py() {
    QFETCH(bool, boolsAsInts);
    test::TestEnv env;
    const QString path = env.path("studio.h5");
    QVERIFY(test::python(kH5pyWriter, {path, "studio", boolsAsInts ? "1" : "0"}));
    const CameraModel m = readCameraModelFile(path);
    QCOMPARE(m.name, QString("studio"));
    QCOMPARE(m.displayName, QString("STUDIO"));
    QVERIFY(m.isLocal && !m.isCloud);
    QCOMPARE(m.resolutionText(), QString("0x0"));
    QCOMPARE(m.getCameraIds(), QStringList({"cam02"}));
    const CamCalibData& c = m.cameraCalibs.at("cam02");
    QCOMPARE(c.deviceId, QString("dev-2"));
    QVERIFY(c.hasK && !c.hasRt);
    QCOMPARE(c.imgWidth, 1280);
    QCOMPARE(c.K.type, CalibArray::Type::Float64);
    // The script writes 900 at row 0, column 0 and 901 here, so reading the wrong element of the
    // diagonal would show.
    QCOMPARE(c.K.at(1, 1), 901.0);
    // The file holds K as float64, yet getCameraK must hand out a float matrix, as the typed
    // access needs.
    QCOMPARE(m.getCameraK("cam02").at<float>(0, 2), 640.0f);
    QVERIFY(c.convexCaptureVolume && c.convexCaptureVolume->hasShape(3, 3));
    // The file has no such dataset, which must leave the optional value empty and not make the
    // load fail.
    QVERIFY(!c.calibKeypoints);
    QVERIFY(m.isIntrinsicAvailable("cam02"));
    QVERIFY(!m.isIntrinsicAvailable("cam01"));
}

// A shared model answers for any camera, even cam09, which it has never heard of. A model with
// calibrations per camera looks at that camera only: cam02 is asked about with the size of cam01
// and is still refused, with a warning. Swapping width and height counts as another resolution.
void TestCameraModels::resolutionCheck_data() {
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("warns");
    QTest::addRow("shared, its resolution, any camera") << true << "cam09" << 1920 << 1080 << true << false;
    QTest::addRow("shared, other resolution") << true << "cam01" << 1280 << 720 << false << false;
    QTest::addRow("shared, swapped") << true << "cam01" << 1080 << 1920 << false << false;
    QTest::addRow("per camera, cam03 matches") << false << "cam03" << 1920 << 1080 << true << false;
    QTest::addRow("per camera, cam03 other size") << false << "cam03" << 1280 << 720 << false << false;
    QTest::addRow("per camera, cam01 own size") << false << "cam01" << 1280 << 720 << true << false;
    QTest::addRow("per camera, unknown camera") << false << "cam02" << 1280 << 720 << false << true;
}

void TestCameraModels::resolutionCheck() {
    QFETCH(bool, shared);
    QFETCH(QString, camera);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(bool, ok);
    QFETCH(bool, warns);
    // A default model has no per-camera calibrations, which is what makes it a shared one; it then
    // needs only a resolution of its own.
    CameraModel m = shared ? CameraModel{} : perCameraModel();
    if (shared) {
        m.width = 1920;
        m.height = 1080;
    }
    test::LogCapture log;
    QCOMPARE(m.checkValidCameraResolution(camera, w, h), ok);
    // The comparison works both ways: the warning must appear for the unknown camera and must be
    // absent in all other rows, so an ordinary mismatch stays quiet.
    QCOMPARE(log.contains("Camera ID " + camera + " not found in cameraCalibs."), warns);
}

void TestCameraModels::listModelSelection() {
    test::TestEnv env;
    QVERIFY(test::writeTextFile(env.path("small.yaml"), kSmallCatalogue));
    CameraModels models(env.path("small.yaml"), env.path("models"));
    CameraModelList* list = models.list();
    // The tester checks the model against the rules of QAbstractItemModel as long as it lives and
    // turns each breach into a test failure.
    QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Pins the numbers of the roles along with their names, so reordering the roles fails here.
    QCOMPARE(list->roleNames().value(Qt::UserRole + 1), QByteArray("name"));
    QCOMPARE(list->roleNames().value(Qt::UserRole + 4), QByteArray("isLocal"));
    QCOMPARE(list->index(2).data(CameraModelList::ResolutionRole).toString(), QString("640x480"));
    QCOMPARE(list->index(1).data(CameraModelList::IsCloudRole).toBool(), true);

    // Nothing selected at first.
    QCOMPARE(list->selectedCameraName(), QString());
    QCOMPARE(list->selectedCameraResolution(), QString());
    // With nothing selected the list reports a shared intrinsic, while the local and cloud flags
    // are both false.
    QVERIFY(list->selectedCameraIsSharedIntrinsic());
    QVERIFY(!list->selectedCameraIsLocal() && !list->selectedCameraIsCloud());

    QSignalSpy spy(list, &CameraModelList::selectedCameraChanged);
    // The list has three rows, so this tries -1, 3 (the first index past the end) and 1000. None
    // may select anything or send the signal.
    for (int bad : {-1, list->rowCount(), 1000})
        list->selectCamera(bad);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(list->selectedCameraName(), QString());

    list->selectCamera(1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(list->selectedCameraName(), QString("Beta"));
    QCOMPARE(list->selectedCameraResolution(), QString("1920x1080"));
    QVERIFY(list->selectedCameraIsCloud() && !list->selectedCameraIsLocal());
    // A bad index does not clear the selection either: Beta stays selected and no second signal is
    // sent.
    list->selectCamera(-1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(list->selectedCameraName(), QString("Beta"));
}

// A folder without any calibration is still accepted and becomes a shared model with an identity
// matrix and the resolution 0x0.
void TestCameraModels::importEmptyFolder() {
    test::TestEnv env;
    QVERIFY(test::writeTextFile(env.path("small.yaml"), kSmallCatalogue));
    const QString userDir = env.path("models");
    CameraModels models(env.path("small.yaml"), userDir);
    // The model takes its name from the folder, so the space has to survive the URL, the catalogue
    // key and the name of the stored file.
    QDir().mkpath(env.path("in/my studio"));
    QVERIFY(test::writeTextFile(env.path("in/my studio/readme.txt"), "no calibrations here"));
    QSignalSpy reset(models.list(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&models, &CameraModels::cameraModelsChanged);
    // Selected before the import, because adding a model resets the list and a reset could lose
    // the selection.
    models.list()->selectCamera(0);

    QVERIFY(models.importNewCameraModelFromFolder(QUrl::fromLocalFile(env.path("in/my studio")).toString()));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(changed.count(), 1);
    // alpha and gamma from the catalogue plus the imported model, which is marked as local.
    QCOMPARE(models.localCameraModels().size(), 3);
    QCOMPARE(models.list()->rowCount(), 4);
    QCOMPARE(models.list()->selectedCameraName(), QString("Alpha")); // the selection keeps its model
    const auto m = models.get_cam("my studio");
    QVERIFY(m);
    QVERIFY(m->isSharedIntrinsic());
    QCOMPARE(m->resolutionText(), QString("0x0"));
    QCOMPARE(m->intrinsic, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    QVERIFY(m->isLocal && !m->isCloud);
    // The stored resolution is 0x0, so no real image size matches and the check refuses them all.
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{640, 480}})
        QVERIFY(!m->checkValidCameraResolution("cam01", w, h));
    // Stored, and found again at the next start.
    QVERIFY(QFileInfo(userDir + "/my studio.h5").isFile());
    CameraModels again(env.path("small.yaml"), userDir);
    QVERIFY(again.is_valid("my studio"));
}

// Two good calibrations lie among things that must be passed over: broken YAML, a JSON file
// without calibration data, a file without an ending and a directory named like a YAML file. None
// of them may make the import fail.
void TestCameraModels::importCalibrationFolder() {
    test::TestEnv env;
    QVERIFY(test::writeTextFile(env.path("small.yaml"), kSmallCatalogue));
    const QString userDir = env.path("models");
    CameraModels models(env.path("small.yaml"), userDir);
    const QString dir = env.path("in/rig_b");
    QVERIFY(test::writeTextFile(dir + "/cam01.yaml", test::cvCalibYaml(1280, 720, 900)));
    QVERIFY(test::writeTextFile(dir + "/cam03.yaml", test::cvCalibYaml(1920, 1080, 1400)));
    QVERIFY(test::writeTextFile(dir + "/cam04.yaml", "not: [a calibration"));
    QVERIFY(test::writeTextFile(dir + "/cam05.json", "{}"));
    QVERIFY(test::writeTextFile(dir + "/noext", "x"));
    QDir().mkpath(dir + "/sub.yaml");

    QVERIFY(models.importNewCameraModelFromFolder(QUrl::fromLocalFile(dir).toString()));
    const auto m = models.get_cam("rig_b");
    QVERIFY(m);
    // The camera ids match the base names of the two good files, so cam01.yaml gives cam01.
    QCOMPARE(m->getCameraIds(), QStringList({"cam01", "cam03"}));
    QVERIFY(m->checkValidCameraResolution("cam03", 1920, 1080));
    QVERIFY(!m->checkValidCameraResolution("cam03", 1280, 720));
    QVERIFY(!m->checkValidCameraResolution("cam02", 1280, 720));
    QCOMPARE(m->getCameraK("cam03").at<float>(0, 0), 1400.0f);
    // The stored file holds the same calibrations.
    const CameraModel stored = readCameraModelFile(userDir + "/rig_b.h5");
    QVERIFY(stored.cameraCalibs == m->cameraCalibs);
    // The imported model is added after alpha, beta and gamma, which puts it in row 3.
    models.list()->selectCamera(3);
    QCOMPARE(models.list()->selectedCameraCalibrations(),
             QVariantList({QVariantMap{{"cameraId", "cam01"}, {"imgWidth", 1280}, {"imgHeight", 720}},
                           QVariantMap{{"cameraId", "cam03"}, {"imgWidth", 1920}, {"imgHeight", 1080}}}));
    QVERIFY(!models.list()->selectedCameraIsSharedIntrinsic());
}

// Every refused import must leave the stored files, the catalogue and the list as they were, and
// send exactly one failure signal. One import succeeds in between, and the counts at the end allow
// for it.
void TestCameraModels::importRefusals() {
    test::TestEnv env;
    QVERIFY(test::writeTextFile(env.path("small.yaml"), kSmallCatalogue));
    const QString userDir = env.path("models");
    CameraModels models(env.path("small.yaml"), userDir);
    QSignalSpy reset(models.list(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&models, &CameraModels::cameraModelsChanged);
    QSignalSpy failed(&models, &CameraModels::cameraModelImportFailed);
    auto files = [&] { return QDir(userDir).entryList(QDir::Files); };
    // Each refusal is told to the user once, before the answer.
    auto lastFailure = [&] { return failed.isEmpty() ? QString() : failed.last().at(1).toString(); };

    // A name taken by a predefined model, by a user model, or by an unreadable file of that name.
    QDir().mkpath(env.path("in/gamma"));
    QVERIFY(test::writeTextFile(env.path("in/gamma/cam01.yaml"), test::cvCalibYaml(640, 480, 500)));
    QVERIFY(!models.importNewCameraModelFromFolder(QUrl::fromLocalFile(env.path("in/gamma")).toString()));
    // The text for the user is the second argument of the signal. lastFailure gives an empty
    // string when no signal has come, so a missing one fails the comparison.
    QCOMPARE(lastFailure(), QString("A camera model named gamma exists already."));
    QDir().mkpath(env.path("in/mine"));
    QVERIFY(models.importNewCameraModelFromFolder(QUrl::fromLocalFile(env.path("in/mine")).toString()));
    // Keeps the bytes of the stored model, so that a refused import of the same name can be shown
    // not to have rewritten the file.
    const QByteArray stored = test::readFile(userDir + "/mine.h5");
    QDir().mkpath(env.path("other/mine"));
    QVERIFY(test::writeTextFile(env.path("other/mine/cam01.yaml"), test::cvCalibYaml(640, 480, 500)));
    // This is another folder, but its last part is mine as well, and that alone decides the name.
    QVERIFY(!models.importNewCameraModelFromFolder(QUrl::fromLocalFile(env.path("other/mine")).toString()));
    QCOMPARE(test::readFile(userDir + "/mine.h5"), stored);
    // Written after the models were loaded, so the catalogue does not know the name. The import
    // has to look at the files in the user folder too, or it would overwrite this one.
    QVERIFY(test::writeTextFile(userDir + "/kept.h5", "the user's own, unreadable"));
    QDir().mkpath(env.path("in/kept"));
    QVERIFY(!models.importNewCameraModelFromFolder(QUrl::fromLocalFile(env.path("in/kept")).toString()));
    QCOMPARE(test::readFile(userDir + "/kept.h5"), QByteArray("the user's own, unreadable"));

    // Not a folder.
    QVERIFY(!models.importNewCameraModelFromFolder(
        QUrl::fromLocalFile(env.path("in/gamma/cam01.yaml")).toString()));
    QCOMPARE(lastFailure(), env.path("in/gamma/cam01.yaml") + " is not a folder.");
    QVERIFY(!models.importNewCameraModelFromFolder(QUrl::fromLocalFile(env.path("missing")).toString()));
    QVERIFY(!models.importNewCameraModelFromFolder(""));
    // Six refusals: gamma, the second mine, kept, the path to a file, the missing folder and the
    // empty string.
    QCOMPARE(failed.count(), 6);

    QCOMPARE(files(), QStringList({"kept.h5", "mine.h5"}));
    // The single reset and the single change belong to the import of mine; refusals send neither.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(keys(models), QStringList({"alpha", "beta", "gamma", "mine"}));
}

void TestCameraModels::seenFromQml() {
    test::TestEnv env;
    QVERIFY(test::writeTextFile(env.path("small.yaml"), kSmallCatalogue));
    CameraModels models(env.path("small.yaml"), env.path("models"));
    // The types must be registered before the component is created, because its import of Zoroz
    // 1.0 cannot be resolved without them.
    registerQmlTypes();
    QQmlEngine engine;
    // The context property must be set before the component is created, as its bindings use it at
    // once. The models are declared before the engine and so are destroyed after it, which keeps
    // the pointer valid for as long as the engine exists.
    engine.rootContext()->setContextProperty("mcCameraModels", &models);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQml
import Zoroz 1.0
QtObject {
    property var calib: McCalib {}
    property string status: calib.calibStatus
    property string firstLocal: mcCameraModels.localCameraModels[0].displayNameRes
    property int cloudCount: mcCameraModels.cloudCameraModels.length
    Component.onCompleted: mcCameraModels.cameraModelList.selectCamera(2)
}
)",
                      QUrl());
    // The caller owns the created object, hence the unique_ptr. On an error in the QML text the
    // result is null, and the next check prints the reason.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("status").toString(), QString("Empty"));
    QCOMPARE(root->property("firstLocal").toString(), QString("Alpha [100x80]"));
    QCOMPARE(root->property("cloudCount").toInt(), 2);
    // Component.onCompleted runs within create(), so the selection made in QML is already visible
    // here without an event loop.
    QCOMPARE(models.list()->selectedCameraName(), QString("Gamma"));
}

// Runs the tests with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestCameraModels)
#include "tst_camera_models.moc"
