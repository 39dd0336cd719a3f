// Run records: the record kinds and their files, the save rules, loading, and saves from several
// threads at once.
#include "ActionCloudRunData.h"
#include "ActionLocalRunData.h"
#include "ExtrinsicCloudRunData.h"
#include "ExtrinsicLocalRunData.h"
#include "McTakeRun.h"
#include "RunStatus.h"
#include "RunType.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <thread>

using Json = nlohmann::ordered_json;
using vorn::test::readFile;
using vorn::test::writeTextFile;

namespace {

// A run record that counts its writes (the file itself is still written).
class CountingRun : public McTakeRun {
public:
    using McTakeRun::McTakeRun;
    // Virtual, so the saves that the record's setters trigger pass through here too. The count
    // goes up before the write, which means that it counts attempts.
    void save() override {
        ++saves;
        McTakeRun::save();
    }
    std::atomic<int> saves{0};
};

// ordered_json keeps the keys in the order of the file. The default nlohmann::json would sort
// them, and the comparison in fileKeyOrder would then say nothing about the file.
QStringList keysOf(const Json& j) {
    QStringList out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

// Json values compare through their text, which QTest can print.
QString js(const Json& j) {
    // The text keeps its JSON quoting: the string Queued comes out with its quotes, while true and
    // numbers have none. Expected values have to be written the same way.
    return QString::fromStdString(j.dump());
}

// parse throws on empty or broken content, so a missing file ends the test with an exception and
// not with an empty value.
Json readJson(const QString& path) {
    const QByteArray b = readFile(path);
    return Json::parse(b.constData(), b.constData() + b.size());
}

// Keys found in the file of every kind, in file order. The kinds add their own keys after these,
// and the lists are compared as a whole, so a new base key has to be entered here at its exact
// position.
const QStringList BaseKeys{"runId",     "startNewRun",        "status",      "queuedTime",
                           "errorCode", "errorData",          "startTime",   "latestJobUpdateTime",
                           "endTime",   "progress",           "progressMsg", "runType",
                           "runMode",   "camVideoDelayCrops", "sysInfo"};

} // namespace

class TestRunData : public QObject {
    Q_OBJECT
    std::unique_ptr<vorn::test::TestEnv> env;
    QString runDir;

private slots:
    // Runs before each test function and each data row. The fresh environment matters because
    // several tests check whether the record file exists, and a file left by an earlier row would
    // give a wrong answer.
    void init() {
        env = std::make_unique<vorn::test::TestEnv>();
        runDir = env->path("take/run");
        QVERIFY(QDir().mkpath(runDir));
    }
    void cleanup() { env.reset(); }

    // Creating the object alone touches no file; the record starts with an empty status, no
    // progress and an undefined type.
    void newRecordIsNeverRun() {
        McTakeRun run(runDir, nullptr);
        QCOMPARE(run.getStatus(), RunStatus::Empty);
        QCOMPARE(run.data()->getProgress(), 0.0);
        QCOMPARE(run.data()->getRunType(), RunType::UNDEFINED);
        QVERIFY(!QFile::exists(run.filePath())); // nothing written before a change
    }

    // The added column holds only what a kind writes after BaseKeys. The order inside each list
    // counts as well.
    void fileKeyOrder_data() {
        QTest::addColumn<QString>("runType");
        QTest::addColumn<QStringList>("added");
        QTest::addRow("base") << QString() << QStringList{};
        QTest::addRow("extrinsic local") << RunType::ExtrinsicLocal << QStringList{"extrinsicSettingsData"};
        QTest::addRow("extrinsic cloud")
            << RunType::ExtrinsicCloud << QStringList{"extrinsicSettingsData", "cloudCalibVolumeId"};
        QTest::addRow("action local")
            << RunType::ActionLocal
            << QStringList{"actionSettingsData", "actionTakeInputActorProfileCfgs",
                           "actionTakeOutputActorProfileId", "actionTakeCalibrationId"};
        QTest::addRow("action cloud")
            << RunType::ActionCloud
            << QStringList{"actionSettingsData", "actionTakeCalibrationId",
                           "actionTakeCloudCalibrationVolumeId", "cloudActionTakeId", "cloudActionTakeJobId"};
    }
    void fileKeyOrder() {
        QFETCH(QString, runType);
        QFETCH(QStringList, added);
        McTakeRun run(runDir, nullptr);
        // initRunData switches the record to the given kind and saves it at once, so the file can
        // be read without calling a setter. An empty run type gives the plain base record.
        run.initRunData(runType);
        const Json j = readJson(run.filePath());
        QCOMPARE(keysOf(j), BaseKeys + added);
        QCOMPARE(QString::fromStdString(j["runType"].get<std::string>()), runType);
        QCOMPARE(js(j["startNewRun"]), "true");
    }

    // The run type has to match exactly. Anything else, including the right name in lower case,
    // loads as a base record without an error.
    void loadChoosesKindByRunType_data() {
        QTest::addColumn<QString>("runType");
        QTest::addColumn<QString>("className");
        QTest::addRow("action cloud") << RunType::ActionCloud << "ActionCloudRunData";
        QTest::addRow("action local") << RunType::ActionLocal << "ActionLocalRunData";
        QTest::addRow("extrinsic cloud") << RunType::ExtrinsicCloud << "ExtrinsicCloudRunData";
        QTest::addRow("extrinsic local") << RunType::ExtrinsicLocal << "ExtrinsicLocalRunData";
        QTest::addRow("empty") << QString() << "BaseRunData";
        QTest::addRow("unknown") << "MONO_LOCAL"
                                 << "BaseRunData";
        QTest::addRow("lower case") << "action_cloud"
                                    << "BaseRunData";
    }
    void loadChoosesKindByRunType() {
        QFETCH(QString, runType);
        QFETCH(QString, className);
        // Only three keys are given, so this also shows that missing keys are accepted and do not
        // stop the load.
        Json j = {
            {"runId", "run_20261220101010"}, {"status", "Completed"}, {"runType", runType.toStdString()}};
        QVERIFY(writeTextFile(McTakeRun::metaFilePath(runDir), QByteArray::fromStdString(j.dump())));
        McTakeRun run(runDir, nullptr);
        run.tryLoad();
        // The class name tells which kind was really created. The run type alone would not,
        // because an unknown type is kept as text even when the record falls back to the base
        // kind.
        QCOMPARE(run.data()->metaObject()->className(), className.toLatin1());
        QCOMPARE(run.data()->getRunType(), runType);
        QCOMPARE(run.getStatus(), RunStatus::COMPLETED);
        QCOMPARE(run.data()->getRunId(), "run_20261220101010");
    }

    void actionCloudRecordKeepsItsFields() {
        // The model name is given as "s1" on purpose: the loaded settings return it in upper case
        // as "S1".
        Json j = {{"runType", "ACTION_CLOUD"},
                  {"status", "Running"},
                  {"actionSettingsData", {{"numActors", 3}, {"zorozModel", "s1"}}},
                  {"actionTakeCalibrationId", "calib_2"},
                  {"actionTakeCloudCalibrationVolumeId", "vol-9"},
                  {"cloudActionTakeId", "ctake-1"},
                  {"cloudActionTakeJobId", "job-7"}};
        QVERIFY(writeTextFile(McTakeRun::metaFilePath(runDir), QByteArray::fromStdString(j.dump())));
        McTakeRun run(runDir, nullptr);
        run.tryLoad();
        ActionCloudRunData* d = run.asActionCloudData();
        QVERIFY(d);
        // Each accessor gives null unless the record is of its own kind. The local action record
        // does not stand in for the cloud one although both hold action settings.
        QVERIFY(!run.asActionLocalData() && !run.asExtrinsicCloudData() && !run.asExtrinsicLocalData());
        QCOMPARE(d->getActionSettingsData().numActors, 3);
        QCOMPARE(d->getActionSettingsData().zorozModel, "S1");
        // The same settings read through the run, which passes the question on to its current
        // record.
        QCOMPARE(run.getActionSettingsData().numActors, 3);
        QCOMPARE(d->getActionTakeCalibrationId(), "calib_2");
        QCOMPARE(d->getActionTakeCloudCalibrationVolumeId(), "vol-9");
        QCOMPARE(d->getCloudActionTakeId(), "ctake-1");
        QCOMPARE(d->getCloudActionTakeJobId(), "job-7");
        // Missing camVideoDelayCrops: an empty map, and zero delays for any camera.
        QVERIFY(d->getCamVideoDelayCrops().isEmpty());
        QCOMPARE(d->getCamVideoDelayCrop("cam01"), (CamVideoDelayCrop{0, 0}));
    }

    // Every value written survives a reload, in every kind.
    void roundTrip() {
        McTakeRun run(runDir, nullptr);
        run.initRunData(RunType::ActionLocal);
        ActionLocalRunData* d = run.asActionLocalData();
        QVERIFY(d);
        // There is no explicit save in this test. The setters write the file themselves, and the
        // reload below depends on that.
        d->setRunId("run_20261220120000");
        d->updateStatusProgress(RunStatus::RUNNING, 42.5, "Tracking");
        d->setQueuedTime(1766224800.25);
        d->setStartNewRun(false);
        d->setErrorCode("VN_080_002_0005");
        d->setErrorData("{\"a\": 1}");
        d->setRunMode("Local");
        // cam02 is set before cam01 so that the reload can show that the cameras keep their order
        // of insertion and are not sorted.
        d->setCamVideoDelayCrop("cam02", {9000, 33});
        d->setCamVideoDelayCrop("cam01", {9000, 0});
        // Two of these entries come back through getSdkVersion and getVornProVersion; the nested
        // list checks that values other than strings survive too.
        d->setSysInfo(
            {{"vorn_pro_version", "1.2.3"}, {"api_sdk_version", "4.5"}, {"gpus", QVariantList{1, 2}}});
        McActionSettingsData s;
        s.numActors = 2;
        s.handTracking = true;
        d->setActionSettingsData(s);
        d->setActionTakeInputActorProfileCfgs(Json{{"1", {{"actorProfileId", "3"}}}});
        d->setActionTakeOutputActorProfileId("4");
        d->setActionTakeCalibrationId("calib_1");

        // The second object shares nothing with the first but the folder, so all it knows comes
        // from the file.
        McTakeRun again(runDir, nullptr);
        again.tryLoad();
        QVERIFY(again.asActionLocalData());
        // Comparing the whole dictionaries finds a field that is lost in writing or in reading,
        // including fields without a check of their own below.
        QCOMPARE(js(again.data()->to_dict()), js(d->to_dict()));
        QCOMPARE(again.data()->getSdkVersion(), "4.5");
        QCOMPARE(again.data()->getVornProVersion(), "1.2.3");
        QCOMPARE(again.data()->getCamVideoDelayCrops().keys(), (QList<QString>{"cam02", "cam01"}));
        QCOMPARE(again.getActionSettingsData(), s);
    }

    // Which changes write the file, and how often.
    void saveRules_data() {
        // Each row carries its change as a function, which saveRules applies to a new base record.
        // There the status and message are empty and the progress is 0, so those are the "same"
        // values.
        QTest::addColumn<std::function<void(McTakeRun&)>>("change");
        QTest::addColumn<int>("saves");
        QTest::addRow("setStatus same value")
            << std::function([](McTakeRun& r) { r.data()->setStatus(""); }) << 0;
        QTest::addRow("setStatus new value")
            << std::function([](McTakeRun& r) { r.data()->setStatus("Queued"); }) << 1;
        // Goes through the Qt property of the run, as QML does, and not through the record's
        // setter. The rule must be the same on both ways.
        QTest::addRow("QML status same value")
            << std::function([](McTakeRun& r) { r.setProperty("status", QString()); }) << 0;
        QTest::addRow("QML status new value")
            << std::function([](McTakeRun& r) { r.setProperty("status", "Running"); }) << 1;
        // Unlike setStatus, this setter does not compare: it writes even when nothing changed.
        QTest::addRow("setSysInfo same value")
            << std::function([](McTakeRun& r) { r.data()->setSysInfo(r.data()->getSysInfo()); }) << 1;
        // The three values are saved together. Here only the progress moves, from 0 to 5, and that
        // gives one write; if none differs, as in the next row, there is no write.
        QTest::addRow("updateStatusProgress one of three")
            << std::function([](McTakeRun& r) { r.data()->updateStatusProgress("", 5.0, ""); }) << 1;
        QTest::addRow("updateStatusProgress none")
            << std::function([](McTakeRun& r) { r.data()->updateStatusProgress("", 0.0, ""); }) << 0;
        // The second argument turns the save off: the value changes in memory only and the file is
        // not even created.
        QTest::addRow("setStartNewRun without save")
            << std::function([](McTakeRun& r) { r.data()->setStartNewRun(false, false); }) << 0;
        QTest::addRow("setStartNewRun")
            << std::function([](McTakeRun& r) { r.data()->setStartNewRun(false); }) << 1;
        // The empty crop equals what the getter reports for a camera without an entry, and it is
        // still written.
        QTest::addRow("setCamVideoDelayCrop same value")
            << std::function([](McTakeRun& r) { r.data()->setCamVideoDelayCrop("cam01", {}); }) << 1;
        QTest::addRow("setProgressMsg same value")
            << std::function([](McTakeRun& r) { r.data()->setProgressMsg(""); }) << 0;
        // A base record has no place for settings of either sort, so nothing changes and nothing
        // is saved.
        QTest::addRow("action settings on a base record")
            << std::function([](McTakeRun& r) { r.setActionSettings({}); }) << 0;
        QTest::addRow("extrinsic settings on a base record")
            << std::function([](McTakeRun& r) { r.setExtrinsicSettings({}); }) << 0;
    }
    void saveRules() {
        QFETCH(std::function<void(McTakeRun&)>, change);
        QFETCH(int, saves);
        CountingRun run(runDir, nullptr);
        change(run);
        QCOMPARE(run.saves.load(), saves);
        // The file exists exactly when a save was counted, so no write can get past the counter
        // unnoticed.
        QCOMPARE(QFile::exists(run.filePath()), saves > 0);
    }

    void settingsIntoTheWrongKind() {
        McTakeRun run(runDir, nullptr);
        run.initRunData(RunType::ExtrinsicLocal);
        McActionSettingsData a;
        a.numActors = 4;
        // The capture has to exist before the call whose message it should catch.
        vorn::test::LogCapture log;
        run.setActionSettings(a);
        QVERIFY(log.contains("Action settings data not supported: {"));
        QCOMPARE(run.getActionSettingsData(), McActionSettingsData{}); // a fresh default, not stored

        McExtrinsicSettingsData e;
        e.humanSubjectHeight = 1.85;
        run.setExtrinsicSettings(e);
        QCOMPARE(run.getExtrinsicSettingsData().humanSubjectHeight, 1.85);
        // Switching the kind starts a new record; the extrinsic settings stored above do not move
        // over to it.
        run.initRunData(RunType::ActionCloud);
        run.setExtrinsicSettings(e); // ignored by an action record
        QCOMPARE(run.getExtrinsicSettingsData(), McExtrinsicSettingsData{});
        QVERIFY(!readJson(run.filePath()).contains("extrinsicSettingsData"));
    }

    // A record file that cannot be loaded leaves the default record, and is kept aside (not
    // overwritten) at the first save.
    void unreadableFileIsKeptAside_data() {
        QTest::addColumn<QByteArray>("content");
        // The JSON breaks off after a key, as in a file that was only partly written.
        QTest::addRow("not JSON") << QByteArray("{\"runType\": \"ACTION_CLOUD\", \"cloudActionTakeId\": ");
        QTest::addRow("not an object") << QByteArray("[1, 2]");
        // From here on the content is valid JSON and an object, so the load fails only on the
        // value of a field. The record must still be the default one afterwards, which means that
        // a half-filled record of the named kind may not stay in place.
        QTest::addRow("wrong type") << QByteArray("{\"runType\": \"ACTION_LOCAL\", \"progress\": \"ten\"}");
        QTest::addRow("bad settings")
            << QByteArray("{\"runType\": \"ACTION_LOCAL\", \"actionSettingsData\": {\"numActors\": \"x\"}}");
        QTest::addRow("bad crops") << QByteArray(
            "{\"camVideoDelayCrops\": {\"cam01\": {\"syncDelayMs\": []}}}");
    }
    void unreadableFileIsKeptAside() {
        QFETCH(QByteArray, content);
        const QString path = McTakeRun::metaFilePath(runDir);
        QVERIFY(writeTextFile(path, content));
        McTakeRun run(runDir, nullptr);
        // tryLoad passes the error on to its caller, so code that loads a run has to expect an
        // exception.
        QVERIFY_THROWS_EXCEPTION(std::exception, run.tryLoad());
        QCOMPARE(run.data()->metaObject()->className(), "BaseRunData");
        QCOMPARE(readFile(path), content); // loading changed nothing
        // The first change triggers the save: the old bytes end up under the ".unreadable" name
        // and the new record takes the original path.
        run.data()->setStatus("Queued");
        QCOMPARE(readFile(path + ".unreadable"), content);
        QCOMPARE(js(readJson(path)["status"]), "\"Queued\"");
    }

    void checkValidTrackingData() {
        ActionLocalRunData d;
        // The path is passed in, so the check works on a record that belongs to no run. It goes
        // from a missing folder to an empty one, then to one track file, and only the second track
        // file makes it valid.
        const QString missing = env->path("runs/run_1");
        QVERIFY(!d.checkValidTrackingData(missing));
        QVERIFY(!QFileInfo::exists(missing)); // the check created nothing
        QVERIFY(QDir().mkpath(missing));
        QVERIFY(!d.checkValidTrackingData(missing)); // no track folder
        // This also creates the pose2d_track folder. The content is an empty object, so the check
        // does not ask for actual tracks in the file.
        QVERIFY(writeTextFile(missing + "/pose2d_track/cam01.json", "{}"));
        QVERIFY(!d.checkValidTrackingData(missing));
        QVERIFY(writeTextFile(missing + "/pose2d_track/cam02.json", "{}"));
        QVERIFY(d.checkValidTrackingData(missing));
    }

    // Two threads change and save one record at once while a third reads the file: every read finds a
    // whole JSON object, and the last file holds every last value.
    void concurrentSaves() {
        McTakeRun run(runDir, nullptr);
        // This writes the file before the threads start, so the reader has something to open from
        // the beginning.
        run.initRunData(RunType::ActionCloud);
        // Both writers use this one pointer, so the kind of the record must not change while they
        // run.
        ActionCloudRunData* d = run.asActionCloudData();
        std::atomic<bool> done{false};
        std::atomic<int> badReads{0}, reads{0};
        std::thread reader([&] {
            while (!done) {
                QFile f(run.filePath());
                // A failed open is skipped and not counted as a bad read; only content that was
                // really read is judged.
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray b = f.readAll();
                ++reads;
                // accept returns false on broken text where parse would throw, and an exception
                // leaving a std::thread ends the whole program.
                if (!Json::accept(b.constData(), b.constData() + b.size()))
                    ++badReads;
            }
        });
        constexpr int N = 300;
        std::thread a([&] {
            // The progress runs up to 300 and is expected back unchanged, so the record does not
            // limit it to 100.
            for (int i = 1; i <= N; ++i)
                d->updateStatusProgress(RunStatus::RUNNING, i, QStringLiteral("step %1").arg(i));
        });
        std::thread b([&] {
            for (int i = 1; i <= N; ++i) {
                // i % 4 + 1 cycles through four cameras: i = 1 gives cam02, i = 3 gives cam04, i =
                // 4 gives cam01. The 300 rounds therefore leave exactly four entries.
                d->setCamVideoDelayCrop(QStringLiteral("cam%1").arg(i % 4 + 1, 2, 10, QLatin1Char('0')),
                                        {i, i});
                d->setCloudActionTakeJobId(QStringLiteral("job-%1").arg(i));
            }
        });
        // The writers are joined before done is set, so the reader stays active during all writes.
        // All three joins come before the first check, because a failed check returns from the
        // function, and destroying a thread that is still joinable ends the program.
        a.join();
        b.join();
        done = true;
        reader.join();
        // Without at least one read, the zero bad reads below would prove nothing.
        QVERIFY(reads > 0);
        QCOMPARE(badReads.load(), 0);
        const Json last = readJson(run.filePath());
        // The file must match the final state in memory. If an older snapshot could be written
        // after a newer one, the last values of one thread would be missing here.
        QCOMPARE(js(last), js(d->to_dict()));
        QCOMPARE(last["progress"].get<double>(), double(N));
        QCOMPARE(js(last["cloudActionTakeJobId"]), "\"job-300\"");
        QCOMPARE(int(last["camVideoDelayCrops"].size()), 4);
    }
};

// Nothing here needs a window, so the guiless variant creates only a QCoreApplication and the test
// runs without a display.
QTEST_GUILESS_MAIN(TestRunData)
#include "tst_run_data.moc"
