// Actor profiles and their file, boxes and track configurations, and the two files the engine gets.
#include "CamBBox.h"
#include "McActorProfile.h"
#include "TestEnv.h"
#include "TrackConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using Json = nlohmann::ordered_json;
using vorn::test::readFile;
using vorn::test::writeTextFile;

namespace {
// Position and size are fractions of the image, not pixels; cornerForm shows the conversion.
CamBBox makeBox(const QString& cam, double x, double y, double w, double h) {
    CamBBox b;
    b.cameraId = cam;
    b.bbox = {x, y, w, h};
    return b;
}

// Creates the folder first, since an export into a folder that does not exist fails, as
// failuresAreLogged checks.
QString folder(vorn::test::TestEnv& env, const QString& name) {
    const QString p = env.path(name);
    QDir().mkpath(p);
    return p;
}

// Two joints share the name Mid_Ear and differ in pos, so the exported file shows which of them
// was kept.
const char* kSkeleton = R"({"joints":[{"name":"Hip"},{"name":"Mid_Ear","pos":[1,2]},{"name":"Neck"},)"
                        R"({"name":"Mid_Ear","pos":[3,4]}],"scale":1.5})";
} // namespace

class TestProfiles : public QObject {
    Q_OBJECT
private slots:
    void loadRules_data();
    void loadRules();
    void settersSaveOnlyOnChange();
    void setSkeletonSavesWithIdAndName();
    void exportSkeleton();
    void exportSkeletonNameStaysInFolder();
    void failuresAreLogged();

    void boxValidity_data();
    void boxValidity();
    void cornerForm();
    void trackMapForm();
    void priorObservationFile();
    void priorObservationRefusesBadIds();
};

// The rows separate two kinds of failure. Content that is no JSON object leaves the profile as it
// was created, while an object with a damaged member is read up to that member.
void TestProfiles::loadRules_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("takeId");
    QTest::addColumn<bool>("logged");
    QTest::addRow("complete") << QByteArray(
                                     R"({"actorId":"3","actorName":"Anna","isReady":true,"skeleton":{"a":1},)"
                                     R"("sourceTakeId":"take_2","sourceTakeRunId":"run_1"})")
                              << "3"
                              << "Anna" << true << "take_2" << false;
    QTest::addRow("no actorId: empty id, whatever the file name") << QByteArray(R"({"actorName":"Bo"})") << ""
                                                                  << "Bo" << false << "" << false;
    QTest::addRow("empty object") << QByteArray("{}") << ""
                                  << "" << false << "" << false;
    // Reading stops at isReady, which is a text instead of a boolean. The id and name before it
    // stay, and sourceTakeId after it is empty although the file holds a good value.
    QTest::addRow("damaged member: earlier ones kept, later ones default")
        << QByteArray(R"({"actorId":"3","actorName":"Anna","isReady":"yes","sourceTakeId":"take_2"})") << "3"
        << "Anna" << false << "" << true;
    // Nothing could be read, so the id 7 from the constructor survives. Compare the empty object
    // above, which does load and sets the id to empty.
    QTest::addRow("not JSON: the id given at creation stays") << QByteArray(R"({"actorId":"3",)") << "7"
                                                              << "" << false << "" << true;
    QTest::addRow("not an object") << QByteArray("[1]") << "7"
                                   << "" << false << "" << true;
}

// The file is named 7.json and the profile is created with id 7, so an id of 3 can only come from
// the content.
void TestProfiles::loadRules() {
    QFETCH(QByteArray, content);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(bool, ready);
    QFETCH(QString, takeId);
    QFETCH(bool, logged);
    vorn::test::TestEnv env;
    const QString path = env.path("actor_profiles/7.json");
    QVERIFY(writeTextFile(path, content));
    // Capturing has to begin before the profile is created, because the constructor does the
    // loading.
    vorn::test::LogCapture log;
    McActorProfile p("7", path);
    QCOMPARE(p.getActorId(), id);
    QCOMPARE(p.property("actorId").toString(), id);
    QCOMPARE(p.getActorName(), name);
    QCOMPARE(p.getIsReady(), ready);
    QCOMPARE(p.getSourceTakeId(), takeId);
    // Compares in both directions: the message must also be missing when the content loads well.
    QCOMPARE(log.contains("Error loading actor profile from " + path + ": "), logged);
    QCOMPARE(readFile(path), content); // loading never rewrites the file
}

// Each setter that changes a value writes the whole file at once; there is no separate save step
// to call.
void TestProfiles::settersSaveOnlyOnChange() {
    vorn::test::TestEnv env;
    const QString path = env.path("7.json");
    McActorProfile p("7", path); // no file yet: a new profile
    QVERIFY(!QFileInfo::exists(path));
    p.setActorName("Anna");
    // The first change writes the full record, with the members not set yet at their defaults.
    QCOMPARE(readFile(path), QByteArray(R"({"actorId":"7","actorName":"Anna","isReady":false,"skeleton":{},)"
                                        R"("sourceTakeId":"","sourceTakeRunId":""})"));

    // Equal values change nothing: a marker in the file survives them.
    QVERIFY(writeTextFile(path, "marker"));
    p.setActorName("Anna");
    p.setProperty("actorName", "Anna");
    p.setIsReady(false);
    p.setSourceTakeId("");
    p.setSourceTakeRunId("");
    QCOMPARE(readFile(path), QByteArray("marker"));

    p.setProperty("isReady", true);
    p.setSourceTakeId("take_4");
    p.setSourceTakeRunId("run_20240101120000");
    p.setProperty("actorName", QString::fromUtf8("Zoë"));
    QCOMPARE(readFile(path),
             QByteArray(R"({"actorId":"7","actorName":"Zo\u00eb","isReady":true,"skeleton":{},)"
                        R"("sourceTakeId":"take_4","sourceTakeRunId":"run_20240101120000"})"));
    McActorProfile again("x", path);
    QCOMPARE(again.getActorName(), QString::fromUtf8("Zoë"));
    QCOMPARE(again.getSourceTakeRunId(), QString("run_20240101120000"));
}

// setSkeleton puts the profile's own id and name into the engine's object. actor_name exists
// already and is replaced where it stands, person_0 becoming Anna; actor_id is new, so it goes to
// the end, as the number 12 and not as text.
void TestProfiles::setSkeletonSavesWithIdAndName() {
    vorn::test::TestEnv env;
    const QString path = env.path("12.json");
    McActorProfile p("12", path);
    p.setActorName("Anna");
    const Json engine = Json::parse(R"({"actor_name":"person_0","joints":[{"name":"Hip"}],"extra":[1,2]})");
    QVERIFY(p.setSkeleton(engine));
    // The marker has to be gone after the next call, the reverse of its use in
    // settersSaveOnlyOnChange.
    QVERIFY(writeTextFile(path, "marker"));
    QVERIFY(p.setSkeleton(p.getSkeleton())); // saved always, even unchanged
    QCOMPARE(
        readFile(path),
        QByteArray(R"({"actorId":"12","actorName":"Anna","isReady":false,"skeleton":{"actor_name":"Anna",)"
                   R"("joints":[{"name":"Hip"}],"extra":[1,2],"actor_id":12},"sourceTakeId":"",)"
                   R"("sourceTakeRunId":""})"));
    McActorProfile loaded("12", path);
    QVERIFY(loaded.getSkeleton() == p.getSkeleton());
}

// The export is named from id and name, 3_Anna.json, and must leave the skeleton held by the
// profile as it was.
void TestProfiles::exportSkeleton() {
    vorn::test::TestEnv env;
    McActorProfile p("3", env.path("3.json"));
    p.setActorName("Anna");
    QVERIFY(p.setSkeleton(Json::parse(kSkeleton)));
    // Taken after setSkeleton, which has already added the name and the id to the object.
    const Json before = p.getSkeleton();
    const QString out = folder(env, "run/actor_profile");
    QVERIFY(p.exportSkeleton(out));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList({"3_Anna.json"}));
    // The first "Mid_Ear" goes, the second stays.
    QCOMPARE(readFile(out + "/3_Anna.json"),
             QByteArray(R"({"joints":[{"name":"Hip"},{"name":"Neck"},{"name":"Mid_Ear","pos":[3,4]}],)"
                        R"("scale":1.5,"actor_name":"Anna","actor_id":3})"));
    QVERIFY(p.getSkeleton() == before);
}

// Slashes and backslashes of the name turn into underscores while dots stay, so ../../x/y\z gives
// .._.._x_y_z behind the id. Left alone, the separators would let a name point to another folder.
void TestProfiles::exportSkeletonNameStaysInFolder() {
    vorn::test::TestEnv env;
    McActorProfile p("4", env.path("4.json"));
    p.setActorName("../../x/y\\z");
    QVERIFY(p.setSkeleton(Json::object()));
    const QString out = folder(env, "run/actor_profile");
    QVERIFY(p.exportSkeleton(out));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList({"4_.._.._x_y_z.json"}));
    // Looks one level up as well, where a file would have landed had the name led out of the
    // folder.
    QCOMPARE(QDir(env.path("run")).entryList(QDir::Files), QStringList());
}

// Setters return nothing, so a failed save shows only in the log; setSkeleton and exportSkeleton
// also return false.
void TestProfiles::failuresAreLogged() {
    vorn::test::TestEnv env;
    const QString missing = env.path("no/such/folder");
    McActorProfile p("5", missing + "/5.json");
    vorn::test::LogCapture log;
    p.setActorName("Anna"); // the folder is missing: logged, the value is kept
    QVERIFY(log.contains("Error saving actor profile to " + missing + "/5.json: "));
    QCOMPARE(p.getActorName(), QString("Anna"));
    QVERIFY(!p.exportSkeleton(missing));
    QVERIFY(log.contains("Error saving actor profile to " + missing + "/5_Anna.json: "));

    // An id that is not a number cannot go into the engine's integer member: nothing is written.
    const QString path = env.path("bad.json");
    // The file has no actorId, so loading empties the id given as bad. That is why the export
    // below would be named _Bo.json, with nothing before the underscore.
    QVERIFY(writeTextFile(path, R"({"actorName":"Bo","skeleton":{"joints":[]}})"));
    McActorProfile noId("bad", path);
    // Drops the messages of the first half, so that the next checks can only match new ones.
    log.clear();
    QVERIFY(!noId.setSkeleton(Json::object()));
    QVERIFY(log.contains("is not a number"));
    // The refused skeleton has not replaced the loaded one.
    QVERIFY(noId.getSkeleton() == Json::parse(R"({"joints":[]})"));
    const QString out = folder(env, "out");
    QVERIFY(!noId.exportSkeleton(out));
    QVERIFY(log.contains("Error saving actor profile to " + out + "/_Bo.json: "));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());
}

// A track is valid when it has a profile and at least one box, and no box in it is bad. A single
// bad box spoils the track even next to a good one.
void TestProfiles::boxValidity_data() {
    QTest::addColumn<QList<CamBBox>>("boxes");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("valid");
    const CamBBox good = makeBox("cam01", 0.1, 0.1, 0.3, 0.5);
    QTest::addRow("one valid box") << QList<CamBBox>{good} << "1" << true;
    // A box of size zero beside a good one is tolerated, unlike the negative width in the next
    // row.
    QTest::addRow("valid box and a click without drag")
        << QList<CamBBox>{good, makeBox("cam02", 0, 0, 0, 0)} << "1" << true;
    QTest::addRow("negative width") << QList<CamBBox>{good, makeBox("cam02", 0.5, 0.1, -0.2, 0.3)} << "1"
                                    << false;
    // The -1 values mark a box that was never set. They are given directly, since makeBox is for
    // boxes with real values.
    QTest::addRow("default box (-1)")
        << QList<CamBBox>{CamBBox{"cam01", 0, {-1, -1, -1, -1}}} << "1" << false;
    QTest::addRow("box without camera") << QList<CamBBox>{makeBox("", 0.1, 0.1, 0.1, 0.1)} << "1" << false;
    QTest::addRow("no boxes") << QList<CamBBox>{} << "1" << false;
    QTest::addRow("no profile") << QList<CamBBox>{good} << "" << false;
}

void TestProfiles::boxValidity() {
    QFETCH(QList<CamBBox>, boxes);
    QFETCH(QString, profile);
    QFETCH(bool, valid);
    TrackConfig t;
    t.actorProfileId = profile;
    for (const CamBBox& b : boxes)
        t.setCamBBox(b.cameraId, b);
    QCOMPARE(t.isValid(), valid);
}

// Corners are left, top, right, bottom: 0.25 + 0.5 = 0.75 and 0.1 + 0.8 = 0.9. In pixels x is
// multiplied by the width and y by the height, so 0.75 * 1920 = 1440 and 0.9 * 1080 = 972.
void TestProfiles::cornerForm() {
    const CamBBox b = makeBox("cam01", 0.25, 0.1, 0.5, 0.8);
    const std::array<double, 4> corners{0.25, 0.1, 0.75, 0.9};
    QCOMPARE(b.corners(), corners);
    const std::array<double, 4> pixels{480.0, 108.0, 1440.0, 972.0};
    QCOMPARE(TrackConfig::toCornerPixels(b, 1920, 1080), pixels);

    TrackConfig t;
    t.addDefaultCamBBox("cam03");
    QCOMPARE(t.numCamBBoxes(), 1);
    // The box added by default is all zeros, not the -1 values of an unset one, so it does not
    // make the track invalid.
    QCOMPARE(t.camBBoxes.find("cam03")->bbox, (std::array<double, 4>{0, 0, 0, 0}));
}

void TestProfiles::trackMapForm() {
    TrackConfig t;
    t.trackId = 2;
    t.actorProfileId = "5";
    // cam02 goes in before cam01 on purpose: the map form has to keep the order of insertion and
    // not sort by camera.
    t.setCamBBox("cam02", makeBox("cam02", 0.1, 0.2, 0.3, 0.4));
    t.setCamBBox("cam01", makeBox("cam01", 0.5, 0.5, 0.1, 0.1));
    t.isShow = false;
    QCOMPARE(QString::fromStdString(t.to_dict().dump()),
             QString(R"({"trackId":2,"actorProfileId":"5","camBBoxes":{"cam02":{"cameraId":"cam02",)"
                     R"("bbox":[0.1,0.2,0.3,0.4]},"cam01":{"cameraId":"cam01","bbox":[0.5,0.5,0.1,0.1]}},)"
                     R"("isShow":false})"));
    QCOMPARE(TrackConfig::from_dict(t.to_dict()), t);

    // trackId and isShow may be missing and then read as -1 and true. The profile and the boxes
    // are required, as the loop below shows.
    const TrackConfig d = TrackConfig::from_dict(Json::parse(R"({"actorProfileId":"1","camBBoxes":{}})"));
    QCOMPARE(d.trackId, -1);
    QVERIFY(d.isShow);
    // In turn: no profile, no boxes, a box without bbox, a box without cameraId, and a profile id
    // given as a number instead of text.
    for (const char* bad : {R"({"camBBoxes":{}})", R"({"actorProfileId":"1"})",
                            R"({"actorProfileId":"1","camBBoxes":{"cam01":{"cameraId":"cam01"}}})",
                            R"({"actorProfileId":"1","camBBoxes":{"cam01":{"bbox":[0,0,1,1]}}})",
                            R"({"actorProfileId":1,"camBBoxes":{}})"})
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, TrackConfig::from_dict(Json::parse(bad)));
}

// The engine's file holds numbers where the track holds texts: profile "3" becomes 3 and cam05
// becomes 5. Boxes become pixel corners using the size of each camera's own video.
void TestProfiles::priorObservationFile() {
    vorn::test::TestEnv env;
    TrackConfig t;
    t.trackId = 2;
    t.actorProfileId = "3";
    t.setCamBBox("cam05", makeBox("cam05", 0.25, 0.1, 0.5, 0.8));
    t.setCamBBox("cam07", makeBox("cam07", 0.1, 0.1, 0.1, 0.1)); // no video size given: left out
    t.setCamBBox("cam12", makeBox("cam12", 0.5, 0.5, 0.5, 0.25));
    const QString out = folder(env, "run/actor_prior_obs");
    QVERIFY(t.exportToEngine("Anna", {{"cam05", QSize(1920, 1080)}, {"cam12", QSize(640, 480)}}, out));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList({"actor_prior_obs_3.json"}));
    // For cam12, at 640 x 480, the corners are 0.5 * 640 = 320, 0.5 * 480 = 240, 1.0 * 640 = 640
    // and 0.75 * 480 = 360.
    QCOMPARE(readFile(out + "/actor_prior_obs_3.json"),
             QByteArray(R"({"track_id":2,"actor_id":3,"actor_name":"Anna","bbox_cams":[)"
                        R"({"camid":5,"timestamp_ms":0,"bbox_tlbr":[480.0,108.0,1440.0,972.0]},)"
                        R"({"camid":12,"timestamp_ms":0,"bbox_tlbr":[320.0,240.0,640.0,360.0]}]})"));

    // The engine reads it with Python: corners are floats, the ids ints.
    QByteArray pyOut;
    // Python's json module reads 480 as int and 480.0 as float, so the decimal point in the file
    // decides the type the engine sees.
    QCOMPARE(
        vorn::test::runPython("import json,sys\n"
                              "d=json.load(open(sys.argv[1]))\n"
                              "print(type(d['actor_id']).__name__, type(d['bbox_cams'][0]['camid']).__name__,"
                              " set(type(v).__name__ for c in d['bbox_cams'] for v in c['bbox_tlbr']))\n",
                              {out + "/actor_prior_obs_3.json"}, &pyOut),
        0);
    QCOMPARE(pyOut.trimmed(), QByteArray("int int {'float'}"));
}

// Both ids end up as integers in the file, so an actor or a camera without a number fails the
// export before any file appears.
void TestProfiles::priorObservationRefusesBadIds() {
    vorn::test::TestEnv env;
    const QString out = folder(env, "obs");
    vorn::test::LogCapture log;
    TrackConfig t;
    t.trackId = 0;
    // Not a number, and as part of a file name it would also lead out of the folder, hence the
    // check of the parent folder at the end.
    t.actorProfileId = "../x";
    t.setCamBBox("cam01", makeBox("cam01", 0, 0, 1, 1));
    QVERIFY(!t.exportToEngine("A", {{"cam01", QSize(10, 10)}}, out));
    QVERIFY(log.contains("Error saving actor profile to "));
    t.actorProfileId = "1";
    t.setCamBBox("front", makeBox("front", 0, 0, 1, 1)); // a camera id without a number
    // cam01 alone could be written, but one bad camera refuses the whole file instead of leaving
    // that box out.
    QVERIFY(!t.exportToEngine("A", {{"cam01", QSize(10, 10)}, {"front", QSize(10, 10)}}, out));
    // The log still holds the first failure; the full path with the id 1 makes sure that this
    // message comes from the second.
    QVERIFY(log.contains("Error saving actor profile to " + out + "/actor_prior_obs_1.json: "));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(env.path("")).entryList(QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
