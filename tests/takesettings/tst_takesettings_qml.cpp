// Runs the take settings' Qt Quick tests against the real back end: the singletons are made and wired
// as the start-up does, and a two-camera local project is open before the first test. `testFiles`
// writes real videos and folders for the tests.
#include "AppSettings.h"
#include "CameraModels.h"
#include "McAppManager.h"
#include "McCameraViewsModel.h"
#include "McCloudService.h"
#include "McContext.h"
#include "McListModelUpdater.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeListModel.h"
#include "McTakeRunsManager.h"
#include "McTakeVideoModel.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "QmlRegistration.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QUrl>
#include <QtQuickTest>

#include <memory>

class TestFiles : public QObject {
    Q_OBJECT
public:
    explicit TestFiles(vorn::test::TestEnv* env)
        : m_env(env) {}

    // A 1280x720 video of `seconds` seconds (2 frames a second) at `name` in the test folder; its path.
    Q_INVOKABLE QString video(const QString& name, int seconds) {
        vorn::test::VideoParams p;
        p.width = 1280;
        p.height = 720;
        p.fps = 2;
        p.frames = seconds * 2;
        const QString path = m_env->path(QStringLiteral("videos/") + name);
        return vorn::test::writeVideo(path, p) ? path : QString();
    }
    // A folder of the test folder, made; its file URL.
    Q_INVOKABLE QString folderUrl(const QString& name) {
        QDir().mkpath(m_env->path(name));
        return QUrl::fromLocalFile(m_env->path(name)).toString();
    }
    Q_INVOKABLE bool writeText(const QString& relPath, const QString& text) {
        QFile f(m_env->path(relPath));
        QDir().mkpath(QFileInfo(f).absolutePath());
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    }
    // The take's file as stored, "" when it cannot be read.
    Q_INVOKABLE QString takeFile(McTake* take) {
        QFile f(take ? McTake::TakeMetaPath(take->takeDir()) : QString());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    vorn::test::TestEnv* m_env;
};

class TakeSettingsSetup : public QObject {
    Q_OBJECT
public:
    // The private home must exist before the application object reads any location.
    TakeSettingsSetup()
        : m_env(std::make_unique<vorn::test::TestEnv>()) {}

public slots:
    void applicationAvailable() {
        QCoreApplication::setOrganizationName(QStringLiteral("Vornia"));
        QCoreApplication::setApplicationName(QStringLiteral("Vornia"));
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        // A user model file that does not read, for the camera models dialog.
        const QString userModels = vorn::getUserCamsModelsDir();
        QDir().mkpath(userModels);
        QFile broken(userModels + QStringLiteral("/broken_rig.h5"));
        if (!broken.open(QIODevice::WriteOnly) || broken.write("not a camera model") < 0)
            qFatal("the unreadable camera model could not be written");
        broken.close();
        vorn::registerQmlTypes();
        McContext::Instance();
        McAppManager* appManager = McAppManager::Instance();
        McProjectManager* projectManager = McProjectManager::Instance();
        McTakeRunsManager* runsManager = McTakeRunsManager::Instance();
        McTakeListModel* takeListModel = McTakeListModel::Instance();
        McTakeVideoModel* takeVideoModel = McTakeVideoModel::Instance();
        McCameraViewsModel* cameraViewsModel = McCameraViewsModel::Instance();
        McVideoManager* videoManager = McVideoManager::Instance();
        m_views = std::make_unique<McListModelUpdater>(takeListModel, takeVideoModel, cameraViewsModel,
                                                       QCoreApplication::instance());
        projectManager->setViews(m_views.get());
        projectManager->initialize();
        runsManager->initialize();
        videoManager->initialize();

        QQmlContext* ctx = engine->rootContext();
        ctx->setContextProperty(QStringLiteral("FontConfig"), vorn::fontConfig());
        ctx->setContextProperty(QStringLiteral("mcProjectManager"), projectManager);
        ctx->setContextProperty(QStringLiteral("mcTakeRunsManager"), runsManager);
        ctx->setContextProperty(QStringLiteral("mcAppManager"), appManager);
        ctx->setContextProperty(QStringLiteral("mcVideoManager"), videoManager);
        ctx->setContextProperty(QStringLiteral("mcTakeListModel"), takeListModel);
        ctx->setContextProperty(QStringLiteral("mcTakeVideoModel"), takeVideoModel);
        ctx->setContextProperty(QStringLiteral("mcCameraViewsModel"), cameraViewsModel);
        ctx->setContextProperty(QStringLiteral("mcCloudService"), McCloudService::Instance());
        ctx->setContextProperty(QStringLiteral("mcCameraModels"), CameraModels::Instance());
        ctx->setContextProperty(QStringLiteral("testFiles"), new TestFiles(m_env.get()));

        if (!appManager->createProject({{"projectName", "TakeSettings"},
                                        {"cameraType", "webcam_720p"},
                                        {"cameraNumber", 2},
                                        {"runMode", "Local"}}))
            qFatal("the test project could not be created");
    }

    void cleanupTestCase() {
        McContext::Instance()->updateActiveProject(nullptr);
        McProjectManager::Instance()->setViews(nullptr);
    }

private:
    std::unique_ptr<vorn::test::TestEnv> m_env;
    std::unique_ptr<McListModelUpdater> m_views;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_takesettings_qml, TakeSettingsSetup)

#include "tst_takesettings_qml.moc"
