// Parsing a folder of 24 camera videos (1080p, h264) and reading their metadata, against the limit
// measured in the same run: opening each file and decoding its first picture on one decoder thread
// with libavcodec. The OpenCV path that parsing and the metadata query took before is measured beside.
#include "VideoBenchSupport.h"
#include "VideoFileParser.h"
#include "VideoFixture.h"
#include "VideoMeta.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

constexpr int kFiles = 24;

// One encoded clip of 30 frames, a second long, supplies the whole set: the other files are copies
// of it under names from cam02 to cam24. Encoding is thus paid once, and each file gives a reader
// the same work.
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

// Builds the clips on the first call and hands the same set to later ones. perFile calls it ahead
// of its timing loop, so encoding and copying stay out of the measured time.
Folder& folder() {
    static Folder f;
    return f;
}

template <typename Fn> void perFile(benchmark::State& state, Fn fn) {
    const QStringList& files = folder().files;
    int ok = 0;
    for (auto _ : state) {
        ok = 0;
        for (const QString& f : files)
            ok += fn(f) ? 1 : 0;
    }
    if (ok != files.size())
        state.SkipWithError("a benchmark video did not read");
    // An inverted rate is seconds per item: 10 iterations over 24 files make 240, and if they take
    // 2 s the rate is 120 per second, shown as 1/120 s, about 8.3 ms per file.
    state.counters["per_file"] = benchmark::Counter(
        double(state.iterations() * files.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Limit_DecodeFirstFrameOneThread(benchmark::State& state) {
    perFile(state, vorn::bench::decodeFirstFrameOneThread);
}

void BM_Parse(benchmark::State& state) {
    perFile(state, [](const QString& f) { return VideoFileParser::parse(f).isValid(); });
}

void BM_Before_ParseWithOpenCv(benchmark::State& state) {
    perFile(state, vorn::bench::parseWithOpenCv);
}

void BM_Metadata(benchmark::State& state) {
    perFile(state, [](const QString& f) { return VideoMeta::readFromVideo(f).isValid(); });
}

void BM_Before_MetadataWithOpenCv(benchmark::State& state) {
    perFile(state, vorn::bench::metadataWithOpenCv);
}

} // namespace

// Wall time is used because the CPU time taken by default is that of the main thread alone and
// would leave out work a decoder does on threads of its own.
BENCHMARK(BM_Limit_DecodeFirstFrameOneThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Before_ParseWithOpenCv)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Metadata)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Before_MetadataWithOpenCv)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_MAIN();
