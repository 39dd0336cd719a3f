// Runs the takes screen's Qt Quick tests against the real back end: the singletons are made and wired
// as the start-up does, and a two-camera local project is open before the first test.
#include "AppSettings.h"
#include "FileLock.h"
#include "McAppManager.h"
#include "McCameraViewsModel.h"
#include "McContext.h"
#include "McListModelUpdater.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeListModel.h"
#include "McTakeRunsManager.h"
#include "McTakeVideoModel.h"
#include "McVideoManager.h"
#include "QmlRegistration.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QSysInfo>
#include <QtQuickTest>

#include <memory>

// Another process that holds a take's lock (tests/storage/lock_holder), for the rows of locked takes.
class TestLockHolder : public QObject {
    Q_OBJECT
public:
    // True only once the helper process has printed its "locked" line; no open project, an unknown
    // take, a failed start or a silent helper all give false.
    Q_INVOKABLE bool hold(const QString& takeId) {
        McProject* p = McProjectManager::Instance()->getProject();
        McTake* take = p ? p->getTake(takeId) : nullptr;
        if (!take)
            return false;
        m_proc.start(vorn::test::binPath("lock_holder"), {vorn::FileLock::takeLockPath(take->takeDir())});
        if (!m_proc.waitForStarted(10000))
            return false;
        // Output can arrive in pieces, so the loop waits for a whole line before reading. The 30
        // seconds apply to each wait, and a helper that exits early also ends the loop with false.
        while (!m_proc.canReadLine())
            if (!m_proc.waitForReadyRead(30000))
                return false;
        return m_proc.readLine().trimmed() == "locked";
    }
    // Call this between hold() and release(): Qt reports process id 0 when nothing runs. For id
    // 4321 on host "lab" the text is "process 4321 on lab".
    Q_INVOKABLE QString holderText() const {
        return QStringLiteral("process %1 on %2").arg(m_proc.processId()).arg(QSysInfo::machineHostName());
    }
    // Closing the helper's standard input is the request to end; the result is true only if it has
    // then exited within the wait.
    Q_INVOKABLE bool release() {
        m_proc.closeWriteChannel();
        return m_proc.waitForFinished(30000);
    }
    ~TestLockHolder() override {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
    }

private:
    // One process means one held take at a time, since QProcess ignores start() while it is
    // running.
    QProcess m_proc;
};

class TakesViewSetup : public QObject {
    Q_OBJECT
public:
    // The private home must exist before the application object reads any location.
    TakesViewSetup()
        : m_env(std::make_unique<vorn::test::TestEnv>()) {}

public slots:
    // Qt Quick Test finds these slots by name and calls this one before qmlEngineAvailable(). The
    // names feed Qt's standard locations and the style must be chosen before any Controls are
    // loaded, so both belong here.
    void applicationAvailable() {
        QCoreApplication::setOrganizationName(QStringLiteral("Vornia"));
        QCoreApplication::setApplicationName(QStringLiteral("Vornia"));
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        vorn::registerQmlTypes();
        McContext::Instance();
        McAppManager* appManager = McAppManager::Instance();
        McProjectManager* projectManager = McProjectManager::Instance();
        McTakeRunsManager* runsManager = McTakeRunsManager::Instance();
        McTakeListModel* takeListModel = McTakeListModel::Instance();
        McTakeVideoModel* takeVideoModel = McTakeVideoModel::Instance();
        McCameraViewsModel* cameraViewsModel = McCameraViewsModel::Instance();
        McVideoManager* videoManager = McVideoManager::Instance();
        // The updater is built on the three list models and handed to the project manager before
        // initialize(), so that the views are in place when projects start to change.
        m_views = std::make_unique<McListModelUpdater>(takeListModel, takeVideoModel, cameraViewsModel,
                                                       QCoreApplication::instance());
        projectManager->setViews(m_views.get());
        projectManager->initialize();
        runsManager->initialize();
        videoManager->initialize();

        // Test files look these objects up by name, so they are set on the root context before any
        // test is loaded.
        QQmlContext* ctx = engine->rootContext();
        ctx->setContextProperty(QStringLiteral("FontConfig"), vorn::fontConfig());
        ctx->setContextProperty(QStringLiteral("mcProjectManager"), projectManager);
        ctx->setContextProperty(QStringLiteral("mcTakeRunsManager"), runsManager);
        ctx->setContextProperty(QStringLiteral("mcAppManager"), appManager);
        ctx->setContextProperty(QStringLiteral("mcVideoManager"), videoManager);
        ctx->setContextProperty(QStringLiteral("mcTakeListModel"), takeListModel);
        ctx->setContextProperty(QStringLiteral("mcTakeVideoModel"), takeVideoModel);
        ctx->setContextProperty(QStringLiteral("mcCameraViewsModel"), cameraViewsModel);
        ctx->setContextProperty(QStringLiteral("lockHelper"), new TestLockHolder);

        // This comes after all the wiring, and a failure aborts the whole run because the tests
        // expect an open project.
        if (!appManager->createProject({{"projectName", "TakesScreen"},
                                        {"cameraType", "Generic"},
                                        {"cameraNumber", 2},
                                        {"runMode", "Local"}}))
            qFatal("the test project could not be created");
    }

    void cleanupTestCase() {
        // The project is dropped while the views are still attached. The manager then lets go of
        // its raw pointer to m_views, which is destroyed with this object.
        McContext::Instance()->updateActiveProject(nullptr);
        McProjectManager::Instance()->setViews(nullptr);
    }

private:
    // Declared first, so it is destroyed last, after m_views.
    std::unique_ptr<vorn::test::TestEnv> m_env;
    std::unique_ptr<McListModelUpdater> m_views;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_takesview_qml, TakesViewSetup)

#include "tst_takesview_qml.moc"
