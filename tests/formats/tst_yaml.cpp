// The round-trip YAML document: the engine-settings edits on a template-like file, values that read back
// as written (by us and by Python's YAML reader, which is what the engine uses), and clear errors.

#include "TestEnv.h"
#include "YamlDocument.h"

#include <QTest>

#include <cmath>

using namespace vorn::formats;
using nlohmann::ordered_json;
using vorn::test::runPython;
using vorn::test::sourcePath;
using vorn::test::TestEnv;

namespace {

// Gives a std::string because YamlDocument::load is called with one; callers that pass the path to
// a Qt helper turn it back into a QString.
std::string fixture(const char* name) {
    return sourcePath(QString("tests/formats/fixtures/") + name).toStdString();
}

// Python's view of a YAML file, as JSON.
ordered_json pythonReads(const QString& path) {
    // json.dumps prints NaN and Infinity as bare words, which the JSON parser below rejects with
    // an exception, so a file read this way must hold finite numbers.
    QByteArray out, err;
    const int rc = runPython("import json,sys,yaml; print(json.dumps(yaml.safe_load(open(sys.argv[1]))))",
                             {path}, &out, &err);
    if (rc != 0)
        qWarning("%s", err.constData());
    // A failed run gives a null value. Its dump is "null", so comparing it with a real document
    // fails, and the warning shows what Python printed.
    return rc == 0 ? ordered_json::parse(out.toStdString()) : ordered_json();
}

} // namespace

// The class keeps no members: each test loads or parses its own documents, so the tests do not
// depend on the order they run in. Qt Test calls the slot ending in _data to get the rows for the
// slot of the same name.
class TestYaml : public QObject {
    Q_OBJECT

private slots:
    void untouchedDocumentIsWrittenAsRead_data();
    void untouchedDocumentIsWrittenAsRead();
    void engineSettingsEdits();
    void valuesReadBackAsWritten();
    void plainScalarsResolveLikePython();
    void errorsNameThePathAndTheFile();
};

void TestYaml::untouchedDocumentIsWrittenAsRead_data() {
    QTest::addColumn<QString>("file");
    QTest::addRow("template-like fixture") << QString::fromStdString(fixture("settings_action_like.yaml"));
    // The delivered engine settings templates.
    for (const char* name : {"settings_action.yaml", "settings_action_m2.yaml", "settings_extrinsic.yaml",
                             "pipeline_log_settings.yaml"})
        QTest::addRow("%s", name) << sourcePath(QString("data/settings/") + name);
}

void TestYaml::untouchedDocumentIsWrittenAsRead() {
    QFETCH(QString, file);
    const std::string path = file.toStdString();
    // Nothing is edited between load and toString, so a lost comment, a changed quote, a different
    // indent or a moved key shows up as a difference in the text.
    QCOMPARE(QString::fromStdString(YamlDocument::load(path, FileKind::CameraModelCatalogue).toString()),
             QString(vorn::test::readFile(QString::fromStdString(path))));
}

void TestYaml::engineSettingsEdits() {
    TestEnv env;
    YamlDocument doc =
        YamlDocument::load(fixture("settings_action_like.yaml"), FileKind::CameraModelCatalogue);
    // Pins the state of the fixture before the edits, so that a changed fixture fails here and not
    // in the long text comparison below.
    QCOMPARE(doc.keys("ops").size(), std::size_t(10));
    QCOMPARE(doc.getBool("ops.OpsHand3dPoseOnTracks"), true);

    // Booleans under ops, nested parameters, texts that keep their quotes, the empty text, a null.
    doc.set("ops.OpsInputVideosAudios", false);
    doc.set("ops.OpsSyncMultiviewVideos", true);
    doc.set("ops.OpsHand3dPoseOnTracks", false);
    doc.set("ops_cfg.OpsInputVideosAudios.input_dir", "/data/run_20260101120000/videos");
    doc.set("ops_cfg.OpsSyncMultiviewVideos.action_start_time", 10.0);
    doc.set("ops_cfg.OpsSyncMultiviewVideos.action_end_time", "");
    // The braces build the JSON array [10, 13]: nlohmann makes an object of such a list only if
    // every element is itself a pair that starts with a string.
    doc.set("ops_cfg.OpsSyncMultiviewVideos.search_win", {10, 13});
    doc.set("ops_cfg.OpsZoroz.ZorozCppParams.PoseModelMaxBs", -1);
    doc.set("ops_cfg.OpsZoroz.max_actor_number", 2);
    doc.set("ops_cfg.OpsBlenderFBXExport.camera_model", "gopro");
    doc.set("ops_cfg.OpsBlenderFBXExport.import_fingers", false);
    doc.setNull("ops_cfg.OpsBlenderFBXExport.inputs.fingers_dir");
    // New keys: an operation's default parameters, and a map of 3x3 matrices.
    doc.set("ops_cfg.OpsMdcTracking",
            ordered_json::parse(R"({"max_people": 2, "thresholds": [0.25, 0.5], "name": "M1 tracker"})"));
    // The parent has to exist before its children: set adds a missing last key but refuses a path
    // with a missing key further up, as errorsNameThePathAndTheFile checks with OpsNope. Without
    // this line the two calls below would throw.
    doc.set("ops_cfg.OpsCalibrate", ordered_json::object());
    doc.set("ops_cfg.OpsCalibrate.cam_intrinsics", ordered_json::parse(R"({
        "cam01": [[1000.5, 0.0, 960.0], [0.0, 1000.5, 540.0], [0.0, 0.0, 1.0]],
        "cam02": [[1200.0, 0.0, 640.0], [0.0, 1200.0, 360.0], [0.0, 0.0, 1.0]]})"));
    doc.set("ops_cfg.OpsCalibrate.capture_area_type", "normal");

    const QString out = env.path("input_settings.yaml");
    doc.save(out.toStdString());
    // Compares the whole file, so it covers the lines that no edit touched as well as the form in
    // which new values are written.
    QCOMPARE(
        QString(vorn::test::readFile(out)),
        QString(vorn::test::readFile(QString::fromStdString(fixture("settings_action_like.expected.yaml")))));

    // The engine's reader sees the values we meant, and so do we after reading the file again.
    const ordered_json ours =
        YamlDocument::load(out.toStdString(), FileKind::CameraModelCatalogue).get(YamlPath(""));
    // Both sides keep the keys in file order, so comparing the dumps checks key order too, and
    // 10.0 against 10 is a difference here although == would take them as equal.
    QCOMPARE(QString::fromStdString(pythonReads(out).dump()), QString::fromStdString(ours.dump()));
    // The empty text and the null are easy to confuse in YAML, where a key with nothing after it
    // reads as null. These two lines keep them apart.
    QVERIFY(ours["ops_cfg"]["OpsSyncMultiviewVideos"]["action_end_time"] == ordered_json(""));
    QVERIFY(ours["ops_cfg"]["OpsBlenderFBXExport"]["inputs"]["fingers_dir"].is_null());
}

void TestYaml::valuesReadBackAsWritten() {
    // Texts that look like other things must stay texts; numbers keep integer or real form.
    const ordered_json values = ordered_json::parse(R"([
        "", "yes", "No", "on", "true", "null", "~", "123", "1e3", "1.5", "-", "a: b", "#x", "- x", "x #y",
        " lead", "trail ", "two\nlines", "tab\there", "quote\"s", "it's", "back\\slash", "Kamera ü", "[1]",
        "{a}", "*ref", "&anchor", "!tag", "%p", "@at", "`tick", "a,b", "~/ROZ_projects", "C:\\dir",
        true, false, null, 0, -1, 9007199254740993, 1.0, 0.1, -2.5e-7, 1e20, 123456789.125,
        [10, 13], [], {}, [[1, 2], [3, 4]], {"a": [1.5, "x"]}, [{"a": 1, "b": [true]}], {"nested": {"k": ""}}
    ])");
    TestEnv env;
    // Starts from an empty flow mapping, so the first set has to add a key to a mapping that has
    // none. Item i of the list is stored under "v" plus i.
    YamlDocument doc = YamlDocument::parse("values: {}\n");
    for (std::size_t i = 0; i < values.size(); ++i)
        doc.set("values.v" + std::to_string(i), values[i]);
    const QString path = env.path("values.yaml");
    doc.save(path.toStdString());
    const ordered_json back =
        YamlDocument::load(path.toStdString(), FileKind::CameraModelCatalogue).get("values");
    const ordered_json python = pythonReads(path)["values"];
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string k = "v" + std::to_string(i);
        // 9007199254740993 is 2^53 + 1, which a double cannot hold: a writer or reader that went
        // through double would give 9007199254740992.
        QVERIFY2(back[k] == values[i], (values[i].dump() + " came back as " + back[k].dump()).c_str());
        QVERIFY2(python[k] == values[i],
                 (values[i].dump() + " reads in Python as " + python[k].dump()).c_str());
        QCOMPARE(back[k].is_number_float(), values[i].is_number_float()); // == alone takes 1.0 for 1
    }
    // Sequence items by index, appending at one past the end, replacing and removing.
    doc.set("seq", {10, 13});
    // Index 1 exists, so [10, 13] becomes [10, 14]. Index 2 on the next line equals the length, so
    // it appends and gives [10, 14, 15].
    doc.set("seq.1", 14);
    doc.set("seq.2", 15);
    QVERIFY(doc.get("seq") == ordered_json({10, 14, 15}));
    QVERIFY(doc.remove("seq.0"));
    QVERIFY(doc.remove("values.v0"));
    // Removing a key that is already gone returns false and does not throw.
    QVERIFY(!doc.remove("values.v0"));
    QVERIFY(doc.get("seq") == ordered_json({14, 15}));
    QVERIFY(!doc.has("values.v0"));
    // Non-finite reals in the form YAML readers know.
    doc.set("inf", std::numeric_limits<double>::infinity());
    doc.set("nan", std::numeric_limits<double>::quiet_NaN());
    // JSON has no form for these two values, so they are checked through the YAML text and
    // getDouble. NaN is not equal to itself, hence isnan and not a comparison.
    const YamlDocument again = YamlDocument::parse(doc.toString());
    QVERIFY(std::isinf(again.getDouble("inf")));
    QVERIFY(std::isnan(again.getDouble("nan")));
}

void TestYaml::plainScalarsResolveLikePython() {
    // Python's reader follows the YAML 1.1 rules, with some surprises: yes and Off are booleans,
    // 010 is octal 8, 0b11 is 3 and 1_000 is 1000. A real needs a dot and a signed exponent, so
    // 1e3 and 1.5e3 stay texts while 1.5e+3 is 1500.0.
    const char* text = "a: yes\nb: 'yes'\nc: ~\nd:\ne: 0x10\nf: 1e3\ng: 1.5e3\nh: -7\ni: \"1\"\nj: Off\n"
                       "k: 1_000\nl: 2.\nl2: 010\nl3: 0b11\nl4: 1.5e+3\nm: NULL\nn: !!str 12\no: |\n  two\n  "
                       "lines\np: >-\n  folded\n  text\n"
                       "q: plain text\nr: [a, 'b', 3]\n";
    TestEnv env;
    const QString path = env.path("scalars.yaml");
    QVERIFY(vorn::test::writeTextFile(path, text));
    const ordered_json ours = YamlDocument::load(path.toStdString(), FileKind::CameraModelCatalogue).get("");
    QCOMPARE(QString::fromStdString(ours.dump()), QString::fromStdString(pythonReads(path).dump()));
    // The "|" form keeps the line breaks and one final newline. The ">-" form under p folds its
    // lines into "folded text" and drops the newline.
    QVERIFY(ours["o"] == ordered_json("two\nlines\n"));
    // Block scalars are written as literal blocks and read back the same.
    const YamlDocument doc = YamlDocument::load(path.toStdString(), FileKind::CameraModelCatalogue);
    QVERIFY(YamlDocument::parse(doc.toString()).get("") == ours);
}

void TestYaml::errorsNameThePathAndTheFile() {
    YamlDocument doc =
        YamlDocument::load(fixture("settings_action_like.yaml"), FileKind::CameraModelCatalogue);
    // Returns the text of the YamlError that f throws, or "no error" if f returns normally, which
    // makes the check on the text fail. Exceptions of other types pass through.
    auto message = [&](auto&& f) -> QString {
        try {
            f();
        } catch (const YamlError& e) {
            return e.what();
        }
        return "no error";
    };
    // The message has to give the full path asked for and also the step where the walk stopped,
    // here the second of three.
    const QString missing = message([&] { doc.get("ops_cfg.OpsNope.search_win"); });
    QVERIFY2(
        missing.contains("key path 'ops_cfg.OpsNope.search_win' not found: no key 'OpsNope' in 'ops_cfg'"),
        qPrintable(missing));
    QVERIFY2(missing.startsWith(QString::fromStdString(fixture("settings_action_like.yaml"))),
             qPrintable(missing));
    QVERIFY(message([&] { doc.set("ops_cfg.OpsNope.search_win", 1); }).contains("no key 'OpsNope'"));
    QVERIFY(
        message([&] { doc.getBool("ops_cfg.OpsInputVideosAudios.input_dir"); }).contains("is not a boolean"));
    QVERIFY(message([&] { doc.get("ops_cfg.OpsBlenderFBXExport.bones.5"); }).contains("has 2 items"));
    QVERIFY(message([&] { doc.get("ops.OpsZoroz.deeper"); }).contains("'ops.OpsZoroz' is not a mapping"));
    // bones has two items, so index 2 would append, but index 3 would leave a gap and is refused.
    QVERIFY(message([&] { doc.set("ops_cfg.OpsBlenderFBXExport.bones.3", "x"); }).contains("has 2 items"));
    QVERIFY(!doc.has("ops_cfg.OpsNope"));
    QVERIFY(doc.has("ops_cfg.OpsBlenderFBXExport.bones.1"));
    // Failed edits change nothing.
    QCOMPARE(QString::fromStdString(doc.toString()),
             QString(vorn::test::readFile(QString::fromStdString(fixture("settings_action_like.yaml")))));

    QCOMPARE(message([] { YamlDocument::parse("a: [1, 2\nb: 3\n", "broken.yaml"); }),
             QString("broken.yaml:3:1: flow sequence without a closing bracket"));
    QCOMPARE(message([] { YamlDocument::parse("a: 1\na: 2\n", "twice.yaml"); }),
             QString("twice.yaml:2:1: duplicate key"));
    QVERIFY(message([] {
                YamlDocument::load("/nonexistent/settings.yaml", FileKind::CameraModelCatalogue);
            }).startsWith("/nonexistent/settings.yaml: cannot open"));
    // An unwritable target keeps the old file.
    TestEnv env;
    const QString path = env.path("keep.yaml");
    QVERIFY(vorn::test::writeTextFile(path, "a: 1\n"));
    // The target treats the file keep.yaml as a folder, so it cannot be created, whatever rights
    // the user running the test has.
    QVERIFY(message([&] {
                doc.save(env.path("keep.yaml/sub.yaml").toStdString());
            }).contains("keep.yaml/sub.yaml"));
    QCOMPARE(vorn::test::readFile(path), QByteArray("a: 1\n"));
}

QTEST_GUILESS_MAIN(TestYaml)
#include "tst_yaml.moc"
