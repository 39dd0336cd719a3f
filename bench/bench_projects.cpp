// Opening a project with 200 takes and 800 videos (construction and initialize: actor profiles,
// calibrations, the videos with their metadata files, the take files and run records), against a bare
// loop that reads and parses the same JSON files with the formats library, in the same run.
#include "Dates.h"
#include "JsonFile.h"
#include "Log.h"
#include "McProject.h"
#include "McProjectData.h"
#include "McTake.h"
#include "McTakeRun.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "RunType.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <opencv2/videoio.hpp>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kTakes = 200;
constexpr int kCameras = 4;

struct Fixture {
    QTemporaryDir home;
    McProjectData data;
    QString dir;
    QStringList jsonFiles;

    Fixture() {
        qputenv("HOME", QFile::encodeName(home.path()));
        data.projectId = data.projectName = QStringLiteral("bench");
        data.cameraNumber = kCameras;
        data.creationTime = data.lastUsedTime = vorn::getCurrentDate();
        dir = vorn::getProjectDir(data.projectId);
        saveMeta(data, dir);
        jsonFiles << getMetaFilePath(dir);

        // One small real video, copied for every camera of every take.
        const QString source = home.path() + QStringLiteral("/source.mp4");
        {
            cv::VideoWriter w(source.toStdString(), cv::VideoWriter::fourcc('m', 'p', '4', 'v'), 30,
                              cv::Size(64, 48));
            for (int i = 0; i < 10; ++i)
                w.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(i * 20, 0, 0)));
        }
        const QString videosDir = vorn::getProjectVideosDir(data.projectId);
        McProject project(data, dir);
        for (int t = 1; t <= kTakes; ++t) {
            McTake* take = project.createTake(QStringLiteral("Action"), QString());
            take->run()->initRunData(RunType::ActionLocal);
            for (int c = 1; c <= kCameras; ++c) {
                const QString cam = QStringLiteral("cam%1").arg(c, 2, 10, QLatin1Char('0'));
                const QString id = QStringLiteral("take%1_%2").arg(t, 3, 10, QLatin1Char('0')).arg(cam);
                const QString path = videosDir + '/' + id + QStringLiteral(".mp4");
                QFile::copy(source, path);
                McTakeVideo video(id, path);
                video.setCameraId(cam); // writes the metadata file, reading the video once
                take->addCamVideo(cam, &video);
                jsonFiles << McTakeVideo::getMetaFilePath(path);
            }
            take->save();
            jsonFiles << McTake::TakeMetaPath(take->takeDir()) << McTakeRun::metaFilePath(take->getRunDir());
        }
        // A first open makes the thumbnails, so that the measured opens find them.
        open();
    }

    static void settle() {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<McProject> open() const {
        auto p = std::make_unique<McProject>(data, dir);
        p->initialize();
        return p;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ReadSameJsonFiles(benchmark::State& state) {
    const QStringList& files = fixture().jsonFiles;
    for (auto _ : state) {
        for (const QString& f : files)
            benchmark::DoNotOptimize(vorn::formats::readJsonFile(QFile::encodeName(f).toStdString(),
                                                                 vorn::formats::FileKind::TakeFile));
    }
    state.counters["files"] = double(files.size());
}

void BM_OpenProject(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        std::unique_ptr<McProject> p = f.open();
        benchmark::DoNotOptimize(p->getNumTakes());
        state.PauseTiming();
        if (p->getNumTakes() != kTakes)
            state.SkipWithError("not every take loaded");
        p.reset();
        Fixture::settle(); // thumbnail look-ups and deferred deletes are not part of opening
        state.ResumeTiming();
    }
}

// The two halves of opening, apart.
void BM_LoadTakesOnly(benchmark::State& state) {
    Fixture& f = fixture();
    McProject p(f.data, f.dir);
    for (auto _ : state) {
        p.loadTakes();
        benchmark::DoNotOptimize(p.getNumTakes());
        state.PauseTiming();
        Fixture::settle();
        state.ResumeTiming();
    }
}

void BM_LoadVideosOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        McVideoManager::Instance()->loadProjectVideos(f.data.projectId);
        state.PauseTiming();
        Fixture::settle();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ReadSameJsonFiles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadTakesOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadVideosOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    vorn::log::root().set_level(spdlog::level::warn);
    fixture();
    Fixture::settle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
