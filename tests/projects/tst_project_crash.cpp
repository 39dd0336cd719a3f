// Crash safety: a child rewrites the project, take, run-record, video-metadata and actor-profile files
// in a loop and is killed at random moments, many times; after every kill each file parses and the
// project opens with exactly what it had (no temporary file becomes a take, video or profile).
#include "JsonFile.h"
#include "McActorProfile.h"
#include "McAppManager.h"
#include "McTake.h"
#include "McTakeRun.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "ProjectFixture.h"
#include "RunType.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

using namespace vorn::test;

namespace {

QString parseError(const QString& path) {
    try {
        const auto j = vorn::formats::readJsonFile(QFile::encodeName(path).toStdString(),
                                                   vorn::formats::FileKind::ProjectFile);
        return j.is_object() ? QString() : path + ": not an object";
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Every entry under dir whose name holds the atomic writer's temporary marker.
QStringList temporariesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().contains(".tmp-"))
            out << path;
    }
    return out;
}

} // namespace

class TestProjectCrash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void killedWriterLeavesWholeFiles() {
        TestEnv env;
        QString takeDir, runFile, videoMeta, profileFile;
        {
            auto p = makeProject("project_1");
            McTake* take = p->createTake("Action", "");
            take->run()->initRunData(RunType::ActionLocal);
            take->save();
            const QString video = addProjectVideo("project_1", "t_cam01.mp4", {}, "cam01");
            QVERIFY(!video.isEmpty());
            p->createActorProfile("actor");
            takeDir = take->takeDir();
            runFile = McTakeRun::metaFilePath(take->getRunDir());
            videoMeta = McTakeVideo::getMetaFilePath(video);
            profileFile = p->getActorProfile("1")->getFilePath();
        }
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator rng(seed);
        const int rounds = 40;
        for (int round = 0; round < rounds; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(binPath("projects_file_writer"), {});
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
            QVERIFY2(child.waitForReadyRead(60000) && child.readLine().startsWith("ready"),
                     "the writer did not get going");
            QTest::qSleep(int(rng.bounded(120)));
            child.kill();
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            QString error;
            QVERIFY2(loadMeta(vorn::getProjectDir("project_1"), &error),
                     qPrintable("round " + QString::number(round) + ": " + error));
            QVERIFY2(McTake::checkTakeFile(takeDir).isEmpty(), qPrintable(McTake::checkTakeFile(takeDir)));
            for (const QString& file : {runFile, videoMeta, profileFile})
                QVERIFY2(parseError(file).isEmpty(),
                         qPrintable("round " + QString::number(round) + ": " + parseError(file)));
        }
        // Whatever temporary files the kills left, the project opens with one take, video and profile.
        auto p = reopen("project_1");
        QVERIFY(p);
        p->initialize();
        QCOMPARE(p->getTakeIds(), QStringList({"take_1"}));
        QVERIFY(p->getTake("take_1")->runData());
        QCOMPARE(p->getActorProfileIds(), QStringList({"1"}));
        QVERIFY(p->getActorProfile("1")->getActorName().startsWith("actor "));
        QCOMPARE(McVideoManager::Instance()->videos().size(), 1);
        QCOMPARE(McVideoManager::Instance()->videos().first()->getCameraId(), QString("cam01"));
    }

    // A child makes projects one after the other and is killed at random moments: every folder that
    // holds a project's name is a whole project, and whatever temporaries the kills left go at the next
    // load (the projects folder at the scan, a project's own files when it is opened).
    void killedCreateLeavesWholeProjects() {
        TestEnv env;
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator rng(seed);
        const QString projects = vorn::getProjectsDir();
        for (int round = 0; round < 30; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(binPath("projects_file_writer"), {"create"});
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
            QVERIFY2(child.waitForReadyRead(60000) && child.readLine().startsWith("ready"),
                     "the writer did not get going");
            QTest::qSleep(int(rng.bounded(60)));
            child.kill();
            QVERIFY(child.waitForFinished(30000));
            for (const QString& name : QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QString error;
                QVERIFY2(
                    loadMeta(projects + "/" + name, &error),
                    qPrintable("round " + QString::number(round) + ": " + name + " is no project " + error));
            }
        }
        QObject owner;
        McAppManager app(&owner); // the scan
        for (const QString& name : QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QVERIFY(reopen(name));
        QCOMPARE(temporariesUnder(projects), QStringList());
        QStringList hidden = QDir(projects).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        hidden.removeAll(".logs");
        for (const QString& name : QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            hidden.removeAll(name);
        QCOMPARE(hidden, QStringList());
        QVERIFY(app.knownProjects().size() >= 30);
    }
};

QTEST_GUILESS_MAIN(TestProjectCrash)
#include "tst_project_crash.moc"
