// vornia-cli: the command-line face of the application's back end, for scripting and support.
#include "CliCommand.h"

#include "VornError.h"

#include <H5Cpp.h>
#include <QCoreApplication>
#include <opencv2/core.hpp>

#include <iostream>

using namespace vorn::cli;
using vorn::errors::VornError;

namespace {

// The command list follows allCommands() by itself, but the exit statuses are plain text and have
// to be kept in step with the commands by hand.
void printHelp(std::ostream& os) {
    os << "usage: vornia-cli COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& c : allCommands()) {
        os << "  " << c.words.join(' ').toStdString();
        if (!c.usage.isEmpty())
            os << ' ' << c.usage.toStdString();
        os << "\n      " << c.summary.toStdString() << '\n';
    }
    os << "\nexit status:\n"
          "  0  everything asked for completed\n"
          "  1  some take failed or was aborted (the JSON says which, with the error code)\n"
          "  2  usage or input errors: unknown project or take, an invalid take, a take locked by\n"
          "     another process, a cloud project, local processing unavailable after the generator check\n";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Qt builds the application data path from these two names, and the default credentials path
    // lies under it, so they are set before a command runs.
    QCoreApplication::setOrganizationName("Vornia");
    QCoreApplication::setApplicationName("Vornia");
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == "-h" || args.first() == "--help") {
        // Help that was asked for is a result: stdout and status 0. A call without arguments is a
        // usage error: stderr and status 2.
        printHelp(args.isEmpty() ? std::cerr : std::cout);
        return args.isEmpty() ? 2 : 0;
    }
    // The longest word path that matches wins.
    const CliCommand* best = nullptr;
    // With the arguments "take status Demo", the words {take, status} equal the first two and
    // match. Between matches of equal length the earlier one stays, as the comparison is strict.
    // The pointer kept in best needs the list to outlive this loop.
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
    // Whatever a command lets through is an error of the command, never a crash or a success.
    const auto fail = [&](const std::string& kind, const std::string& what) {
        std::cerr << "vornia-cli: " << best->words.join(' ').toStdString() << ": " << kind << what << '\n';
        return 2;
    };
    // The order of the handlers matters: bad_alloc and cv::Exception derive from std::exception
    // and would lose their own messages below it. H5::Exception does not derive from it and needs
    // its own handler.
    try {
        return best->run(args.mid(best->words.size()), ctx);
    } catch (const VornError& e) {
        return fail("", e.toString());
    } catch (const std::bad_alloc&) {
        return fail("", "out of memory");
    } catch (const cv::Exception& e) {
        return fail("video or matrix library error: ", e.what());
    } catch (const std::exception& e) {
        return fail("", e.what());
    } catch (const H5::Exception& e) {
        return fail("HDF5 error: ", e.getFuncName() + ": " + e.getDetailMsg());
    } catch (...) {
        return fail("", "unknown error");
    }
}
