// Scanning a folder of 24 camera videos (8 takes of 3 cameras, 1080p h264) into candidate takes, on 1,
// 2 and one-per-core threads, against the limit measured in the same run: the same number of workers
// each decoding the first picture of its files on one libavcodec thread. The OpenCV scan of before (a
// capture per file, decoding on one thread per core) is measured beside.
#include "PreviewTakesScanner.h"
#include "VideoBenchSupport.h"
#include "VideoFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <atomic>
#include <iostream>
#include <vector>

namespace {

// Writes one short video, copies it out to a folder tree of takes and cameras, and times three
// ways of going through that tree. The benchmarks share the tree, take their thread count from the
// benchmark argument and end in finish(), which turns a wrong result count into an error and
// reports the time per file. The limit and the OpenCV scan spread their files with forEachFile(),
// while BM_Scan passes the thread count on to the scanner.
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
                // Both %1 take the take number: t = 2 and c = 3 give take2/take2_cam03.mp4.
                const QString path =
                    dir.filePath(QStringLiteral("take%1/take%1_cam%2.mp4").arg(t).arg(c, 2, 10, QChar('0')));
                if (path != first) {
                    // QFile::copy does not create folders, so the take's folder must exist first.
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

int threadsOf(const benchmark::State& state) {
    // An argument of 0 stands for the scanner's default thread count.
    return state.range(0) > 0 ? int(state.range(0)) : PreviewTakesScanner::defaultThreads();
}

void finish(benchmark::State& state, int threads, int valid, int expected) {
    if (valid != expected)
        state.SkipWithError("a benchmark take is not valid");
    state.counters["threads"] = threads;
    // Each iteration covers 8 * 3 = 24 files; 10 iterations in 1.2 s are 200 files per second,
    // inverted to 5 ms per file.
    state.counters["per_file"] =
        benchmark::Counter(double(state.iterations() * kTakes * kCameras),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs fn on every file on a pool of `threads` of its own (on the caller's thread for one).
template <typename Fn> void forEachFile(const QStringList& files, int threads, Fn fn) {
    if (threads <= 1) {
        for (int i = 0; i < files.size(); ++i)
            fn(i);
        return;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    // The index is captured by value because the loop moves on before a task runs. fn can be
    // captured by reference because waitForDone() holds this call open until the last task ends.
    // Tasks overlap, so fn must keep to its own index or use atomics.
    for (int i = 0; i < files.size(); ++i)
        pool.start([&fn, i] { fn(i); });
    pool.waitForDone();
}

void BM_Limit_OneThreadDecodePerWorker(benchmark::State& state) {
    const int threads = threadsOf(state);
    // Builds the files here, outside the timed loop.
    folder();
    int decoded = 0;
    for (auto _ : state) {
        const QStringList files = PreviewTakesScanner::collectVideoFiles(folder().dir.path());
        std::atomic<int> ok{0};
        forEachFile(files, threads,
                    [&](int i) { ok += vorn::bench::decodeFirstFrameOneThread(files.at(i)); });
        decoded = ok;
    }
    finish(state, threads, decoded, kTakes * kCameras);
}

void BM_Scan(benchmark::State& state) {
    const int threads = threadsOf(state);
    PreviewScanSettings settings;
    settings.numberOfCameras = kCameras;
    folder();
    int valid = 0;
    for (auto _ : state) {
        // Reset on each pass, so the count compared with kTakes is that of one pass and not a sum.
        valid = 0;
        for (const auto& t : PreviewTakesScanner::build(folder().dir.path(), settings, threads))
            valid += t->isValid ? 1 : 0;
    }
    finish(state, threads, valid, kTakes);
}

void BM_Before_ScanWithOpenCv(benchmark::State& state) {
    const int threads = threadsOf(state);
    folder();
    int valid = 0;
    for (auto _ : state) {
        const QStringList files = PreviewTakesScanner::collectVideoFiles(folder().dir.path());
        // One slot per file is made before the workers start, so the vector never grows under them
        // and each writes its own element without a lock.
        std::vector<ParsedVideoMeta> metas;
        for (const QString& f : files)
            metas.emplace_back(f);
        forEachFile(files, threads,
                    [&](int i) { metas[size_t(i)] = vorn::bench::parseMetaWithOpenCv(files.at(i)); });
        valid = 0;
        for (const auto& t :
             PreviewTakesScanner::groupAndCheck(QList<ParsedVideoMeta>(metas.begin(), metas.end()), kCameras))
            valid += t->isValid ? 1 : 0;
    }
    finish(state, threads, valid, kTakes);
}

} // namespace

// Real time is used because the pool's threads do the work, which the CPU time of the calling
// thread would miss.
BENCHMARK(BM_Limit_OneThreadDecodePerWorker)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_Scan)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Before_ScanWithOpenCv)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_MAIN();
