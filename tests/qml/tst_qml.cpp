// Runs the Qt Quick tests of the QML module: the module's types and resources come from the same
// libraries the application links, and the root context gets what the start-up publishes.
#include "AppSettings.h"
#include "McAppManager.h"
#include "McCameraViewsModel.h"
#include "McCloudService.h"
#include "McProjectManager.h"
#include "McScene3dService.h"
#include "McSyncMediaPlayer.h"
#include "McTakeRunsManager.h"
#include "McVideosUploader.h"
#include "QmlRegistration.h"
#include "TestEnv.h"
#include "TrtGenManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QtQuickTest>

#include <memory>

namespace {

// Every icon path that a file of the module names, so that a typo in one shows up as a failed load.
QStringList iconPathsNamedByQml() {
    static const QRegularExpression ref(QStringLiteral("qrc:/icons/[A-Za-z0-9_./-]+"));
    QStringList paths;
    QDirIterator it(QStringLiteral(":/qml"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = ref.globalMatch(text); m.hasNext();) {
            const QString p = m.next().captured(0);
            if (!paths.contains(p))
                paths << p;
        }
    }
    paths.sort();
    return paths;
}

} // namespace

// Sets the state of both kinds of processing service, as the runs managers do when the generator or
// the cloud account changes, and puts back the state they had before.
class QmlTestRuns : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void setService(bool available, const QString& message) {
        for (IMcTakeJobsManager* m : managers()) {
            if (!m_saved.contains(m))
                m_saved.insert(m, {m->getServiceIsAvailable(), m->getWarningMessage()});
            m->setServiceIsAvailable(available, message);
        }
    }
    Q_INVOKABLE void restore() {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
            it.key()->setServiceIsAvailable(it.value().first, it.value().second);
        m_saved.clear();
    }

private:
    static QList<IMcTakeJobsManager*> managers() {
        return {McTakeRunsManager::Instance()->localManager(), McTakeRunsManager::Instance()->cloudManager()};
    }
    QHash<IMcTakeJobsManager*, std::pair<bool, QString>> m_saved;
};

class QmlTestSetup : public QObject {
    Q_OBJECT
public:
    // The private home must exist before the application object reads any location.
    QmlTestSetup()
        : m_env(std::make_unique<vorn::test::TestEnv>()) {}

public slots:
    void applicationAvailable() {
        QCoreApplication::setOrganizationName(QStringLiteral("Vornia"));
        QCoreApplication::setApplicationName(QStringLiteral("Vornia"));
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        vorn::registerQmlTypes();
        QQmlContext* ctx = engine->rootContext();
        ctx->setContextProperty(QStringLiteral("FontConfig"), vorn::fontConfig());
        ctx->setContextProperty(QStringLiteral("mcProjectManager"), McProjectManager::Instance());
        ctx->setContextProperty(QStringLiteral("mcAppManager"), McAppManager::Instance());
        // The generator the views start is one that does not exist: its runs end at once with an error.
        TrtGenManager::Instance()->setConfigFactory([dir = m_env->path("no-generator")](const QString& log) {
            TrtGenTaskConfig c = TrtGenTaskConfig::defaults(log);
            c.generatorPath = dir + "/zoroz-trt-generator";
            return c;
        });
        ctx->setContextProperty(QStringLiteral("mcSyncMediaPlayer"), McSyncMediaPlayer::Instance());
        ctx->setContextProperty(QStringLiteral("mcCameraViewsModel"), McCameraViewsModel::Instance());
        ctx->setContextProperty(QStringLiteral("mcTrtGenManager"), TrtGenManager::Instance());
        ctx->setContextProperty(QStringLiteral("mcCloudService"), McCloudService::Instance());
        ctx->setContextProperty(QStringLiteral("mcVideosUploader"), McVideosUploader::Instance());
        ctx->setContextProperty(QStringLiteral("mcTakeRunsManager"), McTakeRunsManager::Instance());
        ctx->setContextProperty(QStringLiteral("mcScene3dService"), McScene3dService::Instance());
        ctx->setContextProperty(QStringLiteral("qmlTestGlbPaths"), writeTestGlbs());
        ctx->setContextProperty(QStringLiteral("qmlIconPaths"), iconPathsNamedByQml());
        ctx->setContextProperty(QStringLiteral("qmlTestRuns"), &m_runs);
    }

    void cleanupTestCase() {}

private:
    // Two result animations as the stand-in engine writes them (one figure, two figures), for the
    // shared scene's tests; empty when they could not be written (the tests then fail).
    QStringList writeTestGlbs() const {
        const QStringList paths{m_env->path("run/actor1_vornia.glb"), m_env->path("run/main_vornia.glb")};
        QDir().mkpath(m_env->path("run"));
        QByteArray err;
        const int rc = vorn::test::runPython(
            QStringLiteral("import sys; sys.path.insert(0, sys.argv[1])\n"
                           "from zoroz_base.standin import glb\n"
                           "glb.write_actors_glb(sys.argv[2], [1], 2.0)\n"
                           "glb.write_actors_glb(sys.argv[3], [1, 2], 2.0)\n"),
            {vorn::test::sourcePath(QStringLiteral("tools/standin-engine/python")), paths[0], paths[1]},
            nullptr, &err);
        if (rc != 0) {
            qWarning("cannot write the test animations: %s", err.constData());
            return {};
        }
        return paths;
    }

    std::unique_ptr<vorn::test::TestEnv> m_env;
    QmlTestRuns m_runs;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml, QmlTestSetup)

#include "tst_qml.moc"
