// Playback through the decoder process against the bare work in the same run.
//
// Files: h264 1080p30 videos of 30 s with moving texture (written once per run, one copy per camera).
// - limit/opencv: an in-process loop over the same files, OpenCV's capture (one FFmpeg thread per core),
//   read, quarter-size bilinear resize, BGR to RGBA, the cameras one after the other; frame sets per s.
// - limit/onethread: the same with the libav reader on one decoder thread, for one camera: the cost of
//   one frame done the plain way.
// - decoder: vornia-decoder playing, the frame sets per second the reader receives (paced at 30), and
//   the drops; the time from a seek command to its reply (every camera's new frame published) against
//   one camera's bare seek and read with OpenCV; the decoder's CPU while paused.
#include "DecoderLink.h"
#include "SyncVideoDecoderService.h"
#include "VideoFileReader.h"
#include "VideoFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include <sched.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 900;
constexpr int kMaxCams = 12;

QTemporaryDir* g_dir = nullptr;
QStringList g_files;

bool writeBenchVideo(const QString& path) {
    cv::VideoWriter writer;
    if (!writer.open(QFile::encodeName(path).toStdString(), cv::CAP_FFMPEG,
                     cv::VideoWriter::fourcc('a', 'v', 'c', '1'), 30.0, cv::Size(kWidth, kHeight)))
        return false;
    // A noise texture that drifts, over the numbered cells: the encoder has motion and detail to code.
    cv::Mat noise(kHeight + 64, kWidth + 64, CV_8UC3);
    cv::randu(noise, 0, 80);
    cv::GaussianBlur(noise, noise, cv::Size(5, 5), 0);
    for (int i = 0; i < kFrames; ++i) {
        cv::Mat frame = vorn::test::makeFrame(i, kWidth, kHeight) * 0.7;
        frame += noise(cv::Rect(i % 64, (i / 2) % 64, kWidth, kHeight));
        writer.write(frame);
    }
    writer.release();
    return QFile::exists(path);
}

bool prepareFiles() {
    if (!g_files.isEmpty())
        return true;
    g_dir = new QTemporaryDir();
    const QString first = g_dir->filePath("take_cam01.mp4");
    if (!writeBenchVideo(first))
        return false;
    g_files << first;
    for (int i = 2; i <= kMaxCams; ++i) {
        const QString p = g_dir->filePath(QStringLiteral("take_cam%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
        if (!QFile::copy(first, p))
            return false;
        g_files << p;
    }
    return true;
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

void convert(const cv::Mat& bgr, cv::Mat& small, cv::Mat& rgba) {
    cv::resize(bgr, small, cv::Size(), 0.25, 0.25, cv::INTER_LINEAR);
    cv::cvtColor(small, rgba, cv::COLOR_BGR2RGBA);
}

// Frame sets per second of the bare OpenCV loop over n cameras.
void BM_LimitOpenCv(benchmark::State& state) {
    if (!prepareFiles()) {
        state.SkipWithError("cannot write the videos");
        return;
    }
    const int n = int(state.range(0));
    const int sets = 150;
    for (auto _ : state) {
        std::vector<cv::VideoCapture> caps(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            caps[size_t(i)].open(QFile::encodeName(g_files[i]).toStdString(), cv::CAP_FFMPEG);
        cv::Mat bgr, small, rgba;
        QElapsedTimer t;
        t.start();
        for (int s = 0; s < sets; ++s)
            for (auto& c : caps)
                if (c.read(bgr))
                    convert(bgr, small, rgba);
        state.counters["sets_per_s"] = sets / (double(t.nsecsElapsed()) / 1e9);
    }
}

// One camera on one libav decoder thread: frames per second of decode, resize, convert.
void BM_LimitOneThread(benchmark::State& state) {
    if (!prepareFiles()) {
        state.SkipWithError("cannot write the videos");
        return;
    }
    for (auto _ : state) {
        VideoFileReader r;
        r.open(g_files[0]);
        r.openDecoder(1);
        cv::Mat bgr, small, rgba;
        QElapsedTimer t;
        t.start();
        int frames = 0;
        for (; frames < 150 && r.readFrame(bgr); ++frames)
            convert(bgr, small, rgba);
        state.counters["frames_per_s"] = frames / (double(t.nsecsElapsed()) / 1e9);
    }
}

bool startWithCams(vorn::decoder::DecoderLink& link, int n) {
    if (!link.start(QString()))
        return false;
    for (int i = 0; i < n; ++i)
        link.addSource(QStringLiteral("cam%1").arg(i + 1, 2, 10, QLatin1Char('0')), g_files[i], 0, 0);
    QElapsedTimer t;
    t.start();
    while (link.firstFrames().size() < n) {
        if (t.elapsed() > 30000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Frame sets per second delivered by the decoder process while playing, read as fast as they come.
void BM_DecoderPlayback(benchmark::State& state) {
    if (!prepareFiles()) {
        state.SkipWithError("cannot write the videos");
        return;
    }
    const int n = int(state.range(0));
    for (auto _ : state) {
        vorn::decoder::DecoderLink link;
        if (!startWithCams(link, n)) {
            state.SkipWithError("decoder did not start");
            return;
        }
        link.setPlaying(true);
        // The first second is the warm-up (decoders reopened on their thread counts).
        QElapsedTimer t;
        t.start();
        double ts = 0;
        while (t.elapsed() < 1000)
            link.nextFrameSet(0, 1000, ts, nullptr);
        const auto drops0 = link.queueDrops() + link.slotDrops();
        int sets = 0;
        t.restart();
        while (t.elapsed() < 8000)
            if (link.nextFrameSet(0, 1000, ts, [](const vorn::decoder::FrameView&) {}) && ts >= 0)
                ++sets;
        state.counters["sets_per_s"] = sets / (double(t.nsecsElapsed()) / 1e9);
        state.counters["drops"] = double(link.queueDrops() + link.slotDrops() - drops0);
        state.counters["threads_per_stream"] =
            vorn::decoder::SyncVideoDecoderService::threadsPerStream(n, usableCores());
        link.setPlaying(false);
        link.shutdown();
    }
}

// Time from a seek command to its reply, the new frame of every camera published.
void BM_DecoderSeek(benchmark::State& state) {
    if (!prepareFiles()) {
        state.SkipWithError("cannot write the videos");
        return;
    }
    const int n = int(state.range(0));
    vorn::decoder::DecoderLink link;
    if (!startWithCams(link, n)) {
        state.SkipWithError("decoder did not start");
        return;
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(0, 29000);
    QJsonObject reply;
    // Warm-up: the decoders take their thread counts on the first seek.
    link.seek(100, 0);
    link.receive(reply, 30000);
    double total = 0;
    int count = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        link.seek(pos(rng), 0);
        link.receive(reply, 30000);
        total += double(t.nsecsElapsed()) / 1e6;
        ++count;
    }
    state.counters["ms_per_seek"] = total / std::max(1, count);
    link.shutdown();
}

// One camera's bare seek and read with OpenCV's capture.
void BM_LimitSeekOpenCv(benchmark::State& state) {
    if (!prepareFiles()) {
        state.SkipWithError("cannot write the videos");
        return;
    }
    cv::VideoCapture cap(QFile::encodeName(g_files[0]).toStdString(), cv::CAP_FFMPEG);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(0, 29000);
    cv::Mat bgr, small, rgba;
    double total = 0;
    int count = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        cap.set(cv::CAP_PROP_POS_MSEC, pos(rng));
        if (cap.read(bgr))
            convert(bgr, small, rgba);
        total += double(t.nsecsElapsed()) / 1e6;
        ++count;
    }
    state.counters["ms_per_seek"] = total / std::max(1, count);
}

long long cpuTicks(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// The decoder's CPU over 10 s of pause with four cameras open, in % of one core.
void BM_DecoderPausedCpu(benchmark::State& state) {
    if (!prepareFiles()) {
        state.SkipWithError("cannot write the videos");
        return;
    }
    for (auto _ : state) {
        vorn::decoder::DecoderLink link;
        if (!startWithCams(link, 4)) {
            state.SkipWithError("decoder did not start");
            return;
        }
        link.setPlaying(true);
        double ts = 0;
        for (int i = 0; i < 30; ++i)
            link.nextFrameSet(0, 1000, ts, nullptr);
        link.setPlaying(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long long before = cpuTicks(link.processId());
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const long long after = cpuTicks(link.processId());
        state.counters["cpu_percent_of_core"] =
            double(after - before) / double(sysconf(_SC_CLK_TCK)) / 10.0 * 100.0;
        link.shutdown();
    }
}

// The decoder's memory over a long take: four cameras of a 10-minute h264 1080p30 file (made with
// ffmpeg by the run) played through, the frames copied out as the player does. The decoder's peak
// resident size (VmHWM) after 1 minute against that after 10; the reader's too.
qint64 peakKb(qint64 pid) {
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void BM_DecoderMemory10Min(benchmark::State& state) {
    if (!prepareFiles()) {
        state.SkipWithError("cannot write the videos");
        return;
    }
    constexpr int kMinutes = 10;
    const QString path = g_dir->filePath("long_cam01.mp4");
    if (!QFile::exists(path)) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                      "testsrc2=size=1920x1080:rate=30", "-t", QString::number(kMinutes * 60 + 5), "-c:v",
                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-y", path});
        if (!ffmpeg.waitForFinished(30 * 60 * 1000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("cannot write the long video with ffmpeg");
            return;
        }
    }
    for (auto _ : state) {
        vorn::decoder::DecoderLink link;
        if (!link.start(QString())) {
            state.SkipWithError("decoder did not start");
            return;
        }
        for (int i = 0; i < 4; ++i)
            link.addSource(QStringLiteral("cam%1").arg(i + 1, 2, 10, QLatin1Char('0')), path, 0, 0);
        QElapsedTimer t;
        t.start();
        while (link.firstFrames().size() < 4 && t.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        link.setPlaying(true);
        t.restart();
        qint64 dec1 = -1, self1 = -1;
        long long sets = 0;
        vorn::decoder::FrameSet set;
        while (t.elapsed() < kMinutes * 60 * 1000) {
            if (link.nextFrameSet(0, 1000, set) && !set.isEnd())
                ++sets;
            if (set.isEnd())
                break;
            if (dec1 < 0 && t.elapsed() >= 60 * 1000) {
                dec1 = peakKb(link.processId());
                self1 = peakKb(0);
            }
        }
        const qint64 dec10 = peakKb(link.processId());
        const qint64 self10 = peakKb(0);
        state.counters["minutes"] = t.elapsed() / 60000.0;
        state.counters["sets"] = double(sets);
        state.counters["decoder_peak_mb_1min"] = dec1 / 1024.0;
        state.counters["decoder_peak_mb_10min"] = dec10 / 1024.0;
        state.counters["decoder_ratio"] = double(dec10) / double(dec1);
        state.counters["reader_peak_mb_1min"] = self1 / 1024.0;
        state.counters["reader_peak_mb_10min"] = self10 / 1024.0;
        link.setPlaying(false);
        link.shutdown();
    }
}

} // namespace

BENCHMARK(BM_LimitOneThread)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitOpenCv)->Arg(1)->Arg(4)->Arg(8)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderPlayback)->Arg(1)->Arg(4)->Arg(8)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitSeekOpenCv)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderSeek)->Arg(1)->Arg(4)->Arg(12)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderPausedCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderMemory10Min)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The decoder program lies beside this one.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_dir;
    return 0;
}
