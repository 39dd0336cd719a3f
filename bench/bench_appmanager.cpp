// Reading take rows: McTakeListModel::data() over the 200 takes of a real project, each with a finished
// local action run on disk, against a bare loop doing the same file-system queries the row read does
// (run folder, 2D track folder listing, edited-poses folder), in the same run.
#include "Dates.h"
#include "Log.h"
#include "McContext.h"
#include "McProject.h"
#include "McProjectData.h"
#include "McRunSubDirNames.h"
#include "McTake.h"
#include "McTakeListModel.h"
#include "Paths.h"
#include "RunType.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

// Builds one project on disk in a temporary home, then times two loops over its takes: plain Qt
// file queries, and the model's own row read. Both benchmarks use the same static fixture, which
// main creates before any timing, so neither pays for the set-up. The fixture keeps the run
// folders for the plain loop and hands the take ids to the model, both in creation order. Each
// loop reports its time per row, so the two figures compare directly.
constexpr int kTakes = 200;

struct Fixture {
    QTemporaryDir home;
    McProject* project = nullptr;
    McTakeListModel model;
    QStringList runDirs;

    Fixture() {
        // Set before the first project path is asked for, so that paths taken from HOME fall
        // inside the temporary directory.
        qputenv("HOME", QFile::encodeName(home.path()));
        McProjectData d;
        d.projectId = d.projectName = QStringLiteral("bench");
        d.cameraType = QStringLiteral("Generic");
        d.cameraNumber = 4;
        d.creationTime = d.lastUsedTime = vorn::getCurrentDate();
        const QString dir = vorn::getProjectDir(d.projectId);
        saveMeta(d, dir);
        project = new McProject(d, dir, QCoreApplication::instance());
        McContext::Instance()->updateActiveProject(project);
        QStringList ids;
        for (int i = 0; i < kTakes; ++i) {
            McTake* take = project->createTake(QStringLiteral("Action"), QString());
            take->run()->initRunData(RunType::ActionLocal);
            // The run id goes in before the run folder is asked for below. The folder comes from
            // the model's own function, so the files are made where the row read looks.
            take->runData()->setRunId(QStringLiteral("run_20240101000000"));
            const QString runDir = McTakeListModel::localActionRunDir(take);
            QDir().mkpath(runDir + "/" + McRunSubDirNames::Pose2DTrack);
            // Two empty files are just enough for the count of 2 that the bare loop demands; it
            // lists names and reads no content.
            for (const char* f : {"a.json", "b.json"}) {
                QFile file(runDir + "/" + McRunSubDirNames::Pose2DTrack + "/" + f);
                file.open(QIODevice::WriteOnly);
            }
            // Even takes get an edited-poses file, so 100 of the 200 rows end with edited true and
            // 100 with false.
            if (i % 2 == 0) {
                QDir().mkpath(runDir + "/" + McRunSubDirNames::Pose2DTrackEdited);
                QFile file(runDir + "/" + McRunSubDirNames::Pose2DTrackEdited + "/a.json");
                file.open(QIODevice::WriteOnly);
            }
            ids << take->getTakeId();
            runDirs << runDir;
        }
        model.resetTakesList(ids);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_BareStatLoop(benchmark::State& state) {
    const QStringList& dirs = fixture().runDirs;
    for (auto _ : state) {
        for (const QString& runDir : dirs) {
            bool valid = QFileInfo(runDir).isDir();
            const QDir tracks(runDir + '/' + McRunSubDirNames::Pose2DTrack);
            valid = valid && tracks.exists() &&
                    tracks.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size() >= 2;
            bool edited = false;
            if (valid) {
                // The iterator stops at the first entry, and a folder that does not exist simply
                // yields none.
                QDirIterator it(runDir + '/' + McRunSubDirNames::Pose2DTrackEdited,
                                QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
                edited = it.hasNext();
            }
            benchmark::DoNotOptimize(valid);
            benchmark::DoNotOptimize(edited);
        }
    }
    // An inverted rate is seconds per row: 10 passes over 200 rows in 4 ms give 500,000 rows per
    // second, shown as 2 us.
    state.counters["per_row"] = benchmark::Counter(double(state.iterations() * dirs.size()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TakeListModelData(benchmark::State& state) {
    McTakeListModel& model = fixture().model;
    const int rows = model.rowCount();
    for (auto _ : state) {
        for (int r = 0; r < rows; ++r)
            benchmark::DoNotOptimize(model.data(model.index(r), McTakeListModel::RunStatusRole));
    }
    state.counters["per_row"] = benchmark::Counter(double(state.iterations() * rows),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_BareStatLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TakeListModelData)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    vorn::log::root().set_level(spdlog::level::warn);
    // Needs the application object above, which becomes the project's parent.
    fixture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
