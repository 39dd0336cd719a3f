// vornia-cli take process as scripts and farm jobs run it: child processes over a project of generated
// footage with the stand-in engine installed in a private install root. The calibration and two
// actions in order, an engine failure with its code, SIGINT aborting with no engine left, and two
// processes side by side on one project with a third refused.
#include "FileLock.h"
#include "JsonFile.h"
#include "McProjectData.h"
#include "Paths.h"
#include "StandinEngine.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include <csignal>
#include <memory>

using Json = nlohmann::ordered_json;
using namespace vorn::test;

namespace {

Json parse(const QByteArray& b) {
    return Json::parse(b.constData(), b.constData() + b.size());
}

// A running vornia-cli whose JSON lines are read as they come.
class CliRun {
public:
    explicit CliRun(const QStringList& args, const QStringList& env = {}) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : env)
            e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        m_proc.setProcessEnvironment(e);
        m_proc.start(binPath("vornia-cli"), args);
    }
    ~CliRun() {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(30000);
        }
    }
    // Reads what has come; true once a line satisfies pred (it stays in lines()).
    bool waitForLine(const std::function<bool(const Json&)>& pred, int timeoutMs = 300000) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_proc.canReadLine()) {
                const QByteArray line = m_proc.readLine().trimmed();
                if (line.startsWith('{')) {
                    m_lines.push_back(parse(line));
                    if (pred(m_lines.back()))
                        return true;
                }
            }
            if (m_proc.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            m_proc.waitForReadyRead(1000);
        }
    }
    int finish(int timeoutMs = 600000) {
        if (!m_proc.waitForFinished(timeoutMs))
            return -1;
        waitForLine([](const Json&) { return false; }, 0);
        m_err = m_proc.readAllStandardError();
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -2;
    }
    const std::vector<Json>& lines() const { return m_lines; }
    QByteArray err() const { return m_err; }
    qint64 pid() const { return m_proc.processId(); }
    void signal(int sig) { ::kill(pid_t(m_proc.processId()), sig); }

    // The statuses of one take in the order printed.
    QStringList statusesOf(const QString& takeName) const {
        QStringList out;
        for (const Json& l : m_lines)
            if (l.value("event", "") == "status" && l.value("takeName", "") == takeName.toStdString())
                out << QString::fromStdString(l.at("status").get<std::string>());
        return out;
    }
    // Index of the first line of that take with that status, or -1.
    int indexOf(const QString& takeName, const QString& status) const {
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].value("takeName", "") == takeName.toStdString() &&
                m_lines[i].value("status", "") == status.toStdString())
                return int(i);
        return -1;
    }

private:
    QProcess m_proc;
    std::vector<Json> m_lines;
    QByteArray m_err;
};

bool isStatus(const Json& l, const char* take, const char* status) {
    return l.value("event", "") == "status" && l.value("takeName", "") == take &&
           l.value("status", "") == status;
}

// Every take's status by take name; a take status that fails ends the test with its message.
Json takeStatus() {
    QProcess p;
    p.start(binPath("vornia-cli"), {"take", "status", "P"});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        throw std::runtime_error("take status failed: " + p.readAllStandardError().right(2000).toStdString());
    Json out = Json::object();
    const QByteArray err = p.readAllStandardError();
    const Json printed = parse(p.readAllStandardOutput());
    for (const Json& t : printed.at("takes"))
        out[t.at("takeName").get<std::string>()] = t;
    for (const char* name : {"calib", "walk", "jump", "wave", "sit"})
        if (!out.contains(name))
            throw std::runtime_error(std::string("take status lists no ") + name + ": " + printed.dump() +
                                     "\n" + err.right(2000).toStdString());
    return out;
}

bool alive(qint64 pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

// Processes whose command line names the folder (the engine host and its worker get the run folder).
QStringList processesNaming(const QString& folder) {
    QStringList found;
    QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        bool isPid = false;
        QFileInfo(dir).fileName().toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile f(dir + "/cmdline");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray cmd = f.readAll().replace('\0', ' ');
        if (cmd.contains(folder.toUtf8()))
            found << QFileInfo(dir).fileName() + ": " + QString::fromUtf8(cmd);
    }
    return found;
}

} // namespace

class TestTakeProcess : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;

    QString takeDirOf(const Json& take) const {
        return vorn::getProjectsDir() + "/P/takes/." +
               QString::fromStdString(take.at("takeId").get<std::string>());
    }

private slots:
    // One project for the whole test: a calibration take and four action takes of two cameras.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        env = std::make_unique<TestEnv>();
        QString why;
        QVERIFY2(!installStandinEngine(*env, &why).isEmpty(), qPrintable(why));
        McProjectData d;
        d.projectId = d.projectName = "P";
        d.cameraType = "webcam_720p";
        d.cameraNumber = 2;
        saveMeta(d, vorn::getProjectsDir() + "/P");
        VideoParams p;
        p.width = 1280;
        p.height = 720;
        p.fps = 10;
        p.frames = 20;
        const QString footage = env->path("footage");
        for (const char* take : {"calib", "walk", "jump", "wave", "sit"})
            for (const char* cam : {"cam01", "cam02"})
                QVERIFY(writeVideo(QStringLiteral("%1/%2_%3.mp4").arg(footage, take, cam), p));
        QProcess import;
        import.start(binPath("vornia-cli"), {"take", "import-folder", "P", footage, "--all"});
        QVERIFY(import.waitForFinished(120000));
        QCOMPARE(import.exitCode(), 0);
        QCOMPARE(parse(import.readAllStandardOutput()).at("imported").size(), std::size_t(5));
    }
    void cleanupTestCase() { env.reset(); }

    // Named in the wrong order on purpose: the calibration still runs first.
    void calibrationThenActionsInOrder() {
        CliRun run({"take", "process", "P", "walk", "calib", "jump"});
        QCOMPARE(run.finish(), 0);
        QCOMPARE(run.statusesOf("calib").first(), QString("Queued"));
        QCOMPARE(run.statusesOf("calib").last(), QString("Completed"));
        for (const char* action : {"walk", "jump"}) {
            QCOMPARE(run.statusesOf(action).last(), QString("Completed"));
            QVERIFY(run.indexOf(action, "Running") > run.indexOf("calib", "Completed"));
        }
        QVERIFY(run.indexOf("jump", "Running") > run.indexOf("walk", "Completed")); // one at a time
        // Progress steps come as lines of their own.
        QVERIFY(run.statusesOf("walk").count("Running") >= 3);
        const Json done = run.lines().back();
        QCOMPARE(done.at("event").get<std::string>(), std::string("done"));
        QCOMPARE(done.at("takes").size(), std::size_t(3));
        const Json status = takeStatus();
        for (const char* t : {"calib", "walk", "jump"}) {
            QCOMPARE(status.at(t).at("runStatus").get<std::string>(), std::string("Completed"));
            QVERIFY(status.at(t).at("lockedBy").is_null()); // gone with the process
        }
    }

    void engineFailureExitsOneWithItsCode() {
        CliRun run({"take", "process", "P", "wave"}, {"VORN_STANDIN_ENGINE_FAIL_AT=OpsZoroz"});
        QCOMPARE(run.finish(), 1);
        QVERIFY(run.waitForLine([](const Json&) { return false; }, 0) == false);
        const auto failed = std::find_if(run.lines().begin(), run.lines().end(),
                                         [](const Json& l) { return isStatus(l, "wave", "Failed"); });
        QVERIFY(failed != run.lines().end());
        const std::string code = failed->at("errorCode").get<std::string>();
        QVERIFY2(QString::fromStdString(code).startsWith("VN_"), failed->dump().c_str());
        QCOMPARE(run.lines().back().at("takes")[0].at("errorCode").get<std::string>(), code);
        QCOMPARE(takeStatus().at("wave").at("run").at("errorCode").get<std::string>(), code);
    }

    void sigintAbortsAndLeavesNoEngine() {
        CliRun run({"take", "process", "P", "sit"}, {"VORN_STANDIN_ENGINE_DELAY_MS=3000"});
        // Wait until the engine reports an operation: it and its worker are running then.
        QVERIFY(run.waitForLine(
            [](const Json& l) { return isStatus(l, "sit", "Running") && !l.value("message", "").empty(); }));
        const Json status = takeStatus();
        const QString runDir = vorn::paths::localRunDirIn(
            takeDirOf(status.at("sit")),
            QString::fromStdString(status.at("sit").at("run").at("runId").get<std::string>()));
        QVERIFY2(!processesNaming(runDir).isEmpty(), qPrintable(runDir));
        run.signal(SIGINT);
        QCOMPARE(run.finish(), 1);
        QCOMPARE(run.statusesOf("sit").last(), QString("Aborted"));
        QCOMPARE(run.lines().back().at("takes")[0].at("status").get<std::string>(), std::string("Aborted"));
        QCOMPARE(processesNaming(runDir), QStringList());
        bool ok = false;
        const qint64 worker =
            QString::fromUtf8(readFile(runDir + "/log/mocap-nogui.pid")).trimmed().toLongLong(&ok);
        QVERIFY(ok);
        // The job told the worker to go as the run ended; it is gone or going (a zombie counts as gone:
        // nobody here reaps the orphans of a session of their own).
        QTRY_VERIFY_WITH_TIMEOUT(!alive(worker), 30000);
        QCOMPARE(takeStatus().at("sit").at("runStatus").get<std::string>(), std::string("Aborted"));
    }

    // Two processes on two takes of one project both complete; a third on a take that one of them holds
    // is refused, naming it; and opening the project meanwhile leaves the running take alone.
    void twoProcessesSideBySide() {
        CliRun first({"take", "process", "P", "wave"}, {"VORN_STANDIN_ENGINE_DELAY_MS=500"});
        CliRun second({"take", "process", "P", "sit"}, {"VORN_STANDIN_ENGINE_DELAY_MS=500"});
        QVERIFY(first.waitForLine([](const Json& l) { return isStatus(l, "wave", "Running"); }));
        QVERIFY(second.waitForLine([](const Json& l) { return isStatus(l, "sit", "Running"); }));

        CliRun third({"take", "process", "P", "wave"});
        QCOMPARE(third.finish(), 2);
        const QByteArray holder = QStringLiteral("is locked by process %1 on %2")
                                      .arg(first.pid())
                                      .arg(QSysInfo::machineHostName())
                                      .toUtf8();
        QVERIFY2(third.err().contains(holder), third.err().constData());
        // That third process opened the project: the two running takes were not taken for interrupted.
        const Json status = takeStatus();
        for (const char* t : {"wave", "sit"}) {
            QCOMPARE(status.at(t).at("runStatus").get<std::string>(), std::string("Running"));
            QVERIFY(!status.at(t).at("lockedBy").is_null());
        }
        QCOMPARE(status.at("wave").at("lockedBy").at("pid").get<qint64>(), first.pid());

        QCOMPARE(first.finish(), 0);
        QCOMPARE(second.finish(), 0);
        const Json after = takeStatus();
        for (const char* t : {"wave", "sit"})
            QCOMPARE(after.at(t).at("runStatus").get<std::string>(), std::string("Completed"));
    }
};

QTEST_GUILESS_MAIN(TestTakeProcess)
#include "tst_take_process.moc"
