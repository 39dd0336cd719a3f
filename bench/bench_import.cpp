// Scanning a folder of 24 camera videos (8 takes of 3 cameras, 1080p h264) into candidate takes: the
// sequential parse against the parallel one (a pool of its own, one thread per core, or the count
// given as the argument), in the same run.
#include "PreviewTakesScanner.h"
#include "VideoFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

constexpr int kTakes = 8;
constexpr int kCameras = 3;

struct Folder {
    QTemporaryDir dir;
    Folder() {
        vorn::test::VideoParams params;
        params.width = 1920;
        params.height = 1080;
        params.fps = 30;
        params.frames = 30;
        params.fourcc = "avc1";
        const QString first = dir.filePath("take1/take1_cam01.mp4");
        if (!vorn::test::writeVideo(first, params)) {
            std::cerr << "cannot write the benchmark videos\n";
            std::exit(1);
        }
        for (int t = 1; t <= kTakes; ++t)
            for (int c = 1; c <= kCameras; ++c) {
                const QString path =
                    dir.filePath(QStringLiteral("take%1/take%1_cam%2.mp4").arg(t).arg(c, 2, 10, QChar('0')));
                if (path != first) {
                    QDir().mkpath(QFileInfo(path).absolutePath());
                    QFile::copy(first, path);
                }
            }
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void scan(benchmark::State& state, int threads) {
    PreviewScanSettings settings;
    settings.numberOfCameras = kCameras;
    int valid = 0;
    folder(); // written before the timing starts
    for (auto _ : state) {
        const auto takes = PreviewTakesScanner::build(folder().dir.path(), settings, threads);
        valid = 0;
        for (const auto& t : takes)
            valid += t->isValid ? 1 : 0;
    }
    if (valid != kTakes)
        state.SkipWithError("a benchmark take is not valid");
    state.counters["threads"] = threads;
    state.counters["per_file"] =
        benchmark::Counter(double(state.iterations() * kTakes * kCameras),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScanSequential(benchmark::State& state) {
    scan(state, 1);
}

void BM_ScanParallel(benchmark::State& state) {
    scan(state, state.range(0) > 0 ? int(state.range(0)) : PreviewTakesScanner::defaultThreads());
}

} // namespace

BENCHMARK(BM_ScanSequential)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ScanParallel)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_MAIN();
