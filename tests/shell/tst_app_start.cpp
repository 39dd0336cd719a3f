// Starts the real application the way a user does and checks what a start leaves behind: the log
// file, the settings store, a clean exit.
#include "TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <csignal>

class TestAppStart : public QObject {
    Q_OBJECT
private slots:
    void startLogsAndExitsCleanly_data();
    void startLogsAndExitsCleanly();
    void helpAndBadOption();
};

void TestAppStart::startLogsAndExitsCleanly_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("applied");
    QTest::addRow("valid settings file")
        << QByteArray("[DEFAULT]\nroot=/x\n[ui]\nWidth=3\npath=%(root)s/y\n") << true;
    QTest::addRow("not an INI file") << QByteArray("\x01\x02 garbage without sections\n") << false;
    QTest::addRow("broken reference") << QByteArray("[ui]\nWidth=3\npath=%(nowhere)s\n") << true;
}

void TestAppStart::startLogsAndExitsCleanly() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, applied);
    vorn::test::TestEnv env;
    QVERIFY(vorn::test::writeTextFile(env.path("my.ini"), settings));

    QProcess app;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(pe);
    app.start(vorn::test::binPath("vornia"), {"--settings", env.path("my.ini")});
    QVERIFY(app.waitForStarted());

    const QString logDir = env.home() + "/vornia/projects/.logs";
    QString logFile;
    QTRY_VERIFY_WITH_TIMEOUT(!(logFile =
                                   [&] {
                                       const QStringList l =
                                           QDir(logDir).entryList({"vorn_desktop_*.log"}, QDir::Files);
                                       return l.isEmpty() ? QString() : logDir + "/" + l.first();
                                   }())
                                  .isEmpty(),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(vorn::test::readFile(logFile).contains("Started the application"), 30000);
    // Let the window come up, then close it the way a session end does.
    QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::Running, 5000);
    QTest::qWait(1500);
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);

    static const QRegularExpression name("^vorn_desktop_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.log$");
    QVERIFY2(name.match(QFileInfo(logFile).fileName()).hasMatch(), qPrintable(logFile));
    const QStringList lines =
        QString::fromUtf8(vorn::test::readFile(logFile)).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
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

    QSettings store(env.path("config") + "/Vornia/Vornia.conf", QSettings::IniFormat);
    if (applied) {
        QCOMPARE(store.value("ui/width").toString(), QString("3"));
    } else {
        QVERIFY(!store.contains("ui/width"));
        QVERIFY(lines.join('\n').contains("The settings file is not valid and was not applied"));
    }
    if (settings.contains("%(root)s")) {
        QCOMPARE(store.value("ui/path").toString(), QString("/x/y"));
        QCOMPARE(store.value("ui/root").toString(), QString("/x"));
        QVERIFY(!store.childGroups().contains("DEFAULT"));
    }
}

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

    app.start(vorn::test::binPath("vornia"), {"--bogus"});
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitCode(), 2);
}

QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_app_start.moc"
