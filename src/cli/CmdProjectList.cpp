// vornia-cli project list: the projects of the per-user projects folder as a JSON list of project
// records, newest "lastUsedTime" first. Folders that are not projects or cannot be loaded are left out
// and named on standard error.
#include "CliCommand.h"

#include "JsonFile.h"
#include "McProjectData.h"
#include "Paths.h"

#include <QDir>

#include <algorithm>
#include <ostream>
#include <vector>

namespace vorn::cli {

namespace {

int listProjects(const QStringList& args, CliContext& ctx) {
    if (!args.isEmpty()) {
        ctx.err << "vornia-cli: project list takes no arguments\n";
        return 2;
    }
    QString root;
    try {
        root = vorn::getProjectsDir();
    } catch (const std::exception& e) {
        ctx.err << "vornia-cli: no projects folder: " << e.what() << '\n';
        return 1;
    }
    std::vector<McProjectData> records;
    for (const QFileInfo& fi : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString dir = fi.absoluteFilePath();
        QString error;
        const auto data = loadMeta(dir, &error);
        if (data)
            records.push_back(*data);
        else if (error.isEmpty())
            ctx.err << "vornia-cli: skipping " << dir.toStdString() << ": not a project\n";
        else
            ctx.err << "vornia-cli: skipping " << dir.toStdString() << ": " << error.toStdString() << '\n';
    }
    // The stored ISO form sorts in time order.
    std::stable_sort(records.begin(), records.end(), [](const McProjectData& a, const McProjectData& b) {
        return a.lastUsedTime > b.lastUsedTime;
    });
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const McProjectData& d : records)
        out.push_back(d.toJson());
    ctx.out << vorn::formats::dumpJson(out, 2) << '\n';
    return 0;
}

} // namespace

CliCommand makeProjectListCommand() {
    return {
        {"project", "list"}, "", "the projects of the projects folder as JSON, newest first", listProjects};
}

} // namespace vorn::cli
