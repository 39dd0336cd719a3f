// The decoder process driven through the player's link, on real video files whose frames carry their
// own numbers: durations and crops, the frame grid of seeks, delays, scale factors, the end of the
// stream, full queues, idle CPU and the log.
#include "DecoderLink.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

using namespace vorn::test;
using vorn::decoder::DecoderLink;
using vorn::decoder::FrameSet;

namespace {

constexpr int kWaitMs = 20000;

int indexOf(const QImage& rgba) {
    return frameIndexOf(rgba);
}

// The decoder's CPU time so far, in clock ticks (user + system).
long long cpuTicks(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = f.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

} // namespace

class TestDecoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void durationsAndEnd();
    void cropLimitsPlayback();
    void seekSnapsToFrameGrid();
    void delayShiftsTheStart();
    void scaleFactor_data();
    void scaleFactor();
    void lastRemovalResets();
    void fullQueueDropsAndNeverBlocks();
    void queueSwitchKeepsOldFramesAway();
    void pausedDecoderUsesNoCpu();
    void badCommandsAreRefusedAndLogged();
    void shutdownEndsTheProcessAndLogs();

private:
    bool startLink(DecoderLink& link);
    bool addAndWait(DecoderLink& link, const QString& cam, const QString& path, double delay = 0,
                    double duration = 0);
    // Reads the sets of queue 0 until the end item; their time stamps and, for every set, the frame
    // number each camera shows (all the same in a synchronised set, or -1 when they differ).
    bool playToEnd(DecoderLink& link, QList<double>& stamps, QList<int>& frames, int queue = 0);

    TestEnv m_env;
    QString m_dir;
    QString m_v10s, m_v95s, m_v10sB;
};

void TestDecoder::initTestCase() {
    QVERIFY(m_env.isValid());
    m_dir = m_env.path(QStringLiteral("videos"));
    VideoParams p;
    p.width = 256;
    p.height = 192;
    p.fps = 30;
    p.frames = 300;
    m_v10s = m_dir + "/a_cam01.mp4";
    m_v10sB = m_dir + "/a_cam03.mp4";
    m_v95s = m_dir + "/a_cam02.mp4";
    QVERIFY(writeVideo(m_v10s, p));
    QVERIFY(writeVideo(m_v10sB, p));
    p.frames = 285;
    QVERIFY(writeVideo(m_v95s, p));
}

bool TestDecoder::startLink(DecoderLink& link) {
    const QString logDir = m_env.path(QStringLiteral("logs"));
    QDir().mkpath(logDir);
    if (!link.start(logDir)) {
        qWarning() << link.errorString();
        return false;
    }
    return true;
}

bool TestDecoder::addAndWait(DecoderLink& link, const QString& cam, const QString& path, double delay,
                             double duration) {
    if (!link.addSource(cam, path, delay, duration))
        return false;
    QElapsedTimer t;
    t.start();
    while (!link.firstFrames().contains(cam)) {
        if (t.elapsed() > kWaitMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

bool TestDecoder::playToEnd(DecoderLink& link, QList<double>& stamps, QList<int>& frames, int queue) {
    link.setPlaying(true);
    for (int n = 0; n < 400; ++n) {
        FrameSet set;
        if (!link.nextFrameSet(queue, kWaitMs, set))
            return false;
        stamps << set.timestampMs;
        if (set.isEnd())
            return true;
        int common = -2;
        for (const QImage& img : set.frames) {
            const int i = indexOf(img);
            common = common == -2 || common == i ? i : -1;
        }
        frames << common;
    }
    return false;
}

void TestDecoder::durationsAndEnd() {
    DecoderLink link;
    QVERIFY(startLink(link));
    QCOMPARE(link.durationMs(), -1.0);
    QVERIFY(addAndWait(link, "cam01", m_v10s));
    QVERIFY(addAndWait(link, "cam02", m_v95s));
    QVERIFY(addAndWait(link, "cam03", m_v10sB));
    QCOMPARE(link.durationMs(), 9500.0);
    QCOMPARE(link.maxFps(), 30.0);

    // Near the end: every camera at frame 282, then 283 and 284 in step, then the end item.
    QVERIFY(link.seek(9400, 0));
    QJsonObject reply;
    QVERIFY(link.receive(reply, kWaitMs));
    QCOMPARE(reply.value("cmd").toInt(), 1);
    QCOMPARE(reply.value("timestampMs").toDouble(), 9400.0);
    const auto first = link.firstFrames();
    QCOMPARE(first.size(), 3);
    for (const QImage& img : first)
        QCOMPARE(indexOf(img), 282);

    QList<double> stamps;
    QList<int> frames;
    QVERIFY(playToEnd(link, stamps, frames));
    QCOMPARE(stamps.size(), 3);
    QVERIFY(qFuzzyCompare(stamps[0], 9433.333333333334));
    QVERIFY(qFuzzyCompare(stamps[1], 9466.666666666666));
    QCOMPARE(stamps[2], -1.0);
    QCOMPARE(frames, (QList<int>{283, 284}));
    // The end clears the playing flag; every slot but those of the first frames is free again.
    QTRY_VERIFY(!link.isPlayingFlag());
    QCOMPARE(link.freeSlots(), int(DecoderLink::kDefaultSlots) - 3);

    // After the end the cameras stand at their start and the time stamp at 0: playing again shows the
    // first frames at 0, then the next ones a period on.
    link.setPlaying(true);
    FrameSet set;
    QVERIFY(link.nextFrameSet(0, kWaitMs, set));
    QCOMPARE(set.timestampMs, 0.0);
    QCOMPARE(indexOf(set.frames.value("cam02")), 0);
    QVERIFY(link.nextFrameSet(0, kWaitMs, set));
    link.setPlaying(false);
    QVERIFY(qFuzzyCompare(set.timestampMs, 1000.0 / 30));
    QCOMPARE(indexOf(set.frames.value("cam02")), 1);
}

void TestDecoder::cropLimitsPlayback() {
    DecoderLink link;
    QVERIFY(startLink(link));
    QVERIFY(addAndWait(link, "cam01", m_v10s, 0, 8000));
    QCOMPARE(link.durationMs(), 8000.0);
    QVERIFY(link.seek(7900, 0));
    QJsonObject reply;
    QVERIFY(link.receive(reply, kWaitMs));
    QList<double> stamps;
    QList<int> frames;
    QVERIFY(playToEnd(link, stamps, frames));
    // The set at exactly 8000 ms is still shown; the one after it is the end item.
    QCOMPARE(frames, (QList<int>{238, 239, 240}));
    QCOMPARE(stamps.size(), 4);
    QCOMPARE(stamps[2], 8000.0);
    QCOMPARE(stamps[3], -1.0);
}

void TestDecoder::seekSnapsToFrameGrid() {
    DecoderLink link;
    QVERIFY(startLink(link));
    QVERIFY(addAndWait(link, "cam01", m_v10s));
    const struct {
        double position;
        double snapped;
        int frame;
    } cases[] = {{50, 1000.0 / 30, 1}, {100, 100, 3}, {0, 0, 0}, {5000, 5000, 150}, {33.3, 0, 0}};
    for (const auto& c : cases) {
        link.clearFirstFrames();
        QVERIFY(link.seek(c.position, 0));
        QJsonObject reply;
        QVERIFY(link.receive(reply, kWaitMs));
        QVERIFY2(qFuzzyCompare(1 + reply.value("timestampMs").toDouble(), 1 + c.snapped),
                 qPrintable(QString::number(c.position)));
        QCOMPARE(indexOf(link.firstFrames().value("cam01")), c.frame);
    }
    // The first step after a seek shows the next frame, one period later.
    link.setPlaying(true);
    FrameSet set;
    QVERIFY(link.nextFrameSet(0, kWaitMs, set));
    link.setPlaying(false);
    QVERIFY(qFuzzyCompare(set.timestampMs, 1000.0 / 30));
    QCOMPARE(indexOf(set.frames.value("cam01")), 1);
}

void TestDecoder::delayShiftsTheStart() {
    DecoderLink link;
    QVERIFY(startLink(link));
    QVERIFY(addAndWait(link, "cam01", m_v10s));
    QVERIFY(addAndWait(link, "cam02", m_v95s, 400));
    // At time stamp 0 the delayed camera shows the frame 400 ms into its file.
    QCOMPARE(indexOf(link.firstFrames().value("cam01")), 0);
    QCOMPARE(indexOf(link.firstFrames().value("cam02")), 12);
    // Cameras added stand at their start: the first step shows the same frames at 0, the next one the
    // frames after them, a period on. Every set carries the frames of its own time stamp.
    link.setPlaying(true);
    FrameSet set;
    QVERIFY(link.nextFrameSet(0, kWaitMs, set));
    QCOMPARE(set.timestampMs, 0.0);
    QCOMPARE(indexOf(set.frames.value("cam01")), 0);
    QCOMPARE(indexOf(set.frames.value("cam02")), 12);
    QVERIFY(link.nextFrameSet(0, kWaitMs, set));
    link.setPlaying(false);
    QVERIFY(qFuzzyCompare(set.timestampMs, 1000.0 / 30));
    QCOMPARE(indexOf(set.frames.value("cam01")), 1);
    QCOMPARE(indexOf(set.frames.value("cam02")), 13);
    // A seek keeps the shift.
    QVERIFY(link.seek(1000, 0));
    QJsonObject reply;
    QVERIFY(link.receive(reply, kWaitMs));
    QCOMPARE(indexOf(link.firstFrames().value("cam01")), 30);
    QCOMPARE(indexOf(link.firstFrames().value("cam02")), 42);
    // A camera added after the seek stands after its first frame like the others: the next set shows
    // the frame after it for all three.
    QVERIFY(addAndWait(link, "cam03", m_v10sB));
    QCOMPARE(indexOf(link.firstFrames().value("cam03")), 30);
    link.setPlaying(true);
    QVERIFY(link.nextFrameSet(0, kWaitMs, set));
    link.setPlaying(false);
    QVERIFY(qFuzzyCompare(set.timestampMs, 31000.0 / 30));
    QCOMPARE(indexOf(set.frames.value("cam01")), 31);
    QCOMPARE(indexOf(set.frames.value("cam02")), 43);
    QCOMPARE(indexOf(set.frames.value("cam03")), 31);
}

void TestDecoder::scaleFactor_data() {
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<int>>("scaled");
    QTest::addRow("1920") << QList<int>{1920} << QList<int>{480};
    QTest::addRow("3840") << QList<int>{3840} << QList<int>{384};
    QTest::addRow("640 first keeps a quarter") << QList<int>{640} << QList<int>{160};
    QTest::addRow("640 after 3840 takes a tenth") << QList<int>{3840, 640} << QList<int>{384, 64};
}

void TestDecoder::scaleFactor() {
    QFETCH(QList<int>, widths);
    QFETCH(QList<int>, scaled);
    DecoderLink link;
    QVERIFY(startLink(link));
    for (int i = 0; i < widths.size(); ++i) {
        const QString path = QStringLiteral("%1/w%2.mp4").arg(m_dir).arg(widths[i]);
        if (!QFile::exists(path)) {
            VideoParams p;
            p.width = widths[i];
            p.height = widths[i] * 9 / 16;
            p.frames = 3;
            QVERIFY(writeVideo(path, p));
        }
        const QString cam = QStringLiteral("cam%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        QVERIFY(addAndWait(link, cam, path));
        const QImage img = link.firstFrames().value(cam);
        QCOMPARE(img.width(), scaled[i]);
        QCOMPARE(img.height(), qRound(widths[i] * 9 / 16 * scaled[i] / double(widths[i])));
    }
}

void TestDecoder::lastRemovalResets() {
    DecoderLink link;
    QVERIFY(startLink(link));
    QVERIFY(addAndWait(link, "cam01", m_v10s));
    QVERIFY(link.removeSource("cam01"));
    QTRY_COMPARE_WITH_TIMEOUT(link.durationMs(), -1.0, kWaitMs);
    QVERIFY(link.firstFrames().isEmpty());
    // The frame rate is back at 1: a seek snaps to whole seconds.
    QVERIFY(link.seek(1500, 0));
    QJsonObject reply;
    QVERIFY(link.receive(reply, kWaitMs));
    QCOMPARE(reply.value("timestampMs").toDouble(), 1000.0);
    QCOMPARE(link.freeSlots(), int(DecoderLink::kDefaultSlots));
}

void TestDecoder::fullQueueDropsAndNeverBlocks() {
    DecoderLink link;
    const QString logDir = m_env.path("logs-drops");
    QDir().mkpath(logDir);
    QVERIFY(link.start(logDir));
    QVERIFY(addAndWait(link, "cam01", m_v10s));
    QVERIFY(addAndWait(link, "cam02", m_v10sB));
    link.setPlaying(true);
    // Nobody reads: the queue fills and the decoder drops and goes on decoding.
    QTRY_VERIFY_WITH_TIMEOUT(link.queueDrops() >= 3, kWaitMs);
    link.setPlaying(false);
    // The reply to a seek comes between two steps: from then on nothing more goes into queue 0.
    QVERIFY(link.seek(0, 1));
    QJsonObject reply;
    QVERIFY(link.receive(reply, kWaitMs));
    QVERIFY(link.isRunning());
    // At most four sets wait, the oldest first; the frames of each set are in step.
    QList<double> stamps;
    FrameSet set;
    while (link.nextFrameSet(0, 0, set)) {
        stamps << set.timestampMs;
        QCOMPARE(indexOf(set.frames.value("cam01")), indexOf(set.frames.value("cam02")));
    }
    QCOMPARE(stamps.size(), 4);
    QVERIFY(std::is_sorted(stamps.begin(), stamps.end()));
    QCOMPARE(link.freeSlots(), int(DecoderLink::kDefaultSlots) - 2);
    // The log sums the drops up when playing stops.
    const QDir logs(logDir);
    const auto logged = [&] {
        for (const QString& f : logs.entryList({"vorn_desktop_decode_*.log"}))
            if (readFile(logs.filePath(f)).contains("Frame sets dropped: "))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(logged(), kWaitMs);
}

void TestDecoder::queueSwitchKeepsOldFramesAway() {
    DecoderLink link;
    QVERIFY(startLink(link));
    QVERIFY(addAndWait(link, "cam01", m_v10s));
    link.setPlaying(true);
    FrameSet set;
    QVERIFY(link.nextFrameSet(0, kWaitMs, set));
    // Another take: the old queue is left behind, the new take's frames go to queue 1 only.
    link.setPlaying(false);
    QVERIFY(link.removeAllSources(1));
    QVERIFY(addAndWait(link, "cam05", m_v95s, 400));
    link.setPlaying(true);
    QVERIFY(link.nextFrameSet(1, kWaitMs, set));
    link.setPlaying(false);
    QCOMPARE(set.frames.keys(), QStringList{"cam05"});
    QCOMPARE(indexOf(set.frames.value("cam05")), 12);
    FrameSet old;
    while (link.nextFrameSet(0, 0, old))
        QVERIFY(!old.frames.contains("cam05"));
}

void TestDecoder::pausedDecoderUsesNoCpu() {
    DecoderLink link;
    QVERIFY(startLink(link));
    QVERIFY(addAndWait(link, "cam01", m_v10s));
    QVERIFY(addAndWait(link, "cam02", m_v95s));
    link.setPlaying(true);
    FrameSet set;
    QVERIFY(link.nextFrameSet(0, kWaitMs, set));
    link.setPlaying(false);
    // Paused: once the decoder has answered a seek it is between steps and not playing. A second of
    // waiting then costs nothing measurable, where a polling loop would spend the whole second.
    QVERIFY(link.seek(0, 1));
    QJsonObject reply;
    QVERIFY(link.receive(reply, kWaitMs));
    const long long before = cpuTicks(link.processId());
    QVERIFY(before >= 0);
    QTest::qWait(1000);
    const long long after = cpuTicks(link.processId());
    QVERIFY2(after - before <= 5, qPrintable(QString::number(after - before)));
}

void TestDecoder::badCommandsAreRefusedAndLogged() {
    DecoderLink link;
    QVERIFY(startLink(link));
    QVERIFY(link.addSource("cam01", m_dir + "/missing.mp4", 0, 0));
    QVERIFY(link.addSource("cam02", m_dir, 0, 0)); // a folder
    QVERIFY(link.send({{"cmd", 99}}));
    QVERIFY(link.send({{"cmd", 1}, {"position", "x"}, {"frames_queue_index", 0}}));
    QVERIFY(link.send({{"cmd", 1}, {"position", 10}, {"frames_queue_index", 4}}));
    QVERIFY(link.removeSource("cam07"));
    QVERIFY(link.addSource(QString(80, 'c'), m_v10s, 0, 0));
    // Still serving.
    QVERIFY(link.seek(0, 0));
    QJsonObject reply;
    QVERIFY(link.receive(reply, kWaitMs));
    QVERIFY(link.isRunning());
    QCOMPARE(link.durationMs(), -1.0);
    QVERIFY(link.firstFrames().isEmpty());
    link.shutdown();
    QByteArray log;
    const QDir logs(m_env.path("logs"));
    for (const QString& f : logs.entryList({"vorn_desktop_decode_*.log"}))
        log += readFile(logs.filePath(f));
    QVERIFY(log.contains("Cannot open the video source of camera cam01: "));
    QVERIFY(log.contains("Cannot open the video source of camera cam02: "));
    QVERIFY(log.contains("Ignored an invalid command: {\"cmd\":99}"));
    QVERIFY(log.contains("Ignored an invalid command: {\"cmd\":1,\"frames_queue_index\":4"));
    QVERIFY(log.contains("video_service: _cmd_remove_source: Video source for camera cam07 not found."));
}

void TestDecoder::shutdownEndsTheProcessAndLogs() {
    const QString logDir = m_env.path("logs-shutdown");
    QDir().mkpath(logDir);
    DecoderLink link;
    QVERIFY(link.start(logDir));
    QVERIFY(addAndWait(link, "cam01", m_v10s));
    link.setPlaying(true);
    FrameSet set;
    QVERIFY(link.nextFrameSet(0, kWaitMs, set));
    const qint64 pid = link.processId();
    link.shutdown(kWaitMs);
    QVERIFY(!link.isRunning());
    QVERIFY(::kill(pid_t(pid), 0) != 0);
    const QStringList files = QDir(logDir).entryList({"vorn_desktop_decode_*.log"});
    QCOMPARE(files.size(), 1);
    QVERIFY(QRegularExpression("^vorn_desktop_decode_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.log$")
                .match(files[0])
                .hasMatch());
    const QByteArray log = readFile(QDir(logDir).filePath(files[0]));
    QVERIFY(log.contains(" - root - INFO - Video decoder service exited.\n"));
    QVERIFY(log.contains(" - root - INFO - the VideoDecoderService process exitted\n"));
}

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
