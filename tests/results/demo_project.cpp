// Makes project_1 in $HOME for the window checks of the edit session and the diagnosis export: a
// calibration take and two action takes whose local runs finished with 2D tracks, so that their rows
// offer "Edit"; the second also has a run log, so that the archive has run data in it.
#include "BaseRunData.h"
#include "GuiThread.h"
#include "McAppManager.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeListModel.h"
#include "McTakeRun.h"
#include "RunType.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <cstdio>

namespace {
bool write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QVariantMap params{{QStringLiteral("projectName"), QStringLiteral("EditDemo")},
                             {QStringLiteral("cameraType"), QStringLiteral("Generic")},
                             {QStringLiteral("cameraNumber"), 2},
                             {QStringLiteral("runMode"), QStringLiteral("Local")}};
    if (!McAppManager::Instance()->createProject(params)) {
        std::fprintf(stderr, "createProject failed\n");
        return 2;
    }
    vorn::GuiThread::waitForPool(QThreadPool::globalInstance());
    McProjectManager* pm = McProjectManager::Instance();
    pm->createTake({{QStringLiteral("takeType"), QStringLiteral("Extrinsic")},
                    {QStringLiteral("takeName"), QStringLiteral("calibration")}});
    const QByteArray track =
        R"({"camera": "cam01", "tracks": [{"id": 1, "frames": [{"i": 0, "bbox_tlbr": [1, 2, 30, 40]}]}]})";
    int n = 0;
    for (const QString name : {QStringLiteral("walk"), QStringLiteral("jump")}) {
        McTake* take = pm->createTake(
            {{QStringLiteral("takeType"), QStringLiteral("Action")}, {QStringLiteral("takeName"), name}});
        take->run()->initRunData(RunType::ActionLocal);
        take->runData()->setRunId(QStringLiteral("run_2026010112000%1").arg(++n));
        take->runData()->updateStatusProgress(QStringLiteral("Completed"), 100, QString());
        const QString run = McTakeListModel::localActionRunDir(take);
        for (const QString cam : {QStringLiteral("cam01"), QStringLiteral("cam02")})
            if (!write(run + QStringLiteral("/pose2d_track/") + cam + QStringLiteral(".json"), track))
                return 2;
        write(run + QStringLiteral("/log/pipeline.log"), "engine log\n");
        take->save();
    }
    McAppManager::Instance()->saveProject();
    vorn::GuiThread::waitForPool(QThreadPool::globalInstance());
    return 0;
}
