// The engine launcher and the stand-ins of the outside programs, run for real: the launcher with the
// stand-in engine installed into a temporary install root, messages read from an inherited pipe, the
// outputs checked with Debian's python3 + NumPy, OpenCV and Qt's balsam; the generator and the editor
// as child processes.

#include "CamCalibFiles.h"
#include "Pickle.h"
#include "StandinEngine.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

using namespace vorn::test;

namespace {

// Expected error code when the launcher itself gives up, with cur_ops "FAILED", instead of
// reporting a failed operation. failures() compares it exactly; codes for failed operations come
// from the generated tables through expectedFailure().
const char* const kUnknownCode = "VN_060_999_0999";
// A prefix, not a whole message. The trailing space matters because one row of failures_data()
// appends "No module named 'zoroz_base'" directly to it, and catalogue() expects the launcher's
// stderr to start with it, space included.
const char* const kImportFailure =
    "Failed to import the mocap engine package. Please install or update the rirov-oriroro ";

// What runWithPipe() hands back. exitCode stays -1 when the pipe could not be made or the program
// did not start. After a crash read exitStatus first, because the exit code then says nothing
// useful.
struct ChildRun {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QByteArray pipe; // everything the child wrote to the inherited descriptor
    QByteArray stderrText;
    bool timedOut = false;
};

// Runs a program with one inherited pipe; "{fd}" in the arguments becomes its number in the child.
// Both ends stay close-on-exec in this process; only the child gets the write end, as descriptor 3,
// placed there between fork and exec, so that no other program started meanwhile can inherit it and
// the end of the stream means that the child and everything it started with the pipe have gone.
ChildRun runWithPipe(const QString& program, QStringList args, const QProcessEnvironment& env,
                     const QString& workDir, bool closeReaderAtOnce = false, int timeoutMs = 90000) {
    // Fixed before the child exists, so that the number can be put into the argument list before
    // the fork.
    constexpr int kChildFd = 3;
    ChildRun result;
    int fds[2];
    // pipe2() sets close-on-exec in the same call that opens the descriptors. Setting it
    // afterwards with fcntl() would leave a moment in which a fork elsewhere in the process could
    // pass the pipe on and hold back the end of the stream.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        QTest::qFail("pipe2 failed", __FILE__, __LINE__);
        return result;
    }
    const int writeEnd = fds[1];
    // Replaces the marker inside the strings too, not just where it is a whole argument. args is
    // taken by value, so the caller's list keeps its "{fd}".
    args.replaceInStrings("{fd}", QString::number(kChildFd));
    // Stderr goes to a file because the loop below reads the one pipe and nothing else; a second
    // pipe could fill up and block the child. The file is deleted when errFile goes out of scope,
    // so its text has to be read before the function returns.
    QTemporaryFile errFile(workDir + "/stderr-XXXXXX");
    errFile.open();
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(errFile.fileName());
    // This runs in the child between fork and exec, where only async-signal-safe calls are
    // allowed. fcntl() and dup2() qualify; anything that allocates memory or takes a lock could
    // hang the child here.
    p.setChildProcessModifier([writeEnd] {
        // If the write end already has number 3, dup2(3, 3) would do nothing and leave
        // close-on-exec set, so exec would close the pipe. Clearing the flag directly covers that
        // case.
        if (writeEnd == kChildFd)
            ::fcntl(kChildFd, F_SETFD, 0);
        else
            ::dup2(writeEnd, kChildFd); // the copy is not close-on-exec
    });
    p.start(program, args);
    // The parent's write end is closed right after this wait. Closing it before the start would
    // leave the child nothing to duplicate, and keeping it open would mean that the loop below
    // never sees the end of the stream, since this process would still count as a writer.
    const bool started = p.waitForStarted(20000);
    ::close(fds[1]);
    // Leaves the pipe without a reader, so that the child's writes to it fail. The -1 makes the
    // read loop and the later close skip the descriptor, whose number may by then belong to
    // something else.
    if (closeReaderAtOnce) {
        ::close(fds[0]);
        fds[0] = -1;
    }
    // Checked after the write end is closed, so that a failed start leaks neither descriptor. The
    // result returned still has exitCode -1 and an empty pipe text.
    if (!started) {
        if (fds[0] >= 0)
            ::close(fds[0]);
        QTest::qFail(qPrintable("cannot start " + program), __FILE__, __LINE__);
        return result;
    }
    QElapsedTimer clock;
    clock.start();
    // The loop ends at the end of the stream, not at the exit of the child. A process that the
    // child leaves running with descriptor 3 still open would therefore hold it here until the
    // timeout.
    while (fds[0] >= 0) {
        pollfd pfd{fds[0], POLLIN, 0};
        // The wait is cut into slices of 200 ms so that the clock below is also checked while the
        // child is silent. When the last writer closes, poll() reports that too, and the read that
        // follows returns 0.
        const int ready = ::poll(&pfd, 1, 200);
        if (ready > 0) {
            char buf[4096];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            // Zero is the end of the stream and a negative value a read error; both end the
            // collecting, and what was read so far is kept.
            if (n <= 0)
                break;
            result.pipe.append(buf, int(n));
        }
        // Checked after reads as well as after idle slices, so a child that writes without pause
        // cannot outrun the limit. The killed child is still waited for below.
        if (clock.elapsed() > timeoutMs) {
            result.timedOut = true;
            p.kill();
            break;
        }
    }
    // Closed before the wait, so that a child still writing after a timeout gets an error instead
    // of blocking on a full pipe.
    if (fds[0] >= 0)
        ::close(fds[0]);
    // The stream can end well before the process does, so the exit gets its own limit of 30
    // seconds. The last waitForFinished() collects the killed process, which makes the exit code
    // and status readable.
    if (!p.waitForFinished(30000)) {
        result.timedOut = true;
        p.kill();
        p.waitForFinished();
    }
    result.exitCode = p.exitCode();
    result.exitStatus = p.exitStatus();
    result.stderrText = readFile(errFile.fileName());
    return result;
}

// "a\nb\n" splits into "a", "b" and an empty tail, and that tail is dropped; empty input gives an
// empty list. One tail is removed and no more, so a blank line inside the stream or doubled at its
// end stays in the list, and parseMessages() rejects it.
QList<QByteArray> pipeLines(const QByteArray& data) {
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Every line must be one JSON object with exactly the four texts of the protocol.
bool parseMessages(const QByteArray& data, QList<QJsonObject>* out, QString* why) {
    // A last line without its newline means that a message was cut off, even if the text happens
    // to parse. An empty stream passes with no messages, so callers that need at least one must
    // check for that themselves.
    if (!data.isEmpty() && !data.endsWith('\n')) {
        *why = "the stream does not end with a full line";
        return false;
    }
    const QSet<QString> keys{"cur_ops", "cur_ops_message", "pipeline_state", "error_code"};
    for (const QByteArray& line : pipeLines(data)) {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
        // A line that does not parse gives a null document, for which isObject() is false. This
        // one test therefore covers broken JSON as well as arrays.
        if (!doc.isObject()) {
            *why = "not a JSON object: " + QString::fromUtf8(line);
            return false;
        }
        const QJsonObject o = doc.object();
        const QStringList present = o.keys();
        const QSet<QString> got(present.begin(), present.end());
        // Comparing sets rejects extra keys as well as absent ones, so a field added to the
        // protocol has to be added to keys too.
        if (got != keys) {
            *why = "wrong keys: " + QString::fromUtf8(line);
            return false;
        }
        for (const QString& k : keys)
            if (!o.value(k).isString()) {
                *why = "not a text: " + k;
                return false;
            }
        // Appended as the lines are checked: after a failure, out holds the messages before the
        // bad line.
        out->append(o);
    }
    return true;
}

// Text that is not a JSON object yields an empty object, not an error, so a caller notices through
// values that are not there.
QJsonObject readJson(const QString& path) {
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Sorted by name, which lets callers compare the result with a literal list. Such lists must be
// written in that order. With no filters it returns the regular files of the folder.
QStringList filesIn(const QString& dir, const QStringList& filters = {}) {
    return QDir(dir).entryList(filters, QDir::Files, QDir::Name);
}

// Files are named cam01.mp4, cam02.mp4 and so on, at 10 frames per second. The default of 20
// frames in newRunDir() thus makes 2.0 seconds, which is where the 2000 ms of the M2 row in
// actionRun_data() comes from.
void makeVideos(const QString& dir, int cameras, int frames) {
    QDir().mkpath(dir);
    for (int c = 1; c <= cameras; ++c) {
        const QString path = QStringLiteral("%1/cam%2.mp4").arg(dir).arg(c, 2, 10, QLatin1Char('0'));
        cv::VideoWriter w(path.toStdString(), cv::VideoWriter::fourcc('m', 'p', '4', 'v'), 10.0,
                          cv::Size(64, 48));
        // In a helper a failed QVERIFY returns from the helper alone. The failure is recorded, but
        // the calling test goes on.
        QVERIFY(w.isOpened());
        // The colour depends on the camera and the frame, so the pictures differ: camera 2, frame
        // 5 is filled with (40, 20, 90). cv::Mat takes rows before columns, so 48, 64 here is the
        // same picture size as cv::Size(64, 48) above.
        for (int f = 0; f < frames; ++f)
            w.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(20 * c, 4 * f, 90)));
    }
}

// Engine-form calibration files as the application writes them into an action run folder.
const char* const kWriteCalibs = R"PY(
import pickle, sys, numpy as np
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(1, count + 1):
    K = np.array([[500.0, 0, 160], [0, 500.0, 120], [0, 0, 1]])
    R = np.eye(3); t = np.array([0.0, 0.0, 4.0 + i])
    rec = {"deviceId": "", "cameraId": "cam%02d" % i, "imgWidth": 320, "imgHeight": 240, "K": K,
           "distCoeffs": np.zeros((5, 1)), "Rt": np.hstack([R, t.reshape(3, 1)]), "hasK": True, "hasRt": True,
           "R": R, "t": t}
    with open("%s/cam%02d.pkl" % (folder, i), "wb") as f:
        pickle.dump(rec, f)
)PY";

// Checks a calibration run's pickles (keys, shapes, dtypes, the engine's variants, a plausible rig)
// and its timing file.
const char* const kCheckCalibration = R"PY(
import json, pickle, sys, pathlib, numpy as np
calib, intrinsics, timing_path, crop_ms = pathlib.Path(sys.argv[1]), json.loads(sys.argv[2]), sys.argv[3], int(sys.argv[4])
names = sorted(intrinsics)
assert sorted(p.stem for p in calib.glob("*.pkl")) == names, sorted(calib.iterdir())
forms, centres = set(), []
for name in names:
    with open(calib / (name + ".pkl"), "rb") as f:
        d = pickle.load(f)
    assert d["cameraId"] == name, d["cameraId"]
    K = d["K"]
    assert isinstance(K, np.ndarray) and K.shape == (3, 3) and K.dtype.kind == "f", K
    assert np.allclose(K, np.array(intrinsics[name])), (name, K)
    assert d["distCoeffs"].shape == (5, 1) and d["distCoeffs"].dtype.kind == "f"
    if "Rt" in d:
        Rt = d["Rt"]
    else:
        assert d["R"].shape == (3, 3) and d["t"].shape == (3,), "R and t expected without Rt"
        Rt = np.hstack([d["R"], d["t"].reshape(3, 1)])
    assert Rt.shape == (3, 4) and Rt.dtype.kind == "f"
    if "imgWidth" in d:
        assert isinstance(d["imgWidth"], np.integer) and isinstance(d["imgHeight"], np.integer)
        size = (int(d["imgWidth"]), int(d["imgHeight"]))
    else:
        size = (d["frame"].shape[1], d["frame"].shape[0])
    assert size == (round(2 * K[0, 2]), round(2 * K[1, 2])), size
    R = Rt[:, :3]
    assert np.allclose(R @ R.T, np.eye(3), atol=1e-9) and abs(np.linalg.det(R) - 1) < 1e-9
    centre = -R.T @ Rt[:, 3]
    towards = np.array([0.0, 0.0, 1.0]) - centre
    assert R[2] @ towards / np.linalg.norm(towards) > 0.99, "camera does not face the capture area"
    vol = [v for k, v in d.items() if k.lower() == "convexcapturevolume"][0]
    assert vol.ndim == 2 and vol.shape[1] == 3 and len(vol) >= 4
    forms.add(("Rt" in d, "imgWidth" in d))
    centres.append(centre)
assert forms == {(True, True), (False, True), (True, False)}, forms
assert min(np.linalg.norm(a - b) for i, a in enumerate(centres) for b in centres[i + 1:]) > 1.0
with open(timing_path, "rb") as f:
    timing = pickle.load(f)
assert isinstance(timing["crop_duration_ms"], np.integer) and int(timing["crop_duration_ms"]) == crop_ms, timing
delays = timing["cams_delays_ms"]
assert sorted(delays) == ["cam%02d" % i for i in range(1, len(names) + 1)], delays
assert all(isinstance(v, np.integer) for v in delays.values())
print("ok")
)PY";

// Prints the crop length for actionRun() to compare. The assertion requires a NumPy integer; a
// plain Python int would fail it, although it would print the same.
const char* const kTimingCrop = R"PY(
import pickle, sys, numpy as np
with open(sys.argv[1], "rb") as f:
    t = pickle.load(f)
assert isinstance(t["crop_duration_ms"], np.integer)
print(int(t["crop_duration_ms"]))
)PY";

// Prints the operations whose value is true, in the order in which the file lists them, because
// the YAML loader keeps that order. The tests use it as the expected order of the "Running"
// messages.
const char* const kSwitchedOn = R"PY(
import sys, yaml
with open(sys.argv[1]) as f:
    print(",".join(k for k, v in yaml.safe_load(f)["ops"].items() if v))
)PY";

} // namespace

// Qt Test runs the private slots in the order declared here, once per row where a matching _data
// slot exists. initTestCase() installs the engine and writes the catalogue that the others build
// on. An engine test usually goes newRunDir(), prepare(), launch(), failOnBadMessages() and
// endWorker(), because a run leaves a worker process behind.
class TestEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void calibrationRun();
    void actionRun_data();
    void actionRun();
    void reRunFromEditedTracks();
    void failures_data();
    void failures();
    void readerGone();
    void logSettings_data();
    void logSettings();
    void badCommandLine_data();
    void badCommandLine();
    void catalogue();
    void templatesHoldEveryKeyPath_data();
    void templatesHoldEveryKeyPath();
    void installLeavesForeignRootAlone();

    void generator_data();
    void generator();
    void generatorStalls_data();
    void generatorStalls();
    void editor_data();
    void editor();

private:
    QProcessEnvironment env(const QStringList& extra = {}) const;
    QString newRunDir(const QString& name, int cameras, int frames = 20);
    bool prepare(const QString& templateName, const QString& runDir, const QJsonObject& changes);
    QStringList switchedOn(const QString& settings);
    ChildRun launch(const QString& runDir, const QString& takeType, const QStringList& extraEnv = {},
                    const QStringList& extraArgs = {}, const QString& settings = {});
    void endWorker(const QString& runDir);
    void rememberWorker(const QString& runDir);
    QPair<QString, QString> expectedFailure(const QString& op) const; // code, engine error text
    bool failOnBadMessages(const ChildRun& run, QList<QJsonObject>* messages);

    // Source of the run folders, the catalogue path and the children's working folder. It lives as
    // long as the test object, so files written by one row are still there for the next unless the
    // test removes them.
    TestEnv m_env;
    // Filled once in initTestCase() and only read afterwards. m_python is the interpreter inside
    // m_root, so the launcher runs with the packages installed there and not with those of the
    // system.
    QString m_root, m_python, m_launcher, m_tables, m_catalogue;
    QJsonObject m_tableDoc;
    // Process ids noted by rememberWorker(). Entries are not taken out when endWorker() ends a
    // process, so cleanupTestCase() has to check again what a number stands for.
    QList<qint64> m_workers;
};

// Builds the environment of a child: the caller's own, without the variables that steer the
// engine, then the defaults, then extra. Later steps win, so a test can override a default, as the
// "engine missing" row does with VORN_INSTALL_ROOT.
QProcessEnvironment TestEngine::env(const QStringList& extra) const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Settings left in a developer's shell would otherwise change what the tests see. keys()
    // returns a separate list, so removing entries while walking over it is fine.
    for (const QString& k : e.keys())
        if (k.startsWith("VORN_STANDIN_") || k == "IS_VORN_DESKTOP_DEV" || k == "PYTHONPATH")
            e.remove(k);
    e.insert("VORN_INSTALL_ROOT", m_root);
    // A worker left behind by a failing test ends by itself soon.
    e.insert("VORN_STANDIN_WORKER_SECONDS", "120");
    for (const QString& kv : extra) {
        // Splits at the first '=', so the value may contain more of them. Entries are expected to
        // have the form NAME=value.
        const int eq = kv.indexOf('=');
        e.insert(kv.left(eq), kv.mid(eq + 1));
    }
    return e;
}

void TestEngine::initTestCase() {
    QVERIFY(m_env.isValid());
    QString why;
    // Nearly everything below depends on this installation. If a check in initTestCase() fails, Qt
    // Test skips the test functions, so they need not check again that these paths are filled.
    m_root = installStandinEngine(m_env, &why);
    QVERIFY2(!m_root.isEmpty(), qPrintable(why));
    m_python = m_root + "/python/bin/python3";
    m_launcher = binPath("engine/engine_host.py");
    QVERIFY(QFileInfo::exists(m_launcher));
    // The tables the build generates from the error library: the launcher's one source of them.
    m_tables = binPath("engine/ops_error_tables.json");
    QVERIFY2(QFileInfo::exists(m_tables), qPrintable(m_tables));
    m_tableDoc = readJson(m_tables);
    // Checked here because expectedFailure() would otherwise return empty strings, and the cause
    // would be hard to see from there.
    QVERIFY(m_tableDoc.value("tables").isObject());

    // Written once for the whole program run, since prepare() passes this file to its helper each
    // time it builds a settings file. catalogue() examines its contents.
    m_catalogue = m_env.path("catalogue.json");
    QProcess cat;
    cat.setProcessEnvironment(env());
    cat.start(m_python, {m_launcher, "catalogue", "--out", m_catalogue});
    QVERIFY(cat.waitForFinished(60000));
    QVERIFY2(cat.exitCode() == 0, cat.readAllStandardError().constData());
}

void TestEngine::cleanupTestCase() {
    for (qint64 pid : m_workers) {
        // The system may have given the number to another process since it was noted, and workers
        // that a test already ended are still in the list. The name is therefore compared before a
        // signal is sent.
        const QByteArray comm = readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
        if (comm == "mocap-nogui")
            ::kill(pid_t(pid), SIGTERM);
    }
}

// Deletes a folder left under the same name first. The rows of failures() and logSettings() share
// one name each, and an old log/mocap-nogui.pid would otherwise be taken for the worker of the new
// run.
QString TestEngine::newRunDir(const QString& name, int cameras, int frames) {
    const QString dir = m_env.path("runs/" + name);
    QDir(dir).removeRecursively();
    makeVideos(dir + "/videos", cameras, frames);
    for (const char* sub : {"calib", "zoroz_calib_tmp", "actor_profile", "actor_prior_obs"})
        QDir().mkpath(dir + "/" + sub);
    return dir;
}

// Writes runDir/input_settings.yaml from a template. The keys of changes are dotted paths into the
// settings. A path has to exist in the template unless it starts with "+", and a
// default-constructed QJsonValue passes a JSON null. A second call for the same folder writes to
// the same file, as reRunFromEditedTracks() relies on.
bool TestEngine::prepare(const QString& templateName, const QString& runDir, const QJsonObject& changes) {
    QByteArray err;
    const int rc = runPython(QString::fromUtf8(readFile(sourcePath("tests/engine/prepare_run.py"))),
                             {binPath("settings/" + templateName), m_catalogue, runDir,
                              QString::fromUtf8(QJsonDocument(changes).toJson(QJsonDocument::Compact)),
                              runDir + "/input_settings.yaml"},
                             nullptr, &err);
    // The caller sees just false, so the helper's error text is printed here, where it lands next
    // to the failed check.
    if (rc != 0)
        qWarning("prepare_run: %s", err.constData());
    return rc == 0;
}

// Returns an empty list when the script fails. The callers compare the result with names they
// expect, so such a failure still shows up there.
QStringList TestEngine::switchedOn(const QString& settings) {
    QByteArray out;
    if (runPython(kSwitchedOn, {settings}, &out) != 0)
        return {};
    // Splitting an empty text would give one empty name; skipping empty parts makes "nothing
    // switched on" an empty list.
    return QString::fromUtf8(out.trimmed()).split(',', Qt::SkipEmptyParts);
}

// Runs the launcher on a prepared folder and collects its messages. An empty settings argument
// means the file prepare() wrote. It does not judge the outcome; that is left to
// failOnBadMessages() and the test.
ChildRun TestEngine::launch(const QString& runDir, const QString& takeType, const QStringList& extraEnv,
                            const QStringList& extraArgs, const QString& settings) {
    QStringList args{m_launcher,       "run",
                     "--take-type",    takeType,
                     "--run-dir",      runDir,
                     "--settings",     settings.isEmpty() ? runDir + "/input_settings.yaml" : settings,
                     "--msg-fd",       "{fd}",
                     "--error-tables", m_tables};
    // Appended last on purpose. Rows of failures_data() pass --run-dir or --error-tables a second
    // time, and the later value is the one the launcher uses.
    args += extraArgs;
    ChildRun r = runWithPipe(m_python, args, env(extraEnv), m_env.path("tmp"));
    rememberWorker(runDir);
    return r;
}

// Noted at once, so that a failing check still leaves no worker behind.
void TestEngine::rememberWorker(const QString& runDir) {
    // ok stays false when there is no usable number, as for a run that failed before it started a
    // worker, and nothing is noted then.
    bool ok = false;
    const qint64 pid = QString::fromUtf8(readFile(runDir + "/log/mocap-nogui.pid")).trimmed().toLongLong(&ok);
    if (ok && !m_workers.contains(pid))
        m_workers << pid;
}

// The stand-in leaves its worker running, as the engine does; the job ends it by name. Here the
// test checks the name that the job's pattern sees and ends exactly that process.
void TestEngine::endWorker(const QString& runDir) {
    // The checks here return from this helper alone, so the test that called it continues after a
    // failure. The worker must still be running, which is why a run's worker is ended once and no
    // more.
    const QString pidText = QString::fromUtf8(readFile(runDir + "/log/mocap-nogui.pid")).trimmed();
    bool ok = false;
    const qint64 pid = pidText.toLongLong(&ok);
    QVERIFY2(ok, "the stand-in run started no worker");
    // The kernel cuts this name to 15 characters. "mocap-nogui" has 11, so it appears whole and
    // the anchored pattern below can match it.
    const QString comm = QString::fromUtf8(readFile(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed();
    QCOMPARE(comm, QStringLiteral("mocap-nogui"));
    QVERIFY(QRegularExpression("^mocap-nogui$").match(comm).hasMatch());
    // A result of 0 says that the process existed and the signal was sent; the test does not wait
    // for it to exit.
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
}

// Looks the operation up in the tables. One without an entry, such as OpsStandinProbe, falls back
// to the table that the "unknown" field names. If a level is absent the result holds empty
// strings, which failures() rejects before it compares.
QPair<QString, QString> TestEngine::expectedFailure(const QString& op) const {
    const QJsonObject tables = m_tableDoc.value("tables").toObject();
    QJsonObject table = tables.value(op).toObject();
    if (table.isEmpty())
        table = tables.value(m_tableDoc.value("unknown").toString()).toObject();
    return {table.value("default").toObject().value("code").toString(),
            table.value("engine_error_text").toString()};
}

// Returns true when the messages are good, despite its name. It calls qFail() because the QVERIFY
// macros contain a plain return and cannot be used in a function with a result. Callers wrap it in
// QVERIFY so that the test itself stops.
bool TestEngine::failOnBadMessages(const ChildRun& run, QList<QJsonObject>* messages) {
    QString why;
    // Tested first, because a killed run usually leaves a cut stream, and the complaint about that
    // would hide the real cause.
    if (run.timedOut) {
        QTest::qFail("the launcher did not end", __FILE__, __LINE__);
        return false;
    }
    if (!parseMessages(run.pipe, messages, &why)) {
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        return false;
    }
    return true;
}

void TestEngine::calibrationRun() {
    // Three cameras are needed. kCheckCalibration demands exactly three forms of calibration
    // record: Rt with image size, R and t with image size, and Rt with a frame in place of the
    // size. With three files each form occurs once.
    const QString run = newRunDir("calibration", 3);
    // The take's own camera ids; run preparation renamed the videos to cam01..cam03 in this order.
    const QJsonObject intrinsics{
        {"cam1", QJsonArray{QJsonArray{500, 0, 160}, QJsonArray{0, 500, 120}, QJsonArray{0, 0, 1}}},
        {"cam10", QJsonArray{QJsonArray{510, 0, 160}, QJsonArray{0, 505, 120}, QJsonArray{0, 0, 1}}},
        {"cam2", QJsonArray{QJsonArray{600, 0, 320}, QJsonArray{0, 600, 240}, QJsonArray{0, 0, 1}}}};
    // The end time of 2.5 s is longer than the 2.0 s of video from newRunDir(). The 2500 ms
    // expected below therefore shows that the length comes from the settings and not from the
    // files.
    QVERIFY(prepare("settings_extrinsic.yaml", run,
                    {{"ops_cfg.OpsCalibrate.cam_intrinsics", intrinsics},
                     {"ops_cfg.OpsSyncMultiviewVideos.action_end_time", 2.5}}));
    // A log file left by an earlier run is replaced.
    QVERIFY(writeTextFile(run + "/log/pipeline.log", "stale line from an earlier run\n"));

    const ChildRun r = launch(run, "Extrinsic");
    QList<QJsonObject> msgs;
    QVERIFY(failOnBadMessages(r, &msgs));
    QVERIFY2(r.exitCode == 0, r.stderrText.constData());
    const QStringList ops = switchedOn(run + "/input_settings.yaml");
    QCOMPARE(ops,
             (QStringList{"OpsSyncMultiviewVideos", "OpsTrackingCalib", "OpsCalibrate", "OpsReportCalib"}));
    // One "Running" message per operation and one final report, so four operations give five
    // messages. The size has to be checked before the loop indexes into the list.
    QCOMPARE(msgs.size(), ops.size() + 1);
    for (int i = 0; i < ops.size(); ++i) {
        QCOMPARE(msgs[i].value("cur_ops").toString(), ops[i]);
        QCOMPARE(msgs[i].value("cur_ops_message").toString(), QStringLiteral("Running"));
        QCOMPARE(msgs[i].value("error_code").toString(), QString());
    }
    QCOMPARE(msgs.last().value("pipeline_state").toString(), QStringLiteral("FINISHED"));
    QCOMPARE(msgs.last().value("cur_ops_message").toString(), QString());

    QByteArray out, err;
    // The script derives the expected picture size from the intrinsics as twice the principal
    // point: cam2 has 320 and 240, so its record must say 640 by 480. The other two have 160 and
    // 120 and must say 320 by 240.
    const int rc = runPython(kCheckCalibration,
                             {run + "/calib", QString::fromUtf8(QJsonDocument(intrinsics).toJson()),
                              run + "/videos_processed/timing.pkl", "2500"},
                             &out, &err);
    QVERIFY2(rc == 0, err.constData());
    // The application's own readers take the engine's files as they come.
    for (const QString& camId : intrinsics.keys()) {
        QString why;
        const auto calib = readCalibFile(run + "/calib/" + camId + ".pkl", &why);
        QVERIFY2(calib.has_value(), qPrintable(camId + ": " + why));
        // Extrinsic status is expected for the three record forms alike, including the one that
        // has R and t in place of Rt.
        QCOMPARE(calib->status(), CalibStatus::Extrinsic);
        QVERIFY(calib->hasK && calib->hasRt);
        QVERIFY(calib->imgWidth > 0 && calib->imgHeight > 0);
        const QJsonArray k = intrinsics.value(camId).toArray();
        // QCOMPARE allows a tiny relative difference between doubles. Against zero that leaves no
        // room, so the zero entries of K must come back as exact zeros. The loop variable r hides
        // the ChildRun of the same name.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(calib->K.at(r, c), k.at(r).toArray().at(c).toDouble());
    }
    const vorn::formats::PyValue timing = vorn::formats::readPickleFile(
        (run + "/videos_processed/timing.pkl").toStdString(), vorn::formats::FileKind::TimingPickle);
    QVERIFY(timing.get("crop_duration_ms") && timing.get("crop_duration_ms")->toInt64().has_value());
    const vorn::formats::PyValue* delays = timing.get("cams_delays_ms");
    QVERIFY(delays && delays->isDict() && delays->asDict().size() == 3);
    for (const auto& [cam, delay] : delays->asDict())
        QVERIFY2(delay.toInt64().has_value(), cam.asStr().c_str());
    QVERIFY(!filesIn(run + "/calib_quality").isEmpty());
    const QStringList viz = filesIn(run + "/calib_detect_viz_debug", {"*.avi"});
    QCOMPARE(viz.size(), 3);
    cv::VideoCapture cap((run + "/calib_detect_viz_debug/" + viz.first()).toStdString());
    QVERIFY(cap.isOpened());
    // The frame count comes from the container, so a frame is also decoded below to show that the
    // video can really be played.
    QVERIFY(cap.get(cv::CAP_PROP_FRAME_COUNT) >= 2);
    cv::Mat frame;
    QVERIFY(cap.read(frame) && !frame.empty());

    const QByteArray log = readFile(run + "/log/pipeline.log");
    // The full path is part of the expected text, so the line must come from this run and from the
    // settings file that was passed.
    QVERIFY(log.contains("worker process: has been spawned settings_path = " +
                         (run + "/input_settings.yaml").toUtf8()));
    QVERIFY(!log.contains("stale line"));
    endWorker(run);
}

// glbFiles must be in name order, because actionRun() compares it with a sorted folder listing.
// durationMs is checked twice, against the timing file and against the Timeline of each converted
// scene.
void TestEngine::actionRun_data() {
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<QStringList>("glbFiles");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<bool>("profileGiven");

    // The end time of 3.2 s gives the 3200 ms. Two actors and ball tracking account for the two
    // actor files and ball_1.glb; main_vornia.glb is expected in the other rows too.
    QTest::addRow("M1, two actors and a ball")
        << "settings_action.yaml"
        << QJsonObject{{"ops_cfg.OpsZoroz.max_actor_number", 2},
                       {"ops.OpsOnlineBallTracking", true},
                       {"ops.OpsMarkersToBlend", true},
                       {"ops_cfg.OpsSyncMultiviewVideos.action_end_time", 3.2}}
        << QStringList{"actor1_vornia.glb", "actor2_vornia.glb", "ball_1.glb", "main_vornia.glb"} << 3200
        << false;
    // No end time is set here, so the length follows from the videos: 20 frames at 10 per second
    // are 2000 ms.
    QTest::addRow("M2, one actor, take length from the videos")
        << "settings_action_m2.yaml"
        << QJsonObject{{"ops_cfg.OpsBlendFilesCreation.inputs.props_dir", QJsonValue()}}
        << QStringList{"actor1_vornia.glb", "main_vornia.glb"} << 2000 << false;
    // The length is the difference of both times: 1.7 s minus 0.5 s is 1200 ms. The null props_dir
    // belongs to a run without a ball.
    QTest::addRow("M1 with the profile skeleton given")
        << "settings_action.yaml"
        << QJsonObject{{"ops_cfg.OpsBlenderFBXExport.inputs.props_dir", QJsonValue()},
                       {"ops_cfg.OpsSyncMultiviewVideos.action_start_time", 0.5},
                       {"ops_cfg.OpsSyncMultiviewVideos.action_end_time", 1.7}}
        << QStringList{"actor1_vornia.glb", "main_vornia.glb"} << 1200 << true;
}

void TestEngine::actionRun() {
    QFETCH(QString, templateName);
    QFETCH(QJsonObject, changes);
    QFETCH(QStringList, glbFiles);
    QFETCH(int, durationMs);
    QFETCH(bool, profileGiven);

    // Turns the row name into a folder name: "M1, two actors and a ball" becomes
    // "M1_two_actors_and_a_ball". Each row thus keeps its own folder, which can be looked at
    // separately while the test runs.
    const QString run = newRunDir(QString(QTest::currentDataTag()).replace(' ', '_').remove(','), 3);
    QVERIFY(runPython(kWriteCalibs, {run + "/calib", "3"}) == 0);
    const QString givenProfile = run + "/actor_profile/1_Ana.json";
    if (profileGiven)
        QVERIFY(writeTextFile(givenProfile, R"({"joints": [{"name": "Hips"}], "actor_id": 1})"));
    QVERIFY(prepare(templateName, run, changes));

    const ChildRun r = launch(run, "Action");
    QList<QJsonObject> msgs;
    QVERIFY(failOnBadMessages(r, &msgs));
    QVERIFY2(r.exitCode == 0, r.stderrText.constData());
    const QStringList ops = switchedOn(run + "/input_settings.yaml");
    QVERIFY(ops.contains("OpsZoroz"));
    // Must come before the loop, which reads msgs at the indexes of ops.
    QCOMPARE(msgs.size(), ops.size() + 1);
    for (int i = 0; i < ops.size(); ++i) {
        QCOMPARE(msgs[i].value("cur_ops").toString(), ops[i]);
        QCOMPARE(msgs[i].value("pipeline_state").toString(), QStringLiteral("RUNNING"));
    }
    QCOMPARE(msgs.last().value("pipeline_state").toString(), QStringLiteral("FINISHED"));
    endWorker(run);

    QByteArray crop;
    QVERIFY(runPython(kTimingCrop, {run + "/videos_processed/timing.pkl"}, &crop) == 0);
    QCOMPARE(crop.trimmed().toInt(), durationMs);
    QCOMPARE(filesIn(run + "/pose2d_track"), (QStringList{"cam01.json", "cam02.json", "cam03.json"}));
    QCOMPARE(filesIn(run + "/zoroz_viz_debug", {"*.avi"}).size(), 3);

    const QStringList profiles = filesIn(run + "/actor_profile", {"*.json"});
    // Exactly one profile in both cases. With a given profile this means that the engine added
    // none of its own; without one it means that it wrote its own, whose joints are then checked
    // for "Mid_Ear".
    QCOMPARE(profiles.size(), 1);
    if (profileGiven) {
        QCOMPARE(run + "/actor_profile/" + profiles.first(), givenProfile);
    } else {
        const QJsonArray joints =
            readJson(run + "/actor_profile/" + profiles.first()).value("joints").toArray();
        QVERIFY(std::any_of(joints.begin(), joints.end(),
                            [](const QJsonValue& j) { return j.toObject().value("name") == "Mid_Ear"; }));
    }

    // Every GLB converts to exactly one QML scene whose Timeline spans the take.
    QCOMPARE(filesIn(run + "/blender", {"*.glb"}), glbFiles);
    const QString balsam = QLibraryInfo::path(QLibraryInfo::BinariesPath) + "/balsam";
    QVERIFY(QFileInfo(balsam).isExecutable());
    for (const QString& glb : glbFiles) {
        // A folder per GLB, so that the listing of QML files below can hold nothing from another
        // conversion.
        const QString outDir = run + "/converted/" + QFileInfo(glb).completeBaseName();
        QDir().mkpath(outDir);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(balsam, {"-o", outDir, run + "/blender/" + glb});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAll().constData());
        const QStringList qml = filesIn(outDir, {"*.qml"});
        // balsam writes the scene with a capital first letter, as QML requires for a type name:
        // actor1_vornia.glb becomes Actor1_vornia.qml.
        QString expected = QFileInfo(glb).completeBaseName() + ".qml";
        expected[0] = expected[0].toUpper();
        QCOMPARE(qml, QStringList{expected});
        const QString text = QString::fromUtf8(readFile(outDir + "/" + expected));
        // [^}] keeps the match inside the Timeline block, up to its first closing brace, so frame
        // numbers from elsewhere in the scene cannot be picked up. startFrame has to come before
        // endFrame.
        const auto m = QRegularExpression(R"(Timeline\s*\{[^}]*?startFrame:\s*(\d+)[^}]*?endFrame:\s*(\d+))")
                           .match(text);
        QVERIFY2(m.hasMatch(), qPrintable(glb));
        QCOMPARE(m.captured(1).toInt(), 0);
        // The end frame is compared directly with milliseconds. One unit of rounding is accepted,
        // so 3200 allows 3199 to 3201.
        QVERIFY2(qAbs(m.captured(2).toInt() - durationMs) <= 1,
                 qPrintable(glb + " ends at " + m.captured(2)));
        QVERIFY(!filesIn(outDir + "/animations", {"*.qad"}).isEmpty());
    }
}

void TestEngine::reRunFromEditedTracks() {
    // Edit, then Update: the editor's tracks replace the engine's, and a run with input copying, sync
    // and tracking off rebuilds the animations from them.
    const QString run = newRunDir("rerun", 2, 10);
    QVERIFY(runPython(kWriteCalibs, {run + "/calib", "2"}) == 0);
    // Base changes for both runs of this test. The second run adds to a copy, so the two differ
    // just in the operations switched off.
    const QJsonObject noBall{{"ops_cfg.OpsBlenderFBXExport.inputs.props_dir", QJsonValue()},
                             {"ops_cfg.OpsSyncMultiviewVideos.action_end_time", 1.5}};
    QVERIFY(prepare("settings_action.yaml", run, noBall));
    ChildRun r = launch(run, "Action");
    QCOMPARE(r.exitCode, 0);
    // Ended before the second launch, because both runs use the same folder and the process id is
    // read from the same path in it.
    endWorker(run);

    // QFile::copy() does not create folders, so the backup folder is made first. The editor reads
    // from it and writes to a third folder, which leaves the tracks the engine uses alone until
    // the loop below replaces them.
    QDir().mkpath(run + "/pose2d_track_backup");
    for (const QString& f : filesIn(run + "/pose2d_track"))
        QVERIFY(QFile::copy(run + "/pose2d_track/" + f, run + "/pose2d_track_backup/" + f));
    const ChildRun edit =
        runWithPipe(m_root + "/bin/vorn-editor",
                    {"--dir_root", run, "--target", "actor", "--n_objects", "1", "--i_tracks_dir_name",
                     "pose2d_track_backup", "--o_tracks_dir_name", "pose2d_track_edited", "--status_fd",
                     "{fd}", "--log_path", run + "/log/editor.log"},
                    env(), m_env.path("tmp"));
    QCOMPARE(edit.exitCode, 0);
    for (const QString& f : filesIn(run + "/pose2d_track_edited")) {
        // QFile::copy() refuses to overwrite, so the old file goes first. Because the removal is
        // checked, an edited file without a counterpart in pose2d_track fails the test.
        QVERIFY(QFile::remove(run + "/pose2d_track/" + f));
        QVERIFY(QFile::copy(run + "/pose2d_track_edited/" + f, run + "/pose2d_track/" + f));
    }
    // The animations of the first run are deleted, so the GLB files found at the end can only come
    // from the second.
    QVERIFY(QDir(run + "/blender").removeRecursively());

    QJsonObject rerun = noBall;
    for (const char* off : {"ops.OpsInputVideosAudios", "ops.OpsSyncMultiviewVideos", "ops.OpsZoroz"})
        rerun.insert(off, false);
    // Starts again from the template and replaces input_settings.yaml. The changes of the first
    // run take part again because noBall was copied into rerun.
    QVERIFY(prepare("settings_action.yaml", run, rerun));
    r = launch(run, "Action");
    QList<QJsonObject> msgs;
    QVERIFY(failOnBadMessages(r, &msgs));
    QVERIFY2(r.exitCode == 0, r.stderrText.constData());
    QStringList ran;
    // Leaves out the last message, the final report, whose cur_ops is not compared as an operation
    // that ran.
    for (const QJsonObject& m : msgs.mid(0, msgs.size() - 1))
        ran << m.value("cur_ops").toString();
    QCOMPARE(ran, (QStringList{"OpsPrepKalmanData", "OpsKalman", "OpsBlenderFBXExport", "OpsVisualization"}));
    QCOMPARE(msgs.last().value("pipeline_state").toString(), QStringLiteral("FINISHED"));
    // The file names alone would look the same for either kind of track; this flag is what shows
    // that the second run used the edited ones.
    QVERIFY(readJson(run + "/kalman/pose3d.json").value("from_edited_tracks").toBool());
    QCOMPARE(filesIn(run + "/blender", {"*.glb"}), (QStringList{"actor1_vornia.glb", "main_vornia.glb"}));
    endWorker(run);
}

void TestEngine::failures_data() {
    QTest::addColumn<QStringList>("extraEnv");
    QTest::addColumn<QStringList>("extraArgs");
    QTest::addColumn<QString>("settings");     // "" = the prepared file
    QTest::addColumn<QString>("failedOp");     // "" = the launcher's own failure ("FAILED")
    QTest::addColumn<QString>("messageStart"); // "" = the tables' engine error text of failedOp
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("finalReport");

    QTest::addRow("operation fails") << QStringList{"VORN_STANDIN_ENGINE_FAIL_AT=OpsCalibrate"}
                                     << QStringList{} << ""
                                     << "OpsCalibrate"
                                     << "" << 1 << true;
    // The value "probe" is not a path: failures() takes it as the order to add OpsStandinProbe to
    // the prepared settings. The expected code and text then come from the fallback in
    // expectedFailure().
    QTest::addRow("operation unknown to the tables fails") << QStringList{} << QStringList{} << "probe"
                                                           << "OpsStandinProbe"
                                                           << "" << 1 << true;
    QTest::addRow("pipeline raises") << QStringList{"VORN_STANDIN_ENGINE_RAISE_AT=OpsTrackingCalib"}
                                     << QStringList{} << ""
                                     << ""
                                     << "stand-in engine: injected exception in OpsTrackingCalib" << 1
                                     << true;
    QTest::addRow("pipeline returns without a final report")
        << QStringList{"VORN_STANDIN_ENGINE_NO_FINAL=return"} << QStringList{} << ""
        << ""
        << "The processing engine ended without reporting a final state" << 1 << true;
    // The process exits with 0 although the run did not report an end. The exit code alone
    // therefore does not prove success; the last message has to be read as well.
    QTest::addRow("engine process ends without a final report")
        << QStringList{"VORN_STANDIN_ENGINE_NO_FINAL=exit"} << QStringList{} << ""
        << ""
        << "" << 0 << false;
    QTest::addRow("engine missing") << QStringList{"VORN_INSTALL_ROOT=/nonexistent/vornia"} << QStringList{}
                                    << ""
                                    << "" << QString(kImportFailure) + "No module named 'zoroz_base'" << 1
                                    << true;
    // The import is expected to fail even though env() still passes a valid install root. The text
    // after the prefix is left open here.
    QTest::addRow("developer mode ignores the install root")
        << QStringList{"IS_VORN_DESKTOP_DEV=1"} << QStringList{} << ""
        << "" << QString(kImportFailure) << 1 << true;
    QTest::addRow("run folder missing") << QStringList{} << QStringList{"--run-dir", "/nonexistent/run"} << ""
                                        << ""
                                        << "Run folder not found: /nonexistent/run" << 1 << true;
    // The path of the settings file lies in the temporary folder and differs between test runs, so
    // the expected text stops before it.
    QTest::addRow("settings file missing") << QStringList{} << QStringList{} << "missing"
                                           << ""
                                           << "Engine settings file not found: " << 1 << true;
    QTest::addRow("error tables missing")
        << QStringList{} << QStringList{"--error-tables", "/nonexistent/t.json"} << ""
        << ""
        << "Failed to read the engine error tables /nonexistent/t.json" << 1 << true;
}

void TestEngine::failures() {
    QFETCH(QStringList, extraEnv);
    QFETCH(QStringList, extraArgs);
    QFETCH(QString, settings);
    QFETCH(QString, failedOp);
    QFETCH(QString, messageStart);
    QFETCH(int, exitCode);
    QFETCH(bool, finalReport);

    const QString run = newRunDir("failure", 2, 5);
    const QJsonObject k{
        {"a", QJsonArray{QJsonArray{500, 0, 160}, QJsonArray{0, 500, 120}, QJsonArray{0, 0, 1}}},
        {"b", QJsonArray{QJsonArray{500, 0, 160}, QJsonArray{0, 500, 120}, QJsonArray{0, 0, 1}}}};
    QJsonObject changes{{"ops_cfg.OpsCalibrate.cam_intrinsics", k},
                        {"ops_cfg.OpsSyncMultiviewVideos.action_end_time", 1.0}};
    // The "+" tells the helper to add a path that the template does not have; without it the
    // helper would refuse.
    if (settings == "probe")
        changes.insert("+ops.OpsStandinProbe", true);
    QVERIFY(prepare("settings_extrinsic.yaml", run, changes));
    // An empty string makes launch() use the prepared file; only the "missing" row passes a path
    // of its own.
    const QString settingsPath = settings == "missing" ? run + "/no_such_settings.yaml" : QString();

    const ChildRun r = launch(run, "Extrinsic", extraEnv, extraArgs, settingsPath);
    QList<QJsonObject> msgs;
    QVERIFY(failOnBadMessages(r, &msgs));
    // Checked before the exit code, which has a meaning only after a normal exit.
    QCOMPARE(r.exitStatus, QProcess::NormalExit);
    QVERIFY2(r.exitCode == exitCode, r.stderrText.constData());
    // last() must not be called on an empty list, and parseMessages() accepts a stream without
    // messages.
    QVERIFY(!msgs.isEmpty());
    const QJsonObject last = msgs.last();
    // Only the last message may end the run.
    for (int i = 0; i + 1 < msgs.size(); ++i)
        QCOMPARE(msgs[i].value("pipeline_state").toString(), QStringLiteral("RUNNING"));
    // The "exit" row ends here: its last message still says RUNNING, and its worker was started,
    // so it has to be ended before the return.
    if (!finalReport) {
        QCOMPARE(last.value("pipeline_state").toString(), QStringLiteral("RUNNING"));
        endWorker(run);
        return;
    }
    QCOMPARE(last.value("pipeline_state").toString(), QStringLiteral("FAILED"));
    if (!failedOp.isEmpty()) {
        const auto [code, text] = expectedFailure(failedOp);
        // Two empty strings would compare as equal below, so a broken lookup in the tables could
        // pass unnoticed without this.
        QVERIFY(!code.isEmpty() && !text.isEmpty());
        QCOMPARE(last.value("cur_ops").toString(), failedOp);
        QCOMPARE(last.value("error_code").toString(), code);
        QCOMPARE(last.value("cur_ops_message").toString(), text);
        QCOMPARE(msgs[msgs.size() - 2].value("cur_ops").toString(), failedOp); // its "Running" came first
    } else {
        QCOMPARE(last.value("cur_ops").toString(), QStringLiteral("FAILED"));
        QCOMPARE(last.value("error_code").toString(), QString(kUnknownCode));
        QVERIFY2(last.value("cur_ops_message").toString().startsWith(messageStart),
                 qPrintable(last.value("cur_ops_message").toString()));
    }
    // Rows that fail early, such as the one without an engine, start no worker and write no pid
    // file, while the later failures do leave one.
    if (QFileInfo::exists(run + "/log/mocap-nogui.pid"))
        endWorker(run);
}

void TestEngine::readerGone() {
    // The application went away: the first report cannot be delivered and the run stops there.
    const QString run = newRunDir("reader_gone", 2, 5);
    QVERIFY(prepare("settings_extrinsic.yaml", run, {}));
    QStringList args{m_launcher,  "run",  "--take-type",    "Extrinsic",
                     "--run-dir", run,    "--settings",     run + "/input_settings.yaml",
                     "--msg-fd",  "{fd}", "--error-tables", m_tables};
    // Calls runWithPipe() directly, since launch() has no way to close the reader. That is also
    // why the worker must be noted by hand in the next line.
    const ChildRun r = runWithPipe(m_python, args, env(), m_env.path("tmp"), true);
    rememberWorker(run);
    // A code of its own: 1 is used for failed runs and 2 for a bad command line. The timing file
    // must be absent, which shows that the run stopped before the sync step left its result.
    QCOMPARE(r.exitCode, 3);
    QVERIFY(!QFileInfo::exists(run + "/videos_processed/timing.pkl"));
    // Succeeds only if a worker was started, so the engine was already up when the first report
    // failed.
    endWorker(run);
}

void TestEngine::logSettings_data() {
    QTest::addColumn<QByteArray>("settings"); // empty: no log settings file
    QTest::addColumn<QString>("logFile");
    QTest::addColumn<QByteArray>("logged");
    QTest::addRow("missing") << QByteArray() << "pipeline.log" << QByteArray("cannot use the log settings");
    // The row expects the directory part of the handler's file name to be dropped, so that
    // "../../escaped.log" ends up as escaped.log in the run's log folder.
    QTest::addRow("handler file outside the log folder")
        << QByteArray("version: 1\nhandlers:\n  file_handler:\n    class: logging.FileHandler\n"
                      "    filename: ../../escaped.log\nroot:\n  level: INFO\n  handlers: [file_handler]\n")
        << "escaped.log" << QByteArray("worker process: has been spawned");
}

void TestEngine::logSettings() {
    // The log set-up never costs the run, and its files stay in the run's log folder.
    QFETCH(QByteArray, settings);
    QFETCH(QString, logFile);
    QFETCH(QByteArray, logged);
    const QString run = newRunDir("log_settings", 2, 5);
    const QJsonObject k{
        {"a", QJsonArray{QJsonArray{500, 0, 160}, QJsonArray{0, 500, 120}, QJsonArray{0, 0, 1}}},
        {"b", QJsonArray{QJsonArray{500, 0, 160}, QJsonArray{0, 500, 120}, QJsonArray{0, 0, 1}}}};
    QVERIFY(prepare("settings_extrinsic.yaml", run, {{"ops_cfg.OpsCalibrate.cam_intrinsics", k}}));
    const QString logSettings = m_env.path("log_settings.yaml");
    // The path is the same for both rows, so a file from an earlier one must go. The "missing" row
    // writes none, yet still passes the path on the command line.
    QFile::remove(logSettings);
    if (!settings.isEmpty())
        QVERIFY(writeTextFile(logSettings, settings));
    const ChildRun r = launch(run, "Extrinsic", {}, {"--log-settings", logSettings});
    QList<QJsonObject> msgs;
    QVERIFY(failOnBadMessages(r, &msgs));
    QVERIFY2(r.exitCode == 0, r.stderrText.constData());
    QCOMPARE(msgs.last().value("pipeline_state").toString(), QStringLiteral("FINISHED"));
    QVERIFY2(readFile(run + "/log/" + logFile).contains(logged), qPrintable(run + "/log/" + logFile));
    // Seen from runs/log_settings/log, "../../escaped.log" would be runs/escaped.log. That place
    // and the one a folder higher must stay empty.
    QVERIFY(!QFileInfo::exists(m_env.path("runs/escaped.log")) &&
            !QFileInfo::exists(m_env.path("escaped.log")));
    endWorker(run);
}

void TestEngine::badCommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stderrPart");
    QTest::addRow("no descriptor") << QStringList{"--take-type", "Action",     "--run-dir",
                                                  "/tmp",        "--settings", "x"}
                                   << "--msg-fd";
    // 97 stands for a descriptor that nobody opened in the child; the launcher should notice this
    // before it starts the run.
    QTest::addRow("descriptor not open")
        << QStringList{"--take-type", "Action", "--run-dir", "/tmp", "--settings", "x", "--msg-fd", "97"}
        << "not an open descriptor";
    QTest::addRow("descriptor read-only") << QStringList{"--take-type", "Action", "--run-dir", "/tmp",
                                                         "--settings",  "x",      "--msg-fd",  "{readfd}"}
                                          << "not open for writing";
    QTest::addRow("unknown take type")
        << QStringList{"--take-type", "Bogus", "--run-dir", "/tmp", "--settings", "x", "--msg-fd", "{fd}"}
        << "invalid choice";
}

void TestEngine::badCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(QString, stderrPart);
    int other[2];
    // pipe() does not set close-on-exec, unlike the pipe2() call in runWithPipe(), and here that
    // is needed: the descriptor has to survive exec for the launcher to find it open but not
    // writable.
    QCOMPARE(::pipe(other), 0); // a read end the child inherits
    args.replaceInStrings("{readfd}", QString::number(other[0]));
    // Does not use launch(), which would add a valid descriptor and take type and so hide the
    // mistakes under test. "{fd}" is still filled in by runWithPipe().
    const ChildRun r = runWithPipe(m_python, QStringList{m_launcher, "run"} + args, env(), m_env.path("tmp"));
    ::close(other[0]);
    ::close(other[1]);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.stderrText.contains(stderrPart.toUtf8()), r.stderrText.constData());
    // The arguments are rejected before anything is reported, so the pipe stays empty even in the
    // row that passes a good descriptor.
    QVERIFY(r.pipe.isEmpty());
}

void TestEngine::catalogue() {
    const QJsonObject doc = readJson(m_catalogue);
    const QJsonObject ops = doc.value("operations").toObject();
    QCOMPARE(doc.value("errors").toObject().size(), 0);
    // The Kalman defaults do not validate (their frame rate is a run-time value) and are still there.
    for (const char* name : {"OpsPrepKalmanData", "OpsKalman", "OpsKalmanV2", "OpsPrepKalmanV2"}) {
        QVERIFY2(ops.contains(name), name);
        // isNull() is false for a key that does not exist, so this requires fps to be present with
        // the value null.
        QVERIFY(ops.value(name).toObject().value("fps").isNull());
    }
    QCOMPARE(ops.value("OpsCalibrate").toObject().value("capture_area_type").toString(),
             QStringLiteral("normal"));

    QProcess p;
    p.setProcessEnvironment(env({"VORN_INSTALL_ROOT=/nonexistent/vornia"}));
    // Run without --out, so a catalogue would go to stdout. That has to stay empty on failure, so
    // that a reader of stdout cannot take an error text for a catalogue.
    p.start(m_python, {m_launcher, "catalogue"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().startsWith(kImportFailure));
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

void TestEngine::templatesHoldEveryKeyPath_data() {
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QStringList>("paths");
    // Paths that the three templates have in common; each row adds its own. When run preparation
    // starts to write a new path, it belongs in the rows of the templates concerned.
    const QStringList sync{"ops.OpsSyncMultiviewVideos",
                           "ops_cfg.OpsSyncMultiviewVideos.action_start_time",
                           "ops_cfg.OpsSyncMultiviewVideos.action_end_time",
                           "ops_cfg.OpsSyncMultiviewVideos.timecode",
                           "ops_cfg.OpsSyncMultiviewVideos.search_win",
                           "ops_cfg.OpsSyncMultiviewVideos.manual_sync.active",
                           "ops_cfg.OpsSyncMultiviewVideos.manual_sync.base_ss",
                           "ops_cfg.OpsSyncMultiviewVideos.manual_sync.duration",
                           "ops.OpsInputVideosAudios",
                           "ops_cfg.OpsInputVideosAudios.is_gopro"};
    QTest::addRow("settings_action.yaml")
        << "settings_action.yaml"
        << sync + QStringList{"ops_cfg.OpsZoroz.ZorozCppParams.PoseModelMaxBs",
                              "ops_cfg.OpsBlenderFBXExport.camera_model",
                              "ops.OpsZoroz",
                              "ops_cfg.OpsZoroz.max_actor_number",
                              "ops.OpsMdcTracking",
                              "ops_cfg.OpsMdcTracking.max_people",
                              "ops.OpsHand3dPoseOnTracks",
                              "ops_cfg.OpsBlenderFBXExport.import_fingers",
                              "ops_cfg.OpsBlenderFBXExport.inputs.fingers_dir",
                              "ops.OpsOnlineBallTracking",
                              "ops.OpsMarkersToBlend",
                              "ops_cfg.OpsBlenderFBXExport.inputs.props_dir",
                              "ops.OpsPrepKalmanData",
                              "ops.OpsKalman",
                              "ops.OpsBlenderFBXExport"};
    QTest::addRow("settings_action_m2.yaml")
        << "settings_action_m2.yaml"
        << sync + QStringList{"ops_cfg.OpsZoroz.ZorozCppParams.PoseModelMaxBs",
                              "ops.OpsZoroz",
                              "ops_cfg.OpsZoroz.max_actor_number",
                              "ops.OpsMdcTracking",
                              "ops_cfg.OpsMdcTracking.max_people",
                              "ops.OpsHandsGen2",
                              "ops_cfg.OpsBlendFilesCreation.import_fingers",
                              "ops_cfg.OpsBlendFilesCreation.inputs.fingers_dir",
                              "ops.OpsOnlineBallTracking",
                              "ops.OpsMarkersToBlend",
                              "ops_cfg.OpsBlendFilesCreation.inputs.props_dir",
                              "ops.OpsPrepKalmanV2",
                              "ops.OpsKalmanV2",
                              "ops.OpsBlendFilesCreation",
                              "ops.OpsAnimationFilesExports"};
    QTest::addRow("settings_extrinsic.yaml")
        << "settings_extrinsic.yaml"
        << sync + QStringList{"ops_cfg.OpsTrackingCalib.CalibCppParams.PoseModelMaxBs",
                              "ops_cfg.OpsCalibrate.subject_height", "ops_cfg.OpsCalibrate.capture_area_type",
                              "ops_cfg.OpsCalibrate.cam_intrinsics"};
}

void TestEngine::templatesHoldEveryKeyPath() {
    QFETCH(QString, templateName);
    QFETCH(QStringList, paths);
    // Makes the last check of this test meaningful: the placeholder folder must be in the template
    // for its absence from the prepared file to prove that it was replaced.
    QVERIFY(readFile(binPath("settings/" + templateName)).contains("~/ROZ_projects"));
    // Every path that run preparation writes exists (the helper refuses to add one), and every
    // operation without parameters in the template has catalogue defaults.
    QJsonObject changes;
    // Paths under "ops." are switches and get true, the others get 1; "ops_cfg." does not start
    // with "ops." because of the underscore. The values need not make sense, since no run is
    // started with this file.
    for (const QString& p : paths)
        changes.insert(p, QJsonValue(p.startsWith("ops.") ? QJsonValue(true) : QJsonValue(1)));
    const QString run = m_env.path("keypaths");
    QDir().mkpath(run);
    QVERIFY(prepare(templateName, run, changes));
    QVERIFY(!readFile(run + "/input_settings.yaml").contains("~/ROZ_projects"));
}

// The installer must refuse a folder that already holds a python tree it did not make. Besides the
// exit code, the test checks that the file kept its content and that no bin folder was added.
void TestEngine::installLeavesForeignRootAlone() {
    const QString root = m_env.path("foreign-root");
    QVERIFY(writeTextFile(root + "/python/lib/real_engine.txt", "not ours"));
    QProcess install;
    install.start("bash", {sourcePath("tools/standin-engine/install.sh"), root});
    QVERIFY(install.waitForFinished(60000));
    QCOMPARE(install.exitCode(), 1);
    QVERIFY(install.readAllStandardError().contains("not touching it"));
    QCOMPARE(readFile(root + "/python/lib/real_engine.txt"), QByteArray("not ours"));
    QVERIFY(!QFileInfo::exists(root + "/bin"));
}

// --- generator ---------------------------------------------------------------------------------

void TestEngine::generator_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("existingEngine");
    QTest::addColumn<bool>("settingsReadable");
    QTest::addColumn<bool>("modelsOverride");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<int>("engines");

    // The count of 4 comes from the settings that generator() writes: body with batch sizes 1, 4
    // and 8, and hands with 1.
    QTest::addRow("builds every engine asked for")
        << "ok" << false << true << true << 0 << "completed:100" << 4;
    QTest::addRow("keeps engines that exist") << "ok" << true << true << true << 0 << "completed:100" << 4;
    QTest::addRow("default engines folder") << "ok" << false << true << false << 0 << "completed:100" << 4;
    QTest::addRow("fails") << "fail" << false << true << true << 1 << "error:" << 1;
    // Exit code and last line are the same as for a full success, and only the number of engine
    // files tells them apart. A caller has to count the files.
    QTest::addRow("reports completion with one missing")
        << "short" << false << true << true << 0 << "completed:100" << 3;
    QTest::addRow("ends early") << "exit" << false << true << true << 0 << "started:0" << 0;
    // Fails before it starts, which is why this is the one row whose progress file does not begin
    // with "started:0".
    QTest::addRow("unreadable settings") << "ok" << false << false << true << 2 << "error:0" << 0;
}

void TestEngine::generator() {
    QFETCH(QString, mode);
    QFETCH(bool, existingEngine);
    QFETCH(bool, settingsReadable);
    QFETCH(bool, modelsOverride);
    QFETCH(int, exitCode);
    QFETCH(QString, lastLine);
    QFETCH(int, engines);

    const QString dir = m_env.path("gen");
    QDir(dir).removeRecursively();
    const QString models = modelsOverride ? dir + "/models" : m_env.path("data") + "/Vornia/ZorozApp/models";
    // The default models folder lies outside dir, so clearing dir does not clear it. Engines left
    // there by an earlier row would spoil the count.
    QDir(models).removeRecursively();
    const QString ini = dir + "/trt_gen_lite.ini";
    // Two listed models with 1,4,8 and "1," (a trailing comma), one listed without a section, one
    // section that is not listed: four engines.
    QVERIFY(writeTextFile(ini, "[tensorrt]\ntrt_gen_models = \" body , hands,ghost\"\n\n[body]\n"
                               "opt_batch_sizes = \"1,4,8\"\n\n[hands]\nopt_batch_sizes = 1,\n\n"
                               "[unlisted]\nopt_batch_sizes = 2\n"));
    // The text "old" cannot be mistaken for a newly built engine, so the comparison at the end of
    // the test shows whether the file was overwritten.
    if (existingEngine)
        QVERIFY(writeTextFile(models + "/body_bs4.engine", "old"));
    const QString progress = dir + "/trt_gen_log/trt_gen_progress.txt";

    QStringList e{"VORN_STANDIN_GEN_MODE=" + mode};
    if (modelsOverride)
        e << "VORN_STANDIN_MODELS_DIR=" + models;
    QProcess p;
    p.setProcessEnvironment(env(e));
    p.start(m_root + "/bin/zoroz-trt-generator",
            {"-s", settingsReadable ? ini : dir + "/missing.ini", "-l", progress});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), exitCode);
    const QList<QByteArray> lines = readFile(progress).trimmed().split('\n');
    QVERIFY(lines.last().startsWith(lastLine.toUtf8()));
    if (exitCode != 2)
        QCOMPARE(lines.first(), QByteArray("started:0"));
    int previous = 0;
    // Each line is a word, one colon and a number, and the numbers may repeat but not fall. Since
    // previous starts at 0, a negative value fails too.
    for (const QByteArray& l : lines) {
        QCOMPARE(l.count(':'), 1);
        bool ok = false;
        const int value = l.split(':').last().toInt(&ok);
        QVERIFY(ok && value >= previous);
        previous = value;
    }
    QCOMPARE(filesIn(models, {"*.engine"}).size(), engines);
    if (existingEngine)
        QCOMPARE(readFile(models + "/body_bs4.engine"), QByteArray("old"));
}

void TestEngine::generatorStalls_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("progressSoFar"); // empty: no progress file at all
    QTest::addRow("never reports") << "stall" << QByteArray();
    QTest::addRow("hangs after starting") << "hang" << QByteArray("started:0\n");
}

void TestEngine::generatorStalls() {
    QFETCH(QString, mode);
    QFETCH(QByteArray, progressSoFar);
    const QString dir = m_env.path("gen-stall");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString progress = dir + "/progress.txt";
    QProcess p;
    p.setProcessEnvironment(
        env({"VORN_STANDIN_GEN_MODE=" + mode, "VORN_STANDIN_MODELS_DIR=" + dir + "/models"}));
    p.start(m_root + "/bin/zoroz-trt-generator",
            {"-s", binPath("settings/trt_gen_lite.ini"), "-l", progress});
    QVERIFY(p.waitForStarted());
    // A stalled generator is one the caller has to stop: it is still there after a while.
    QVERIFY(!p.waitForFinished(1500));
    QCOMPARE(readFile(progress), progressSoFar);
    // Tells an absent progress file from an empty one, which the comparison of the contents alone
    // might not.
    QCOMPARE(QFileInfo::exists(progress), !progressSoFar.isEmpty());
    // Killed and waited for, so that the stalled process does not outlive the test row.
    p.kill();
    QVERIFY(p.waitForFinished());
}

// --- editor --------------------------------------------------------------------------------------

void TestEngine::editor_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("withTracks");
    QTest::addColumn<QString>("inputDirName");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("exitCode"); // -1: killed by a signal
    QTest::addColumn<bool>("writesTracks");

    QTest::addRow("edits") << "ok" << true << "pose2d_track_backup"
                           << QStringList{"LOADING", "RUNNING", "FINISHED"} << 0 << true;
    // The editor may repeat a status or send a word nobody knows. The test expects the lines to
    // arrive complete and in order, so coping with "HELLO" is left to the reader of the pipe.
    QTest::addRow("split, repeated and unknown lines")
        << "chatty" << true << "pose2d_track_backup"
        << QStringList{"LOADING", "RUNNING", "RUNNING", "HELLO", "FINISHED"} << 0 << true;
    QTest::addRow("fails") << "fail" << true << "pose2d_track_backup" << QStringList{"LOADING", "FAILED"} << 1
                           << false;
    // The stream just stops after RUNNING, with no closing status. The signal exit is what tells
    // the caller that something went wrong.
    QTest::addRow("crashes") << "crash" << true << "pose2d_track_backup" << QStringList{"LOADING", "RUNNING"}
                             << -1 << false;
    QTest::addRow("no input tracks") << "ok" << false << "pose2d_track_backup"
                                     << QStringList{"LOADING", "RUNNING", "FAILED"} << 1 << false;
    // The name is rejected before the editor reports anything, hence no statuses and exit code 2,
    // the one case in which editor() does not ask for a log file.
    QTest::addRow("folder name leaving the run folder")
        << "ok" << true << "../elsewhere" << QStringList{} << 2 << false;
}

void TestEngine::editor() {
    QFETCH(QString, mode);
    QFETCH(bool, withTracks);
    QFETCH(QString, inputDirName);
    QFETCH(QStringList, statuses);
    QFETCH(int, exitCode);
    QFETCH(bool, writesTracks);

    const QString run = m_env.path("editor-run");
    QDir(run).removeRecursively();
    const QByteArray track = R"({"camera_id": "cam01", "tracks": [{"track_id": 1, "frames": [{"t_ms": 0,
        "bbox_tlbr": [10.0, 20.0, 30.0, 40.0]}]}]})";
    if (withTracks)
        for (const char* cam : {"cam01.json", "cam02.json"})
            QVERIFY(writeTextFile(run + "/pose2d_track_backup/" + cam, track));
    // Without tracks nothing has created the run folder yet. The "no input tracks" row is about
    // absent tracks, not about an absent folder.
    QDir().mkpath(run);
    const QString logPath = m_env.path("logs/zoroz-editor-pid-project_1-tid-take_2-2024-01-01_10-00-00.log");

    const ChildRun r = runWithPipe(m_root + "/bin/vorn-editor",
                                   {"--dir_root", run, "--target", "actor", "--n_objects", "1",
                                    "--i_tracks_dir_name", inputDirName, "--o_tracks_dir_name",
                                    "pose2d_track_edited", "--status_fd", "{fd}", "--log_path", logPath},
                                   env({"VORN_STANDIN_EDITOR_MODE=" + mode}), m_env.path("tmp"));
    QVERIFY(!r.timedOut);
    // The value -1 in the table is a marker and is not compared with the exit code.
    if (exitCode < 0) {
        QCOMPARE(r.exitStatus, QProcess::CrashExit);
    } else {
        QCOMPARE(r.exitStatus, QProcess::NormalExit);
        QVERIFY2(r.exitCode == exitCode, r.stderrText.constData());
    }
    QStringList got;
    for (const QByteArray& l : pipeLines(r.pipe))
        got << QString::fromUtf8(l).trimmed();
    QCOMPARE(got, statuses);
    if (exitCode != 2)
        QVERIFY(QFileInfo::exists(logPath));

    const QString outDir = run + "/pose2d_track_edited";
    // Compares two truth values, so the failing rows also verify that no edited tracks were left
    // behind. An existing but empty folder counts as not written.
    QCOMPARE(QFileInfo::exists(outDir) && !filesIn(outDir).isEmpty(), writesTracks);
    if (writesTracks) {
        QCOMPARE(filesIn(outDir), (QStringList{"cam01.json", "cam02.json"}));
        const QJsonObject edited = readJson(outDir + "/cam01.json");
        QVERIFY(edited.value("edited").toBool());
        QCOMPARE(edited.value("tracks").toArray().size(), 1);
        QCOMPARE(readFile(run + "/pose2d_track_backup/cam01.json"), track); // input untouched
    }
}

// Supplies main() with a core application and no GUI, so the test needs no display. The moc
// include after it is required because a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
