// Starts the real application the way a user does and checks what a start leaves behind: the log
// file, the settings store, a clean exit.
#include "TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <csignal>

// Runs the built vornia program as a child process on Qt's offscreen platform and judges it from
// outside, by exit status, output streams, log file and settings store. Tests that need a running
// application poll the log for a known line, then send SIGTERM and expect a normal exit with code
// 0. The others wait for the program to end by itself and check its exit code and messages. Each
// test has its own TestEnv, and files the program reads or trips over must be written before it is
// started.
class TestAppStart : public QObject {
    Q_OBJECT
private slots:
    void startLogsAndExitsCleanly_data();
    void startLogsAndExitsCleanly();
    void helpAndBadOption();
    void windowDoesNotWaitForPackageLists();
    void unusableRootStopsWithReason_data();
    void unusableRootStopsWithReason();
};

void TestAppStart::startLogsAndExitsCleanly_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("applied");
    // Resolving path through DEFAULT gives /x + /y = /x/y, and Width must arrive as the lower-case
    // key ui/width.
    QTest::addRow("valid settings file")
        << QByteArray("[DEFAULT]\nroot=/x\n[ui]\nWidth=3\npath=%(root)s/y\n") << true;
    // Text before any section header rejects the whole file, so applied is false.
    QTest::addRow("not an INI file") << QByteArray("\x01\x02 garbage without sections\n") << false;
    // A reference to an unknown name does not reject the file: Width=3 must still reach the store.
    QTest::addRow("broken reference") << QByteArray("[ui]\nWidth=3\npath=%(nowhere)s\n") << true;
}

void TestAppStart::startLogsAndExitsCleanly() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, applied);
    vorn::test::TestEnv env;
    QVERIFY(vorn::test::writeTextFile(env.path("my.ini"), settings));

    QProcess app;
    // systemEnvironment() copies this process's variables at the moment of the call; changes made
    // later do not reach the child.
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(pe);
    app.start(vorn::test::binPath("vornia"), {"--settings", env.path("my.ini")});
    QVERIFY(app.waitForStarted());

    const QString logDir = env.home() + "/vornia/projects/.logs";
    QString logFile;
    // The macro evaluates its expression again and again, so the folder is listed anew each time
    // and the assignment leaves the path in logFile once a file appears. Until then the empty
    // string keeps the wait going.
    QTRY_VERIFY_WITH_TIMEOUT(!(logFile =
                                   [&] {
                                       const QStringList l =
                                           QDir(logDir).entryList({"vorn_desktop_*.log"}, QDir::Files);
                                       return l.isEmpty() ? QString() : logDir + "/" + l.first();
                                   }())
                                  .isEmpty(),
                             30000);
    // The file can exist before this line is in it, so the content needs a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(vorn::test::readFile(logFile).contains("Started the application"), 30000);
    // Let the window come up, then close it the way a session end does.
    QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::Running, 5000);
    QTest::qWait(1500);
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(30000));
    // A process killed by an unhandled SIGTERM is reported as CrashExit, so NormalExit shows that
    // the signal led to an orderly end.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);

    static const QRegularExpression name("^vorn_desktop_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.log$");
    QVERIFY2(name.match(QFileInfo(logFile).fileName()).hasMatch(), qPrintable(logFile));
    // Read again after the exit, so that lines written during shutdown are checked too. Skipping
    // empty parts drops the piece after the last newline.
    const QStringList lines =
        QString::fromUtf8(vorn::test::readFile(logFile)).split('\n', Qt::SkipEmptyParts);
    // Also protects lines.first() below, which must not be called on an empty list.
    QVERIFY(lines.size() >= 2);
    // Accepts for example "2024-03-05 07:08:09,250 - root - INFO - text". As each line is matched
    // alone, a message that spills onto a second line fails.
    static const QRegularExpression form("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2},\\d{3} - root - "
                                         "(DEBUG|INFO|WARNING|ERROR|CRITICAL) - .*$");
    for (const QString& l : lines)
        QVERIFY2(form.match(l).hasMatch(), qPrintable(l));
    QVERIFY(lines.first().endsWith(" - root - INFO - Vornia: Hello logging"));
    QVERIFY(
        lines.join('\n').contains("Started the application. Qt version: " + QString::fromLatin1(qVersion())));
    // The same lines went to standard error.
    const QString err = QString::fromUtf8(app.readAllStandardError());
    QVERIFY(err.contains("Vornia: Hello logging"));
    QVERIFY(err.contains("Started the application. Qt version: "));

    // Opens the application's own store file, after its exit, so no unsaved value can still be
    // pending in the other process.
    QSettings store(env.path("config") + "/Vornia/Vornia.conf", QSettings::IniFormat);
    if (applied) {
        QCOMPARE(store.value("ui/width").toString(), QString("3"));
    } else {
        QVERIFY(!store.contains("ui/width"));
        QVERIFY(lines.join('\n').contains("The settings file is not valid and was not applied"));
    }
    // True for the first row only. The root key from DEFAULT must show up inside ui, and DEFAULT
    // itself must not become a group.
    if (settings.contains("%(root)s")) {
        QCOMPARE(store.value("ui/path").toString(), QString("/x/y"));
        QCOMPARE(store.value("ui/root").toString(), QString("/x"));
        QVERIFY(!store.childGroups().contains("DEFAULT"));
    }
}

// Both runs must end without a signal: help with code 0, an unknown option with code 2.
void TestAppStart::helpAndBadOption() {
    vorn::test::TestEnv env;
    QProcess app;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(pe);
    app.start(vorn::test::binPath("vornia"), {"--help"});
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitCode(), 0);
    const QString out = QString::fromUtf8(app.readAllStandardOutput());
    QVERIFY(out.contains("Vornia Desktop GUI Application"));
    QVERIFY(out.contains("--settings"));

    // The same QProcess can be started again because the first run has finished; it keeps the
    // environment set above.
    app.start(vorn::test::binPath("vornia"), {"--bogus"});
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitCode(), 2);
}

// Reading the package lists for the engine's source takes most of a second: the window must not wait
// for it. The package tool here notes whether the window was already loaded when it was asked, and
// answers only when the test lets it; the window is up while it waits.
void TestAppStart::windowDoesNotWaitForPackageLists() {
    vorn::test::TestEnv env;
    const QString mark = env.path("apt-cache.called"), gate = env.path("apt-cache.gate");
    // The script appends one line per call to the mark file, then polls for the gate file. The
    // limit of 900 rounds of 0.1 s, about 90 s, ends it even if a failed check means that the gate
    // is never opened.
    QVERIFY(vorn::test::writeTextFile(
        env.path("fakebin/apt-cache"),
        "#!/bin/sh\n"
        "if grep -qs 'Main window loaded' \"$HOME\"/vornia/projects/.logs/*.log\n"
        "then w=after; else w=before; fi\n"
        "echo \"$w the window: $*\" >> \"$VORN_TEST_APT_MARK\"\n"
        "i=0\n"
        "while [ ! -e \"$VORN_TEST_APT_GATE\" ] && [ $i -lt 900 ]; do\n"
        "  sleep 0.1; i=$((i+1))\n"
        "done\n"
        "printf 'rirov-oriroro:\\n  Installed: 1.2\\n  Version table:\\n'\n"
        "printf ' *** 1.2 500\\n        500 https://pkg.example/debian main\\n'\n"));
    QVERIFY(QFile::setPermissions(env.path("fakebin/apt-cache"), QFile::ReadOwner | QFile::ExeOwner));

    QProcess app;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    // Placed first, so that a search through PATH finds the script before a real apt-cache.
    pe.insert("PATH", env.path("fakebin") + ":" + pe.value("PATH"));
    pe.insert("VORN_TEST_APT_MARK", mark);
    pe.insert("VORN_TEST_APT_GATE", gate);
    app.setProcessEnvironment(pe);
    app.start(vorn::test::binPath("vornia"));
    QVERIFY(app.waitForStarted());
    const QString logDir = env.home() + "/vornia/projects/.logs";
    // Gives empty content while there is no log file yet, so it can be polled from the start.
    auto log = [&] {
        const QStringList l = QDir(logDir).entryList({"vorn_desktop_*.log"}, QDir::Files);
        return l.isEmpty() ? QByteArray() : vorn::test::readFile(logDir + "/" + l.first());
    };
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("Main window loaded"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vorn::test::readFile(mark).contains("policy rirov-oriroro"), 30000);
    // Compares the whole file: a call made before the window was loaded fails, and so does a
    // second call.
    QCOMPARE(vorn::test::readFile(mark), QByteArray("after the window: policy rirov-oriroro\n"));
    QVERIFY(app.state() == QProcess::Running);
    // Opened before the signal, so that the script can answer and end instead of waiting out its
    // limit during the shutdown.
    QVERIFY(vorn::test::writeTextFile(gate, ""));
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
}

void TestAppStart::unusableRootStopsWithReason_data() {
    QTest::addColumn<QString>("file");   // made a plain file, below the test's home folder
    QTest::addColumn<QString>("reason"); // what standard error must say
    QTest::addRow("home is a file") << ""
                                    << "home is not a folder";
    QTest::addRow("the root is a file") << "vornia"
                                        << "home/vornia is not a folder";
    QTest::addRow("the projects folder is a file") << "vornia/projects"
                                                   << "vornia/projects is not a folder";
}

// No folder for projects and logs: the user learns why on standard error, and the exit status says it
// failed (not a crash, not a clean end).
void TestAppStart::unusableRootStopsWithReason() {
    QFETCH(QString, file);
    QFETCH(QString, reason);
    vorn::test::TestEnv env;
    const QString home = env.path("home");
    const QString blocker = file.isEmpty() ? home : home + "/" + file;
    // A file cannot be written where a folder stands, so for the first row the home folder has to
    // go.
    if (file.isEmpty())
        QDir(home).removeRecursively();
    // For "vornia/projects" this creates home/vornia; in the other rows the parent is already
    // there and nothing changes.
    QDir().mkpath(QFileInfo(blocker).absolutePath());
    QVERIFY(vorn::test::writeTextFile(blocker, "not a folder\n"));

    QProcess app;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    pe.insert("HOME", home);
    app.setProcessEnvironment(pe);
    app.start(vorn::test::binPath("vornia"));
    QVERIFY(app.waitForFinished(60000));
    const QString err = QString::fromUtf8(app.readAllStandardError());
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY2(app.exitCode() != 0, qPrintable(err));
    QVERIFY2(err.contains("Vornia cannot start: Cannot create the folder " + home), qPrintable(err));
    // The closing bracket ties the reason to the end of the message's path: "home is not a
    // folder)" cannot match a complaint about home/vornia.
    QVERIFY2(err.contains(reason + ")"), qPrintable(err));
    // The C++ runtime prints this text when an exception is not caught.
    QVERIFY2(!err.contains("terminate called"), qPrintable(err));
    // The start must fail without replacing or changing the file that is in its way.
    QCOMPARE(vorn::test::readFile(blocker), QByteArray("not a folder\n"));
}

QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_app_start.moc"
