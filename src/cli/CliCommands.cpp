/*
 * Builds the table of subcommands once and hands each caller the same one. The make functions are
 * declared here by hand instead of through headers, so a new command needs both a declaration and
 * a push_back below.
 */
#include "CliCommand.h"

namespace vorn::cli {

CliCommand makeCameraModelsCommand();
CliCommand makeInspectCalibCommand();
CliCommand makeInspectPickleCommand();
CliCommand makeInspectVideoCommand();
CliCommand makeProjectCreateCommand();
CliCommand makeProjectListCommand();
CliCommand makeProjectShowCommand();
CliCommand makeTakeImportFolderCommand();
CliCommand makeTakeProcessCommand();
CliCommand makeTakeStatusCommand();

// One line per command file.
std::vector<CliCommand> makeCommands() {
    std::vector<CliCommand> cmds;
    cmds.push_back(makeCameraModelsCommand());
    cmds.push_back(makeInspectCalibCommand());
    cmds.push_back(makeInspectPickleCommand());
    cmds.push_back(makeInspectVideoCommand());
    cmds.push_back(makeProjectCreateCommand());
    cmds.push_back(makeProjectListCommand());
    cmds.push_back(makeProjectShowCommand());
    cmds.push_back(makeTakeImportFolderCommand());
    cmds.push_back(makeTakeProcessCommand());
    cmds.push_back(makeTakeStatusCommand());
    return cmds;
}

// The static is filled on the first call, and C++ guarantees that happens once even with several
// threads; the reference stays valid until the program exits.
const std::vector<CliCommand>& allCommands() {
    static const std::vector<CliCommand> cmds = makeCommands();
    return cmds;
}

} // namespace vorn::cli
