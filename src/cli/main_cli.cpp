// vornia-cli: the command-line face of the application's back end, for scripting and support.
#include "CliCommand.h"

#include <QCoreApplication>

#include <iostream>

using namespace vorn::cli;

namespace {

void printHelp(std::ostream& os) {
    os << "usage: vornia-cli COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& c : allCommands()) {
        os << "  " << c.words.join(' ').toStdString();
        if (!c.usage.isEmpty())
            os << ' ' << c.usage.toStdString();
        os << "\n      " << c.summary.toStdString() << '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vornia");
    QCoreApplication::setApplicationName("Vornia");
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == "-h" || args.first() == "--help") {
        printHelp(args.isEmpty() ? std::cerr : std::cout);
        return args.isEmpty() ? 2 : 0;
    }
    // The longest word path that matches wins.
    const CliCommand* best = nullptr;
    for (const auto& c : allCommands()) {
        if (c.words.size() <= args.size() && args.mid(0, c.words.size()) == c.words &&
            (!best || c.words.size() > best->words.size()))
            best = &c;
    }
    if (!best) {
        std::cerr << "vornia-cli: unknown command '" << args.join(' ').toStdString() << "'\n\n";
        printHelp(std::cerr);
        return 2;
    }
    CliContext ctx{std::cout, std::cerr};
    return best->run(args.mid(best->words.size()), ctx);
}
