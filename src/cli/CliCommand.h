#pragma once
// A subcommand of vornia-cli: a word path ("inspect pickle"), a usage line and the function that runs it.
// Each command lives in a source file of its own and is listed once in CliCommands.cpp.

#include <QStringList>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace vorn::cli {

struct CliContext {
    std::ostream& out;
    std::ostream& err;
};

struct CliCommand {
    QStringList words; // e.g. {"inspect", "pickle"}
    QString usage;     // arguments after the words, e.g. "FILE"
    QString summary;   // one line for the help text
    // Gets the arguments after the words; returns the exit status (2 for bad input).
    std::function<int(const QStringList& args, CliContext& ctx)> run;
};

const std::vector<CliCommand>& allCommands();

} // namespace vorn::cli
