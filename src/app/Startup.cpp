// The process entry: logging, settings, the QML types, the back-end singletons and the main window,
// in this order.
#include "Startup.h"

#include "AppSettings.h"
#include "CameraModels.h"
#include "EngineManager.h"
#include "GuiThread.h"
#include "Log.h"
#include "McApiConfig.h"
#include "McAppManager.h"
#include "McCameraViewsModel.h"
#include "McCloudService.h"
#include "McContext.h"
#include "McFileUtil.h"
#include "McImportTakesBackend.h"
#include "McListModelUpdater.h"
#include "McProjectManager.h"
#include "McScene3dService.h"
#include "McSyncMediaPlayer.h"
#include "McTake.h"
#include "McTakeListModel.h"
#include "McTakeRun.h"
#include "McTakeRunCloudJobs.h"
#include "McTakeRunsCloudManager.h"
#include "McTakeRunsLocalManager.h"
#include "McTakeRunsManager.h"
#include "McTakeVideo.h"
#include "McTakeVideoModel.h"
#include "McVideoManager.h"
#include "McVideosUploader.h"
#include "Paths.h"
#include "QmlRegistration.h"
#include "SystemInfo.h"
#include "TrtGenManager.h"
#include "UnixSignalWatcher.h"
#include "VornErrorSettings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

namespace {

constexpr const char* kMainQml = "qrc:/qml/Main.qml";

bool isDeveloperMode() {
    return qEnvironmentVariableIsSet("IS_VORN_DESKTOP_DEV");
}

// Outside developer mode the install root's own libraries come first for every child process we start
// (the engine and its tools were built against them).
void preferInstallRootLibraries() {
#if defined(Q_OS_LINUX)
    if (isDeveloperMode())
        return;
    const QString libDir = QDir(getInstallRootDir()).filePath(QStringLiteral("lib"));
    if (!QFileInfo(libDir).isDir())
        return;
    QByteArray current = qgetenv("LD_LIBRARY_PATH");
    qputenv("LD_LIBRARY_PATH",
            QFile::encodeName(libDir) + (current.isEmpty() ? QByteArray() : ":" + current));
#endif
}

struct CommandLine {
    QString settingsPath;
    bool help = false;
    bool error = false;
    QString errorText;
    QString helpText;
};

CommandLine parseCommandLine(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vornia Desktop GUI Application"));
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption settings({"s", "settings"}, QStringLiteral("The settings file to load."),
                                      QStringLiteral("PATH"), QString());
    parser.addOption(help);
    parser.addOption(settings);
    CommandLine cl;
    // Qt's own options (-platform, -style, ...) are the application object's business.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(args)) {
        // One list: begin() and end() of two temporary copies would not form a range.
        const QStringList unknown = parser.unknownOptionNames();
        const bool onlyQtOptions = std::all_of(unknown.begin(), unknown.end(), [](const QString& n) {
            return n == "platform" || n == "style" || n == "qmljsdebugger" || n == "reverse" ||
                   n == "geometry";
        });
        if (!onlyQtOptions) {
            cl.error = true;
            cl.errorText = parser.errorText();
        }
    }
    cl.help = parser.isSet(help);
    cl.settingsPath = parser.value(settings);
    cl.helpText = parser.helpText();
    return cl;
}

bool g_logReady = false;

// Why a folder the program must make cannot be made: the nearest part of its path that exists is a
// file, or a folder that may not be written. Empty when nothing on the path explains it.
std::string whyNoFolder(const QString& path) {
    QFileInfo at(path);
    while (!at.exists() && !at.isRoot() && at.absoluteFilePath() != at.absolutePath())
        at = QFileInfo(at.absolutePath());
    if (!at.exists())
        return {};
    const std::string where = QFile::encodeName(at.absoluteFilePath()).toStdString();
    if (!at.isDir())
        return where + " is not a folder";
    if (QFileInfo(path).isDir())
        return {};
    if (!at.isWritable())
        return "no permission to write in " + where;
    return {};
}

// A start-up step that failed (at first: the per-user folders cannot be made) is told on standard
// error, and in the log once there is one, and ends the process with a failure status.
int reportStartFailure(const std::exception& e) {
    std::string reason = e.what();
    const std::string detail = whyNoFolder(QDir::homePath() + QStringLiteral("/vornia/projects/.logs"));
    if (!detail.empty())
        reason += " (" + detail + ")";
    if (g_logReady)
        log::critical("Vornia cannot start: {}", reason); // the console and the log file
    else
        std::cerr << "Vornia cannot start: " << reason << std::endl;
    return 1;
}

int runApplicationSteps(int argc, char** argv);

// The first frame of any window (the splash comes first) starts the system information query on the
// pool; should no frame come (a platform that draws nothing), a few seconds do.
void startSystemInfoQueryAfterFirstFrame(QObject* context) {
    auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
    auto start = [connections] {
        for (const QMetaObject::Connection& c : *connections)
            QObject::disconnect(c);
        connections->clear();
        startSystemInfoQuery();
    };
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(w))
            connections->push_back(
                QObject::connect(quick, &QQuickWindow::frameSwapped, context, start, Qt::QueuedConnection));
    }
    QTimer::singleShot(3000, context, start);
}

} // namespace

int runApplication(int argc, char** argv) {
    try {
        return runApplicationSteps(argc, argv);
    } catch (const std::exception& e) {
        return reportStartFailure(e);
    }
}

namespace {

// Before Qt starts. Child processes (decoder, engine runs) are started fresh as programs of their own;
// nothing here is ever forked from the GUI process. The resources (icons, QML, style) are compiled into
// the program and registered by the build. The system information is collected on the thread pool once
// the first window is drawn: its outside commands cost most of a second, which the window does not wait
// for.
void prepareProcess() {
    // Qt's own chatter stays out of the log below warning level.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=true;*.critical=true");
    preferInstallRootLibraries();
    initApiParams();
}

void startLogging() {
    log::setup(QFile::encodeName(getLogDir()).toStdString());
    g_logReady = true;
    for (const std::string& problem : errors::VornErrorSettings::get().problems)
        log::warning("Error settings: {}", problem);
}

void setApplicationIdentity() {
    QGuiApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QGuiApplication::setOrganizationName(QStringLiteral("Vornia"));
    QGuiApplication::setApplicationName(QStringLiteral("Vornia"));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(qVersion()));
}

void styleApplication(QGuiApplication& app) {
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/vornia.jpeg")));
    log::installQtMessageHandler();
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void loadSettings(const CommandLine& cl) {
    QSettings store;
    copySettingsFileToStore(resolveSettingsPath(cl.settingsPath), store);
    // In the test environment the store may point the cloud addresses at the loopback cloud.
    applyTestCloudSettings(store);
}

// The singletons the window uses.
struct Services {
    McAppManager* appManager = nullptr;
    McProjectManager* projectManager = nullptr;
    McTakeRunsManager* takeRunsManager = nullptr;
    McSyncMediaPlayer* syncMediaPlayer = nullptr;
    McCloudService* cloudService = nullptr;
    McScene3dService* scene3dService = nullptr;
    McTakeListModel* takeListModel = nullptr;
    McTakeVideoModel* takeVideoModel = nullptr;
    McCameraViewsModel* cameraViewsModel = nullptr;
    CameraModels* cameraModels = nullptr;
    TrtGenManager* trtGenManager = nullptr;
    McVideosUploader* videosUploader = nullptr;
    McImportTakesBackend* importTakesBackend = nullptr;
    McVideoManager* videoManager = nullptr;
};

// Made in their fixed order; nothing without the camera model catalogue, which is part of the
// installation: without it no project can be made or opened.
std::optional<Services> createServices() {
    Services s;
    McContext::Instance();
    s.appManager = McAppManager::Instance();
    s.projectManager = McProjectManager::Instance();
    s.takeRunsManager = McTakeRunsManager::Instance();
    s.syncMediaPlayer = McSyncMediaPlayer::Instance();
    s.cloudService = McCloudService::Instance();
    s.scene3dService = McScene3dService::Instance();
    s.takeListModel = McTakeListModel::Instance();
    s.takeVideoModel = McTakeVideoModel::Instance();
    s.cameraViewsModel = McCameraViewsModel::Instance();
    try {
        s.cameraModels = CameraModels::Instance();
    } catch (const std::exception& e) {
        log::critical("Cannot start without the camera model catalogue: {}", e.what());
        return std::nullopt;
    }
    s.trtGenManager = TrtGenManager::Instance();
    s.videosUploader = McVideosUploader::Instance();
    s.importTakesBackend = McImportTakesBackend::Instance();
    s.videoManager = McVideoManager::Instance();
    return s;
}

// The player opens the cameras of the loaded take: its videos, with the run's delays and crops.
void connectPlayerSources(const Services& s) {
    s.syncMediaPlayer->setSourceResolver(
        [projectManager = s.projectManager, videoManager = s.videoManager](
            const QString& cameraId, const QString& videoId) -> std::optional<PlaybackCameraSource> {
            McTake* take = projectManager->getActiveTake();
            McTakeVideo* video = take ? videoManager->getVideo(videoId) : nullptr;
            if (!video)
                return std::nullopt;
            PlaybackCameraSource source;
            source.path = video->getVideoPath();
            if (McTakeRun* run = take->run(); run && run->data()) {
                const CamVideoDelayCrop crop = run->data()->getCamVideoDelayCrop(cameraId);
                source.delayMs = double(crop.syncDelayMs);
                source.durationMs = double(crop.syncCropDurationMs);
            }
            return source;
        });
}

// Their initialisation, in its fixed order.
void initializeServices(const Services& s) {
    connectPlayerSources(s);
    // Local processing follows the inference-engine generation.
    if (auto* local = qobject_cast<McTakeRunsLocalManager*>(s.takeRunsManager->localManager()))
        local->setModelGenState(s.trtGenManager);
    // Cloud processing works with the cloud service and the uploader.
    if (auto* cloud = qobject_cast<McTakeRunsCloudManager*>(s.takeRunsManager->cloudManager())) {
        cloud->setCloudService(s.cloudService);
        cloud->setVideosUploader(s.videosUploader);
    }
    s.projectManager->initialize();
    s.takeRunsManager->initialize();
    s.cloudService->initialize();
    s.syncMediaPlayer->initialize();
    QObject::connect(s.projectManager, &McProjectManager::takeLoaded, s.syncMediaPlayer,
                     &McSyncMediaPlayer::onTakeLoaded, Qt::UniqueConnection);
    QObject::connect(s.projectManager, &McProjectManager::activeTakeResultChanged, s.syncMediaPlayer,
                     &McSyncMediaPlayer::onActiveTakeResultChanged, Qt::UniqueConnection);
    s.videoManager->initialize();
    s.videosUploader->initialize();
}

// The context properties, in their fixed order.
void setContextProperties(QQmlContext* ctx, const Services& s) {
    ctx->setContextProperty(QStringLiteral("FontConfig"), fontConfig());
    ctx->setContextProperty(QStringLiteral("mcProjectManager"), s.projectManager);
    ctx->setContextProperty(QStringLiteral("mcTakeRunsManager"), s.takeRunsManager);
    ctx->setContextProperty(QStringLiteral("mcAppManager"), s.appManager);
    ctx->setContextProperty(QStringLiteral("mcSyncMediaPlayer"), s.syncMediaPlayer);
    ctx->setContextProperty(QStringLiteral("mcVideoManager"), s.videoManager);
    ctx->setContextProperty(QStringLiteral("mcVideosUploader"), s.videosUploader);
    ctx->setContextProperty(QStringLiteral("mcCloudService"), s.cloudService);
    ctx->setContextProperty(QStringLiteral("mcTakeListModel"), s.takeListModel);
    ctx->setContextProperty(QStringLiteral("mcTakeVideoModel"), s.takeVideoModel);
    ctx->setContextProperty(QStringLiteral("mcScene3dService"), s.scene3dService);
    ctx->setContextProperty(QStringLiteral("mcCameraViewsModel"), s.cameraViewsModel);
    ctx->setContextProperty(QStringLiteral("mcCameraModels"), s.cameraModels);
    ctx->setContextProperty(QStringLiteral("mcTrtGenManager"), s.trtGenManager);
    ctx->setContextProperty(QStringLiteral("mcImportTakesBackend"), s.importTakesBackend);
}

// SIGTERM/SIGINT close the window as a user would.
void closeOnTerminationSignal(UnixSignalWatcher& signalWatcher, QGuiApplication& app) {
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &app, [](int sig) {
        log::info("Received signal {}; closing the main window", sig);
        // Behind the splash the main window is not shown yet, and closing a window that was never
        // shown does nothing: quit directly then (no project is open at that point).
        auto* window = qobject_cast<QWindow*>(EngineManager::get_instance()->rootObjects().value(0));
        if (window && window->isVisible())
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        else
            QCoreApplication::quit();
    });
}

int runApplicationSteps(int argc, char** argv) {
    prepareProcess();
    const CommandLine cl = parseCommandLine(argc, argv);
    if (cl.help) {
        std::cout << cl.helpText.toStdString();
        return 0;
    }
    if (cl.error) {
        std::cerr << cl.errorText.toStdString() << "\n\n" << cl.helpText.toStdString();
        return 2;
    }
    startLogging();
    setApplicationIdentity();
    QGuiApplication app(argc, argv);
    styleApplication(app);
    UnixSignalWatcher signalWatcher;
    loadSettings(cl);
    log::info("Started the application. Qt version: {}", qVersion());
    registerQmlTypes();
    QQmlApplicationEngine* engine = EngineManager::get_instance();
    const std::optional<Services> services = createServices();
    if (!services) {
        EngineManager::destroy();
        return -1;
    }
    // The project manager drives the list models of the screens.
    McListModelUpdater modelViews(services->takeListModel, services->takeVideoModel,
                                  services->cameraViewsModel, &app);
    McProjectManager* projectManager = services->projectManager;
    projectManager->setViews(&modelViews);
    initializeServices(*services);
    setContextProperties(engine->rootContext(), *services);
    engine->load(QUrl(QString::fromLatin1(kMainQml)));
    if (engine->rootObjects().isEmpty()) {
        log::error("Failed to load QML file: {}", kMainQml);
        projectManager->setViews(nullptr);
        EngineManager::destroy();
        return -1;
    }
    log::info("Main window loaded");
    startSystemInfoQueryAfterFirstFrame(&app);
    closeOnTerminationSignal(signalWatcher, app);
    const int rc = app.exec();
    // Tasks still running may hand steps to the GUI thread: serve them until the pool is empty.
    GuiThread::waitForPool(QThreadPool::globalInstance());
    // Cloud jobs too, which run on threads of their own (an orderly shutdown has told them already).
    McTakeRunsManager::Instance()->cloudManager()->exitAllTakeJobs();
    McCloudTakeJob::waitForJobThreads();
    GuiThread::close();
    projectManager->setViews(nullptr);
    EngineManager::destroy();
    log::info("Application exits with status {}", rc);
    return rc;
}

} // namespace

} // namespace vorn
