// The diagnosis archive, built by the project manager's task on the real thread pool and read back with
// Python's zipfile: the file sets and the run-data filter, the progress reports, the take archive, the
// refusals, the missing output folder, and a signed-in cloud project whose secrets must stay out.
#include "../cloud/CloudFixture.h"
#include "../projects/ProjectFixture.h"
#include "Authenticator.h"
#include "CloudHttp.h"
#include "DiagnosisGenWorker.h"
#include "Log.h"
#include "McContext.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "TestEnv.h"
#include "VideoFixture.h"
#include "VornUgc.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <sys/stat.h>

using namespace vorn::test;

namespace {

// Names, compression and the four JSON entries of an archive, as Python's zipfile reads it.
const char* kReadArchive = R"PY(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
out = {"names": z.namelist(), "deflated": all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist()),
       "json": {}, "texts": ""}
for n in ("system_info.bin", "app_data_files.bin", "model_files.bin", "diagnostic_info.bin"):
    if n in out["names"]:
        raw = z.read(n).decode("utf-8")
        out["json"][n] = json.loads(raw)
        out["indent4"] = out.get("indent4", True) and raw.startswith(("{\n    ", "[\n    ", "[]", "{}"))
print(json.dumps(out))
)PY";

// The defaults stand for an archive that could not be read: no names and false flags, so a check
// on the result fails instead of passing by accident. The json member maps an entry name to its
// parsed content, which may be an object or an array.
struct Archive {
    QStringList names;
    bool deflated = false;
    bool indent4 = false;
    QJsonObject json;
};

// Runs the Python script with the archive path as its argument and turns the one JSON line it
// prints into an Archive. A damaged entry trips the script's assertion, the exit code is then not
// 0, and the caller gets the empty Archive after a warning with Python's own message.
Archive readArchive(const QString& path) {
    QByteArray out, err;
    Archive a;
    if (runPython(kReadArchive, {path}, &out, &err) != 0) {
        qWarning("zipfile failed: %s", err.constData());
        return a;
    }
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    for (const auto& v : o["names"].toArray())
        a.names << v.toString();
    // The tests compare against a sorted list, so the order in which entries were stored is lost
    // here. A test that cares about that order has to look at the progress messages instead.
    // Duplicates stay in the list.
    a.names.sort();
    a.deflated = o["deflated"].toBool();
    a.indent4 = o["indent4"].toBool();
    a.json = o["json"].toObject();
    return a;
}

// Every byte of every entry, decompressed, for the secret search.
QByteArray archiveContent(const QString& path) {
    // Entry names are written out along with the contents, so a search also finds a file that was
    // packed under a telling name. Searching the archive file itself would miss text, because its
    // entries are deflated.
    QByteArray out, err;
    const int rc = runPython(
        "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
        "sys.stdout.buffer.write(b'\\n'.join(n.encode() + b'\\n' + z.read(n) for n in z.namelist()))\n",
        {path}, &out, &err);
    // A failed read still returns whatever was printed, possibly nothing. The caller therefore
    // needs at least one check that something is present, or its checks for absence would hold on
    // empty output.
    if (rc != 0)
        qWarning("zipfile failed: %s", err.constData());
    return out;
}

// What one generation reported through the manager's signals. The done flag is separate from
// success because a refusal also completes, with success false and a reason in error.
struct Run {
    QStringList progress; // "status|percent|message"
    bool done = false;
    bool success = false;
    QString path;
    QString error;
};

// Starts one generation and blocks until its completion signal has come, so it cannot be used to
// test two overlapping starts. The signals are connected before the start, since a refusal can be
// emitted from inside the call itself.
Run generate(McProjectManager& m, const QString& takeId, const QString& folder, bool withVideos) {
    Run r;
    // The context object of both connections. The lambdas write to a local Run, and the manager
    // may be used again after this function returns; destroying the receiver cuts the connections,
    // so a later generation cannot write to a Run that is gone.
    QObject receiver;
    QObject::connect(&m, &McProjectManager::diagnosisGenProgressUpdated, &receiver,
                     [&](const QString& s, int p, const QString& msg) {
                         r.progress << QString("%1|%2|%3").arg(s).arg(p).arg(msg);
                     });
    QObject::connect(&m, &McProjectManager::diagnosisGenCompleted, &receiver,
                     [&](bool ok, const QString& path, const QString& error) {
                         r.done = true;
                         r.success = ok;
                         r.path = path;
                         r.error = error;
                     });
    m.generateDiagnosticData(takeId, QUrl::fromLocalFile(folder).toString(), withVideos);
    // The wait runs the event loop, which lets signals queued from the worker thread arrive. If a
    // refusal has already set done, it returns at once. On a timeout success stays false, and the
    // text set here is what a failing check prints.
    if (!QTest::qWaitFor([&] { return r.done; }, 60000))
        r.error = "TIMED OUT";
    // The completion signal can arrive while the worker is still on its way out of the pool.
    // Draining the pool keeps that worker from overlapping with the next generation or with the
    // teardown of the test's folders.
    QThreadPool::globalInstance()->waitForDone();
    return r;
}

// An active project for the length of one test. Each test declares its TestEnv first, so the
// Session is destroyed before the environment whose folders it works in.
struct Session {
    explicit Session(const QString& runMode = "Local") {
        const McProjectData d = projectData("project_1", 2, "Generic", runMode);
        const QString dir = vorn::getProjectDir("project_1");
        saveMeta(d, dir);
        project = std::make_unique<McProject>(d, dir);
        // The context receives a plain pointer while the Session keeps ownership, so the pointer
        // has to be taken back before the project is destroyed.
        McContext::Instance()->updateActiveProject(project.get());
    }
    // The order matters: first let background work end, as it may still use the project, then
    // clear the active project. Both happen before the members are destroyed, because a
    // destructor's body runs ahead of that.
    ~Session() {
        QThreadPool::globalInstance()->waitForDone();
        McContext::Instance()->updateActiveProject(nullptr);
    }
    // A take with two real videos in the project's videos folder.
    McTake* takeWithVideos(const TestEnv& env, const QString& type, const QString& prefix) {
        McTake* take = manager.createTake({{"takeType", type}, {"takeName", prefix}});
        for (const QString cam : {"cam01", "cam02"}) {
            // The file name shows up again in the checks: prefix "walk" and camera "cam01" give
            // walk_cam01.mp4, which is expected as videos/walk_cam01.mp4 in the archive and as
            // walk_cam01 among the take's camera ids.
            const QString src = env.path("in/" + prefix + "_" + cam + ".mp4");
            if (!writeVideo(src))
                return nullptr;
            // A failed import or a refused camera yields a null take, which each caller checks
            // before going on, so a broken setup is not mistaken for a fault of the archive.
            McTakeVideo* v = McVideoManager::Instance()->importVideo(src, cam);
            if (!v || !take->addCamVideo(cam, v))
                return nullptr;
        }
        return take;
    }
    // Declared before the manager, and so destroyed after it.
    std::unique_ptr<McProject> project;
    McProjectManager manager;
};

// One byte of content is enough for most files here, since the tests decide by entry name whether
// a file was packed. Content is passed only where it is searched for or tells files apart.
bool write(const QString& path, const QByteArray& content = "x") {
    return writeTextFile(path, content);
}

} // namespace

class TestDiagnosis : public QObject {
    Q_OBJECT

private slots:
    // Qt runs this once before the tests. From then on QStandardPaths answers with its test
    // locations, which keeps the user's own settings and data out of play.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row pins one rule: a file is kept for its extension or for the name of the folder
    // directly above it. The rows with false show where each rule stops.
    void runFileFilter_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("kept");
        QTest::addRow("video of the run") << "run/videos/cam01.mp4" << false;
        QTest::addRow("pickle") << "run/calib/cam01.pkl" << false;
        QTest::addRow("glb") << "run/blender/main_vornia.glb" << false;
        // The extension .pid is not one that is kept by itself; the parent folder "log" is what
        // lets this file in.
        QTest::addRow("any file of log") << "run/log/mocap-nogui.pid" << true;
        QTest::addRow("video of a kept folder") << "run/zoroz_viz_debug/cam01_viz.avi" << true;
        QTest::addRow("edited track") << "run/pose2d_track_edited/cam01.bin" << true;
        QTest::addRow("yaml") << "run/input_settings.yaml" << true;
        QTest::addRow("json anywhere") << "run/kalman/pose3d.json" << true;
        QTest::addRow("txt, log") << "run/a/notes.txt" << true;
        // The same extension in lower case is kept in the yaml row, so the comparison of
        // extensions is case-sensitive.
        QTest::addRow("extension case") << "run/a/SETTINGS.YAML" << false;
        // The direct parent is "sub" and .bin is no kept extension, so "log" one level higher does
        // not help. The edited track row has a .bin as well and passes through its parent folder.
        QTest::addRow("kept name in a grand-parent only") << "run/log/sub/core.bin" << false;
        QTest::addRow("no extension") << "run/a/README" << false;
    }
    void runFileFilter() {
        QFETCH(QString, path);
        QFETCH(bool, kept);
        // No file is created at these paths, so the answer has to come from the text of the path
        // alone.
        QCOMPARE(DiagnosisGenWorker::keepRunFile("/p/takes/.take_1/" + path), kept);
    }

    // A processed project: the filter, the order, progress, the INI files and the four entries.
    void projectArchive() {
        TestEnv env;
        Session s;
        McTake* calib = s.takeWithVideos(env, "Extrinsic", "calib");
        McTake* action = s.takeWithVideos(env, "Action", "walk");
        QVERIFY(calib && action);
        const QString projectDir = s.project->getProjectDir();
        const QString run = vorn::getTakeLocalRunDir("project_1", action->getTakeId(), "run_20260101120000");
        // The first three must be dropped by the run filter and the other six kept, some for their
        // extension and some for their folder.
        for (const QString f : {"videos/cam01.mp4", "calib/cam01.pkl", "blender/main_vornia.glb",
                                "log/pipeline.log", "log/mocap-nogui.pid", "input_settings.yaml",
                                "pose2d_track/cam01.json", "sync_vis/offsets.png", "kalman/pose3d.json"})
            QVERIFY(write(run + "/" + f));
        // Neither a link (to a file outside the project) nor a pipe is ever read into the archive.
        QVERIFY(write(env.path("outside/secret.json"), "SECRET-OUTSIDE"));
        // The link's name and folder would both pass the filter, so only the fact that it is a
        // link can keep it out.
        QVERIFY(QFile::link(env.path("outside/secret.json"), run + "/log/linked.json"));
        // Opening a pipe for reading blocks until someone opens it for writing, and nobody does
        // here. A generator that tried would hang until the wait in generate() runs out.
        QCOMPARE(::mkfifo(QFile::encodeName(run + "/log/fifo.log").constData(), 0600), 0);
        // The same extension that is dropped inside a run is expected in the archive from here,
        // which shows that the run filter does not apply to the project's calibration folder.
        QVERIFY(write(projectDir + "/calibs/calib_1/cam01.pkl"));
        QVERIFY(write(projectDir + "/actor_profiles/1/actor_skeleton.bin"));
        const QString logs = vorn::getLogDir();
        QVERIFY(write(logs + "/vorn_desktop_2026-01-01_12-00-00.log"));
        QVERIFY(write(logs + "/old/trt_gen_log_2025.log"));
        const QString install = env.path("install");
        // Points the install root at a folder of this test. Of the files written there,
        // settings.ini and engine.ini at the top are expected as entries; notes.txt and the deeper
        // conf/deep.ini are not.
        qputenv("VORN_INSTALL_ROOT", install.toUtf8());
        QVERIFY(write(install + "/settings.ini"));
        QVERIFY(write(install + "/engine.ini"));
        QVERIFY(write(install + "/notes.txt"));
        QVERIFY(write(install + "/conf/deep.ini"));
        // Engine files are not packed. Their absolute paths are listed in model_files.bin for this
        // one and in app_data_files.bin for the one in the engine models folder.
        QVERIFY(write(install + "/models/pose_bs1.engine"));
        QVERIFY(write(vorn::getEngineModelsDir() + "/det_bs2.engine"));

        const QString out = env.path("out");
        QVERIFY(QDir().mkpath(out));
        const Run r = generate(s.manager, "", out, true);
        // Done before the result is checked, because a failing QVERIFY returns from the function
        // and the variable would stay set for the tests that follow.
        qunsetenv("VORN_INSTALL_ROOT");
        QVERIFY2(r.success, qPrintable(r.error));
        QCOMPARE(QFileInfo(r.path).absolutePath(), out);
        // The name ends in a date of eight digits and a time of six, as in 20260101_120000. The
        // extension is .dat although the content is a zip file.
        QVERIFY2(QFileInfo(r.path).fileName().contains(
                     QRegularExpression("^vornia_diagnosis_project_project_1_\\d{8}_\\d{6}\\.dat$")),
                 qPrintable(r.path));

        const Archive a = readArchive(r.path);
        const QString actionDir = "takes/." + action->getTakeId() + "/";
        const QString runRel = QDir(projectDir).relativeFilePath(run) + "/";
        // The whole content of the archive is compared, not just a few entries, so a file that
        // slips in fails the test as surely as one that is left out.
        QStringList expected{runRel + "log/pipeline.log",
                             runRel + "log/mocap-nogui.pid",
                             runRel + "input_settings.yaml",
                             runRel + "pose2d_track/cam01.json",
                             runRel + "sync_vis/offsets.png",
                             runRel + "kalman/pose3d.json",
                             "calibs/calib_1/cam01.pkl",
                             "actor_profiles/1/actor_skeleton.bin",
                             ".logs/vorn_desktop_2026-01-01_12-00-00.log",
                             ".logs/old/trt_gen_log_2025.log",
                             "settings.ini",
                             "engine.ini",
                             "system_info.bin",
                             "app_data_files.bin",
                             "model_files.bin",
                             "diagnostic_info.bin"};
        // The take files and run records of both takes (".json" files) come along.
        for (const McTake* t : {calib, action})
            for (const QString& f :
                 QDir(t->takeDir()).entryList({"*.json", ".*.json"}, QDir::Files | QDir::Hidden))
                expected << "takes/." + t->getTakeId() + "/" + f;
        for (const McTake* t : {calib, action}) {
            QDirIterator it(t->takeDir() + "/run", {"*.json"}, QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                expected << QDir(projectDir).relativeFilePath(it.next());
        }
        // The loops above can gather a path that the fixed list already holds. Only the expected
        // list is thinned out; an entry stored twice in the archive remains twice in a.names and
        // fails the comparison.
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(a.names, expected);
        QVERIFY(!a.names.join('\n').contains("videos/"));
        QVERIFY(a.deflated);
        QVERIFY(a.indent4);
        QVERIFY(actionDir.size() > 0);

        QCOMPARE(a.json["model_files.bin"].toArray(),
                 QJsonArray{QDir(install).filePath("models/pose_bs1.engine")});
        QCOMPARE(a.json["app_data_files.bin"].toArray(),
                 QJsonArray{vorn::getEngineModelsDir() + "/det_bs2.engine"});
        const QJsonObject info = a.json["diagnostic_info.bin"].toObject();
        // QJsonObject returns its keys in alphabetical order, so the expected list has to be in
        // that order too. The exact match also shows that a project archive carries no take
        // fields.
        QCOMPARE(info.keys(), (QStringList{"camera_model", "project_id", "project_name"}));
        QCOMPARE(info["camera_model"].toString(), QString("Generic"));
        QVERIFY(a.json["system_info.bin"].toObject().contains("vorn_pro_version"));

        // Progress: 5, then one report per stored file (the INI files have none), rising to at most 90,
        // then 95 and 98.
        const int stored = a.names.size() - 2 - 4;
        // The two INI files and the four JSON entries are taken off the number of names. The 16
        // names of the fixed list alone would give 16 - 2 - 4 = 10 stored files and 1 + 10 + 2 =
        // 13 reports; each take file adds one to both.
        QCOMPARE(r.progress.size(), 1 + stored + 2);
        QCOMPARE(r.progress.first(), QString("Started|5|Started packing files"));
        int last = 5;
        for (int i = 1; i <= stored; ++i) {
            const QStringList p = r.progress[i].split('|');
            QCOMPARE(p[0], QString("Running"));
            // Equal neighbours are allowed, because with many files two of them can round to the
            // same whole percent.
            QVERIFY(p[1].toInt() >= last && p[1].toInt() <= 90);
            last = p[1].toInt();
            QVERIFY2(p[2].startsWith("Packaging file ") && p[2].endsWith(". "), qPrintable(p[2]));
        }
        // The bound in the loop would accept a progress that stops short, so the last file has to
        // land on 90 exactly.
        QCOMPARE(last, 90);
        QCOMPARE(r.progress.mid(stored + 1), (QStringList{"Running|95|Saving diagnostic zip file on disk",
                                                          "Running|98|Saving diagnostic zip file on disk"}));
    }

    void takeArchive() {
        TestEnv env;
        Session s;
        // A second take that must stay out. Without it, an archive that ignored the take id could
        // not be told from a right one.
        McTake* other = s.takeWithVideos(env, "Extrinsic", "calib");
        McTake* take = s.takeWithVideos(env, "Action", "walk");
        QVERIFY(other && take);
        const QString run = vorn::getTakeLocalRunDir("project_1", take->getTakeId(), "run_20260101120000");
        QVERIFY(write(run + "/log/pipeline.log"));
        QVERIFY(write(run + "/videos/cam01.mp4"));
        // Packed in a project archive but not wanted here. Its entry would start with "calibs/"
        // and fit none of the patterns in the loop below.
        QVERIFY(write(s.project->getProjectDir() + "/calibs/calib_1/cam01.pkl"));
        const QString out = env.path("out");
        QVERIFY(QDir().mkpath(out));

        const Run r = generate(s.manager, take->getTakeId(), out, true);
        QVERIFY2(r.success, qPrintable(r.error));
        QVERIFY2(QFileInfo(r.path).fileName().startsWith("vornia_diagnosis_project_project_1_take_walk_"),
                 qPrintable(r.path));
        const Archive a = readArchive(r.path);
        QVERIFY(a.names.contains("videos/walk_cam01.mp4"));
        QVERIFY(a.names.contains("videos/walk_cam02.mp4"));
        QVERIFY(!a.names.contains("videos/calib_cam01.mp4"));
        const QString prefix = "takes/." + take->getTakeId() + "/";
        // A list of what is allowed: the take's own folder, its videos, the logs, and names ending
        // in .bin, which covers the four JSON entries.
        for (const QString& n : a.names)
            QVERIFY2(n.startsWith(prefix) || n.startsWith("videos/walk_") || n.startsWith(".logs/") ||
                         n.endsWith(".bin"),
                     qPrintable(n));
        QVERIFY(
            a.names.contains(QDir(s.project->getProjectDir()).relativeFilePath(run) + "/log/pipeline.log"));
        // The leading slash matters: it matches a video inside a run folder, while the wanted
        // top-level entries such as videos/walk_cam01.mp4 do not contain this text.
        QVERIFY(!a.names.join('\n').contains("/videos/cam01.mp4"));
        // The videos come first.
        QVERIFY(r.progress.value(1).contains("Packaging file walk_cam01.mp4. "));
        const QJsonObject info = a.json["diagnostic_info.bin"].toObject();
        QCOMPARE(info["takeId"].toString(), take->getTakeId());
        QCOMPARE(info["takeName"].toString(), QString("walk"));
        QCOMPARE(info["takeType"].toString(), QString("Action"));
        QCOMPARE(info["takeCameraIds"].toObject(),
                 (QJsonObject{{"cam01", "walk_cam01"}, {"cam02", "walk_cam02"}}));
        QVERIFY(info.contains("runStatus") && info.contains("runProgress") &&
                info.contains("runProgressMsg"));

        // Without videos: no videos and no take part in the name.
        const Run plain = generate(s.manager, take->getTakeId(), out, false);
        QVERIFY(plain.success);
        QVERIFY(!QFileInfo(plain.path).fileName().contains("_take_"));
        QVERIFY(!readArchive(plain.path).names.join('\n').contains("videos/walk_"));
    }

    // An empty project with an empty log folder goes 5, 95, 98; a missing folder sends the archive to a
    // new temporary folder; an absent take, no project and a second start are refused.
    void emptyProjectRefusalsAndMissingFolder() {
        TestEnv env;
        Session s;
        // A precondition for the exact progress list below, since each packed log file would add a
        // report of its own.
        QVERIFY(QDir(vorn::getLogDir()).isEmpty());
        const QString missing = env.path("no/such/folder");
        const Run r = generate(s.manager, "", missing, true);
        QVERIFY2(r.success, qPrintable(r.error));
        QCOMPARE(r.progress, (QStringList{"Started|5|Started packing files",
                                          "Running|95|Saving diagnostic zip file on disk",
                                          "Running|98|Saving diagnostic zip file on disk"}));
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY2(r.path.startsWith(QDir::tempPath() + "/vornia_diagnosis_"), qPrintable(r.path));
        QVERIFY(QFileInfo(r.path).isFile());
        // Only the four JSON entries are left when there is nothing to pack.
        QCOMPARE(readArchive(r.path).names.size(), 4);

        {
            LogCapture log;
            const Run absent = generate(s.manager, "take_99", env.path(""), true);
            QVERIFY(!absent.success);
            QCOMPARE(absent.error, QString("No take found with ID: take_99"));
            QVERIFY(absent.path.isEmpty());
            QVERIFY(log.contains("Error during packing: No take found with ID: take_99"));
            // A refused generation must not leave a partial archive behind in the chosen folder.
            QVERIFY(QDir(env.path("")).entryList({"*.dat"}).isEmpty());
        }

        // The spy is used directly because generate() waits for the end, and the second start has
        // to come while the first is still under way.
        QSignalSpy done(&s.manager, &McProjectManager::diagnosisGenCompleted);
        s.manager.generateDiagnosticData("", QUrl::fromLocalFile(env.path("")).toString(), false);
        s.manager.generateDiagnosticData("", QUrl::fromLocalFile(env.path("")).toString(), false);
        QCOMPARE(done.count(), 1); // the refusal, at once
        QCOMPARE(done.first(),
                 (QVariantList{false, QString(), "Diagnostic data generation already in progress"}));
        // Waits for the next signal after the refusal, which is the completion of the first start.
        // The refused second call must not have disturbed it.
        QVERIFY(done.wait(60000));
        QCOMPARE(done.last().at(0).toBool(), true);
        // Once it ended, a new one starts.
        QVERIFY(generate(s.manager, "", env.path(""), false).success);

        McContext::Instance()->updateActiveProject(nullptr);
        const Run none = generate(s.manager, "", env.path(""), false);
        QCOMPARE(none.error, QString("No active project. No diagnostic data generated"));
    }

    // A signed-in cloud project: the credentials file and every token are on disk, the log has seen the
    // sign-in, a refresh and an upload address; none of it reaches the archive.
    void signedInCloudProjectKeepsSecretsOut() {
        TestEnv env;
        // Set up before the project and the sign-in, so that what they log goes to a real file in
        // the folder the archive takes its logs from.
        const std::string logFile = vorn::log::setup(vorn::getLogDir().toStdString());
        QVERIFY(!logFile.empty());
        Session s("Cloud");
        McTake* take = s.takeWithVideos(env, "Action", "walk");
        QVERIFY(take);

        CloudFixture fx;
        const McApiConfig cfg = fx.config({QString::number(freeLoopbackPort())});
        vorn::cloud::setTrustedAuthorityFile(cfg.CA_CERT_FILE);
        FakeBrowser browser{fx.certs().caFile};
        const QString creds = vorn::cloud::Authenticator::defaultCredentialsPath();
        // The callback holds browser by reference, so browser must outlive auth; declaring it
        // first sees to that.
        vorn::cloud::Auth0Authenticator auth(cfg, creds, [&](const QUrl& u) { browser.visit(u); });
        const auto access = auth.login(0);
        QVERIFY(access.has_value());
        QVERIFY(auth.refresh().has_value());
        QVERIFY(QFileInfo(creds).isFile());
        const QJsonObject stored = QJsonDocument::fromJson(readFile(creds)).object();
        QStringList secrets;
        // Short values are left out of the search, since they could turn up in ordinary text. A
        // value like "Bearer", with 6 characters, would match harmless log lines.
        for (auto it = stored.begin(); it != stored.end(); ++it)
            if (it.value().isString() && it.value().toString().size() >= 16)
                secrets << it.value().toString();
        QVERIFY2(secrets.size() >= 2,
                 qPrintable(QString::fromUtf8(readFile(creds)))); // refresh and id token at least
        // Both the token from the login and the one held after the refresh are searched for, as
        // the refresh may have replaced the first.
        secrets << auth.get_access_token() << *access;
        vorn::cloud::VornUgc ugc("Bearer " + auth.get_access_token().toStdString(),
                                 cfg.API_URL.toStdString());
        const auto file = ugc.files_create("video", "walk_cam01.mp4");
        const QString presigned = QString::fromStdString(file.value("presigned_url", std::string()));
        QVERIFY(presigned.contains("X-Signature="));
        // The part after "X-Signature=" is searched for on its own as well, so a signature is
        // found even where the address around it was cut or rewritten. From "a?b=1&X-Signature=cd"
        // this takes "cd".
        secrets << presigned << presigned.section("X-Signature=", 1);
        // The take's run record and summary as a cloud run writes them.
        QVERIFY(write(vorn::getTakeCloudRunDir("project_1", take->getTakeId(), "run_20260101120000") +
                          "/log/cloud.log",
                      "cloud job log"));

        const Run r = generate(s.manager, take->getTakeId(), env.path(""), true);
        QVERIFY2(r.success, qPrintable(r.error));
        const QByteArray content = archiveContent(r.path);
        // Proves that the log was packed and the archive was readable. Without this, the checks
        // for absence below would also hold for empty content.
        QVERIFY(content.contains(
            QFileInfo(QString::fromStdString(logFile)).fileName().toUtf8())); // the log is in
        QVERIFY(content.contains("Packing") || content.contains("diagnostic"));
        // The failure message shows only the first 12 characters, so that the test output does not
        // itself spill a whole secret.
        for (const QString& secret : secrets)
            QVERIFY2(!content.contains(secret.toUtf8()),
                     qPrintable("a secret in the archive: " + secret.left(12)));
        QVERIFY(!content.contains("credentials.json"));
        // The trailing slash limits the match to the credentials folder itself and what lies in
        // it; a sibling folder whose name merely begins the same way does not count.
        QVERIFY(!content.contains(QFileInfo(creds).absolutePath().toUtf8() + "/"));
    }
};

QTEST_MAIN(TestDiagnosis)
#include "tst_diagnosis.moc"
