// Parsing a folder of 24 camera videos (1080p, h264) against the bare cost of opening each file with
// OpenCV and reading one frame, in the same run.
#include "VideoFileParser.h"
#include "VideoFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/videoio.hpp>

#include <iostream>

namespace {

constexpr int kFiles = 24;

struct Folder {
    QTemporaryDir dir;
    QStringList files;
    Folder() {
        vorn::test::VideoParams params;
        params.width = 1920;
        params.height = 1080;
        params.fps = 30;
        params.frames = 30;
        params.fourcc = "avc1";
        const QString first = dir.filePath("take1_cam01.mp4");
        if (!vorn::test::writeVideo(first, params)) {
            std::cerr << "cannot write the benchmark videos\n";
            std::exit(1);
        }
        files << first;
        for (int i = 2; i <= kFiles; ++i) {
            const QString path = dir.filePath(QStringLiteral("take1_cam%1.mp4").arg(i, 2, 10, QChar('0')));
            QFile::copy(first, path);
            files << path;
        }
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void BM_BareOpenReadOneFrame(benchmark::State& state) {
    const QStringList& files = folder().files;
    for (auto _ : state) {
        for (const QString& f : files) {
            cv::VideoCapture cap(QFile::encodeName(f).toStdString(), cv::CAP_FFMPEG);
            cv::Mat frame;
            benchmark::DoNotOptimize(cap.read(frame));
        }
    }
    state.SetItemsProcessed(state.iterations() * files.size());
    state.counters["per_file"] = benchmark::Counter(
        double(state.iterations() * files.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParseFolder(benchmark::State& state) {
    const QStringList& files = folder().files;
    int valid = 0;
    for (auto _ : state) {
        valid = 0;
        for (const QString& f : files)
            valid += VideoFileParser::parse(f).isValid() ? 1 : 0;
    }
    if (valid != files.size())
        state.SkipWithError("a benchmark video did not parse");
    state.SetItemsProcessed(state.iterations() * files.size());
    state.counters["per_file"] = benchmark::Counter(
        double(state.iterations() * files.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_BareOpenReadOneFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ParseFolder)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_MAIN();
