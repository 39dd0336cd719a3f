// vornia-cli take import-folder PROJECT FOLDER [--all | --take NAME ...] [--type NAME=Extrinsic|Action]:
// the folder import of the import dialog without its window. The same back end scans the folder and runs
// its checks; the candidates are printed as JSON with what was imported from them.
#include "CliCommand.h"
#include "CliProject.h"

#include "JsonFile.h"
#include "McImportTakeModel.h"
#include "McImportTakesBackend.h"
#include "McPreviewTake.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSet>

#include <ostream>

namespace vorn::cli {

namespace {

using Json = nlohmann::ordered_json;

// The command line as parseArgs understood it. With neither all nor takes set, the command only
// lists the candidates. Whether the names exist is checked later, against the scanned folder.
struct ImportArgs {
    QString project;
    QString folder;
    bool all = false;
    // May hold the same name twice; importFolder drops the repeats.
    QStringList takes;
    QList<QPair<QString, QString>> types; // candidate name -> type value
};

// Returns an error text, or "" when the arguments make sense.
QString parseArgs(const QStringList& args, ImportArgs& out) {
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == "--all") {
            out.all = true;
        } else if (a == "--take" || a == "--type") {
            if (i + 1 >= args.size())
                return a + " needs a value";
            const QString value = args.at(++i);
            if (a == "--take") {
                out.takes << value;
                continue;
            }
            // Splits at the last "=", so a take name may contain one: "a=b=Action" gives the name
            // "a=b" and the type "Action". Without "=", or with nothing before it, name stays
            // empty and the value is refused.
            const qsizetype eq = value.lastIndexOf('=');
            const QString name = eq > 0 ? value.left(eq) : QString();
            const QString type = eq > 0 ? value.mid(eq + 1) : QString();
            if (name.isEmpty() || (type != "Extrinsic" && type != "Action"))
                return QStringLiteral("--type needs NAME=Extrinsic or NAME=Action, not '%1'").arg(value);
            out.types << qMakePair(name, type);
        } else if (a.startsWith("--")) {
            return "unknown argument " + a;
        } else {
            positional << a;
        }
    }
    // Positional arguments may stand anywhere among the options; their order alone tells the
    // project from the folder.
    if (positional.size() != 2)
        return QStringLiteral("take import-folder needs PROJECT and FOLDER");
    if (out.all && !out.takes.isEmpty())
        return QStringLiteral("--all and --take do not go together");
    out.project = positional.at(0);
    out.folder = positional.at(1);
    return {};
}

// Describes one candidate. The reasons list holds the take's own error first, then one "file name:
// error" entry for each video that is not valid, so it can explain an invalid take in several
// lines.
Json candidateJson(const McPreviewTake& t) {
    Json cameras = Json::array();
    Json videos = Json::array();
    Json reasons = Json::array();
    if (!t.errorMsg.isEmpty())
        reasons.push_back(text(t.errorMsg));
    for (const ParsedVideoMeta& m : t.videoMetas) {
        // Videos without a camera id add nothing here, so "cameras" can be shorter than "videos"
        // and the two must not be matched by index.
        if (!m.cameraId.isEmpty())
            cameras.push_back(text(m.cameraId));
        if (!m.isValid())
            reasons.push_back(text(QFileInfo(m.filePath).fileName() + ": " + m.errorMsg));
        videos.push_back(m.toJson());
    }
    return {{"takeName", text(t.takeName)}, {"takeType", text(takeTypeValue(t.takeType))},
            {"isValid", t.isValid},         {"reasons", reasons},
            {"cameras", cameras},           {"videos", videos}};
}

// Finds the model and row of a candidate by its name, looking among the valid takes first and then
// the invalid ones. row is written only on success; otherwise the result is null and row keeps its
// value.
McImportTakeModel* modelHolding(McImportTakesBackend& backend, const QString& name, int* row) {
    for (McImportTakeModel* model : {backend.validTakesModel(), backend.invalidTakesModel()})
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r).data(McImportTakeModel::TakeNameRole).toString() == name) {
                *row = r;
                return model;
            }
    return nullptr;
}

int importFolder(const QStringList& args, CliContext& ctx) {
    ImportArgs a;
    if (const QString error = parseArgs(args, a); !error.isEmpty()) {
        ctx.err << "vornia-cli: " << text(error) << '\n';
        return ExitBadInput;
    }
    const QFileInfo folderInfo(a.folder);
    if (!folderInfo.isDir()) {
        ctx.err << "vornia-cli: " << text(a.folder) << " is not a folder\n";
        return ExitBadInput;
    }
    if (!openProjectByName(a.project, ctx))
        return ExitBadInput;

    McImportTakesBackend backend;
    QString listingError;
    {
        QEventLoop loop;
        // Connected before the listing starts, so that a failure reported during the call below is
        // caught as well.
        QObject::connect(&backend, &McImportTakesBackend::takesListingFailed,
                         [&](const QString& message) { listingError = message; });
        // The loop is the context object, so this connection ends with the block and cannot reach
        // a loop that no longer exists.
        QObject::connect(&backend, &McImportTakesBackend::isTakeListingChanged, &loop, [&] {
            if (!backend.getIsTakesListing())
                loop.quit();
        });
        backend.buildPreviewTakesList(folderInfo.absoluteFilePath());
        // The listing may already be over when the call returns. A quit() sent before exec() has
        // no effect, so entering the loop then would wait for a signal that has already passed.
        if (backend.getIsTakesListing())
            loop.exec();
    }
    // From here on each early return first lets background work settle, since the scan has been
    // started.
    if (!listingError.isEmpty()) {
        ctx.err << "vornia-cli: " << text(listingError) << '\n';
        settleBackgroundWork();
        return ExitBadInput;
    }

    // The types are set before the takes are chosen and imported. Both models are searched, so an
    // invalid candidate can be given a type too. If a name is given twice, the later type is
    // applied last.
    for (const auto& [name, type] : a.types) {
        int row = -1;
        McImportTakeModel* model = modelHolding(backend, name, &row);
        if (!model) {
            ctx.err << "vornia-cli: --type names no candidate take '" << text(name) << "'\n";
            settleBackgroundWork();
            return ExitBadInput;
        }
        model->setData(model->index(row), type, McImportTakeModel::TakeTypeRole);
    }

    // Every named take is checked before the import starts, so one missing or invalid name stops
    // the command with nothing imported.
    QStringList wanted;
    for (const QString& name : a.takes) {
        const McPreviewTakePtr t = backend.previewTake(name);
        if (!t) {
            ctx.err << "vornia-cli: no candidate take '" << text(name) << "' in " << text(a.folder) << '\n';
            settleBackgroundWork();
            return ExitBadInput;
        }
        if (!t->isValid) {
            ctx.err << "vornia-cli: candidate take '" << text(name) << "' is invalid: " << text(t->errorMsg)
                    << '\n';
            settleBackgroundWork();
            return ExitBadInput;
        }
        if (!wanted.contains(name))
            wanted << name;
    }
    // parseArgs refuses --all together with --take, so the list is still empty here. Invalid and
    // already imported candidates are passed over without an error.
    if (a.all)
        for (const McPreviewTakePtr& t : backend.previewTakes())
            if (t->isValid && !t->isImported)
                wanted << t->takeName;

    QString importError;
    // With nothing to import the loop is never entered, and the command goes straight on to
    // printing the candidates.
    if (!wanted.isEmpty()) {
        QEventLoop loop;
        QObject::connect(&backend, &McImportTakesBackend::takesImportProgressChanged, &loop,
                         [&](const QString& state, int, const QString& message) {
                             // A failure only stores its message, a later one replacing an earlier
                             // one; it is the finished state that ends the loop.
                             if (state == McImportTakesBackend::StateFailed)
                                 importError = message;
                             else if (state == McImportTakesBackend::StateFinished)
                                 loop.quit();
                         });
        backend.importTakes(wanted);
        loop.exec();
    }
    // Comes before the results are read, so that the isImported flags and take ids below are taken
    // after background work has ended.
    settleBackgroundWork();

    Json out = {{"folder", text(folderInfo.absoluteFilePath())}};
    Json candidates = Json::array();
    Json imported = Json::array();
    Json notImported = Json::array();
    // All candidates are listed, but only wanted ones are sorted into imported or not imported. A
    // folder with takes A, B and C and --take B lists three candidates and names just B in one of
    // the other two lists.
    for (const McPreviewTakePtr& t : backend.previewTakes()) {
        candidates.push_back(candidateJson(*t));
        if (!wanted.contains(t->takeName))
            continue;
        if (t->isImported)
            imported.push_back({{"takeName", text(t->takeName)},
                                {"takeId", text(t->takeId)},
                                {"takeType", text(takeTypeValue(t->takeType))}});
        else
            notImported.push_back(text(t->takeName));
    }
    out["candidates"] = candidates;
    out["imported"] = imported;
    // "notImported" and "error" appear only when there is something to tell, while "candidates"
    // and "imported" are present even when empty.
    if (!notImported.empty())
        out["notImported"] = notImported;
    if (!importError.isEmpty())
        out["error"] = text(importError);
    // The JSON is printed after a failed import too, so a caller can see which takes did get in;
    // the message goes to standard error.
    ctx.out << vorn::formats::dumpJson(out, 2) << '\n';
    if (!importError.isEmpty())
        ctx.err << "vornia-cli: the import failed: " << text(importError) << '\n';
    else if (!notImported.empty())
        ctx.err << "vornia-cli: some takes were not imported (see the log)\n";
    // A run that only lists candidates has no error and nothing left over, and so ends with
    // ExitCompleted. A single wanted take without isImported is enough for ExitSomeFailed.
    return importError.isEmpty() && notImported.empty() ? ExitCompleted : ExitSomeFailed;
}

} // namespace

CliCommand makeTakeImportFolderCommand() {
    return {{"take", "import-folder"},
            "PROJECT FOLDER [--all | --take NAME ...] [--type NAME=Extrinsic|Action]",
            "scan a folder as the import dialog does, print the candidate takes as JSON and import the "
            "chosen ones",
            importFolder};
}

} // namespace vorn::cli
