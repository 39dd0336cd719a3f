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
#include "McContext.h"
#include "McFileUtil.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "QmlRegistration.h"
#include "SharedFunctions.h"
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
#include <QSettings>
#include <QThreadPool>
#include <QWindow>

#include <iostream>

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
        // One copy of the list: begin() and end() of two temporaries would walk between two buffers.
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

} // namespace

int runApplication(int argc, char** argv) {
    // 1. Child processes (decoder, engine runs) are started fresh as programs of their own; nothing here
    //    is ever forked from the GUI process.
    // 2. The resources (icons, QML, style) are compiled into the program and registered by the build.
    // 3. Qt's own chatter stays out of the log below warning level.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=true;*.critical=true");
    // 4.
    preferInstallRootLibraries();
    // 5. Paid before the window shows: later calls only read the cached map.
    getSystemInfo();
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
    // (McProjectManager ... McCameraViewsModel take their places here, before CameraModels.)
    CameraModels* cameraModels = nullptr;
    try {
        cameraModels = CameraModels::Instance();
    } catch (const std::exception& e) {
        // The catalogue is part of the installation: without it no project can be made or opened.
        log::critical("Cannot start without the camera model catalogue: {}", e.what());
        EngineManager::destroy();
        return -1;
    }
    // 15. Their initialisation, in its fixed order (the video manager is created here, on first use).
    McVideoManager::Instance()->initialize();
    // 16. The context properties, in their fixed order.
    QQmlContext* ctx = engine->rootContext();
    ctx->setContextProperty(QStringLiteral("FontConfig"), fontConfig());
    ctx->setContextProperty(QStringLiteral("mcAppManager"), appManager);
    ctx->setContextProperty(QStringLiteral("mcVideoManager"), McVideoManager::Instance());
    ctx->setContextProperty(QStringLiteral("mcCameraModels"), cameraModels);
    // 17.
    engine->load(QUrl(QString::fromLatin1(kMainQml)));
    if (engine->rootObjects().isEmpty()) {
        log::error("Failed to load QML file: {}", kMainQml);
        EngineManager::destroy();
        return -1;
    }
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
    EngineManager::destroy();
    log::info("Application exits with status {}", rc);
    return rc;
}

} // namespace vorn
