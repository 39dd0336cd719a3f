// The generation task with real child processes: the stand-in generator (installed into a temporary
// install root) in its modes, and a scripted generator whose every step waits for the test, so that the
// progress lines it writes are each seen before the next.

#include "TestEnv.h"
#include "TrtGenManager.h"
#include "TrtGenTaskRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <unistd.h>

using namespace vorn::test;

namespace {

// Three batch sizes for body and one for hands make four engines. The comma after the last 1 must
// not count as a fifth, and the values are given both with and without quotes.
const char* const kFourEngines = "[tensorrt]\n"
                                 "trt_gen_models = \"body, hands\"\n"
                                 "[body]\n"
                                 "opt_batch_sizes = \"1,4,8\"\n"
                                 "[hands]\n"
                                 "opt_batch_sizes = 1,\n";

// A generator that writes each progress line when the test has made the matching "go" file.
const char* const kStepGenerator = R"SH(#!/bin/bash
while [ $# -gt 0 ]; do case "$1" in -l) progress="$2"; shift 2;; *) shift;; esac; done
dir="$(dirname "$0")"
step() { until [ -e "$dir/go$1" ]; do sleep 0.02; done; }
write() { printf '%s\n' "$1" > "$progress.tmp" && mv "$progress.tmp" "$progress"; }
write "started:0"; step 1
write "in_progress:40"; step 2
write "in_progress:40"; touch "$dir/rewritten"; step 3
write "completed:100"
)SH";

// Signals are gathered in full instead of only the latest, so a repeated error or a second start
// shows up in the comparison.
struct Run {
    QList<int> progress;
    QStringList errors;
    int started = 0;
};

} // namespace

// The generator is installed once into a folder shared by the tests, while config() gives a test
// its own working folder below it.
class TestTrtGen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void countEngines_data();
    void countEngines();
    void standinGenerator_data();
    void standinGenerator();
    void repeatedLinesIgnored();
    void unusableTemporaryFolderEndsTheGeneration();

private:
    TrtGenTaskConfig config(const QString& name, const QByteArray& ini);
    Run runTask(TrtGenTaskRun* task, TrtGenSignals* sig);

    TestEnv m_env;
    QString m_root;
};

// If this fails, Qt runs none of the tests, which saves them from failing one by one for want of a
// generator.
void TestTrtGen::initTestCase() {
    QVERIFY(m_env.isValid());
    m_root = m_env.path("install-root");
    QProcess install;
    install.start("bash", {sourcePath("tools/standin-engine/install.sh"), m_root});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
}

TrtGenTaskConfig TestTrtGen::config(const QString& name, const QByteArray& ini) {
    const QString dir = m_env.path("gen-" + name);
    // Clears what an earlier call with the same name left behind. Old engine files would otherwise
    // be counted as newly generated.
    QDir(dir).removeRecursively();
    TrtGenTaskConfig c;
    c.generatorPath = m_root + "/bin/zoroz-trt-generator";
    c.settingsPath = dir + "/trt_gen_lite.ini";
    writeTextFile(c.settingsPath, ini);
    // Only the folder is made. The file itself must come from the generator, because its absence
    // is what the first-contact limit watches for.
    c.progressFilePath = dir + "/log/trt_gen_progress.txt";
    QDir().mkpath(dir + "/log");
    c.logFilePath = dir + "/log/gen.log";
    c.modelsDir = dir + "/models";
    QDir().mkpath(c.modelsDir);
    c.pollIntervalMs = 50;
    return c;
}

// Runs a task to its end and returns what it signalled. The signal object belongs to the caller
// and has to outlive the task. When the wait runs out, the caller gets what was gathered so far
// after a warning.
Run TestTrtGen::runTask(TrtGenTaskRun* task, TrtGenSignals* sig) {
    Run r;
    connect(sig, &TrtGenSignals::progress, this, [&r](int p) { r.progress << p; });
    connect(sig, &TrtGenSignals::error, this, [&r](const QString& m) { r.errors << m; });
    connect(sig, &TrtGenSignals::started, this, [&r] { ++r.started; });
    // Connected before the task starts, so that a quick end is not missed.
    QSignalSpy finished(sig, &TrtGenSignals::finished);
    QThreadPool::globalInstance()->start(task);
    if (!finished.wait(120000))
        qWarning("the generation did not finish");
    return r;
}

void TestTrtGen::countEngines_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("count");
    QTest::addRow("1,4,8 and 1, with a trailing comma") << QByteArray(kFourEngines) << 4;
    // The list splits into a, an empty name, b and c. Only a has a batch size, so the sum is 1:
    // the empty name is skipped, b has a section without sizes and c has no section at all.
    QTest::addRow("model without batch sizes, empty names")
        << QByteArray(
               "[tensorrt]\ntrt_gen_models = a,, b ,c\n[a]\nopt_batch_sizes = \"2\"\n[b]\nonnx = b.onnx\n")
        << 1;
    QTest::addRow("delivered") << readFile(binPath("settings/trt_gen_lite.ini")) << 6;
}

void TestTrtGen::countEngines() {
    QFETCH(QByteArray, ini);
    QFETCH(int, count);
    const QString path = m_env.path("count.ini");
    QVERIFY(writeTextFile(path, ini));
    QCOMPARE(TrtGenTaskRun::countEnginesToGenerate(path), count);
}

void TestTrtGen::standinGenerator_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("firstContactMs");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("engines");
    QTest::addRow("ok") << "ok" << 120000 << QStringList{} << 4;
    // The mode leaves one engine out, and the error text gives the engines found against the four
    // that the settings ask for.
    QTest::addRow("3 of 4") << "short" << 120000 << QStringList{"Failed to generate all models: 3/4"} << 3;
    QTest::addRow("ends early") << "exit" << 120000 << QStringList{"Failed to generate all models: 0/4"} << 0;
    // The first-contact limit, made short: the generator never writes its progress file.
    QTest::addRow("no progress file")
        << "stall" << 1500
        << QStringList{"AI model gen process failed: Failed to communicate with the AI gen process."} << 0;
}

void TestTrtGen::standinGenerator() {
    QFETCH(QString, mode);
    QFETCH(int, firstContactMs);
    QFETCH(QStringList, errors);
    QFETCH(int, engines);
    TrtGenTaskConfig c = config(mode, kFourEngines);
    c.firstContactTimeoutMs = firstContactMs;
    // The child process inherits the environment, so both variables must be set before the task
    // starts it. They are removed again before the first check, which may return early.
    qputenv("VORN_STANDIN_GEN_MODE", mode.toUtf8());
    qputenv("VORN_STANDIN_MODELS_DIR", c.modelsDir.toUtf8());
    TrtGenSignals sig;
    const Run r = runTask(new TrtGenTaskRun(c, &sig), &sig);
    qunsetenv("VORN_STANDIN_GEN_MODE");
    qunsetenv("VORN_STANDIN_MODELS_DIR");

    QCOMPARE(r.errors, errors);
    QCOMPARE(r.started, 1);
    QCOMPARE(TrtGenTaskRun::countGeneratedEngines(c.modelsDir), engines);
    // With no progress file there is nothing to pass on, so the closing 100 is the only value,
    // even though the generation failed. The limit of 1500 ms leaves room for about 30 looks at 50
    // ms each.
    if (mode == "stall")
        QCOMPARE(r.progress, QList<int>{100});
}

// Each distinct last line is handled once: "in_progress:40" written again (and read many times while
// the test waits) emits nothing more.
void TestTrtGen::repeatedLinesIgnored() {
    TrtGenTaskConfig c = config("steps", "[tensorrt]\ntrt_gen_models = body\n[body]\nopt_batch_sizes = 1\n");
    const QString dir = QFileInfo(c.settingsPath).path();
    // The script looks for its "go" files beside itself, so it has to lie in the folder where the
    // test creates them.
    c.generatorPath = dir + "/gen.sh";
    QVERIFY(writeTextFile(c.generatorPath, kStepGenerator));
    QFile(c.generatorPath)
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The script builds no engines. This file makes the final count 1 of 1, so the task reports no
    // error.
    QVERIFY(writeTextFile(c.modelsDir + "/body_bs1.engine", "engine"));

    TrtGenSignals sig;
    auto* task = new TrtGenTaskRun(c, &sig);
    // Fetched before the start, because the pool deletes a finished task unless auto-delete is
    // off, and the task pointer should not be used after that.
    const auto polls = task->pollCount();
    // Connected by hand instead of through runTask(), which would block until the end, while here
    // the test has to release the script step by step.
    QList<int> progress;
    QStringList errors;
    connect(&sig, &TrtGenSignals::progress, this, [&](int p) { progress << p; });
    connect(&sig, &TrtGenSignals::error, this, [&](const QString& m) { errors << m; });
    QSignalSpy finished(&sig, &TrtGenSignals::finished);
    QThreadPool::globalInstance()->start(task);

    // The line "started:0" is reported as 5, not 0.
    QTRY_COMPARE_WITH_TIMEOUT(progress, QList<int>{5}, 60000);
    QVERIFY(writeTextFile(dir + "/go1", ""));
    QTRY_COMPARE_WITH_TIMEOUT(progress, (QList<int>{5, 40}), 60000);
    QVERIFY(writeTextFile(dir + "/go2", ""));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir + "/rewritten"), 60000);
    // Two more looks at the file after the rewrite: the repeated line has been read.
    const int seen = polls->load();
    // One look may already have been under way when the counter was read, so a single further
    // count would not prove that the rewritten line was seen.
    QTRY_VERIFY_WITH_TIMEOUT(polls->load() >= seen + 2, 60000);
    QVERIFY(writeTextFile(dir + "/go3", ""));
    QVERIFY(finished.wait(60000));

    // Neither the second "in_progress:40" nor the final "completed:100" adds a value to the list.
    QCOMPARE(progress, (QList<int>{5, 40}));
    QCOMPARE(errors, QStringList{});
}

// Another user's file where the progress file's folder would be, and another in place of this user's
// own folder: the generation ends at once with the reason, as a failed one does, and nothing throws.
void TestTrtGen::unusableTemporaryFolderEndsTheGeneration() {
    TestEnv env;
    QVERIFY(env.isValid());
    QVERIFY(writeTextFile(env.path("tmp/trt_gen_log"), "not a folder"));
    // The second name ends in the effective user id, for instance trt_gen_log-1000. With plain
    // files in both places, neither can be used as a folder.
    QVERIFY(writeTextFile(env.path("tmp/trt_gen_log-") + QString::number(::geteuid()), "not a folder"));
    TrtGenManager manager;
    QSignalSpy errors(&manager, &TrtGenManager::error);
    QSignalSpy finished(&manager, &TrtGenManager::finished);
    manager.start();
    // Counted right after start() without running the event loop, so both signals have to be
    // emitted from within the call.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 1);
    const QString message = errors.at(0).at(0).toString();
    QVERIFY2(message.startsWith("AI model gen process failed: No private temporary folder"), qPrintable(message));
    // A failed start leaves the same state as a failed run: error and finished are set, and
    // running is not, so the manager does not look busy.
    QVERIFY(manager.getError());
    QVERIFY(manager.getFinished());
    QVERIFY(!manager.getRunning());
}

QTEST_GUILESS_MAIN(TestTrtGen)
#include "tst_trt_gen.moc"
