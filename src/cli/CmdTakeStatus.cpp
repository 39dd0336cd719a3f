// vornia-cli take status PROJECT: every take of a project with the summary of its run record, as JSON.
#include "CliCommand.h"
#include "CliProject.h"

#include "BaseRunData.h"
#include "FileLock.h"
#include "JsonFile.h"
#include "McProject.h"
#include "McTake.h"

#include <ostream>

namespace vorn::cli {

namespace {

using Json = nlohmann::ordered_json;

// A take without run data gives JSON null, so a reader can tell "never recorded" from a record
// whose fields are empty.
Json runSummary(const McTake& take) {
    const BaseRunData* run = take.runData();
    if (!run)
        return nullptr;
    // Only a failed run has its code worked out by failureCode() from the record and its progress
    // message; in any other state the stored code is printed unchanged.
    return {{"runId", text(run->getRunId())},
            {"runType", text(run->getRunType())},
            {"runMode", text(run->getRunMode())},
            {"status", text(run->getStatus())},
            {"progress", run->getProgress()},
            {"progressMsg", text(run->getProgressMsg())},
            {"errorCode",
             text(run->getStatus() == QLatin1String("Failed") ? failureCode(run, run->getProgressMsg())
                                                              : run->getErrorCode())},
            {"errorData", text(run->getErrorData())},
            {"startTime", text(run->getStartTime())},
            {"endTime", text(run->getEndTime())}};
}

// The process working on the take now, if any.
Json lockHolder(const McTake& take) {
    // Asks for the holder by the lock's path and does not acquire the take, so a take with no
    // holder is reported as null and stays free for other processes.
    const auto holder = vorn::FileLock::holderOf(vorn::FileLock::takeLockPath(take.takeDir()));
    if (!holder)
        return nullptr;
    return {{"host", text(holder->host)},
            {"pid", holder->pid},
            {"since", text(holder->since)},
            {"text", text(holder->describe())}};
}

int takeStatus(const QStringList& args, CliContext& ctx) {
    // A leading "--" is refused too, so that a mistyped option is not looked up as a project name.
    if (args.size() != 1 || args.first().startsWith("--")) {
        ctx.err << "vornia-cli: take status needs exactly one PROJECT\n";
        return ExitBadInput;
    }
    McProject* project = openProjectByName(args.first(), ctx);
    if (!project)
        return ExitBadInput;
    // Made an array explicitly: a project without takes then prints [] where a default Json value
    // would print null.
    Json takes = Json::array();
    for (const McTake* t : project->getTakes())
        takes.push_back({{"takeId", text(t->getTakeId())},
                         {"takeName", text(t->getTakeName())},
                         {"takeType", text(t->getTakeType())},
                         {"runStatus", text(t->getRunStatus())},
                         {"lockedBy", lockHolder(*t)},
                         {"run", runSummary(*t)}});
    // The values are already copied into the JSON here, so work that ends now does not change what
    // is printed.
    settleBackgroundWork();
    ctx.out << vorn::formats::dumpJson(Json{{"projectName", text(args.first())}, {"takes", takes}}, 2)
            << '\n';
    return ExitCompleted;
}

} // namespace

CliCommand makeTakeStatusCommand() {
    // main() matches these two words and passes takeStatus only the arguments after them.
    return {{"take", "status"},
            "PROJECT",
            "every take of a project with its run record summary as JSON",
            takeStatus};
}

} // namespace vorn::cli
