// A child for the crash test: opens project_1 of $HOME and rewrites its project file, its first take's
// take file and run record, one video's metadata file and actor profile 1 in an endless loop, until it
// is killed. Prints "ready" once every file has been rewritten at least once.
// With the argument "create" it makes new projects through the application manager instead, one after
// the other, printing "ready" after the first.
#include "BaseRunData.h"
#include "Dates.h"
#include "GuiThread.h"
#include "McActorProfile.h"
#include "McAppManager.h"
#include "McProject.h"
#include "McProjectData.h"
#include "McTake.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVariantMap>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    if (app.arguments().contains(QStringLiteral("create"))) {
        McAppManager* manager = McAppManager::Instance();
        const QVariantMap params{{QStringLiteral("cameraType"), QStringLiteral("Generic")},
                                 {QStringLiteral("cameraNumber"), 2},
                                 {QStringLiteral("runMode"), QStringLiteral("Local")}};
        for (long i = 0;; ++i) {
            if (!manager->createProject(params)) {
                std::fprintf(stderr, "createProject failed\n");
                return 2;
            }
            vorn::GuiThread::waitForPool(QThreadPool::globalInstance());
            if (i == 0) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
        }
    }
    const QString dir = vorn::getProjectDir(QStringLiteral("project_1"));
    const auto data = loadMeta(dir);
    if (!data) {
        std::fprintf(stderr, "no project in %s\n", qPrintable(dir));
        return 2;
    }
    McProject project(*data, dir);
    project.initialize();
    McTake* take = project.getTake(QStringLiteral("take_1"));
    McActorProfile* profile = project.getActorProfile(QStringLiteral("1"));
    const QList<McTakeVideo*> videos = McVideoManager::Instance()->videos();
    if (!take || !take->runData() || !profile || videos.isEmpty()) {
        std::fprintf(stderr, "the project lacks its take, run record, actor profile or video\n");
        return 2;
    }
    McTakeVideo* video = videos.first();
    // A skeleton of some size, so that a write takes long enough to be caught in the middle.
    nlohmann::ordered_json skeleton = nlohmann::ordered_json::object();
    for (int j = 0; j < 60; ++j)
        skeleton["joint_" + std::to_string(j)] = nlohmann::ordered_json::array({j * 0.5, j * 1.5, j * 2.5});
    for (long i = 0;; ++i) {
        project.setLastUsedTime(vorn::getCurrentDate());
        project.save();
        take->setTakeType(i % 2 ? QStringLiteral("Action") : QStringLiteral("Extrinsic"));
        take->runData()->setProgress(double(i % 1000));
        take->runData()->setProgressMsg(QStringLiteral("step %1").arg(i));
        video->setUploadProgress(int(i % 100));
        skeleton["iteration"] = i;
        profile->setSkeleton(skeleton);
        profile->setActorName(QStringLiteral("actor %1").arg(i));
        if (i == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
