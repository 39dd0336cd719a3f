// vornia-cli project show NAME: one project's record with its takes, calibration sets and actor
// profiles, as JSON. The project is opened as the application opens it, without its videos.
#include "CliCommand.h"

#include "CamCalibData.h"
#include "JsonFile.h"
#include "McActorProfile.h"
#include "McCalibSet.h"
#include "McProject.h"
#include "McProjectData.h"
#include "McTake.h"
#include "Paths.h"
#include "ProjectFolderName.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <ostream>

namespace vorn::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string text(const QString& s) {
    return s.toStdString();
}

// The weakest camera's status: "Extrinsic" only when every camera has a pose.
QString setStatus(const McCalibSet& set) {
    // This case has to come first: all_of is true for an empty range, and a set without cameras
    // would otherwise be reported as "Extrinsic".
    const auto& calibs = set.getCameraCalibs();
    if (calibs.empty())
        return calibStatusText(CalibStatus::Empty);
    // Applies a test to the calibration of each camera; the entries are pairs of camera and
    // calibration pointer, hence e.second.
    const auto all = [&](auto pred) {
        return std::all_of(calibs.begin(), calibs.end(), [&](const auto& e) { return pred(e.second); });
    };
    // Tested from the strongest status down. With three cameras that all have K but only two of
    // them Rt, this test fails and the next one gives the intrinsic status; if one of them lacks K
    // as well, the set counts as empty.
    if (all([](const McCalib* c) { return c->hasRt(); }))
        return calibStatusText(CalibStatus::Extrinsic);
    if (all([](const McCalib* c) { return c->hasK(); }))
        return calibStatusText(CalibStatus::Intrinsic);
    return calibStatusText(CalibStatus::Empty);
}

int showProject(const QStringList& args, CliContext& ctx) {
    if (args.size() != 1) {
        ctx.err << "vornia-cli: project show needs exactly one NAME\n";
        return 2;
    }
    const QString name = args.first();
    // The name becomes part of a path below, so anything but a plain folder name is refused before
    // it is joined to the projects folder.
    if (!vorn::isValidProjectFolderName(name)) {
        ctx.err << "vornia-cli: '" << text(name) << "' is not a project name (a plain folder name)\n";
        return 2;
    }
    QString dir;
    try {
        dir = QDir(vorn::getProjectsDir()).filePath(name);
    } catch (const std::exception& e) {
        ctx.err << "vornia-cli: no projects folder: " << e.what() << '\n';
        return 1;
    }
    QString error;
    // An empty result has two meanings, told apart by the error text: no text means that there is
    // no project there, a text says why its file could not be loaded.
    const auto data = loadMeta(dir, &error);
    if (!data) {
        if (error.isEmpty())
            ctx.err << "vornia-cli: no project " << text(name) << " in "
                    << text(QFileInfo(dir).absolutePath()) << '\n';
        else
            ctx.err << "vornia-cli: the project file of " << text(name)
                    << " cannot be loaded: " << text(error) << '\n';
        return 1;
    }
    try {
        // The take, calibration and profile pointers used below come from this local object, so
        // everything needed from them is copied into JSON before it goes out of scope.
        McProject project(*data, dir);
        // Has to run before getTakes() is read below; the constructor call alone is not relied on
        // for the takes.
        project.loadTakes();
        // The project's own record comes first; the three lists are added at its end, as
        // ordered_json keeps the order of insertion.
        Json out = data->toJson();
        Json takes = Json::array();
        for (const McTake* t : project.getTakes()) {
            Json videos = Json::object();
            for (const auto& [cam, video] : t->getTakeCameraVideoIds())
                formats::appendNewMember(videos, text(cam), text(video));
            // The JSON library turns a braced list into an object when each entry is a pair
            // beginning with a string; otherwise it would become an array. New entries must keep
            // this form.
            takes.push_back({{"takeId", text(t->getTakeId())},
                             {"takeName", text(t->getTakeName())},
                             {"takeType", text(t->getTakeType())},
                             {"cameraVideoIds", videos},
                             {"runStatus", text(t->getRunStatus())}});
        }
        Json calibs = Json::array();
        for (const McCalibSet* s : project.getCalibrations()) {
            Json cams = Json::array();
            for (const QString& cam : s->getCameraIDs())
                cams.push_back(text(cam));
            // isActive compares pointers, not ids: it is true for the very set object that the
            // project holds as active, and false throughout when there is none.
            calibs.push_back({{"calibId", text(s->getCalibrationId())},
                              {"cameraIds", cams},
                              {"status", text(setStatus(*s))},
                              {"isActive", s == project.getActiveCalibration()}});
        }
        Json profiles = Json::array();
        for (const McActorProfile* a : project.getActorProfiles())
            profiles.push_back({{"actorProfileId", text(a->getActorId())},
                                {"actorName", text(a->getActorName())},
                                {"isReady", a->getIsReady()}});
        out["takes"] = takes;
        out["calibrations"] = calibs;
        out["actorProfiles"] = profiles;
        // Written only after everything has been collected, so an exception above leaves standard
        // output empty and gives just the error message.
        ctx.out << vorn::formats::dumpJson(out, 2) << '\n';
    } catch (const std::exception& e) {
        ctx.err << "vornia-cli: cannot open project " << text(name) << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

CliCommand makeProjectShowCommand() {
    return {{"project", "show"},
            "NAME",
            "a project with its takes, calibrations and actor profiles as JSON",
            showProject};
}

} // namespace vorn::cli
