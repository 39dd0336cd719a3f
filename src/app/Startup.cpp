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

int runApplicationSteps(int argc, char** argv) {
    // 1. Child processes (decoder, engine runs) are started fresh as programs of their own; nothing here
    //    is ever forked from the GUI process.
    // 2. The resources (icons, QML, style) are compiled into the program and registered by the build.
    // 3. Qt's own chatter stays out of the log below warning level.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=true;*.critical=true");
    // 4.
    preferInstallRootLibraries();
    // 5. The system information is collected on the thread pool once the first window is drawn
    //    (below): its outside commands cost most of a second, which the first window does not wait for.
    // 6.
    initApiParams();
    // 7.
    const CommandLine cl = parseCommandLine(argc, argv);
    if (cl.help) {
        std::cout << cl.helpText.toStdString();
        return 0;
    }
    if (cl.error) {
        std::cerr << cl.errorText.toStdString() << "\n\n" << cl.helpText.toStdString();
        return 2;
    }
    // 8.
    log::setup(QFile::encodeName(getLogDir()).toStdString());
    g_logReady = true;
    for (const std::string& problem : errors::VornErrorSettings::get().problems)
        log::warning("Error settings: {}", problem);
    // 9.
    QGuiApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QGuiApplication::setOrganizationName(QStringLiteral("Vornia"));
    QGuiApplication::setApplicationName(QStringLiteral("Vornia"));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(qVersion()));
    QGuiApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/vornia.jpeg")));
    log::installQtMessageHandler();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    UnixSignalWatcher signalWatcher; // SIGTERM/SIGINT close the window as a user would
    // 10.
    {
        QSettings store;
        copySettingsFileToStore(resolveSettingsPath(cl.settingsPath), store);
        // In the test environment the store may point the cloud addresses at the loopback cloud.
        applyTestCloudSettings(store);
    }
    // 11.
    log::info("Started the application. Qt version: {}", qVersion());
    // 12.
    registerQmlTypes();
    // 13.
    QQmlApplicationEngine* engine = EngineManager::get_instance();
    // 14. The singletons, in their fixed order.
    McContext::Instance();
    McAppManager* appManager = McAppManager::Instance();
    McProjectManager* projectManager = McProjectManager::Instance();
    McTakeRunsManager* takeRunsManager = McTakeRunsManager::Instance();
    McSyncMediaPlayer* syncMediaPlayer = McSyncMediaPlayer::Instance();
    McCloudService* cloudService = McCloudService::Instance();
    McScene3dService* scene3dService = McScene3dService::Instance();
    McTakeListModel* takeListModel = McTakeListModel::Instance();
    McTakeVideoModel* takeVideoModel = McTakeVideoModel::Instance();
    McCameraViewsModel* cameraViewsModel = McCameraViewsModel::Instance();
    CameraModels* cameraModels = nullptr;
    try {
        cameraModels = CameraModels::Instance();
    } catch (const std::exception& e) {
        // The catalogue is part of the installation: without it no project can be made or opened.
        log::critical("Cannot start without the camera model catalogue: {}", e.what());
        EngineManager::destroy();
        return -1;
    }
    TrtGenManager* trtGenManager = TrtGenManager::Instance();
    McVideosUploader* videosUploader = McVideosUploader::Instance();
    McImportTakesBackend* importTakesBackend = McImportTakesBackend::Instance();
    McVideoManager* videoManager = McVideoManager::Instance();
    // The player opens the cameras of the loaded take: its videos, with the run's delays and crops.
    syncMediaPlayer->setSourceResolver(
        [projectManager, videoManager](const QString& cameraId,
                                       const QString& videoId) -> std::optional<PlaybackCameraSource> {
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
    // The project manager drives the list models of the screens.
    McListModelUpdater modelViews(takeListModel, takeVideoModel, cameraViewsModel, &app);
    projectManager->setViews(&modelViews);
    // 15. Their initialisation, in its fixed order.
    projectManager->initialize();
    takeRunsManager->initialize();
    cloudService->initialize();
    syncMediaPlayer->initialize();
    QObject::connect(projectManager, &McProjectManager::takeLoaded, syncMediaPlayer,
                     &McSyncMediaPlayer::onTakeLoaded, Qt::UniqueConnection);
    QObject::connect(projectManager, &McProjectManager::activeTakeResultChanged, syncMediaPlayer,
                     &McSyncMediaPlayer::onActiveTakeResultChanged, Qt::UniqueConnection);
    videoManager->initialize();
    videosUploader->initialize();
    // 16. The context properties, in their fixed order.
    QQmlContext* ctx = engine->rootContext();
    ctx->setContextProperty(QStringLiteral("FontConfig"), fontConfig());
    ctx->setContextProperty(QStringLiteral("mcProjectManager"), projectManager);
    ctx->setContextProperty(QStringLiteral("mcTakeRunsManager"), takeRunsManager);
    ctx->setContextProperty(QStringLiteral("mcAppManager"), appManager);
    ctx->setContextProperty(QStringLiteral("mcSyncMediaPlayer"), syncMediaPlayer);
    ctx->setContextProperty(QStringLiteral("mcVideoManager"), videoManager);
    ctx->setContextProperty(QStringLiteral("mcVideosUploader"), videosUploader);
    ctx->setContextProperty(QStringLiteral("mcCloudService"), cloudService);
    ctx->setContextProperty(QStringLiteral("mcTakeListModel"), takeListModel);
    ctx->setContextProperty(QStringLiteral("mcTakeVideoModel"), takeVideoModel);
    ctx->setContextProperty(QStringLiteral("mcScene3dService"), scene3dService);
    ctx->setContextProperty(QStringLiteral("mcCameraViewsModel"), cameraViewsModel);
    ctx->setContextProperty(QStringLiteral("mcCameraModels"), cameraModels);
    ctx->setContextProperty(QStringLiteral("mcTrtGenManager"), trtGenManager);
    ctx->setContextProperty(QStringLiteral("mcImportTakesBackend"), importTakesBackend);
    // 17.
    engine->load(QUrl(QString::fromLatin1(kMainQml)));
    if (engine->rootObjects().isEmpty()) {
        log::error("Failed to load QML file: {}", kMainQml);
        projectManager->setViews(nullptr);
        EngineManager::destroy();
        return -1;
    }
    log::info("Main window loaded");
    startSystemInfoQueryAfterFirstFrame(&app);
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
    const int rc = app.exec();
    // Tasks still running may hand steps to the GUI thread: serve them until the pool is empty.
    GuiThread::waitForPool(QThreadPool::globalInstance());
    GuiThread::close();
    projectManager->setViews(nullptr);
    EngineManager::destroy();
    log::info("Application exits with status {}", rc);
    return rc;
}

} // namespace

} // namespace vorn
