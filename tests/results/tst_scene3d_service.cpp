// The conversion of result animations with the real balsam, through a wrapper that counts its runs (and
// can fail on request), on GLB files written by the stand-in engine's own writer.
#include "McScene3dService.h"
#include "TestEnv.h"
#include "VornError.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>
#include <sys/stat.h>

using namespace vorn::test;
using vorn::errors::VornError;

class TestScene3dService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    QString m_balsam; // the counting wrapper
    QString m_runs;   // one line per balsam run
    QString m_cache;
    QString m_glb;      // a one-actor figure
    QString m_glbOther; // a two-actor figure

    int balsamRuns() const { return QString::fromUtf8(readFile(m_runs)).count('\n'); }
    static QStringList qmlFiles(const QString& folder) {
        return QDir(folder).entryList({"*.qml"}, QDir::Files);
    }
    QString cacheFolderOf(const QString& glb) const {
        return QDir(m_cache).filePath(McScene3dService::fileSha256(glb));
    }
    // The cache entries (hash folders) and anything else left in the cache root.
    QStringList cacheEntries() const {
        return QDir(m_cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase() {
        m_env = std::make_unique<TestEnv>();
        const QString real = McScene3dService::locateBalsam();
        QVERIFY2(!real.isEmpty(), "balsam of the Qt installation not found");
        m_runs = m_env->path("balsam-runs.txt");
        m_balsam = m_env->path("bin/balsam");
        // BALSAM_MODE=fail: exit 1 after writing half of an output (one QML file, no meshes);
        // BALSAM_MODE=two: a successful run that leaves two QML files.
        QVERIFY(writeTextFile(m_balsam,
                              QString("#!/bin/sh\n"
                                      "echo run >> '%1'\n"
                                      "case \"$BALSAM_MODE\" in\n"
                                      "fail) echo 'Node {}' > \"$3/Half.qml\"; exit 1;;\n"
                                      "two) '%2' \"$@\" && echo 'Node {}' > \"$3/Extra.qml\"; exit $?;;\n"
                                      "esac\n"
                                      "sleep 0.3\n"
                                      "exec '%2' \"$@\"\n")
                                  .arg(m_runs, real)
                                  .toUtf8()));
        QFile::setPermissions(m_balsam, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_cache = m_env->path("cache");
        QDir().mkpath(m_cache);
        m_glb = m_env->path("run/actor1_vornia.glb");
        m_glbOther = m_env->path("run/main_vornia.glb");
        QDir().mkpath(m_env->path("run"));
        QByteArray err;
        const int rc = runPython(QString("import sys; sys.path.insert(0, %1)\n"
                                         "from zoroz_base.standin import glb\n"
                                         "glb.write_actors_glb(sys.argv[1], [1], 2.0)\n"
                                         "glb.write_actors_glb(sys.argv[2], [1, 2], 2.0)\n")
                                     .arg("'" + sourcePath("tools/standin-engine/python") + "'"),
                                 {m_glb, m_glbOther}, nullptr, &err);
        QVERIFY2(rc == 0, err.constData());
    }

    void init() {
        QFile::remove(m_runs);
        QDir(m_cache).removeRecursively();
        QDir().mkpath(m_cache);
        qunsetenv("BALSAM_MODE");
    }

    // The same content converts once: requests at the same time (one of them for a copy of the file
    // under another name) wait for the one conversion, and a later request is answered from the cache.
    void sameContentConvertsOnce() {
        const QString copy = m_env->path("elsewhere/copy.glb");
        QDir().mkpath(m_env->path("elsewhere"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(m_glb, copy));
        McScene3dService service;
        service.setBalsamPath(m_balsam);
        service.setCacheRoot(m_cache);
        QSignalSpy generated(&service, &McScene3dService::qmlAnimationGenerated);
        service.genQmlAnimationFilesFromGlb(m_glb);
        service.genQmlAnimationFilesFromGlb(m_glb);
        service.genQmlAnimationFilesFromGlb(copy);
        QTRY_COMPARE_WITH_TIMEOUT(generated.count(), 3, 60000);
        QCOMPARE(balsamRuns(), 1);
        const QString url = generated.at(0).at(0).toString();
        for (const auto& args : generated)
            QCOMPARE(args.at(0).toString(), url);
        const QString folder = cacheFolderOf(m_glb);
        // The scene is named after the file of whichever request converted it first.
        QVERIFY2(url == QUrl::fromLocalFile(folder + "/Actor1_vornia.qml").toString() ||
                     url == QUrl::fromLocalFile(folder + "/Copy.qml").toString(),
                 qPrintable(url));
        QVERIFY(QFile::exists(folder + "/meshes/actor1_Hips_box.mesh") ||
                !QDir(folder + "/meshes").entryList({"*.mesh"}).isEmpty());
        QCOMPARE(cacheEntries(), QStringList{McScene3dService::fileSha256(m_glb)});

        // Another content is another conversion; the first stays cached.
        service.genQmlAnimationFilesFromGlb(m_glbOther);
        service.genQmlAnimationFilesFromGlb(m_glb);
        QTRY_COMPARE_WITH_TIMEOUT(generated.count(), 5, 60000);
        QCOMPARE(balsamRuns(), 2);
        QCOMPARE(cacheEntries().size(), 2);
    }

    // A cache folder that does not hold exactly one QML file is not a conversion: it is rebuilt.
    void incompleteCacheFolderIsRebuilt_data() {
        QTest::addColumn<QStringList>("leftOver");
        QTest::addRow("two qml files") << QStringList{"Actor1_vornia.qml", "Other.qml"};
        QTest::addRow("no qml file") << QStringList{"meshes/actor1_Hips_box.mesh"};
    }
    void incompleteCacheFolderIsRebuilt() {
        QFETCH(QStringList, leftOver);
        const QString folder = cacheFolderOf(m_glb);
        for (const QString& f : leftOver)
            QVERIFY(writeTextFile(folder + "/" + f, "Node {}\n"));
        const QString url = McScene3dService::convertGlb(m_glb, m_balsam, m_cache);
        QCOMPARE(balsamRuns(), 1);
        QCOMPARE(qmlFiles(folder), QStringList{"Actor1_vornia.qml"});
        QCOMPARE(url, QUrl::fromLocalFile(folder + "/Actor1_vornia.qml").toString());
        QVERIFY(QFile(folder + "/Actor1_vornia.qml").size() > 1000);
    }

    // A failing tool, or one that leaves two QML files, gives an error and no cache folder, so the next
    // request converts again; the service answers "".
    void failedConversionLeavesNoCacheFolder_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("code");
        QTest::addRow("tool fails after writing half") << "fail"
                                                       << "VN_080_010_0999";
        QTest::addRow("two qml files written") << "two"
                                               << "VN_080_001_0004";
    }
    void failedConversionLeavesNoCacheFolder() {
        QFETCH(QString, mode);
        QFETCH(QString, code);
        qputenv("BALSAM_MODE", mode.toUtf8());
        McScene3dService service;
        service.setBalsamPath(m_balsam);
        service.setCacheRoot(m_cache);
        QSignalSpy generated(&service, &McScene3dService::qmlAnimationGenerated);
        LogCapture log;
        service.genQmlAnimationFilesFromGlb(m_glb);
        QTRY_COMPARE_WITH_TIMEOUT(generated.count(), 1, 60000);
        QCOMPARE(generated.at(0).at(0).toString(), QString());
        QVERIFY(log.contains("handleQmlAnimationError: "));
        QVERIFY2(log.contains(code), qPrintable(log.lines().join('\n')));
        QCOMPARE(cacheEntries(), QStringList());

        qunsetenv("BALSAM_MODE");
        service.genQmlAnimationFilesFromGlb(m_glb);
        QTRY_COMPARE_WITH_TIMEOUT(generated.count(), 2, 60000);
        QVERIFY(!generated.at(1).at(0).toString().isEmpty());
        QCOMPARE(balsamRuns(), 2);
    }

    // A missing GLB and a missing tool: their codes, nothing run, and "" to the scene.
    void missingInputsGiveTheirCodes_data() {
        QTest::addColumn<bool>("glbMissing");
        QTest::addColumn<QString>("code");
        QTest::addRow("missing GLB") << true << "VN_080_001_0002";
        QTest::addRow("missing balsam") << false << "VN_080_001_0003";
    }
    void missingInputsGiveTheirCodes() {
        QFETCH(bool, glbMissing);
        QFETCH(QString, code);
        const QString glb = glbMissing ? m_env->path("run/none.glb") : m_glb;
        const QString balsam = glbMissing ? m_balsam : m_env->path("bin/no-balsam");
        try {
            McScene3dService::convertGlb(glb, balsam, m_cache);
            QFAIL("no error");
        } catch (const VornError& e) {
            QCOMPARE(QString::fromStdString(e.codeText()), code);
            if (glbMissing) {
                const std::string text = "Error: The GLB file '" + glb.toStdString() + "' does not exist.";
                QCOMPARE(e.message(), text);
                QCOMPARE(e.data().value("glbAnimPath", std::string()), glb.toStdString());
            }
        }
        McScene3dService service;
        service.setBalsamPath(balsam);
        service.setCacheRoot(m_cache);
        QSignalSpy generated(&service, &McScene3dService::qmlAnimationGenerated);
        LogCapture log;
        service.genQmlAnimationFilesFromGlb(glb);
        QTRY_COMPARE(generated.count(), 1);
        QCOMPARE(generated.at(0).at(0).toString(), QString());
        QVERIFY(log.contains(code));
        if (glbMissing)
            QVERIFY(log.contains("Error: The GLB file '" + glb + "' does not exist."));
        QCOMPARE(balsamRuns(), 0);
        QCOMPARE(cacheEntries(), QStringList());
    }

    // A FIFO in place of the GLB is refused without blocking the task.
    void fifoIsRefused() {
        const QString fifo = m_env->path("run/fifo.glb");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        McScene3dService service;
        service.setBalsamPath(m_balsam);
        service.setCacheRoot(m_cache);
        QSignalSpy generated(&service, &McScene3dService::qmlAnimationGenerated);
        service.genQmlAnimationFilesFromGlb(fifo);
        QTRY_COMPARE(generated.count(), 1);
        QCOMPARE(generated.at(0).at(0).toString(), QString());
        QCOMPARE(balsamRuns(), 0);
    }
};

QTEST_MAIN(TestScene3dService)
#include "tst_scene3d_service.moc"
