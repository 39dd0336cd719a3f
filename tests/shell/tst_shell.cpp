// The application shell: settings file semantics, the thread-pool task, the GUI-thread hand-over and
// the shared functions.
#include "AppSettings.h"
#include "Dates.h"
#include "FileUrls.h"
#include "GpuInfo.h"
#include "GuiThread.h"
#include "IniFile.h"
#include "McApiConfig.h"
#include "McBaseWorker.h"
#include "McContext.h"
#include "SystemInfo.h"
#include "TestEnv.h"
#include "Versions.h"
#include "VnDesktopErrorCode.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using namespace vorn;

// Tests the shell's building blocks inside one process: the settings import, pool tasks and their
// signals, the hand-over to the GUI thread, and the parsers for dates, URLs and tool output. Where
// a function name ends in _data, it fills a table and the test of the same name runs once per row.
// Results of pool tasks arrive through this thread's event loop, so those tests wait with macros
// that process events. Environment variables, the hand-over's open state and the context singleton
// outlive a single test, so tests that change them clear or reopen them at the end.
class TestShell : public QObject {
    Q_OBJECT
private slots:
    void settingsFile_data();
    void settingsFile();
    void settingsFileMissingChangesNothing();
    void iniCircularReferenceIsAnError();

    void workerOutcomes_data();
    void workerOutcomes();
    void guiHandOverDuringShutdown();
    void everyTaskEndReachesItsReceivers();
    void guiHandOverPropagatesErrors();

    void fileUrlToLocalPath_data();
    void fileUrlToLocalPath();
    void isVideo_data();
    void isVideo();
    void currentDateForm();
    void isoDateReader_data();
    void isoDateReader();
    void testApiSwitch_data();
    void testApiSwitch();
    void fontConfigFromEnvironment();
    void aptSourceParsing_data();
    void aptSourceParsing();
    void gpuMapParsing_data();
    void gpuMapParsing();
    void nvidiaCheck_data();
    void nvidiaCheck();
    void systemInfoIsComputedOnce();
    void contextSignalsOnlyOnChange();
};

// ---- settings file ---------------------------------------------------------------------------------

void TestShell::settingsFile_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QVariantMap>("expected"); // key -> value; a null value means "absent"

    // Only the key changes case; the section name is taken as written, as the B section in the
    // next row shows.
    QTest::addRow("section kept, key lower-cased")
        << QByteArray("[ui]\nWidth=3\n") << QVariantMap{{"ui/width", "3"}};
    // Section a has no root and gets /opt from DEFAULT, while B keeps its own /srv. The null value
    // demands that no DEFAULT group is stored.
    QTest::addRow("DEFAULT appears in every section, not on its own")
        << QByteArray("[DEFAULT]\nroot=/opt\n[a]\nx=1\n[B]\nroot=/srv\n")
        << QVariantMap{{"a/x", "1"}, {"a/root", "/opt"}, {"B/root", "/srv"}, {"DEFAULT/root", QVariant()}};
    // References are followed in steps: deep needs logs, which needs base, so %(logs)s/x becomes
    // /data/logs/x. A doubled percent sign stands for a single one.
    QTest::addRow("references resolved, also through DEFAULT")
        << QByteArray("[DEFAULT]\nbase=/data\n[paths]\nlogs=%(base)s/logs\ndeep=%(logs)s/x\npct=100%%\n")
        << QVariantMap{{"paths/logs", "/data/logs"}, {"paths/deep", "/data/logs/x"}, {"paths/pct", "100%"}};
    // An indented line continues the value above it. Its indent is dropped and the two parts are
    // joined by a newline.
    QTest::addRow("colon, comments, continuation")
        << QByteArray("# comment\n[s]\n; other comment\nkey: value\nlong = first\n  second\n")
        << QVariantMap{{"s/key", "value"}, {"s/long", "first\nsecond"}};
    // A value that cannot be resolved is stored raw and does not keep its neighbours out.
    QTest::addRow("broken reference kept as written")
        << QByteArray("[s]\nok=1\nbad=%(missing)s/x\n")
        << QVariantMap{{"s/ok", "1"}, {"s/bad", "%(missing)s/x"}};
    // Resolving a leads to b and back to a, so the raw text is kept, and c after it is still
    // copied.
    QTest::addRow("circular reference kept as written")
        << QByteArray("[s]\na=%(b)s\nb=%(a)s\nc=3\n") << QVariantMap{{"s/a", "%(b)s"}, {"s/c", "3"}};
    // The stray first line rejects the file as a whole, including the well-formed section below
    // it.
    QTest::addRow("not INI: nothing applied")
        << QByteArray("just some text\n[s]\nx=1\n") << QVariantMap{{"s/x", QVariant()}};
    // Neither x nor y may arrive: a repeated section is not merged, and its first part is not kept
    // either.
    QTest::addRow("duplicate section: nothing applied")
        << QByteArray("[s]\nx=1\n[s]\ny=2\n") << QVariantMap{{"s/x", QVariant()}, {"s/y", QVariant()}};
}

void TestShell::settingsFile() {
    QFETCH(QByteArray, ini);
    QFETCH(QVariantMap, expected);
    test::TestEnv env;
    const QString path = env.path("settings.ini");
    QVERIFY(test::writeTextFile(path, ini));
    QSettings store(env.path("store.conf"), QSettings::IniFormat);
    copySettingsFileToStore(path, store); // never throws, whatever the file holds
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // isNull() separates "must be absent" from a value that is merely empty.
        if (it.value().isNull())
            QVERIFY2(!store.contains(it.key()), qPrintable(it.key()));
        else
            QCOMPARE(store.value(it.key()).toString(), it.value().toString());
    }
}

void TestShell::settingsFileMissingChangesNothing() {
    test::TestEnv env;
    QSettings store(env.path("store.conf"), QSettings::IniFormat);
    store.setValue("ui/width", "7");
    // A missing file is reported through fileFound, not by an exception, and the value already in
    // the store must survive.
    const auto r = copySettingsFileToStore(env.path("nope.ini"), store);
    QVERIFY(!r.fileFound);
    QCOMPARE(store.allKeys(), QStringList{"ui/width"});
    // A leading ~ stands for the home folder. An empty path means settings.ini beside the running
    // executable, which here is the test program.
    QCOMPARE(resolveSettingsPath("~/x.ini"), QDir::homePath() + "/x.ini");
    QCOMPARE(resolveSettingsPath(""), QCoreApplication::applicationDirPath() + "/settings.ini");
}

void TestShell::iniCircularReferenceIsAnError() {
    // Parsing succeeds although a and b refer to each other; the error comes only when get()
    // resolves the value. The import tested above turns the same case into raw text.
    const auto ini = formats::IniFile::parse("[s]\na=%(b)s\nb=%(a)s\n");
    QVERIFY_THROWS_EXCEPTION(formats::IniError, ini.get("s", "a"));
    try {
        formats::IniFile::parse("[s]\nnovalue\n");
        QFAIL("parsed");
    } catch (const formats::IniError& e) {
        QVERIFY2(QString(e.what()).contains("line 2"), e.what());
    }
}

// ---- thread-pool task ---------------------------------------------------------------------------

void TestShell::workerOutcomes_data() {
    QTest::addColumn<int>("kind"); // 0 returns, 1 throws VornError, 2 throws std::runtime_error
    QTest::addColumn<QString>("expectedCode");
    QTest::addRow("result") << 0 << QString();
    QTest::addRow("VornError passes through") << 1 << "VN_080_001_0006";
    // An exception that is not a VornError reaches the receiver as a VornError with this general
    // code.
    QTest::addRow("any other failure wrapped") << 2 << "VN_080_010_0999";
}

void TestShell::workerOutcomes() {
    QFETCH(int, kind);
    QFETCH(QString, expectedCode);
    // The function runs on a pool thread, so kind is captured by value and does not depend on this
    // stack frame.
    auto* task = new McBaseWorker([kind]() -> QVariant {
        if (kind == 1)
            throw errors::VornError(
                errors::BaseErrorCode{errors::Info::object(), "VN_080_001_0006", true, "disk"});
        if (kind == 2)
            throw std::runtime_error("plain failure");
        return QVariant(42);
    });
    QStringList order;
    QVariant value;
    errors::VornError err;
    // The connections are made before the task is started, as a short task could otherwise end
    // before anyone listens.
    WorkerSignals* s = task->workerSignals();
    // With this as the context object the handler runs in the test's thread, while the wait below
    // processes events. That is why order, value and err need no lock.
    connect(s, &WorkerSignals::result, this, [&](const QVariant& v) {
        order << "result";
        value = v;
    });
    connect(s, &WorkerSignals::error, this, [&](const errors::VornError& e) {
        order << "error";
        err = e;
    });
    connect(s, &WorkerSignals::finished, this, [&] {
        QVERIFY(QThread::currentThread() == thread()); // delivered on the creating thread
        order << "finished";
    });
    QThreadPool::globalInstance()->start(task);
    // Two entries are expected per task: one outcome, either result or error, and then finished,
    // which must be the last.
    QTRY_COMPARE(order.size(), 2);
    QCOMPARE(order.last(), QString("finished"));
    if (kind == 0) {
        QCOMPARE(order.first(), QString("result"));
        QCOMPARE(value.toInt(), 42);
        return;
    }
    QCOMPARE(order.first(), QString("error"));
    QCOMPARE(QString::fromStdString(err.codeText()), expectedCode);
    // The wrapper keeps the original message under "exception", and its "traceback" text must name
    // the exception's type.
    if (kind == 2) {
        QCOMPARE(QString::fromStdString(err.info().value("exception", "")), QString("plain failure"));
        QVERIFY(QString::fromStdString(err.info().value("traceback", "")).contains("runtime_error"));
    }
}

// The end of a task reaches every receiver, also when the GUI thread is quick to clean up after the
// first one: a lost end left the folder import's progress dialog open and a batch import waiting.
void TestShell::everyTaskEndReachesItsReceivers() {
    // The loss depends on timing between the pool and this thread, so a large number of very short
    // tasks is used to make it likely to show.
    constexpr int tasks = 20000;
    QObject first;
    QObject second;
    // Plain integers are enough, because both receivers live in this thread and the handlers run
    // here.
    int firstEnds = 0;
    int secondEnds = 0;
    // First round, through the start() helper: one receiver and only the last handler given. Each
    // of the 20000 ends must be counted.
    for (int i = 0; i < tasks; ++i)
        McBaseWorker::start([] { return QVariant(); }, &first, {}, {}, [&firstEnds] { ++firstEnds; });
    QTRY_COMPARE_WITH_TIMEOUT(firstEnds, tasks, 60000);
    // Second round: two receivers on the same signal. Only the second one counts, since it is the
    // one that would miss the end if the sender were cleaned up after the first delivery.
    for (int i = 0; i < tasks; ++i) {
        auto* task = new McBaseWorker([] { return QVariant(); });
        QObject::connect(task->workerSignals(), &WorkerSignals::finished, &first, [] {});
        QObject::connect(task->workerSignals(), &WorkerSignals::finished, &second,
                         [&secondEnds] { ++secondEnds; });
        QThreadPool::globalInstance()->start(task);
    }
    QTRY_COMPARE_WITH_TIMEOUT(secondEnds, tasks, 60000);
}

void TestShell::guiHandOverDuringShutdown() {
    // A task that keeps handing steps to the GUI thread while the GUI thread blocks in the shutdown's
    // wait for the pool: the steps are still served, the task ends, the wait ends.
    QThreadPool pool;
    // Four threads let all four tasks run at once, so their requests compete for the GUI thread.
    pool.setMaxThreadCount(4);
    std::atomic<int> steps{0};
    int onGui = 0;
    for (int t = 0; t < 4; ++t) {
        pool.start([&] {
            // Four tasks with 200 steps each give the 800 expected below.
            for (int i = 0; i < 200; ++i)
                GuiThread::run([&] {
                    ++onGui; // only ever touched on the GUI thread
                    steps.fetch_add(1);
                });
        });
    }
    // A plain waitForDone() would block this thread without serving the steps, and the tasks would
    // wait for it in turn.
    QVERIFY(GuiThread::waitForPool(&pool, 60000));
    QCOMPARE(steps.load(), 800);
    // onGui is not atomic, so steps run on several threads at once could lose increments and miss
    // 800.
    QCOMPARE(onGui, 800);
}

void TestShell::guiHandOverPropagatesErrors() {
    QThreadPool pool;
    // Atomic because a pool thread writes them and this thread reads them.
    std::atomic<bool> caught{false}, refused{false};
    pool.start([&] {
        try {
            // The function throws on the GUI thread, and the exception must come out of run() on
            // the pool thread with its type unchanged.
            GuiThread::run([]() -> int { throw std::runtime_error("no"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    QVERIFY(GuiThread::waitForPool(&pool, 10000));
    QVERIFY(caught);
    // Closed only after the first task is done, so that its request is still served.
    GuiThread::close();
    pool.start([&] {
        try {
            GuiThread::run([] { return 1; });
        } catch (const errors::VornError&) {
            refused = true;
        }
    });
    QVERIFY(pool.waitForDone(10000)); // nobody serves: the request is refused, not left hanging
    // Reopened before refused is checked: a failing QVERIFY returns at once and would leave the
    // hand-over closed for later tests.
    GuiThread::reopen();
    QVERIFY(refused);
}

// ---- shared functions ---------------------------------------------------------------------------

void TestShell::fileUrlToLocalPath_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addRow("plain path unchanged") << "/home/u/a b.mp4"
                                          << "/home/u/a b.mp4";
    QTest::addRow("relative path unchanged") << "videos/x.mp4"
                                             << "videos/x.mp4";
    // Of the scheme and its slashes only the path's own leading slash remains, and %20 becomes a
    // space.
    QTest::addRow("%20 decoded, leading slash kept") << "file:///home/u/my%20take/a.mp4"
                                                     << "/home/u/my take/a.mp4";
    // The bytes C3 A9 are UTF-8 for é, so escapes must be decoded as UTF-8 and not byte by byte.
    QTest::addRow("non-ASCII decoded") << "file:///tmp/%C3%A9t%C3%A9"
                                       << "/tmp/été";
    // Nothing is decoded for another scheme, so its %20 stays.
    QTest::addRow("other scheme unchanged") << "https://x.org/a%20b"
                                            << "https://x.org/a%20b";
}

void TestShell::fileUrlToLocalPath() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(file_url_to_local_path(in), out);
}

void TestShell::isVideo_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("video");
    // Upper-case endings are included because the comparison must ignore case.
    for (const char* n : {"a.mp4", "a.AVI", "a.mov", "a.flv", "a.wmv", "TAKE.MKV"})
        QTest::addRow("%s", n) << n << true;
    // Only the last ending counts, so a.mp4.txt is no video, and a bare "mp4" without a dot is
    // none either.
    for (const char* n : {"a.mpg", "a.mp4.txt", "mp4", "a.webm"})
        QTest::addRow("%s", n) << n << false;
}

void TestShell::isVideo() {
    QFETCH(QString, name);
    QFETCH(bool, video);
    // The qualifier is needed: inside this class the plain name finds the test method, not the
    // function under test.
    QCOMPARE(vorn::isVideo(name), video);
}

void TestShell::currentDateForm() {
    static const QRegularExpression form("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{6})?$");
    // The form depends on the moment, as the fraction is missing when it is zero, so several
    // readings are taken.
    for (int i = 0; i < 20; ++i) {
        const QString d = getCurrentDate();
        QVERIFY2(form.match(d).hasMatch(), qPrintable(d));
        const auto back = parseIsoDate(d);
        QVERIFY(back.has_value());
        // The limit of 60000 ms allows for a slow machine but still catches a time zone mix-up,
        // where a single hour would be 3600000 ms.
        QVERIFY(qAbs(back->msecsTo(QDateTime::currentDateTime())) < 60000);
    }
    // A zero fraction is left out.
    QCOMPARE(formatIsoDate(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))), QString("2024-03-05T07:08:09"));
    // The clock type holds milliseconds while the text has six digits, so 250 ms is written as
    // .250000.
    QCOMPARE(formatIsoDate(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 250))),
             QString("2024-03-05T07:08:09.250000"));
}

void TestShell::isoDateReader_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid = rejected
    const QDateTime base(QDate(2024, 1, 31), QTime(23, 59, 58), Qt::LocalTime);
    // The six digits are cut to milliseconds: .123456 s becomes 123 ms.
    QTest::addRow("with fraction") << "2024-01-31T23:59:58.123456" << base.addMSecs(123);
    QTest::addRow("without fraction") << "2024-01-31T23:59:58" << base;
    QTest::addRow("space separator") << "2024-01-31 23:59:58" << base;
    // The Z is honoured: the expected value is the same moment converted to local time, not
    // 23:59:58 local time.
    QTest::addRow("UTC zone") << "2024-01-31T23:59:58Z"
                              << QDateTime(QDate(2024, 1, 31), QTime(23, 59, 58), Qt::UTC).toLocalTime();
    QTest::addRow("garbage") << "yesterday" << QDateTime();
    // Month 13 must be refused and not carried over into the next year.
    QTest::addRow("bad month") << "2024-13-01T00:00:00" << QDateTime();
}

void TestShell::isoDateReader() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto got = parseIsoDate(text);
    if (!expected.isValid()) {
        QVERIFY(!got.has_value());
        return;
    }
    QVERIFY(got.has_value());
    // Compared as moments in time, so the zone in which the reader expresses its result does not
    // matter.
    QCOMPARE(got->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

// The rows accept "1" and the word true in upper or lower case. Other words, "yes" among them,
// leave the production setup in place.
void TestShell::testApiSwitch_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("test");
    QTest::addRow("TRUE") << "TRUE" << true;
    QTest::addRow("1") << "1" << true;
    QTest::addRow("true") << "true" << true;
    QTest::addRow("yes") << "yes" << false;
    QTest::addRow("0") << "0" << false;
    QTest::addRow("absent") << QString() << false;
}

void TestShell::testApiSwitch() {
    QFETCH(QString, value);
    QFETCH(bool, test);
    // A null string stands for a variable that is not set at all, which differs from one set to an
    // empty text.
    if (value.isNull())
        qunsetenv("IS_TEST_API");
    else
        qputenv("IS_TEST_API", value.toUtf8());
    qputenv("API_DEBUG_KEY", "dbg");
    // Has to follow the variables above, because it takes their values into the shared
    // configuration that is checked next.
    initApiParams();
    const McApiConfig& c = McApiConfig::instance();
    QCOMPARE(c.isTestApi, test);
    QCOMPARE(c.API_URL, (test ? McApiConfig::testEnvironment() : McApiConfig::production()).API_URL);
    QVERIFY(c.API_URL.endsWith("/ugc/graphql"));
    QVERIFY(c.BASE_BILLING_URL.endsWith("/v1"));
    QCOMPARE(c.AUTH0_CLIENT_ID.size(), 32);
    QCOMPARE(c.API_DEBUG_KEY, QString("dbg"));
    // Removed again so that later tests do not see them. As "absent" is the last row, the shared
    // configuration is left at production.
    qunsetenv("IS_TEST_API");
    qunsetenv("API_DEBUG_KEY");
}

void TestShell::fontConfigFromEnvironment() {
    qputenv("VORN_FONT_SIZE_NORMAL", "14");
    const QVariantMap m = fontConfig();
    // The map is already filled, so the variable can go before the checks; a failing one then
    // leaves nothing behind.
    qunsetenv("VORN_FONT_SIZE_NORMAL");
    QCOMPARE(m.value("FONT_SIZE_NORMAL").toString(), QString("14"));
    // The sizes without a variable must keep their defaults, so setting one size does not affect
    // the others.
    QCOMPARE(m.value("FONT_SIZE_TINY").toString(), QString("5"));
    QCOMPARE(m.value("FONT_SIZE_SMALL").toString(), QString("7"));
    QCOMPARE(m.value("FONT_SIZE_MEDIUM").toString(), QString("12"));
    QCOMPARE(m.value("FONT_SIZE_LARGE").toString(), QString("15"));
}

void TestShell::aptSourceParsing_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");
    // The *** marks the installed version, and only the indented lines below it count, up to the
    // next version. For 2.4.1 that leaves the 500 line, since the dpkg status file is no remote
    // source. The old.example line belongs to 2.3.0 and would show up if the reader ran on too
    // far.
    QTest::addRow("installed from a remote source")
        << "rirov-oriroro:\n  Installed: 2.4.1\n  Candidate: 2.5.0\n  Version table:\n"
           "     2.5.0 500\n        500 https://apt.vornia.app/debian stable/main amd64 Packages\n"
           " *** 2.4.1 500\n        500 https://apt.vornia.app/debian stable/main amd64 Packages\n"
           "        100 /var/lib/dpkg/status\n     2.3.0 500\n        500 https://old.example/debian x/main "
           "amd64 Packages\n"
        << "500 https://apt.vornia.app/debian stable/main amd64 Packages";
    // All remote sources of the installed version are kept in their order, trimmed and joined by a
    // newline, without one at the end.
    QTest::addRow("two sources")
        << " *** 1.0 500\n        500 http://a.example/d s/main amd64 Packages\n"
           "        400 https://b.example/d s/main amd64 Packages\n"
        << "500 http://a.example/d s/main amd64 Packages\n400 https://b.example/d s/main amd64 Packages";
    QTest::addRow("installed locally only")
        << "x:\n  Installed: 1.0\n  Version table:\n *** 1.0 100\n        100 /var/lib/dpkg/status\n"
        << "No remote source found for installed version.";
    // Without a *** line there is no installed version, and the answer is the same fixed text as
    // for a local-only package.
    QTest::addRow("not installed") << "x:\n  Installed: (none)\n  Candidate: 1.0\n"
                                   << "No remote source found for installed version.";
}

void TestShell::aptSourceParsing() {
    QFETCH(QString, output);
    QFETCH(QString, expected);
    QCOMPARE(parseInstalledAptSource(output), expected);
}

void TestShell::gpuMapParsing_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QVariantMap>("expected");
    // A single GPU gives a flat map with model and driver.
    QTest::addRow("one GPU") << "NVIDIA RTX A6000, 535.54\n"
                             << QVariantMap{{"gpu_model", "NVIDIA RTX A6000"},
                                            {"gpu_driver_version", "535.54"}};
    // From two GPUs on the shape changes: the entries move into a list under gpu_info, in the
    // order of the output. Callers have to handle both shapes.
    QTest::addRow("two GPUs")
        << "NVIDIA GeForce RTX 4090, 550.54.14\nNVIDIA GeForce RTX 3090, 550.54.14\n"
        << QVariantMap{{"gpu_info", QVariantList{QVariantMap{{"gpu_model", "NVIDIA GeForce RTX 4090"},
                                                             {"gpu_driver_version", "550.54.14"}},
                                                 QVariantMap{{"gpu_model", "NVIDIA GeForce RTX 3090"},
                                                             {"gpu_driver_version", "550.54.14"}}}}};
    // Blank lines are not counted as GPUs, and the model field then carries a message instead of a
    // name.
    QTest::addRow("no line") << "\n  \n" << QVariantMap{{"gpu_model", "No GPU information found"}};
}

void TestShell::gpuMapParsing() {
    QFETCH(QString, output);
    QFETCH(QVariantMap, expected);
    QCOMPARE(parseNvidiaSmiOutput(output), expected);
}

void TestShell::nvidiaCheck_data() {
    QTest::addColumn<QVariantMap>("gpu");
    QTest::addColumn<bool>("nvidia");
    QTest::addColumn<bool>("driverOk");
    QTest::addColumn<QString>("details");
    // These rows feed the parser's real output into the check, so both shapes of the map are
    // covered together with it.
    QTest::addRow("A6000 with driver") << parseNvidiaSmiOutput("NVIDIA RTX A6000, 535.54") << true << true
                                       << "NVIDIA GPU detected: NVIDIA RTX A6000 (Driver 535.54)";
    QTest::addRow("two NVIDIA: the first") << parseNvidiaSmiOutput("NVIDIA A, 1.0\nNVIDIA B, 2.0") << true
                                           << true << "NVIDIA GPU detected: NVIDIA A (Driver 1.0)";
    QTest::addRow("several, none NVIDIA")
        << QVariantMap{{"gpu_info", QVariantList{QVariantMap{{"gpu_model", "AMD X"}},
                                                 QVariantMap{{"gpu_model", "Intel Y"}}}}}
        << false << false << "Multiple GPUs found, but none appear to be NVIDIA.";
    // The name is matched without regard to case. An unknown driver version clears driver_ok only;
    // the GPU still counts as NVIDIA.
    QTest::addRow("unknown driver") << QVariantMap{{"gpu_model", "nvidia T4"},
                                                   {"gpu_driver_version", "Unknown"}}
                                    << true << false
                                    << "NVIDIA GPU detected: nvidia T4, driver version unknown.";
    // The "not found" text names NVIDIA but is no GPU.
    QTest::addRow("nvidia-smi missing")
        << QVariantMap{{"gpu_model", kNvidiaSmiMissing}} << false << false << QString(kNvidiaSmiMissing);
    // Here too the text contains the vendor's name but is an error message, which must be passed
    // on unchanged as the details.
    QTest::addRow("nvidia-smi error") << QVariantMap{{"gpu_model", "nvidia-smi error: NVIDIA-SMI has failed"}}
                                      << false << false << "nvidia-smi error: NVIDIA-SMI has failed";
    QTest::addRow("error text") << QVariantMap{{"gpu_model", "Error: boom"}} << false << false
                                << "Error: boom";
    QTest::addRow("no information") << QVariantMap{{"gpu_model", "No GPU information found"}} << false
                                    << false << "No GPU information found";
    QTest::addRow("other GPU") << QVariantMap{{"gpu_model", "AMD Radeon"}} << false << false
                               << "No NVIDIA GPU found. Detected GPU: AMD Radeon";
}

void TestShell::nvidiaCheck() {
    QFETCH(QVariantMap, gpu);
    QFETCH(bool, nvidia);
    QFETCH(bool, driverOk);
    QFETCH(QString, details);
    const QVariantMap r = checkNvidiaGpu(gpu);
    QCOMPARE(r.value("is_nvidia_gpu").toBool(), nvidia);
    QCOMPARE(r.value("driver_ok").toBool(), driverOk);
    QCOMPARE(r.value("details").toString(), details);
}

void TestShell::systemInfoIsComputedOnce() {
    const QVariantMap a = getSystemInfo();
    // Only the presence of these keys is checked, as most of the values depend on the machine.
    for (const char* k : {"platform", "processor", "machine", "mac_ver", "freedesktop_os_release",
                          "vorn_pro_version", "api_sdk_version", "IS_TEST_API", "is_test_api_bool_check",
                          "vorn_engine_version", "vorn_engine_source", "gpu_model"})
        QVERIFY2(a.contains(k), k);
    QCOMPARE(a.value("vorn_pro_version").toString(), getAppVersion());
    // This machine has no NVIDIA driver: the check must not claim one.
    QVERIFY(!checkNvidiaGpu(a).value("is_nvidia_gpu").toBool() ||
            a.value("gpu_model").toString().contains("NVIDIA"));
    // A second call must return an equal map, key for key.
    QCOMPARE(getSystemInfo(), a);
}

void TestShell::contextSignalsOnlyOnChange() {
    McContext* c = McContext::Instance();
    QSignalSpy spy(c, &McContext::activeProjectChanged);
    auto* fake = reinterpret_cast<McProject*>(this); // only the pointer identity matters here
    c->updateActiveProject(fake);
    // The same pointer again must not signal. Of the three calls only the first and the last
    // change anything, which gives the count of 2.
    c->updateActiveProject(fake);
    // Also takes the made-up pointer out of the singleton, so nothing can use it as a project
    // later.
    c->updateActiveProject(nullptr);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(c->getProject(), nullptr);
}

// Creates a QCoreApplication without a GUI, which supplies the event loop that queued signals need
// and the path used by the settings test.
QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
