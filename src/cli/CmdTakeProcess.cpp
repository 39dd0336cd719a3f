// vornia-cli take process PROJECT [TAKE ...] [--all]: processes takes on this computer with the
// application's local runs, without a window. The takes are locked for this process first, the
// generator runs when the inference engines are missing, and the process stays until its takes have
// ended, printing one JSON line per status change and progress step. SIGINT and SIGTERM abort the
// running take as the window's Stop does.
#include "CliCommand.h"
#include "CliProject.h"

#include "BaseRunData.h"
#include "FileLock.h"
#include "JsonFile.h"
#include "McProject.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeRunsManager.h"
#include "RunStatus.h"
#include "TakeType.h"
#include "TrtGenManager.h"
#include "UnixSignalWatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>

#include <ostream>

// Local processing comes in its own change; until then the command ends at the generator check.
#if __has_include("McTakeRunsLocalManager.h")
#include "McTakeRunsLocalManager.h"
#define VORNIA_HAS_LOCAL_RUNS 1
#else
#define VORNIA_HAS_LOCAL_RUNS 0
#endif
#include <unistd.h>

namespace vorn::cli {

namespace {

using Json = nlohmann::ordered_json;

bool isEnded(const QString& status) {
    return status == RunStatus::COMPLETED || status == RunStatus::FAILED || status == RunStatus::ABORTED;
}

// One line that redraws itself on a terminal: "[#####.....]  50% take_2 Running".
void drawProgress(std::ostream& err, const McTake& take, const QString& status, int progress) {
    constexpr int width = 30;
    const int filled = std::clamp(progress, 0, 100) * width / 100;
    err << "\r[" << std::string(size_t(filled), '#') << std::string(size_t(width - filled), '.') << "] "
        << std::to_string(progress) << "% " << text(take.getTakeName()) << ' ' << text(status) << "\x1b[K"
        << std::flush;
}

McTake* findTake(McProject& project, const QString& idOrName) {
    if (McTake* t = project.getTake(idOrName))
        return t;
    for (McTake* t : project.getTakes())
        if (t->getTakeName() == idOrName)
            return t;
    return nullptr;
}

int processTakes(const QStringList& args, CliContext& ctx) {
    QStringList positional;
    bool all = false;
    for (const QString& a : args) {
        if (a == "--all")
            all = true;
        else if (a.startsWith("--")) {
            ctx.err << "vornia-cli: unknown argument " << text(a) << '\n';
            return ExitBadInput;
        } else
            positional << a;
    }
    if (positional.isEmpty() || (positional.size() == 1 && !all) || (positional.size() > 1 && all)) {
        ctx.err << "vornia-cli: take process needs PROJECT and either TAKE ... or --all\n";
        return ExitBadInput;
    }
    const QString projectName = positional.takeFirst();

    // The project manager files the results (a calibration becomes the project's active one), as in the
    // application; both must be wired before the project opens.
    McProjectManager::Instance()->initialize();
    McTakeRunsManager* runs = McTakeRunsManager::Instance();
    // Local processing follows the inference-engine generation, as at the application's start.
#if VORNIA_HAS_LOCAL_RUNS
    if (auto* local = qobject_cast<McTakeRunsLocalManager*>(runs->localManager()))
        local->setModelGenState(TrtGenManager::Instance());
#endif
    runs->initialize();
    McProject* project = openProjectByName(projectName, ctx);
    if (!project)
        return ExitBadInput;
    if (project->getIsCloudMode()) {
        ctx.err << "vornia-cli: " << text(projectName)
                << " is a cloud project: take process runs takes on this computer only\n";
        return ExitBadInput;
    }

    QList<McTake*> takes;
    if (all) {
        takes = McTakeRunsManager::selectIncompleteTakes(project->getTakes());
    } else {
        for (const QString& name : positional) {
            McTake* take = findTake(*project, name);
            if (!take) {
                ctx.err << "vornia-cli: no take " << text(name) << " in project " << text(projectName)
                        << '\n';
                return ExitBadInput;
            }
            const QString type = take->getTakeType();
            if (type != takeTypeValue(TakeType::Extrinsic) && type != takeTypeValue(TakeType::Action)) {
                ctx.err << "vornia-cli: take " << text(name) << " has no type to process (" << text(type)
                        << ")\n";
                return ExitBadInput;
            }
            if (!takes.contains(take))
                takes << take;
        }
    }
    if (takes.isEmpty()) {
        ctx.out << Json{{"event", "done"}, {"message", "no take to process"}}.dump() << std::endl;
        return ExitCompleted;
    }

    // Locked for this process until it ends, before anything is queued: a take another process works on
    // is refused whole, and the command does nothing.
    for (McTake* take : takes) {
        const std::optional<LockHolder> holder = TakeLocks::acquire(take->takeDir());
        if (holder) {
            ctx.err << "vornia-cli: take " << text(take->getTakeName()) << " (" << text(take->getTakeId())
                    << ") is locked by " << text(holder->describe()) << '\n';
            return ExitBadInput;
        }
    }

    // Local processing follows the inference-engine generation: run it when it has not run.
    if (!runs->getServiceIsAvailable()) {
        TrtGenManager* gen = TrtGenManager::Instance();
        QEventLoop loop;
        QObject::connect(gen, &TrtGenManager::finished, &loop, &QEventLoop::quit);
        QObject::connect(gen, &TrtGenManager::progress, &loop, [&](int percent) {
            ctx.out << Json{{"event", "generator"}, {"progress", percent}}.dump() << std::endl;
        });
        if (!gen->getFinished()) {
            ctx.out << Json{{"event", "generator"}, {"progress", 0}}.dump() << std::endl;
            if (!gen->getRunning())
                gen->start();
            if (gen->getRunning())
                loop.exec();
        }
        QCoreApplication::processEvents(); // the runs manager hears the generator's end
        if (!runs->getServiceIsAvailable()) {
            ctx.err << "vornia-cli: local processing is not available: "
                    << text(runs->getServiceWarningMessage()) << '\n';
            settleBackgroundWork();
            return ExitBadInput;
        }
    }
    // A calibration of this batch runs first: the action takes' need of one is checked by their jobs
    // when they start.
    const bool batchCalibrates = std::any_of(takes.begin(), takes.end(), [](const McTake* t) {
        return t->getTakeType() == takeTypeValue(TakeType::Extrinsic);
    });
    for (McTake* take : takes) {
        if (batchCalibrates && take->getTakeType() == takeTypeValue(TakeType::Action))
            continue;
        const QVariantMap check = runs->isTakeValidForProcessing(take->getTakeId());
        if (!check.value("isValid").toBool()) {
            ctx.err << "vornia-cli: take " << text(take->getTakeName())
                    << " cannot be processed: " << text(check.value("msg").toString()) << '\n';
            return ExitBadInput;
        }
    }

    QSet<QString> mine;
    for (McTake* take : takes)
        mine.insert(take->getTakeId());
    QHash<QString, QString> ended; // take id -> final status
    const bool tty = ::isatty(STDERR_FILENO) == 1;
    bool aborting = false;
    QEventLoop loop;
    const auto allDone = [&] {
        if (ended.size() < mine.size())
            return false;
        // An abort is reported at once; the job's own end, with its engine gone, comes after it.
        for (const QString& id : mine)
            if (runs->localManager()->isJobRunning(id))
                return false;
        return true;
    };
    QObject::connect(runs, &McTakeRunsManager::takeRunStatusChanged, &loop,
                     [&](const QString& takeId, const QString& status, int progress, const QString& msg) {
                         if (!mine.contains(takeId))
                             return;
                         McTake* take = project->getTake(takeId);
                         Json line = {{"event", "status"},
                                      {"takeId", text(takeId)},
                                      {"takeName", take ? text(take->getTakeName()) : std::string()},
                                      {"status", text(status)},
                                      {"progress", progress},
                                      {"message", text(msg)}};
                         const BaseRunData* run = take ? take->runData() : nullptr;
                         if (status == RunStatus::FAILED) {
                             line["errorCode"] = text(failureCode(run, msg));
                             line["errorData"] = run ? text(run->getErrorData()) : std::string();
                         }
                         ctx.out << line.dump() << std::endl;
                         if (tty && take)
                             drawProgress(ctx.err, *take, status, progress);
                         if (isEnded(status))
                             ended.insert(takeId, status);
                         if (allDone())
                             loop.quit();
                     });
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &loop, [&](int sig) {
        if (aborting)
            return;
        aborting = true;
        ctx.out << Json{{"event", "signal"}, {"signal", sig}, {"message", "aborting"}}.dump() << std::endl;
        for (const QString& id : mine)
            if (!ended.contains(id))
                runs->abortTakeRun(id);
        if (allDone())
            loop.quit();
    });

    QVariantList queued;
    for (McTake* take : takes)
        queued << QVariant::fromValue(static_cast<QObject*>(take));
    runs->processTakes(queued);
    if (!allDone())
        loop.exec();
    if (tty)
        ctx.err << '\n';
    settleBackgroundWork();

    Json summary = Json::array();
    bool allCompleted = true;
    for (McTake* take : takes) {
        const QString status = ended.value(take->getTakeId(), take->getRunStatus());
        allCompleted = allCompleted && status == RunStatus::COMPLETED;
        Json entry = {{"takeId", text(take->getTakeId())},
                      {"takeName", text(take->getTakeName())},
                      {"status", text(status)}};
        if (status == RunStatus::FAILED) {
            const BaseRunData* run = take->runData();
            entry["errorCode"] = text(failureCode(run, run ? run->getProgressMsg() : QString()));
        }
        summary.push_back(entry);
    }
    ctx.out << Json{{"event", "done"}, {"takes", summary}}.dump() << std::endl;
    return allCompleted ? ExitCompleted : ExitSomeFailed;
}

} // namespace

CliCommand makeTakeProcessCommand() {
    return {{"take", "process"},
            "PROJECT [TAKE ...] [--all]",
            "process takes on this computer (calibrations first), one JSON line per status change; "
            "SIGINT or SIGTERM aborts",
            processTakes};
}

} // namespace vorn::cli
