// A child for the kill test of cloud runs: the application without its window. It makes the services the
// application makes, wires them as the start-up does, takes the cloud addresses from the test settings
// ("cloud/testCloudUrl", "cloud/testCloudAuthority" with IS_TEST_API set) and opens a project of $HOME
// through the application manager, so that the user is signed in silently from the stored credentials
// and interrupted runs are restored as at a real start.
//
//   cloud_run_process PROJECT [--process TAKE] [--until-ended TAKE]
//
// --process sends the take for processing once the cloud service is available. Every run status is
// printed as one JSON line on standard output. With --until-ended the process shuts down in order once
// that take's run has ended, and exits 0 when it completed; without it the process runs until it is
// killed.
#include "CameraModels.h"
#include "GuiThread.h"
#include "McApiConfig.h"
#include "McAppManager.h"
#include "McCloudService.h"
#include "McContext.h"
#include "McProject.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeRunCloudJobs.h"
#include "McTakeRunsCloudManager.h"
#include "McTakeRunsManager.h"
#include "McVideoManager.h"
#include "McVideosUploader.h"
#include "RunStatus.h"

#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

void printLine(const nlohmann::json& line) {
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

bool isEnded(const QString& status) {
    return status == RunStatus::COMPLETED || status == RunStatus::FAILED || status == RunStatus::ABORTED;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vornia"));
    QCoreApplication::setApplicationName(QStringLiteral("Vornia"));
    QStandardPaths::setTestModeEnabled(true);

    QStringList args = app.arguments().mid(1);
    QString projectName, processId, untilEndedId;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--process") && i + 1 < args.size())
            processId = args[++i];
        else if (args[i] == QLatin1String("--until-ended") && i + 1 < args.size())
            untilEndedId = args[++i];
        else if (!args[i].startsWith(QLatin1String("--")) && projectName.isEmpty())
            projectName = args[i];
        else {
            std::fprintf(stderr, "cloud_run_process: unexpected argument %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (projectName.isEmpty()) {
        std::fprintf(stderr, "usage: cloud_run_process PROJECT [--process TAKE] [--until-ended TAKE]\n");
        return 2;
    }

    // The cloud addresses as at start-up: the test switch, then the store's test cloud.
    initApiParams();
    applyTestCloudSettings(QSettings());

    // The services the window uses for cloud runs, made and wired in the start-up's order.
    McContext::Instance();
    McAppManager* appManager = McAppManager::Instance();
    McProjectManager* projectManager = McProjectManager::Instance();
    McTakeRunsManager* runs = McTakeRunsManager::Instance();
    McCloudService* cloudService = McCloudService::Instance();
    CameraModels::Instance();
    McVideosUploader* uploader = McVideosUploader::Instance();
    McVideoManager* videoManager = McVideoManager::Instance();
    auto* cloudRuns = qobject_cast<McTakeRunsCloudManager*>(runs->cloudManager());
    if (!cloudRuns) {
        std::fprintf(stderr, "cloud_run_process: no cloud runs manager\n");
        return 2;
    }
    cloudRuns->setCloudService(cloudService);
    cloudRuns->setVideosUploader(uploader);
    projectManager->initialize();
    runs->initialize();
    cloudService->initialize();
    videoManager->initialize();
    uploader->initialize();

    int exitCode = 0;
    bool ending = false;
    // An orderly end, as the window's close does it: jobs told to exit, the pool and the job threads
    // waited for.
    const auto shutdown = [&](int code) {
        if (ending)
            return;
        ending = true;
        exitCode = code;
        QTimer::singleShot(0, &app, [&] {
            runs->handleAppQuit();
            vorn::GuiThread::waitForPool(QThreadPool::globalInstance());
            McCloudTakeJob::waitForJobThreads();
            QCoreApplication::quit();
        });
    };
    QObject::connect(runs, &McTakeRunsManager::takeRunStatusChanged, &app,
                     [&](const QString& takeId, const QString& status, int progress, const QString& msg) {
                         printLine({{"event", "status"},
                                    {"takeId", takeId.toStdString()},
                                    {"status", status.toStdString()},
                                    {"progress", progress},
                                    {"message", msg.toStdString()}});
                         if (takeId == untilEndedId && isEnded(status))
                             shutdown(status == RunStatus::COMPLETED ? 0 : 1);
                     });

    if (!appManager->openProject(projectName)) {
        std::fprintf(stderr, "cloud_run_process: project %s did not open\n", qPrintable(projectName));
        return 2;
    }
    McProject* project = appManager->getProject();
    printLine({{"event", "opened"}, {"project", projectName.toStdString()}});

    if (!processId.isEmpty()) {
        McTake* take = project->getTake(processId);
        if (!take) {
            std::fprintf(stderr, "cloud_run_process: no take %s\n", qPrintable(processId));
            return 2;
        }
        // Sent once the silent sign-in has made the service available, as a user would.
        bool sent = false;
        const auto send = [&, take] {
            if (sent || !runs->getServiceIsAvailable())
                return;
            sent = true;
            runs->processTake(take);
            printLine({{"event", "sent"}, {"takeId", processId.toStdString()}});
        };
        QObject::connect(runs, &McTakeRunsManager::serviceIsAvailableChanged, &app, send);
        send();
    }
    if (!untilEndedId.isEmpty()) {
        McTake* take = project->getTake(untilEndedId);
        if (!take) {
            std::fprintf(stderr, "cloud_run_process: no take %s\n", qPrintable(untilEndedId));
            return 2;
        }
    }
    const int rc = app.exec();
    vorn::GuiThread::waitForPool(QThreadPool::globalInstance());
    McCloudTakeJob::waitForJobThreads();
    vorn::GuiThread::close();
    printLine({{"event", "exit"}, {"code", rc == 0 ? exitCode : rc}});
    return rc == 0 ? exitCode : rc;
}
