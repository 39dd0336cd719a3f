// Take settings: records and their persisted forms, the derived time values, and the settings objects
// with their mode rules, boxes and change signals.
#include "McActionSettings.h"
#include "McExtrinsicSettings.h"
#include "McIntrinsicSettings.h"
#include "RecordJson.h"
#include "TestEnv.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {
// Taking std::string lets a test join raw literals with a row's text before parsing, as
// actionReadFailureKeepsPrevious does.
Json parse(const std::string& text) {
    return Json::parse(text);
}

// ordered_json keeps the members in the order they were inserted, so comparing this list also
// checks the order of writing.
QStringList keysOf(const Json& j) {
    QStringList out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

// An action object with tracks for the given profiles (numActors raised to fit them).
void addTracks(McActionSettings& s, const QStringList& profiles) {
    // A fresh object allows one actor, and addTrackConfig refuses tracks beyond the limit. Three
    // profiles raise it from 1 to 3; a higher limit set earlier is left alone.
    s.setNumActors(std::max(s.getNumActors(), int(profiles.size())));
    for (const QString& p : profiles)
        s.addTrackConfig(p);
}

// The key names are those that setTrackConfigCamBox takes and getTrackConfigCamBBox gives back, so
// the same helper builds input and expected values.
QVariantMap box(double x, double y, double w, double h) {
    return {{"nx", x}, {"ny", y}, {"nw", w}, {"nh", h}};
}

// Every signal of the object, counted, by name.
struct AllSignals {
    explicit AllSignals(QObject* o) {
        const QMetaObject* mo = o->metaObject();
        // Starting behind QObject's own methods leaves out destroyed and objectNameChanged but
        // still covers signals inherited from classes in between.
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal)
                spies.emplace_back(m.name(), std::make_unique<QSignalSpy>(o, m));
        }
    }
    // name -> count for the signals that fired.
    QMap<QString, int> fired() const {
        // Signals with a count of zero are left out, so an empty map means that the object stayed
        // silent.
        QMap<QString, int> out;
        for (const auto& [name, spy] : spies)
            if (spy->count())
                out[QString::fromLatin1(name)] = int(spy->count());
        return out;
    }
    const QSignalSpy& spy(const char* name) const {
        for (const auto& [n, spy] : spies)
            if (n == name)
                return *spy;
        // Ends the test program at a misspelled name, which would otherwise look like a signal
        // that did not fire. qFatal does not return, so no value is needed after it.
        qFatal("no signal %s", name);
    }
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> spies;
};
} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // records
    void emptyMapDefaults();
    void persistedFormsAndKeyOrder();
    void readsBackWhatItWrites();
    void zorozModelCase();
    void badBaseMemberChangesNothing();
    void lenientMemberReads_data();
    void lenientMemberReads();
    void actionReadFailureKeepsPrevious_data();
    void actionReadFailureKeepsPrevious();
    void durations_data();
    void durations();
    void clapAndClipWindows_data();
    void clapAndClipWindows();
    void snapshotIsDeepCopy();

    // objects
    void propertySignalsOnlyOnChange_data();
    void propertySignalsOnlyOnChange();
    void timesAreWholeSecondsAtQml();
    void extrinsicFieldProperties();
    void nextTrackIdAfterRemoval();
    void addTrackConfigRefused_data();
    void addTrackConfigRefused();
    void linkingProfileResetsActorsAndTracking();
    void linkingEmptyIdRemovesLink();
    void modesExcludeEachOther();
    void removeTrackConfigModes();
    void trackConfigChangedOnEverySet();
    void missingTrackOrCameraIsLoggedOnly();
    void boxes();
    void rig();
};

// An empty object must read without error, each absent member taking its default. The action
// settings have one exception, the rig.
void TestSettings::emptyMapDefaults() {
    const Json empty = Json::object();
    const auto ext = McExtrinsicSettingsData::from_dict(empty);
    QCOMPARE(ext, McExtrinsicSettingsData());
    QCOMPARE(McIntrinsicSettingsData::from_dict(empty).chessboardSize, std::make_pair(9, 6));

    const auto act = McActionSettingsData::from_dict(empty);
    McActionSettingsData fresh;
    QCOMPARE(fresh.rig.name, QString("vorn_ka"));
    QCOMPARE(fresh.rig.source, QString("default"));
    QVERIFY(fresh.rig.isLocal);
    // Everything as a fresh record but the rig: an absent "rig" reads as an empty rig object.
    QCOMPARE(act.rig.name, QString());
    QCOMPARE(act.rig.source, QString());
    QVERIFY(!act.rig.isLocal);
    McActionSettingsData expected = fresh;
    // Takes over the rig already checked above, so that the comparison covers all the other
    // members at once.
    expected.rig = act.rig;
    QCOMPARE(act, expected);
    QCOMPARE(act.isSyncVideoWithClaps, true);
    QCOMPARE(act.lastClapEndTimeSeconds, 5.0);
    QCOMPARE(act.zorozModel, QString("M1"));
    QCOMPARE(act.actionTakeMode, QString("Zoroz"));
}

// The full text is compared because both the order of the members and the form of the numbers
// belong to the file format: times are written as 5.0 even when whole.
void TestSettings::persistedFormsAndKeyOrder() {
    McActionSettings s;
    // The first track gets the id 0. Adding it also switches the mode, which is why the text below
    // has ZorozUseActorProfile.
    addTracks(s, {"4"});
    s.setTrackConfigCamBox(0, "cam02", box(0.1, 0.2, 0.3, 0.4));
    QCOMPARE(
        QString::fromStdString(s.toMap().dump()),
        QString(
            R"({"isSyncVideoWithClaps":true,"firstClapStartTimeSeconds":0.0,"lastClapEndTimeSeconds":5.0,)"
            R"("actionStartTimeSeconds":0.0,"actionEndTimeSeconds":0.0,"numActors":1,"handTracking":false,)"
            R"("ballTracking":false,"linkedActorProfileId":"","tracksConfigs":{"0":{"trackId":0,)"
            R"("actorProfileId":"4","camBBoxes":{"cam02":{"cameraId":"cam02","bbox":[0.1,0.2,0.3,0.4]}},)"
            R"("isShow":true}},"actionTakeMode":"ZorozUseActorProfile","zorozModel":"M1",)"
            R"("rig":{"name":"vorn_ka","readableName":"","source":"default","isLocal":true,"version":""}})"));
    // The five time and clap members come first, as in the action settings, and the type's own
    // members follow.
    QCOMPARE(keysOf(McExtrinsicSettings().toMap()),
             QStringList({"isSyncVideoWithClaps", "firstClapStartTimeSeconds", "lastClapEndTimeSeconds",
                          "actionStartTimeSeconds", "actionEndTimeSeconds", "calibObjectType",
                          "humanSubjectHeight"}));
    QCOMPARE(QString::fromStdString(McIntrinsicSettings().toMap().dump()),
             QString(R"({"chessboardSize":[9,6]})"));
}

void TestSettings::readsBackWhatItWrites() {
    // Times written as integers by another writer read as reals; tracks keep their order (2 before 0).
    McActionSettings s;
    // The second track lacks trackId and isShow, and the map has no zorozModel, so this also
    // covers defaults inside a partly filled record.
    s.loadFromMap(parse(R"({"actionStartTimeSeconds":3,"actionEndTimeSeconds":70.5,"numActors":3,
        "tracksConfigs":{"2":{"trackId":2,"actorProfileId":"1","camBBoxes":{},"isShow":false},
                         "0":{"actorProfileId":"5","camBBoxes":{"cam01":{"cameraId":"cam01","bbox":[0,0,1,1]}}}},
        "actionTakeMode":"ZorozUseActorProfile","rig":{"name":"ue5_quinn","source":"user"}})"));
    QCOMPARE(s.getActionStartTimeSeconds(), 3.0);
    QCOMPARE(s.getActionEndTimeSeconds(), 70.5);
    QCOMPARE(s.getTrackConfigIds(), QList<int>({2, 0}));
    // The track is found under the key "0" of the map. Its trackId member is a separate value, and
    // a missing one is not filled in from the key.
    QCOMPARE(s.getTracksConfigs().find(0)->trackId, -1); // "trackId" absent
    QVERIFY(s.getTracksConfigs().find(0)->isShow);
    QVERIFY(!s.getTrackConfigIsShow(2));
    QCOMPARE(s.getRig().name, QString("ue5_quinn"));

    McActionSettings again;
    // The target starts with defaults, so equality of the whole records shows that toMap loses
    // nothing loadFromMap needs.
    again.loadFromMap(s.toMap());
    QCOMPARE(again.settingsData(), s.settingsData());
    McExtrinsicSettings e;
    e.setHumanSubjectHeight(1.82);
    e.setIsSyncVideoWithClaps(false);
    McExtrinsicSettings e2;
    e2.loadFromMap(e.toMap());
    QCOMPARE(e2.settingsData(), e.settingsData());
}

// Only loading changes the case. The setter stores m1 as given and toMap writes it unchanged, so
// the same setting turns into M1 after a save and a load.
void TestSettings::zorozModelCase() {
    McActionSettings s;
    s.loadFromMap(parse(R"({"zorozModel":"m2"})"));
    QCOMPARE(s.getZorozModel(), QString("M2"));
    s.setQmlZorozModel(QVariant("m1"));
    QCOMPARE(s.getZorozModel(), QString("m1"));
    QCOMPARE(QString::fromStdString(s.toMap()["zorozModel"].get<std::string>()), QString("m1"));
    McActionSettings reloaded;
    reloaded.loadFromMap(s.toMap());
    QCOMPARE(reloaded.getZorozModel(), QString("M1"));
}

// A wrong type in these members throws, and the object must then be exactly as before. Compare
// actionReadFailureKeepsPrevious, where a bad track is only logged and part of the map is taken
// over.
void TestSettings::badBaseMemberChangesNothing() {
    McActionSettings s;
    s.setActionEndTimeSeconds(12.0);
    s.setNumActors(2);
    const McActionSettingsData before = s.settingsData();
    // numActors is good in this map, yet its 4 must not arrive either.
    QVERIFY_THROWS_EXCEPTION(vorn::recordjson::RecordReadError,
                             s.loadFromMap(parse(R"({"actionEndTimeSeconds":"late","numActors":4})")));
    QCOMPARE(s.settingsData(), before);

    McExtrinsicSettings e;
    e.setHumanSubjectHeight(1.9);
    QVERIFY_THROWS_EXCEPTION(
        vorn::recordjson::RecordReadError,
        e.loadFromMap(parse(R"({"actionStartTimeSeconds":1,"humanSubjectHeight":"tall"})")));
    QCOMPARE(e.humanSubjectHeight(), 1.9);
    // The start time 1 came before the bad height and was readable, but the object still holds
    // 0.0: nothing is applied until the whole map has been read.
    QCOMPARE(e.getActionStartTimeSeconds(), 0.0);
    McIntrinsicSettings i;
    // The size needs two numbers; one alone is refused and not completed with a default.
    QVERIFY_THROWS_EXCEPTION(vorn::recordjson::RecordReadError,
                             i.loadFromMap(parse(R"({"chessboardSize":[9]})")));
}

// The reads of files that load with defaults (the video metadata): anything but the member's own type
// gives the default, never an error.
void TestSettings::lenientMemberReads_data() {
    QTest::addColumn<QString>("map");  // JSON text
    QTest::addColumn<double>("real");  // realOr(map, "v", -1)
    QTest::addColumn<QString>("text"); // textOr(map, "v", "def")
    QTest::newRow("missing") << R"({"w": 1})" << -1.0 << "def";
    // An integer counts as a real number, 7 becoming 7.0, but is not turned into text.
    QTest::newRow("integer") << R"({"v": 7})" << 7.0 << "def";
    QTest::newRow("real") << R"({"v": 2.5})" << 2.5 << "def";
    QTest::newRow("negative") << R"({"v": -3})" << -3.0 << "def";
    QTest::newRow("text") << R"({"v": "cam01"})" << -1.0 << "cam01";
    // An empty text is a value of the right type, so it is returned and the default is not used.
    QTest::newRow("empty text") << R"({"v": ""})" << -1.0 << "";
    // Digits in a text are not converted: the real read gives -1, the text read gives "5".
    QTest::newRow("number as text") << R"({"v": "5"})" << -1.0 << "5";
    QTest::newRow("boolean") << R"({"v": true})" << -1.0 << "def";
    QTest::newRow("null") << R"({"v": null})" << -1.0 << "def";
    QTest::newRow("object") << R"({"v": {}})" << -1.0 << "def";
    // The map itself may be of the wrong kind; a list gives the defaults as well.
    QTest::newRow("no object") << R"([1, 2])" << -1.0 << "def";
}

// Both reads run on each row, so a value that suits one of them must give the other its default.
void TestSettings::lenientMemberReads() {
    QFETCH(QString, map);
    QFETCH(double, real);
    QFETCH(QString, text);
    const Json j = Json::parse(map.toStdString());
    QCOMPARE(vorn::recordjson::realOr(j, "v", -1), real);
    QCOMPARE(vorn::recordjson::textOr(j, "v", "def"), text);
}

// Each row is the value of "tracksConfigs" in an otherwise good map, broken at a different depth:
// the key, the track, the box, or the value as a whole.
void TestSettings::actionReadFailureKeepsPrevious_data() {
    QTest::addColumn<QByteArray>("tracks");
    QTest::addRow("track id not a number") << QByteArray(R"({"x":{"actorProfileId":"1","camBBoxes":{}}})");
    QTest::addRow("track without its profile") << QByteArray(R"({"0":{"trackId":0,"camBBoxes":{}}})");
    QTest::addRow("track without boxes") << QByteArray(R"({"0":{"actorProfileId":"1"}})");
    QTest::addRow("box of three numbers") << QByteArray(
        R"({"0":{"actorProfileId":"1","camBBoxes":{"cam01":{"cameraId":"cam01","bbox":[0,0,1]}}}})");
    QTest::addRow("box without camera")
        << QByteArray(R"({"0":{"actorProfileId":"1","camBBoxes":{"c":{"bbox":[0,0,1,1]}}}})");
    QTest::addRow("not an object") << QByteArray(R"([1,2])");
}

void TestSettings::actionReadFailureKeepsPrevious() {
    QFETCH(QByteArray, tracks);
    McActionSettings s;
    addTracks(s, {"7"});
    // The values set here differ from those in the map below, so each check can tell a kept value
    // from a loaded one. The track added above has already set the mode to ZorozUseActorProfile.
    s.setNumActors(3);
    s.setZorozModel("M2");
    s.setRig("ue5_quinn", "default");
    const McActionSettingsData before = s.settingsData();

    vorn::test::LogCapture log;
    // The order matters: the action members are read in this order, so those after "tracksConfigs"
    // are not reached once it fails.
    const Json map =
        parse(R"({"actionEndTimeSeconds":42,"numActors":2,"handTracking":true,"ballTracking":true,
        "linkedActorProfileId":"","tracksConfigs":)" +
              tracks.toStdString() + R"(,
        "actionTakeMode":"Zoroz","zorozModel":"m1","rig":{}})");
    // Does not throw, unlike the base members in badBaseMemberChangesNothing; the log message is
    // the only sign.
    s.loadFromMap(map);
    QVERIFY(log.contains("Error loading action settings data: "));
    // Base and the action members before "tracksConfigs" are the new ones...
    QCOMPARE(s.getActionEndTimeSeconds(), 42.0);
    QCOMPARE(s.getNumActors(), 2);
    QVERIFY(s.getHandTracking());
    QVERIFY(s.getBallTracking());
    // ...the rest keep their previous values, not the defaults.
    QCOMPARE(s.getTracksConfigs(), before.tracksConfigs);
    QCOMPARE(s.getActionTakeMode(), QString("ZorozUseActorProfile"));
    QCOMPARE(s.getZorozModel(), QString("M2"));
    QCOMPARE(s.getRig(), before.rig);
}

// The milliseconds are the exact difference, while the text is minutes and seconds with the
// fraction dropped.
void TestSettings::durations_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::addRow("empty") << 0.0 << 0.0 << 0 << "00:00";
    // 70.5 - 10 = 60.5 seconds, so 60500 ms, shown as 01:00.
    QTest::addRow("10 s to 70.5 s") << 10.0 << 70.5 << 60500 << "01:00";
    QTest::addRow("65 s") << 0.0 << 65.0 << 65000 << "01:05";
    // There is no hours part: 7500 / 60 gives 125 minutes.
    QTest::addRow("125 minutes") << 0.0 << 7500.0 << 7500000 << "125:00";
    // Rounding would give 2000 ms and 00:02.
    QTest::addRow("fraction truncated") << 0.0 << 1.9996 << 1999 << "00:01";
    // The number stays negative, so callers can see the wrong order of the times; only the text
    // stops at zero.
    QTest::addRow("end before start") << 10.0 << 5.0 << -5000 << "00:00";
}

void TestSettings::durations() {
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(int, ms);
    QFETCH(QString, text);
    McActionSettings s;
    s.setActionStartTimeSeconds(start);
    s.setActionEndTimeSeconds(end);
    // The record and the property have to agree, since the property is what QML reads.
    QCOMPARE(s.settingsData().actionDurationMs(), qint64(ms));
    QCOMPARE(s.property("actionDurationMs").toInt(), ms);
    QCOMPARE(s.property("actionDurationText").toString(), text);
}

// When the last clap does not end after the first one starts, the window runs three seconds from
// the start: 4 to 2 becomes 4 to 7, and 2 to 2 becomes 2 to 5. A negative start is raised to 0.
void TestSettings::clapAndClipWindows_data() {
    QTest::addColumn<bool>("sync");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addRow("4 s to 2 s") << true << 4.0 << 2.0 << true << 4.0 << 7.0;
    QTest::addRow("equal ends") << true << 2.0 << 2.0 << true << 2.0 << 5.0;
    QTest::addRow("negative start") << true << -1.0 << 5.0 << true << 0.0 << 5.0;
    QTest::addRow("plain") << true << 1.5 << 6.25 << true << 1.5 << 6.25;
    // Without synchronising there is no window at all, which is not the same as an empty one. The
    // zeros fill the columns and are not compared.
    QTest::addRow("no sync") << false << 1.0 << 5.0 << false << 0.0 << 0.0;
}

void TestSettings::clapAndClipWindows() {
    QFETCH(bool, sync);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(bool, present);
    QFETCH(double, start);
    QFETCH(double, end);
    BaseSettingsData d;
    d.isSyncVideoWithClaps = sync;
    d.firstClapStartTimeSeconds = first;
    d.lastClapEndTimeSeconds = last;
    const auto w = d.clapWindow();
    QCOMPARE(w.has_value(), present);
    // Reading the optional without a value would be undefined, so the window is compared only
    // where one is expected.
    if (present)
        QCOMPARE(*w, (TimeWindow{start, end}));

    // The clip window gets the same lower limit: -2 becomes 0, and the end keeps its fraction. It
    // does not depend on the clap values of the row.
    d.actionStartTimeSeconds = -2.0;
    d.actionEndTimeSeconds = 10.5;
    QCOMPARE(d.clipWindow(), (TimeWindow{0.0, 10.5}));
}

// settingsData must give a record of its own, down to the boxes inside the tracks. The changes
// after it replace a box, add one, hide the track and raise the limit; the snapshot may show none
// of them.
void TestSettings::snapshotIsDeepCopy() {
    McActionSettings s;
    addTracks(s, {"1"});
    s.setTrackConfigCamBox(0, "cam01", box(0.1, 0.1, 0.2, 0.2));
    const McActionSettingsData snapshot = s.settingsData();
    s.setTrackConfigCamBox(0, "cam01", box(0.5, 0.5, 0.1, 0.1));
    s.setTrackConfigCamBox(0, "cam02", box(0.5, 0.5, 0.1, 0.1));
    s.setTrackConfigIsShow(0, false);
    s.setNumActors(4);
    QCOMPARE(snapshot.tracksConfigs.find(0)->numCamBBoxes(), 1);
    QCOMPARE(snapshot.tracksConfigs.find(0)->camBBoxes.find("cam01")->bbox[0], 0.1);
    QVERIFY(snapshot.tracksConfigs.find(0)->isShow);
    QCOMPARE(snapshot.numActors, 1);
}

// The value in "same" is the one a fresh object already has, so the first write of the test
// changes nothing.
void TestSettings::propertySignalsOnlyOnChange_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("same");
    QTest::addColumn<QVariant>("other");
    QTest::addColumn<QString>("signal"); // "" when the property has none
    QTest::addRow("numActors") << QByteArray("numActors") << QVariant(1) << QVariant(3) << "numActorsChanged";
    QTest::addRow("handTracking") << QByteArray("handTracking") << QVariant(false) << QVariant(true)
                                  << "handTrackingChanged";
    QTest::addRow("ballTracking") << QByteArray("ballTracking") << QVariant(false) << QVariant(true)
                                  << "ballTrackingChanged";
    // Case counts as a difference here, so M1 to m1 is a change and signals.
    QTest::addRow("zorozModel") << QByteArray("zorozModel") << QVariant("M1") << QVariant("m1")
                                << "zorozModelChanged";
    // Start and end share one signal, so a listener cannot tell from it which of the two changed.
    QTest::addRow("actionStartTimeSeconds")
        << QByteArray("actionStartTimeSeconds") << QVariant(0) << QVariant(4) << "actionTimesChanged";
    QTest::addRow("actionEndTimeSeconds")
        << QByteArray("actionEndTimeSeconds") << QVariant(0) << QVariant(9) << "actionTimesChanged";
    // These last three properties change without a signal; the test still checks that the new
    // value arrives.
    QTest::addRow("firstClapStartTimeSeconds")
        << QByteArray("firstClapStartTimeSeconds") << QVariant(0) << QVariant(2) << "";
    QTest::addRow("lastClapEndTimeSeconds")
        << QByteArray("lastClapEndTimeSeconds") << QVariant(5) << QVariant(8) << "";
    QTest::addRow("isSyncVideoWithClaps")
        << QByteArray("isSyncVideoWithClaps") << QVariant(true) << QVariant(false) << "";
}

// Writes three times through the property system: the present value, a new one, and the new one
// again. Only the second may signal, once, and comparing the whole map also rules out any other
// signal.
void TestSettings::propertySignalsOnlyOnChange() {
    QFETCH(QByteArray, property);
    QFETCH(QVariant, same);
    QFETCH(QVariant, other);
    QFETCH(QString, signal);
    McActionSettings s;
    AllSignals spies(&s);
    QVERIFY(s.setProperty(property, same));
    QCOMPARE(spies.fired(), (QMap<QString, int>()));
    QVERIFY(s.setProperty(property, other));
    QCOMPARE(s.property(property), other);
    QMap<QString, int> expected;
    if (!signal.isEmpty())
        expected[signal] = 1;
    QCOMPARE(spies.fired(), expected);
    QVERIFY(s.setProperty(property, other)); // again: no change, no signal
    QCOMPARE(spies.fired(), expected);
}

// The object keeps fractions of a second while the properties are int. 70.9 reads as 70, cut off
// and not rounded.
void TestSettings::timesAreWholeSecondsAtQml() {
    McExtrinsicSettings s;
    s.setActionStartTimeSeconds(1.25);
    s.setActionEndTimeSeconds(70.9); // a video's duration keeps its fraction inside
    QCOMPARE(s.property("actionEndTimeSeconds").toInt(), 70);
    QCOMPARE(s.property("actionStartTimeSeconds").toInt(), 1);
    // Calculated from the stored values, 70.9 - 1.25 = 69.65 s. From the whole seconds it would be
    // 70 - 1 = 69 s.
    QCOMPARE(s.getActionDurationMs(), 69650);
    QCOMPARE(s.metaObject()->property(s.metaObject()->indexOfProperty("actionEndTimeSeconds")).metaType(),
             QMetaType::fromType<int>());
    // Writing through the property stores a whole number, so the fraction of 70.9 is gone.
    s.setProperty("actionEndTimeSeconds", 71);
    QCOMPARE(s.getActionEndTimeSeconds(), 71.0);
}

// These properties report a change in the log, so the log shows whether a write counted as one.
void TestSettings::extrinsicFieldProperties() {
    McExtrinsicSettings s;
    vorn::test::LogCapture log;
    QCOMPARE(s.property("calibObjectType").toString(), QString("Human"));
    QCOMPARE(s.property("humanSubjectHeight").toDouble(), 1.7);
    // Both are the defaults checked just above, so writing them must log nothing.
    s.setProperty("humanSubjectHeight", 1.7);
    s.setProperty("calibObjectType", "Human");
    QCOMPARE(log.lines().size(), 0);
    s.setProperty("humanSubjectHeight", 1.82);
    s.setProperty("calibObjectType", "Wand");
    QVERIFY(log.contains("humanSubjectHeight changed => 1.82"));
    QVERIFY(log.contains("calibObjectType changed => Wand"));
    QCOMPARE(s.settingsData().humanSubjectHeight, 1.82);
    QCOMPARE(s.settingsData().calibObjectType, QString("Wand"));
}

// The new id is one more than the highest in use, not the first free one: after 1 is removed from
// 0, 1, 2 the next is 3. Ids are therefore not positions, and the list may have gaps.
void TestSettings::nextTrackIdAfterRemoval() {
    McActionSettings s;
    addTracks(s, {"1", "2", "3"});
    QCOMPARE(s.getTrackConfigIds(), QList<int>({0, 1, 2}));
    s.removeTrackConfig(1);
    QSignalSpy added(&s, &McActionSettings::trackConfigAdded);
    s.addTrackConfig("4");
    QCOMPARE(s.getTrackConfigIds(), QList<int>({0, 2, 3}));
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).toInt(), 3);
    QCOMPARE(s.getTrackActorProfileId(3), QString("4"));
    // A new track is shown and has no boxes until some are set.
    QVERIFY(s.getTrackConfigIsShow(3));
    QCOMPARE(s.getTrackConfigNumCamBBoxes(3), 0);
}

// "setup" selects how the test prepares the object: "link" links a profile, the other two add
// three tracks and then set the limit.
void TestSettings::addTrackConfigRefused_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("warning");
    QTest::addRow("mode ActorProfile") << "link"
                                       << "2"
                                       << "Action take mode is ActorProfile";
    QTest::addRow("profile already used") << "tracks"
                                          << "1"
                                          << "Actor profile 1 is already used by a track";
    // Lowering the limit below the number of tracks does not remove any; it only stops further
    // ones.
    QTest::addRow("limit lowered to 2 with three tracks") << "lowered"
                                                          << "9"
                                                          << "Number of tracks reached the limit 2";
}

void TestSettings::addTrackConfigRefused() {
    QFETCH(QString, setup);
    QFETCH(QString, profile);
    QFETCH(QString, warning);
    McActionSettings s;
    if (setup == "link") {
        s.setLinkedActorProfileId("1");
    } else {
        addTracks(s, {"1", "2", "3"});
        // With the limit at 5 there is room for a fourth track, so the duplicate profile is the
        // only reason left for the refusal.
        s.setNumActors(setup == "lowered" ? 2 : 5);
    }
    // Taken after the setup, so that only the refused call is measured.
    const McActionSettingsData before = s.settingsData();
    AllSignals spies(&s);
    vorn::test::LogCapture log;
    s.addTrackConfig(profile);
    QVERIFY2(log.contains(warning), qPrintable(log.lines().join('\n')));
    QCOMPARE(s.settingsData(), before);
    QCOMPARE(spies.fired(), (QMap<QString, int>()));
}

// A linked profile means one actor and no hand or ball tracking, so linking resets these three
// along with the mode. The old values are not remembered.
void TestSettings::linkingProfileResetsActorsAndTracking() {
    McActionSettings s;
    s.setNumActors(3);
    s.setHandTracking(true);
    s.setBallTracking(true);
    AllSignals spies(&s);
    s.setLinkedActorProfileId("1");
    QCOMPARE(s.getActionTakeMode(), QString("ActorProfile"));
    QVERIFY(s.isLinkedActorProfile());
    QCOMPARE(s.getNumActors(), 1);
    QVERIFY(!s.getHandTracking());
    QVERIFY(!s.getBallTracking());
    // Each affected property signals exactly once, even though a single call changes them all.
    QCOMPARE(spies.fired(), (QMap<QString, int>{{"actionTakeModeChanged", 1},
                                                {"numActorsChanged", 1},
                                                {"ballTrackingChanged", 1},
                                                {"handTrackingChanged", 1},
                                                {"linkedActorProfileIdChanged", 1}}));
    QCOMPARE(spies.spy("linkedActorProfileIdChanged").at(0).at(0).toString(), QString("1"));
    QCOMPARE(spies.spy("actionTakeModeChanged").at(0).at(0).toString(), QString("ActorProfile"));

    s.setLinkedActorProfileId("1"); // the same link: nothing
    QCOMPARE(spies.spy("linkedActorProfileIdChanged").count(), 1);

    s.removeLinkedActorProfile(); // not restored
    QCOMPARE(s.getActionTakeMode(), QString("Zoroz"));
    QCOMPARE(s.getLinkedActorProfileId(), QString());
    // Still 1 and not the 3 from before the link.
    QCOMPARE(s.getNumActors(), 1);
    QVERIFY(!s.getHandTracking());
    QCOMPARE(spies.spy("linkedActorProfileIdChanged").count(), 2);
    // Removing the link sends the same signal with an empty id, so a listener can handle both
    // cases in one place.
    QCOMPARE(spies.spy("linkedActorProfileIdChanged").at(1).at(0).toString(), QString());
    QCOMPARE(spies.spy("actionTakeModeChanged").count(), 2);
    s.removeLinkedActorProfile(); // no link: nothing
    QCOMPARE(spies.spy("linkedActorProfileIdChanged").count(), 2);
}

// An empty id must act like removeLinkedActorProfile. Taken as a link, it would leave the mode at
// ActorProfile, and adding tracks would be refused.
void TestSettings::linkingEmptyIdRemovesLink() {
    McActionSettings s;
    s.setLinkedActorProfileId("2");
    s.setLinkedActorProfileId("");
    QCOMPARE(s.getActionTakeMode(), QString("Zoroz"));
    QVERIFY(!s.isLinkedActorProfile());
    s.addTrackConfig("2"); // not stuck in "ActorProfile"
    QCOMPARE(s.getNumTracksConfigs(), 1);
}

// Tracks and a linked profile cannot exist together. While there is a track, linking is refused
// with a warning, and neither the data nor any signal changes.
void TestSettings::modesExcludeEachOther() {
    McActionSettings s;
    addTracks(s, {"1"});
    QCOMPARE(s.getActionTakeMode(), QString("ZorozUseActorProfile"));
    const McActionSettingsData before = s.settingsData();
    {
        AllSignals spies(&s);
        vorn::test::LogCapture log;
        s.setLinkedActorProfileId("2");
        QVERIFY(log.contains("Action take mode is ZorozUseActorProfile"));
        QCOMPARE(s.settingsData(), before);
        QCOMPARE(spies.fired(), (QMap<QString, int>()));
    }
    // Removing the last track sets the mode back to Zoroz, which opens the way for the link.
    s.removeTrackConfig(0);
    s.setLinkedActorProfileId("2");
    QCOMPARE(s.getActionTakeMode(), QString("ActorProfile"));
}

// The mode follows the number of tracks: it stays ZorozUseActorProfile while one is left and falls
// back to Zoroz with the last.
void TestSettings::removeTrackConfigModes() {
    McActionSettings s;
    addTracks(s, {"1", "2"});
    QSignalSpy mode(&s, &McActionSettings::actionTakeModeChanged);
    QSignalSpy removed(&s, &McActionSettings::trackConfigRemoved);
    s.removeTrackConfig(0);
    QCOMPARE(s.getActionTakeMode(), QString("ZorozUseActorProfile"));
    QCOMPARE(mode.count(), 0); // unchanged mode, no signal
    s.removeTrackConfig(1);
    QCOMPARE(s.getActionTakeMode(), QString("Zoroz"));
    QCOMPARE(mode.count(), 1);
    // trackConfigRemoved comes once for each track, whether or not the mode changed.
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(1).at(0).toInt(), 1);
    vorn::test::LogCapture log;
    // Track 1 is already gone, so this only logs and sends no further signal.
    s.removeTrackConfig(1);
    QVERIFY(log.contains("Track 1 not found"));
    QCOMPARE(removed.count(), 2);
}

// Unlike the properties, the track setters signal on each successful call, even when the value is
// the same. Listeners must expect repeats.
void TestSettings::trackConfigChangedOnEverySet() {
    McActionSettings s;
    addTracks(s, {"1", "2"});
    QSignalSpy changed(&s, &McActionSettings::trackConfigChanged);
    s.setTrackConfigCamBox(1, "cam01", box(0.1, 0.1, 0.2, 0.2));
    s.setTrackConfigCamBox(1, "cam01", box(0.1, 0.1, 0.2, 0.2)); // the same box again
    s.setTrackConfigIsShow(1, false);
    s.setTrackConfigIsShow(1, false);
    s.setTrackConfigActorProfileId(1, "3");
    s.setTrackConfigActorProfileId(1, "3");
    s.removeTrackConfigCamBox(1, "cam01");
    // Two calls each for the box, the visibility and the profile, and one for removing the box.
    QCOMPARE(changed.count(), 7);
    for (const auto& args : changed)
        QCOMPARE(args.at(0).toInt(), 1);
    QCOMPARE(s.getTrackActorProfileId(1), QString("3"));
    QVERIFY(!s.getTrackConfigIsShow(1));
    QCOMPARE(s.getTrackConfigNumCamBBoxes(1), 0);
}

// An unknown track or camera is not an error for the caller: setters do nothing but log, and
// getters return an empty value, false, 0 or a null QVariant.
void TestSettings::missingTrackOrCameraIsLoggedOnly() {
    McActionSettings s;
    addTracks(s, {"1"});
    const McActionSettingsData before = s.settingsData();
    AllSignals spies(&s);
    vorn::test::LogCapture log;
    s.setTrackConfigIsShow(7, true);
    QVERIFY(log.contains("Track 7 not found"));
    // The same text is expected again after the next call, so the earlier message has to go first.
    log.clear();
    QVERIFY(!s.getTrackConfigIsShow(7));
    QVERIFY(log.contains("Track 7 not found"));
    log.clear();
    s.setTrackConfigActorProfileId(7, "2");
    QVERIFY(log.contains("Track 7 not found"));
    log.clear();
    s.removeTrackConfigCamBox(7, "cam01");
    QVERIFY(log.contains("Track 7 not found"));
    // Track 0 exists, so here it is the camera that is missing, and the message names it.
    s.removeTrackConfigCamBox(0, "cam09");
    QVERIFY(log.contains("Camera cam09 not found"));
    // Setting a box does not create the track; the comparison below would show it.
    s.setTrackConfigCamBox(7, "cam01", box(0, 0, 1, 1));
    QCOMPARE(s.settingsData(), before);
    QCOMPARE(spies.fired(), (QMap<QString, int>()));
    QCOMPARE(s.getTrackActorProfileId(7), QString());
    QVERIFY(!s.isTrackConfigValid(7));
    QCOMPARE(s.getTrackConfigNumCamBBoxes(7), 0);
    QVERIFY(s.getTrackConfigCamBBox(7, "cam01").isNull());
}

void TestSettings::boxes() {
    McActionSettings s;
    addTracks(s, {"1", "2", "3"});
    QVERIFY(!s.isTrackConfigValid(0)); // no box yet
    // Track 2 gets its box before track 0, so the order of the list below cannot come from the
    // order of these calls.
    s.setTrackConfigCamBox(2, "cam01", box(0.5, 0.5, 0.25, 0.25));
    s.setTrackConfigCamBox(0, "cam01", box(0.1, 0.2, 0.3, 0.4));
    s.setTrackConfigCamBox(0, "cam02", {{"nx", 0.3}}); // missing members are 0
    // The box for cam02 has no width or height, which does not make the track invalid.
    QVERIFY(s.isTrackConfigValid(0));
    QCOMPARE(s.getTrackConfigCamBBox(0, "cam02").toMap(), box(0.3, 0, 0, 0));
    QVERIFY(s.getTrackConfigCamBBox(1, "cam01").isNull());

    // Gathers the boxes of one camera over all tracks. Each entry is the usual box map with its
    // trackId added, so the caller knows which track it belongs to.
    const QVariantList cam01 = s.getTrackConfigsCamBBoxes("cam01");
    QCOMPARE(cam01.size(), 2); // in track order, track 1 has none
    QVariantMap first = box(0.1, 0.2, 0.3, 0.4);
    first.insert("trackId", 0);
    QVariantMap second = box(0.5, 0.5, 0.25, 0.25);
    second.insert("trackId", 2);
    QCOMPARE(cam01, (QVariantList{first, second}));

    // Dragged from lower right to upper left: negative size, invalid.
    s.setTrackConfigCamBox(2, "cam01", box(0.6, 0.6, -0.2, -0.3));
    QVERIFY(!s.isTrackConfigValid(2));
    // The bad box is stored all the same; only the validity of the track shows it.
    QCOMPARE(s.getTrackConfigNumCamBBoxes(2), 1);
}

// Name and source together decide whether a rig is a change. The other members stay at the values
// of the default rig, as the full map below shows.
void TestSettings::rig() {
    McActionSettings s;
    QSignalSpy spy(&s, &McActionSettings::rigChanged);
    s.setRig("vorn_ka", "default"); // equal to the default rig
    QCOMPARE(spy.count(), 0);
    s.setRig("ue5_quinn", "user");
    QCOMPARE(spy.count(), 1);
    // The signal carries the new name and source, in the order of the arguments of setRig.
    QCOMPARE(spy.at(0), (QVariantList{"ue5_quinn", "user"}));
    QCOMPARE(s.getRigProps(), (QVariantMap{{"name", "ue5_quinn"},
                                           {"readableName", ""},
                                           {"source", "user"},
                                           {"isLocal", true},
                                           {"version", ""}}));
    s.setRig("ue5_quinn", "user");
    QCOMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
