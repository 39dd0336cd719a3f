// Opening projects of 100, 200 and 400 takes with 4 videos each (construction and initialize: actor
// profiles, calibrations, the videos with their metadata files, the take files and run records),
// against a bare loop that reads and parses the same JSON files with the formats library, in the same
// run. "per_take" is the wall time per take: flat from 100 to 400 takes when opening is linear.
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
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <opencv2/videoio.hpp>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kCameras = 4;

QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

struct Fixture {
    int takes = 0;
    McProjectData data;
    QString dir;
    QStringList jsonFiles;

    explicit Fixture(int numTakes)
        : takes(numTakes) {
        data.projectId = data.projectName = QStringLiteral("bench%1").arg(numTakes);
        data.cameraNumber = kCameras;
        data.creationTime = data.lastUsedTime = vorn::getCurrentDate();
        dir = vorn::getProjectDir(data.projectId);
        saveMeta(data, dir);
        jsonFiles << getMetaFilePath(dir);

        // One small real video, copied for every camera of every take.
        const QString source = home().path() + QStringLiteral("/source.mp4");
        if (!QFileInfo::exists(source)) {
            cv::VideoWriter w(source.toStdString(), cv::VideoWriter::fourcc('m', 'p', '4', 'v'), 30,
                              cv::Size(64, 48));
            for (int i = 0; i < 10; ++i)
                w.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(i * 20, 0, 0)));
        }
        const QString videosDir = vorn::getProjectVideosDir(data.projectId);
        McProject project(data, dir);
        for (int t = 1; t <= takes; ++t) {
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

Fixture& fixture(int takes) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& f = fixtures[takes];
    if (!f) {
        f = std::make_unique<Fixture>(takes);
        Fixture::settle();
    }
    return *f;
}

void perTake(benchmark::State& state, int takes) {
    state.counters["per_take"] = benchmark::Counter(
        double(takes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadSameJsonFiles(benchmark::State& state) {
    const Fixture& f = fixture(int(state.range(0)));
    const QStringList& files = f.jsonFiles;
    for (auto _ : state) {
        for (const QString& f : files)
            benchmark::DoNotOptimize(vorn::formats::readJsonFile(QFile::encodeName(f).toStdString(),
                                                                 vorn::formats::FileKind::TakeFile));
    }
    state.counters["files"] = double(files.size());
    perTake(state, f.takes);
}

void BM_OpenProject(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<McProject> p = f.open();
        benchmark::DoNotOptimize(p->getNumTakes());
        state.PauseTiming();
        if (p->getNumTakes() != f.takes)
            state.SkipWithError("not every take loaded");
        p.reset();
        Fixture::settle(); // thumbnail look-ups and deferred deletes are not part of opening
        state.ResumeTiming();
    }
    perTake(state, f.takes);
}

// The two halves of opening, apart.
void BM_LoadTakesOnly(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    McProject p(f.data, f.dir);
    for (auto _ : state) {
        p.loadTakes();
        benchmark::DoNotOptimize(p.getNumTakes());
        state.PauseTiming();
        Fixture::settle();
        state.ResumeTiming();
    }
    perTake(state, f.takes);
}

void BM_LoadVideosOnly(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        McVideoManager::Instance()->loadProjectVideos(f.data.projectId);
        state.PauseTiming();
        Fixture::settle();
        state.ResumeTiming();
    }
    perTake(state, f.takes);
}

// Each size's reference runs beside its opens, so that the ratios compare like with like.
BENCHMARK(BM_ReadSameJsonFiles)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_OpenProject)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_LoadTakesOnly)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_LoadVideosOnly)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

} // namespace

// Whole-process modes, so that opening can be timed from outside as paired runs of two processes:
//   bench_projects --make DIR          builds the projects of 100, 200 and 400 takes under DIR (as HOME)
//   bench_projects --open DIR TAKES N  opens the project of TAKES takes N times, each fully settled
//   bench_projects --read DIR TAKES N  reads the same JSON files N times (the reference)
// Opening 100 takes 40 times against 400 takes 10 times compares the time per take directly: both runs
// open 4000 takes and pay the same start-up.
int processMode(int argc, char** argv) {
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    qputenv("HOME", QFile::encodeName(dir));
    const auto listFile = [&](int takes) { return dir + QStringLiteral("/bench%1.files").arg(takes); };
    if (mode == QLatin1String("--make")) {
        for (int takes : {100, 200, 400}) {
            const Fixture& f = fixture(takes);
            QFile list(listFile(takes));
            if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 1;
            list.write(QFile::encodeName(f.jsonFiles.join('\n')));
        }
        return 0;
    }
    if (argc < 5)
        return 2;
    const int takes = QString::fromLocal8Bit(argv[3]).toInt();
    const int repeat = QString::fromLocal8Bit(argv[4]).toInt();
    McProjectData data;
    data.projectId = data.projectName = QStringLiteral("bench%1").arg(takes);
    const QString projectDir = vorn::getProjectDir(data.projectId);
    const std::optional<McProjectData> stored = loadMeta(projectDir);
    if (!stored)
        return 1;
    if (mode == QLatin1String("--open")) {
        for (int i = 0; i < repeat; ++i) {
            auto p = std::make_unique<McProject>(*stored, projectDir);
            p->initialize();
            if (p->getNumTakes() != takes)
                return 1;
            p.reset();
            Fixture::settle();
        }
        return 0;
    }
    if (mode == QLatin1String("--read")) {
        QFile list(listFile(takes));
        if (!list.open(QIODevice::ReadOnly))
            return 1;
        const QStringList files = QFile::decodeName(list.readAll()).split('\n');
        for (int i = 0; i < repeat; ++i)
            for (const QString& f : files)
                benchmark::DoNotOptimize(vorn::formats::readJsonFile(QFile::encodeName(f).toStdString(),
                                                                     vorn::formats::FileKind::TakeFile));
        return 0;
    }
    return 2;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    vorn::log::root().set_level(spdlog::level::warn);
    if (argc >= 3 && QByteArrayList{"--make", "--open", "--read"}.contains(QByteArray(argv[1])))
        return processMode(argc, argv);
    qputenv("HOME", QFile::encodeName(home().path()));
    for (int takes : {100, 200, 400})
        fixture(takes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
