// The edit session with the editor stand-in (a real child process writing to the inherited pipe): the
// statuses the take list learns and the row flags they give, the command line and the editor's output
// tracks, the refusals, and the editor failing, crashing, missing, chatty or run from its source tree.
#include "../projects/ProjectFixture.h"
#include "McCameraViewsModel.h"
#include "McContext.h"
#include "McListModelUpdater.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeListModel.h"
#include "McTakeVideoModel.h"
#include "McZorozEditSession.h"
#include "Paths.h"
#include "RunType.h"
#include "TestEnv.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

using namespace vorn::test;

namespace {

// One track with a single box is enough for an edit. The same bytes are written as the engine's
// output and compared after the edit, so a change to the original track files shows up at once.
const QByteArray kTrack =
    R"({"camera": "cam01", "tracks": [{"id": 1, "frames": [{"i": 0, "bbox_tlbr": [1.0, 2.0, 30.0, 40.0]}]}]})";

// The real list models behind the manager; every editor status is noted with the flags of both rows as
// the take list reads them at that moment.
class RecordingUpdater : public McListModelUpdater {
public:
    // The models stay owned by the caller. takes is kept as a second pointer for reading the row
    // flags and has to outlive this object.
    RecordingUpdater(McTakeListModel* t, McTakeVideoModel* v, McCameraViewsModel* c, QObject* parent)
        : McListModelUpdater(t, v, c, parent)
        , takes(t) {}
    // The real updater runs first so that the flags are read after the take list has learned the
    // status; the other way round each entry would show the state before the change. Both lists
    // grow by one per call, so entry n of flags belongs to entry n of statuses.
    void editSessionChanged(const QString& takeId, const QString& status) override {
        McListModelUpdater::editSessionChanged(takeId, status);
        statuses << takeId + "|" + status;
        flags << rowFlags(0) + " / " + rowFlags(1);
    }
    // L loading, R running, E edit shown, e edit enabled, U update shown, u update enabled, P run enabled.
    QString rowFlags(int row) const {
        // Each role has a fixed place and gives its letter or a dash, so a row is always seven
        // characters. "--EeU-P" reads: no indicator, Edit shown and enabled, Update shown but
        // disabled, Run enabled.
        const QModelIndex i = takes->index(row);
        auto f = [&](int role, char c) { return takes->data(i, role).toBool() ? QString(c) : QString("-"); };
        return f(McTakeListModel::ActionTakeShowEditorLoadingRole, 'L') +
               f(McTakeListModel::ActionTakeShowEditorRunningRole, 'R') +
               f(McTakeListModel::ActionTakeShowEditRole, 'E') +
               f(McTakeListModel::ActionTakeEnableEditRole, 'e') +
               f(McTakeListModel::ActionTakeShowUpdateRole, 'U') +
               f(McTakeListModel::ActionTakeEnableUpdateRole, 'u') +
               f(McTakeListModel::ActionTakeEnableRunRole, 'P');
    }
    McTakeListModel* takes;
    QStringList statuses;
    QStringList flags;
};

// A project with two processed takes and the manager wired to real models. The order of the
// members matters: the updater takes the addresses of the models and of owner, so it must be
// declared after them, and the manager, declared after the updater, is destroyed before it.
struct Session {
    Session()
        : project(makeProject("project_1"))
        , updater(&takes, &videos, &views, &owner) {
        manager.setViews(&updater);
        McContext::Instance()->updateActiveProject(project.get());
        // The takes are created in this order to get rows 0 and 1, which the recorded flags rely
        // on.
        first = processedActionTake("run_20260101120000");
        second = processedActionTake("run_20260101130000");
    }
    // The context is a global that outlives the session and would keep a pointer to the deleted
    // project. This body runs while all members are still alive, so both links are cut before
    // anything is destroyed.
    ~Session() {
        McContext::Instance()->updateActiveProject(nullptr);
        manager.setViews(nullptr);
    }
    // Makes a take look processed without running the engine: a completed local run record plus
    // track files in its run folder. initRunData comes first because it creates the record of the
    // right kind, which the setters then fill. Two cameras are written because a local action run
    // with only one track file does not count as having valid tracking data.
    McTake* processedActionTake(const QString& runId) {
        McTake* take = manager.createTake({{"takeType", "Action"}});
        take->run()->initRunData(RunType::ActionLocal);
        take->runData()->setRunId(runId);
        take->runData()->updateStatusProgress("Completed", 100, "");
        const QString run = McTakeListModel::localActionRunDir(take);
        for (const QString cam : {"cam01", "cam02"})
            writeTextFile(run + "/pose2d_track/" + cam + ".json", kTrack);
        return take;
    }
    QString runDir(McTake* take) const { return McTakeListModel::localActionRunDir(take); }
    // Starts an edit and waits until the session is over.
    bool edit(McTake* take) {
        // A refused or failed session also counts as over, so a true result says nothing about
        // success and callers check the statuses. False means that the session was still there
        // after 60 seconds.
        manager.startEditSession(take->getTakeId());
        return QTest::qWaitFor([&] { return !manager.editSession(); }, 60000);
    }

    // Parent for the updater, which is itself a member and not on the heap. Being declared first,
    // owner is destroyed last; destroyed earlier, it would try to delete the updater as its child.
    QObject owner;
    std::unique_ptr<McProject> project;
    McTakeListModel takes;
    McTakeVideoModel videos;
    McCameraViewsModel views;
    RecordingUpdater updater;
    McProjectManager manager;
    McTake* first = nullptr;
    McTake* second = nullptr;
};

const QString kEditor = sourcePath("tools/standin-engine/bin/vorn-editor");

} // namespace

class TestEditSession : public QObject {
    Q_OBJECT

private slots:
    // Qt then uses separate test locations for the standard paths, so the user's own settings and
    // data are left alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each test function and each data row, also when a check has failed. The variables
    // belong to the whole process, so a mode such as "crash" would otherwise carry over into the
    // next test.
    void cleanup() {
        for (const char* v :
             {"VORN_EDITOR_EXEC", "VORN_STANDIN_EDITOR_MODE", "VORN_STANDIN_EDITOR_HOLD_MS",
              "VORN_DEV_USE_VORN_EDITOR_CODE", "VORN_DEV_EDITOR_PYTHON", "VORN_DEV_EDITOR_SCRIPT"})
            qunsetenv(v);
    }

    void editThenUpdateFlags() {
        TestEnv env;
        // Declared after env, so the session is torn down while the test environment still exists.
        Session s;
        qputenv("VORN_EDITOR_EXEC", kEditor.toUtf8());
        qputenv("VORN_STANDIN_EDITOR_HOLD_MS", "300");
        const QString run = s.runDir(s.second);
        QCOMPARE(s.updater.rowFlags(1), QString("--EeU-P")); // processed, nothing edited yet
        LogCapture log;
        s.manager.startEditSession(s.second->getTakeId());
        // The session object is there as soon as the call returns: starting an edit does not wait
        // for the editor to end.
        QVERIFY(s.manager.editSession());
        // A second Edit, on any take, while the editor is open changes nothing.
        s.manager.startEditSession(s.first->getTakeId());
        QVERIFY(log.contains("An edit session is already active."));
        QVERIFY(QTest::qWaitFor([&] { return !s.manager.editSession(); }, 60000));

        // The second take is the one edited, so row 0 shows what an edit does to a take that is
        // not involved.
        const QString id = s.second->getTakeId();
        // The closing "|" is a call with empty id and status, sent once the session is over. There
        // is no entry for the first take, so the refused request never reached the list. By
        // FINISHED the flags are already back, and row 1 has gained the "u" because edited tracks
        // now exist.
        QCOMPARE(s.updater.statuses, (QStringList{id + "|LOADING", id + "|RUNNING", id + "|FINISHED", "|"}));
        // Every take's Edit and Update are hidden while the session is active; only its own take cannot run.
        QCOMPARE(s.updater.flags, (QStringList{"------P / L------", "------P / -R-----", "--EeU-P / --EeUuP",
                                               "--EeU-P / --EeUuP"}));

        // The editor read the backup of the engine's tracks and wrote the edited ones.
        QCOMPARE(QDir(run + "/pose2d_track_backup").entryList(QDir::Files),
                 (QStringList{"cam01.json", "cam02.json"}));
        // kTrack has no "edited" key, so finding it proves that the file is the editor's output
        // and not a plain copy.
        const QJsonObject edited =
            QJsonDocument::fromJson(readFile(run + "/pose2d_track_edited/cam01.json")).object();
        QVERIFY(edited["edited"].toBool());
        QCOMPARE(readFile(run + "/pose2d_track/cam01.json"), kTrack);

        // value(0) gives an empty string when nothing was logged, so the match below fails with a
        // message instead of reading past the list.
        const QString started = log.lines().filter("Starting mocap editor with args: ").value(0);
        // Anchored only at the end, which allows a prefix on the log line. The captures are the
        // run folder, the status descriptor and the log path; \S+ means that neither path may
        // contain a space.
        const QRegularExpression args("Starting mocap editor with args: --dir_root (\\S+) --target actor "
                                      "--n_objects 1 --i_tracks_dir_name "
                                      "pose2d_track_backup --o_tracks_dir_name pose2d_track_edited "
                                      "--status_fd (\\d+) --log_path (\\S+)$");
        const auto m = args.match(started);
        QVERIFY2(m.hasMatch(), qPrintable(started));
        QCOMPARE(m.captured(1), run);
        // Descriptors 0 to 2 are the standard streams, so the status pipe has to be a higher one
        // to stay apart from the editor's ordinary output.
        QVERIFY(m.captured(2).toInt() > 2);
        QCOMPARE(QFileInfo(m.captured(3)).absolutePath(), vorn::getLogDir());
        QVERIFY2(QFileInfo(m.captured(3))
                     .fileName()
                     .contains(QRegularExpression("^zoroz-editor-pid-project_1-tid-" + id +
                                                  "-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.log$")),
                 qPrintable(m.captured(3)));
        QVERIFY(QFileInfo(m.captured(3)).size() > 0); // the editor wrote its log there
        QVERIFY(log.contains("Editor command line: " + kEditor + " --dir_root"));

        // A new session for the next edit.
        s.updater.statuses.clear();
        QVERIFY(s.edit(s.first));
        QCOMPARE(s.updater.statuses.value(0), s.first->getTakeId() + "|LOADING");
        QCOMPARE(s.updater.statuses.value(2), s.first->getTakeId() + "|FINISHED");
    }

    // The statuses are listed without the take id and without the closing "|", which editorEnds
    // adds. An empty logged column skips the log check.
    void editorEnds_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("logged");
        // Codes 0 and 1 are QProcess::FailedToStart and QProcess::Crashed. A program that cannot
        // start never gets to RUNNING, while the crash row does, and both still end with FINISHED
        // after FAILED.
        QTest::addRow("editor program missing") << "missing" << QStringList{"LOADING", "FAILED", "FINISHED"}
                                                << "Process error occurred. Error code: 0";
        QTest::addRow("editor reports a failure")
            << "fail" << QStringList{"LOADING", "FAILED", "FINISHED"} << "";
        QTest::addRow("editor crashes") << "crash" << QStringList{"LOADING", "RUNNING", "FAILED", "FINISHED"}
                                        << "Process error occurred. Error code: 1";
        // A repeated status gives no second entry, and an unknown one is logged but not passed to
        // the list.
        QTest::addRow("split, repeated and unknown lines")
            << "chatty" << QStringList{"LOADING", "RUNNING", "FINISHED"}
            << "Unknown status message from mocap-editor: HELLO";
    }
    void editorEnds() {
        QFETCH(QString, mode);
        QFETCH(QStringList, statuses);
        QFETCH(QString, logged);
        TestEnv env;
        Session s;
        qputenv("VORN_EDITOR_EXEC",
                mode == "missing" ? env.path("no/vorn-editor").toUtf8() : kEditor.toUtf8());
        qputenv("VORN_STANDIN_EDITOR_MODE", mode.toUtf8());
        LogCapture log;
        QVERIFY(s.edit(s.first));
        const QString id = s.first->getTakeId();
        // For the "fail" row this becomes id|LOADING, id|FAILED, id|FINISHED and then the closing
        // "|".
        QStringList expected;
        for (const QString& st : statuses)
            expected << id + "|" + st;
        expected << "|";
        QCOMPARE(s.updater.statuses, expected);
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n').right(2000)));
        // The take shows no indicator again, and the next Edit starts a new session.
        QCOMPARE(s.updater.rowFlags(0).left(2), QString("--"));
        s.updater.statuses.clear();
        // cleanup has not run yet at this point, so the mode and program of the row must be
        // replaced by hand before the second edit.
        qputenv("VORN_STANDIN_EDITOR_MODE", "ok");
        qputenv("VORN_EDITOR_EXEC", kEditor.toUtf8());
        QVERIFY(s.edit(s.first));
        QCOMPARE(s.updater.statuses, (QStringList{id + "|LOADING", id + "|RUNNING", id + "|FINISHED", "|"}));
    }

    void refusals() {
        TestEnv env;
        Session s;
        LogCapture log;
        s.manager.startEditSession("take_9");
        QVERIFY(log.contains("No take found with ID: take_9"));
        McTake* fresh = s.manager.createTake({{"takeType", "Action"}});
        s.manager.startEditSession(fresh->getTakeId()); // never processed
        QVERIFY(log.contains("Failed to start edit session: "));
        // Neither the unknown id nor the unprocessed take may leave a session behind, since that
        // would block the next Edit.
        QVERIFY(!s.manager.editSession());
        // A run folder that is gone: the session fails before anything starts.
        qputenv("VORN_EDITOR_EXEC", kEditor.toUtf8());
        QVERIFY(QDir(s.runDir(s.first)).removeRecursively());
        QVERIFY(s.edit(s.first));
        QVERIFY(log.contains("Failed to start editor process: run folder not found: "));
        // Starting with the first take's LOADING also proves that the two refusals above reported
        // no status.
        QCOMPARE(s.updater.statuses.mid(0, 3),
                 (QStringList{s.first->getTakeId() + "|LOADING", s.first->getTakeId() + "|FAILED",
                              s.first->getTakeId() + "|FINISHED"}));
        // The failed attempt must not bring the run folder back.
        QVERIFY(!QFileInfo::exists(s.runDir(s.first)));
    }

    // Developer mode: the interpreter runs the editor's main script, whose checkout is on the module
    // search path; the script's own module comes from there.
    void developerMode() {
        TestEnv env;
        Session s;
        const QString checkout = env.path("editor-src");
        QVERIFY(writeTextFile(checkout + "/vorn_editor/__init__.py", ""));
        QVERIFY(writeTextFile(checkout + "/vorn_editor/statuses.py",
                              "import os\ndef send(fd, s):\n    os.write(fd, (s + '\\n').encode())\n"));
        // Python puts the script's own folder on the search path, not the checkout above it, so
        // this import works only if the session adds the checkout. The script never sends
        // FINISHED; the session has to report that itself when the process ends.
        QVERIFY(writeTextFile(checkout + "/vorn_editor/main.py",
                              "import sys, json\nfrom vorn_editor import statuses\n"
                              "fd = int(sys.argv[sys.argv.index('--status_fd') + 1])\n"
                              "statuses.send(fd, 'LOADING'); statuses.send(fd, 'RUNNING')\n"
                              "open(sys.argv[sys.argv.index('--dir_root') + 1] + '/argv.json', 'w').write("
                              "json.dumps(sys.argv[1:]))\n"));
        qputenv("VORN_DEV_USE_VORN_EDITOR_CODE", "1");
        qputenv("VORN_DEV_EDITOR_PYTHON", "/usr/bin/python3");
        qputenv("VORN_DEV_EDITOR_SCRIPT", (checkout + "/vorn_editor/main.py").toUtf8());
        // The command is checked on its own first: the interpreter is the program and the script
        // path goes in front of the editor's arguments.
        const auto cmd = McZorozEditSession::editorCommand({"--dir_root", "R"});
        QCOMPARE(cmd.program, QString("/usr/bin/python3"));
        QCOMPARE(cmd.args, (QStringList{checkout + "/vorn_editor/main.py", "--dir_root", "R"}));
        QVERIFY(cmd.pythonPath.startsWith(checkout));
        LogCapture log;
        QVERIFY(s.edit(s.first));
        const QString id = s.first->getTakeId();
        QCOMPARE(s.updater.statuses, (QStringList{id + "|LOADING", id + "|RUNNING", id + "|FINISHED", "|"}));
        // sys.argv[1:] leaves out the script path, so the first entry is the first real argument.
        // If the file is missing the list is empty and the next check fails.
        const QStringList argv =
            QJsonDocument::fromJson(readFile(s.runDir(s.first) + "/argv.json")).toVariant().toStringList();
        QCOMPARE(argv.value(0), QString("--dir_root"));
        // The line that editThenUpdateFlags expects for the editor program must not appear in
        // developer mode.
        QVERIFY(!log.contains("Editor command line: "));
    }
};

QTEST_MAIN(TestEditSession)
#include "tst_edit_session.moc"
