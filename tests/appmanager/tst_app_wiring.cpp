// The real application with the back end wired in: the start-up creates and initialises the singletons
// in their order and publishes every context property (QML finds them all), and a close request runs the
// orderly shutdown before the process ends.
#include "TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <csignal>

class TestAppWiring : public QObject {
    Q_OBJECT
private slots:
    void startAndOrderlyShutdown() {
        vorn::test::TestEnv env;
        const QString logDir = env.home() + "/vornia/projects/.logs";
        auto logText = [&] {
            const QStringList l = QDir(logDir).entryList({"vorn_desktop_*.log"}, QDir::Files);
            return l.isEmpty() ? QString()
                               : QString::fromUtf8(vorn::test::readFile(logDir + "/" + l.first()));
        };
        // A close request while the splash still shows (the main window not up yet) ends the process
        // without a window close; on a slow machine the window takes longer, so a start that ended that
        // way is repeated with a longer wait.
        for (int waitMs : {3000, 8000, 20000}) {
            QDir(logDir).removeRecursively();
            QProcess app;
            QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
            pe.insert("QT_QPA_PLATFORM", "offscreen");
            app.setProcessEnvironment(pe);
            app.start(vorn::test::binPath("vornia"), {});
            QVERIFY(app.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(logText().contains("Main window loaded"), 60000);
            QTest::qWait(waitMs);
            ::kill(pid_t(app.processId()), SIGTERM);
            QVERIFY(app.waitForFinished(30000));
            QCOMPARE(app.exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.exitCode(), 0);
            if (logText().contains("Triggering shutdown"))
                break;
        }

        const QString log = logText();
        // In this order, each once.
        const QStringList ordered{"Creating McAppManager",
                                  "Backend created",
                                  "Initializing McProjectManager",
                                  "McTakeRunsLocalManager initialized",
                                  "McTakeRunsCloudManager initialized",
                                  "Triggering shutdown",
                                  "Shutting down the application",
                                  "Start to stop decoding service of McSyncMediaPlayer",
                                  "Shutting down finished"};
        qsizetype at = 0;
        for (const QString& line : ordered) {
            const qsizetype found = log.indexOf(line, at);
            QVERIFY2(found >= 0, qPrintable("missing or out of order: " + line + "\n" + log));
            QCOMPARE(log.count(line), 1);
            at = found + line.size();
        }
        // A context property QML uses that the start-up did not set shows up as a reference error.
        QVERIFY2(!log.contains("ReferenceError"), qPrintable(log));
        QVERIFY2(!log.contains("is not defined"), qPrintable(log));
    }
};

QTEST_MAIN(TestAppWiring)
#include "tst_app_wiring.moc"
