// The synchronised player driving the real decoder process, on video files whose frames carry their own
// numbers: the paint items get the frames of all cameras in step, seeks and frame steps land on the
// frame grid, loading another take keeps every frame of the old one out of the new views, a decoder
// killed during playback is started again and plays on, and a stuck decoder neither freezes seeking nor
// floods the log.
#include "McSyncMediaPlayer.h"
#include "McVideoPaintItem.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <opencv2/imgproc.hpp>

#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace vorn::test;

namespace {

constexpr int kWaitMs = 20000;

int indexOf(const QImage& rgba) {
    return frameIndexOf(rgba);
}

// One camera view as the viewport makes it: a paint item with a video sink.
struct View {
    std::unique_ptr<QVideoSink> sink = std::make_unique<QVideoSink>();
    std::unique_ptr<McVideoPaintItem> item = std::make_unique<McVideoPaintItem>();
    QList<QImage> shown; // every frame the item was given, in order

    View(McSyncMediaPlayer* player, const QString& cameraId, const QString& videoId) {
        item->setPlayer(player);
        item->setProperty("cameraId", cameraId);
        item->setProperty("videoId", videoId);
        item->setVideoSink(sink.get());
    }
    ~View() { item->deregisterSelfVideoPlayer(); }
    int latestIndex() const { return indexOf(item->latestFrame()); }
};

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void fourCamerasPlayInStepToTheEnd();
    void playRightAfterTheEndPlaysAgain();
    void seekAndStepLandOnTheFrameGrid();
    void togglingAViewRemovesAndAddsItsSource();
    void anotherTakeSwitchesQueuesAndKeepsOldFramesOut();
    void killedDecoderIsRestartedAndPlaysAgain();
    void decoderThatKeepsDyingStopsAfterThreeRestarts();
    void stuckDecoderTimesOutSeekAndCountsMissedSets();
    void shutdownEndsTheDecoder();

private:
    std::unique_ptr<McSyncMediaPlayer> makePlayer(const QMap<QString, QString>* files, double cropMs = 0);
    // Views for cam01..camNN, registered, with their first frames shown.
    bool openViews(McSyncMediaPlayer* player, const QString& prefix, int n,
                   std::vector<std::unique_ptr<View>>& views);
    static bool waitFor(const std::function<bool()>& done, int ms = kWaitMs);

    TestEnv m_env;
    QString m_logDir;
    QMap<QString, QString> m_takeA; // video id -> path
    QMap<QString, QString> m_takeB;
};

bool TestPlayer::waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

void TestPlayer::initTestCase() {
    QVERIFY(m_env.isValid());
    m_logDir = m_env.path(QStringLiteral("logs"));
    QDir().mkpath(m_logDir);
    VideoParams a;
    a.width = 256;
    a.height = 192;
    a.fps = 30;
    a.frames = 45;
    VideoParams b = a;
    b.width = 320;
    b.height = 240;
    for (int cam = 1; cam <= 4; ++cam) {
        const QString idA = QStringLiteral("a_cam%1").arg(cam, 2, 10, QLatin1Char('0'));
        const QString idB = QStringLiteral("b_cam%1").arg(cam, 2, 10, QLatin1Char('0'));
        m_takeA.insert(idA, m_env.path("videos/" + idA + ".mp4"));
        m_takeB.insert(idB, m_env.path("videos/" + idB + ".mp4"));
        QVERIFY(writeVideo(m_takeA.value(idA), a));
        QVERIFY(writeVideo(m_takeB.value(idB), b));
    }
}

void TestPlayer::cleanup() {
    QTest::qWait(20);
}

std::unique_ptr<McSyncMediaPlayer> TestPlayer::makePlayer(const QMap<QString, QString>* files,
                                                          double cropMs) {
    auto player = std::make_unique<McSyncMediaPlayer>(nullptr, m_logDir);
    player->setSourceResolver(
        [files, cropMs](const QString&, const QString& videoId) -> std::optional<PlaybackCameraSource> {
            if (!files->contains(videoId))
                return std::nullopt;
            return PlaybackCameraSource{files->value(videoId), 0, cropMs};
        });
    return player;
}

bool TestPlayer::openViews(McSyncMediaPlayer* player, const QString& prefix, int n,
                           std::vector<std::unique_ptr<View>>& views) {
    QSignalSpy active(player, &McSyncMediaPlayer::videoSourceActiveChanged);
    for (int cam = 1; cam <= n; ++cam) {
        const QString camId = QStringLiteral("cam%1").arg(cam, 2, 10, QLatin1Char('0'));
        views.push_back(std::make_unique<View>(player, camId, prefix + "_" + camId));
        views.back()->item->registerSelfVideoPlayer();
    }
    return waitFor([&] { return active.count() >= n; });
}

void TestPlayer::fourCamerasPlayInStepToTheEnd() {
    auto player = makePlayer(&m_takeA);
    QCOMPARE(player->getDurationMs(), -1);
    QCOMPARE(player->getMaxFps(), 1.0);
    std::vector<std::unique_ptr<View>> views;
    QVERIFY(openViews(player.get(), "a", 4, views));
    QCOMPARE(player->getNumVideoSources(), 4);
    QCOMPARE(player->getDurationMs(), 1500);
    QCOMPARE(player->getMaxFps(), 30.0);
    for (const auto& v : views)
        QCOMPARE(v->latestIndex(), 0);
    // The frame reaches the sink as a video frame with the same pixels.
    QVERIFY(waitFor([&] { return views[0]->sink->videoFrame().isValid(); }));
    QCOMPARE(indexOf(views[0]->sink->videoFrame().toImage()), 0);
    QCOMPARE(views[0]->sink->videoFrame().size(), QSize(64, 48));

    QSignalSpy ticks(player.get(), &McSyncMediaPlayer::mediaPlayingTicked);
    QSignalSpy states(player.get(), &McSyncMediaPlayer::mediaPlayingStateChanged);
    // After every tick all four cameras show the frame of the tick's time stamp.
    int outOfStep = 0;
    connect(player.get(), &McSyncMediaPlayer::mediaPlayingTicked, this, [&](int ts) {
        const int expected = int(std::lround(ts * 30 / 1000.0));
        for (const auto& v : views)
            if (v->latestIndex() != expected) {
                if (outOfStep < 8)
                    qWarning() << "at" << ts << "expected" << expected << "got" << v->latestIndex();
                ++outOfStep;
            }
    });
    player->toggle();
    QVERIFY(player->isPlaying());
    QCOMPARE(states.value(0).value(0).toString(), QStringLiteral("PLAYING"));
    QVERIFY(
        waitFor([&] { return !states.isEmpty() && states.last().value(0) == QStringLiteral("STOPPED"); }));
    QVERIFY(!player->isPlaying());
    QVERIFY2(ticks.count() >= 30, qPrintable(QString::number(ticks.count())));
    QCOMPARE(outOfStep, 0);
    QVERIFY(ticks.last().value(0).toInt() <= 1500);

    // Play after the end starts from the beginning again.
    ticks.clear();
    player->toggle();
    QVERIFY(waitFor([&] { return !ticks.isEmpty(); }));
    QVERIFY2(ticks.first().value(0).toInt() <= 100,
             qPrintable(QString::number(ticks.first().value(0).toInt())));
    player->pause();
    QVERIFY(!player->isPlaying());
    QCOMPARE(states.last().value(0).toString(), QStringLiteral("PAUSED"));
}

void TestPlayer::playRightAfterTheEndPlaysAgain() {
    // A short crop, played to its end again and again; play is pressed the moment the end is seen.
    auto player = makePlayer(&m_takeA, 150);
    std::vector<std::unique_ptr<View>> views;
    QVERIFY(openViews(player.get(), "a", 2, views));
    int ends = 0;
    QStringList states;
    connect(player.get(), &McSyncMediaPlayer::mediaPlayingStateChanged, this, [&](const QString& state) {
        states << state;
        if (state == QLatin1String("STOPPED") && ++ends < 10)
            player->toggle();
    });
    player->toggle();
    QVERIFY2(waitFor([&] { return ends == 10; }), qPrintable(states.join(' ')));
    // Every end was followed by playing again, never by a pause.
    QVERIFY2(!states.contains("PAUSED"), qPrintable(states.join(' ')));
}

void TestPlayer::seekAndStepLandOnTheFrameGrid() {
    auto player = makePlayer(&m_takeA);
    std::vector<std::unique_ptr<View>> views;
    QVERIFY(openViews(player.get(), "a", 2, views));
    QSignalSpy ticks(player.get(), &McSyncMediaPlayer::mediaPlayingTicked);
    QSignalSpy seeking(player.get(), &McSyncMediaPlayer::isSeekingChanged);

    player->seek(50);
    QVERIFY(player->getIsSeeking());
    // A second seek while one runs is ignored.
    player->seek(1000);
    QVERIFY(waitFor([&] { return !player->getIsSeeking(); }));
    QCOMPARE(seeking.count(), 2);
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(ticks.at(0).at(0).toInt(), 33); // 50 ms snaps to 33.33
    QCOMPARE(player->getTimestampMs(), 50);
    for (const auto& v : views)
        QCOMPARE(v->latestIndex(), 1);
    // A step from there goes to the frame after the one shown, not after the target's nearest frame.
    player->stepFrame(1);
    QVERIFY(waitFor([&] { return !player->getIsSeeking(); }));
    for (const auto& v : views)
        QCOMPARE(v->latestIndex(), 2);

    player->seek(100);
    QVERIFY(waitFor([&] { return !player->getIsSeeking(); }));
    QCOMPARE(ticks.last().at(0).toInt(), 100);
    QCOMPARE(views[1]->latestIndex(), 3);

    // Stepping: one frame on, one back, never before 0 nor past the end.
    struct Step {
        int delta;
        int frame;
    };
    for (const Step s : {Step{1, 4}, Step{1, 5}, Step{-1, 4}, Step{-1, 3}}) {
        player->stepFrame(s.delta);
        QVERIFY(waitFor([&] { return !player->getIsSeeking(); }));
        QCOMPARE(views[0]->latestIndex(), s.frame);
        QCOMPARE(views[1]->latestIndex(), s.frame);
    }
    player->seek(0);
    QVERIFY(waitFor([&] { return !player->getIsSeeking(); }));
    seeking.clear();
    player->stepFrame(-1);
    QVERIFY(!player->getIsSeeking());
    QCOMPARE(seeking.count(), 0);
    player->seek(1500);
    QVERIFY(waitFor([&] { return !player->getIsSeeking(); }));
    seeking.clear();
    player->stepFrame(1);
    QCOMPARE(seeking.count(), 0);

    // Restart goes back to 0, paused.
    player->seek(300);
    QVERIFY(waitFor([&] { return !player->getIsSeeking(); }));
    player->toggle();
    QVERIFY(waitFor([&] { return player->getTimestampMs() < 1500 && player->getTimestampMs() > 0; }));
    player->restart();
    QVERIFY(!player->isPlaying());
    QVERIFY(waitFor([&] { return !player->getIsSeeking(); }));
    QCOMPARE(player->getTimestampMs(), 0);
    QCOMPARE(views[0]->latestIndex(), 0);
}

void TestPlayer::togglingAViewRemovesAndAddsItsSource() {
    auto player = makePlayer(&m_takeA);
    std::vector<std::unique_ptr<View>> views;
    QVERIFY(openViews(player.get(), "a", 2, views));
    QCOMPARE(player->activeSources(), (QSet<QString>{"cam01", "cam02"}));
    views.pop_back();
    QCOMPARE(player->getNumVideoSources(), 1);
    QCOMPARE(player->activeSources(), QSet<QString>{"cam01"});
    // A view whose video the take does not know registers but opens nothing.
    View unknown(player.get(), "cam07", "nowhere");
    unknown.item->registerSelfVideoPlayer();
    QCOMPARE(player->getNumVideoSources(), 2);
    QCOMPARE(player->activeSources(), QSet<QString>{"cam01"});
    unknown.item->deregisterSelfVideoPlayer();
    // On again: the source comes back and its first frame is shown.
    QSignalSpy active(player.get(), &McSyncMediaPlayer::videoSourceActiveChanged);
    views.push_back(std::make_unique<View>(player.get(), "cam02", "a_cam02"));
    views.back()->item->registerSelfVideoPlayer();
    QVERIFY(waitFor([&] { return active.count() == 1; }));
    QCOMPARE(active.at(0).at(0).toString(), QStringLiteral("cam02"));
    QCOMPARE(views.back()->latestIndex(), 0);
}

void TestPlayer::anotherTakeSwitchesQueuesAndKeepsOldFramesOut() {
    QMap<QString, QString> files = m_takeA;
    auto player = makePlayer(&files);
    std::vector<std::unique_ptr<View>> views;
    QVERIFY(openViews(player.get(), "a", 4, views));
    QCOMPARE(player->activeQueueIndex(), 0);
    for (int round = 0; round < 5; ++round) {
        // Take A plays and seeks; then take B (larger frames) is loaded in the middle of it, the way
        // the project manager does it: the reset first, then the old views go and the new ones come.
        player->toggle();
        QVERIFY(waitFor([&] { return player->getTimestampMs() > 200; }));
        player->seek(400);
        // The window is busy for a moment (the take load itself): the decoder fills the queue with
        // sets of the old take that nobody reads.
        QThread::msleep(300);
        const int before = player->activeQueueIndex();
        const bool toB = round % 2 == 0;
        files = toB ? m_takeB : m_takeA;
        player->onTakeLoaded(toB ? "take_2" : "take_1");
        QCOMPARE(player->activeQueueIndex(), (before + 1) % 4);
        QVERIFY(!player->isPlaying());
        QVERIFY(!player->getIsSeeking());
        views.clear();
        QVERIFY(openViews(player.get(), toB ? "b" : "a", 4, views));
        const QSize want = toB ? QSize(80, 60) : QSize(64, 48);
        int wrong = 0;
        for (const auto& v : views) {
            connect(v->sink.get(), &QVideoSink::videoFrameChanged, this, [&, want](const QVideoFrame& f) {
                if (f.size() != want)
                    ++wrong;
            });
            QCOMPARE(v->item->latestFrame().size(), want);
            QCOMPARE(v->latestIndex(), 0);
        }
        player->toggle();
        QVERIFY(waitFor([&] { return player->getTimestampMs() > 300; }));
        player->pause();
        for (const auto& v : views)
            QCOMPARE(v->item->latestFrame().size(), want);
        QCOMPARE(wrong, 0);
        for (const auto& v : views)
            disconnect(v->sink.get(), nullptr, this, nullptr);
    }
    // The old queues were emptied.
    QVERIFY(waitFor([&] {
        double ts = 0;
        for (int q = 0; q < 4; ++q)
            if (q != player->activeQueueIndex() && player->link()->nextFrameSet(q, 0, ts, nullptr))
                return false;
        return true;
    }));
}

void TestPlayer::killedDecoderIsRestartedAndPlaysAgain() {
    auto player = makePlayer(&m_takeA);
    std::vector<std::unique_ptr<View>> views;
    QVERIFY(openViews(player.get(), "a", 4, views));
    LogCapture log;
    QSignalSpy restarted(player.get(), &McSyncMediaPlayer::decoderRestarted);
    player->toggle();
    QVERIFY(waitFor([&] { return player->getTimestampMs() >= 300; }));
    const qint64 pid = player->decoderProcessId();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QVERIFY(waitFor([&] { return restarted.count() == 1; }));
    QVERIFY(player->decoderProcessId() != pid);
    QVERIFY(log.contains("The video decoder process ended unexpectedly"));
    QCOMPARE(player->activeSources().size(), 4);
    // It goes on from about where it was, playing, with all cameras in step.
    QVERIFY(waitFor([&] { return player->isPlaying(); }));
    QSignalSpy ticks(player.get(), &McSyncMediaPlayer::mediaPlayingTicked);
    QVERIFY(waitFor([&] { return ticks.count() >= 3; }));
    QVERIFY2(ticks.first().at(0).toInt() >= 300, qPrintable(QString::number(ticks.first().at(0).toInt())));
    const int ts = ticks.last().at(0).toInt();
    const int expected = int(std::lround(ts * 30 / 1000.0));
    for (const auto& v : views)
        QVERIFY(std::abs(v->latestIndex() - expected) <= 1);
    QVERIFY(!player->getDecoderStopped());
}

void TestPlayer::decoderThatKeepsDyingStopsAfterThreeRestarts() {
    auto player = makePlayer(&m_takeA);
    std::vector<std::unique_ptr<View>> views;
    QVERIFY(openViews(player.get(), "a", 1, views));
    QSignalSpy restarted(player.get(), &McSyncMediaPlayer::decoderRestarted);
    QSignalSpy stopped(player.get(), &McSyncMediaPlayer::decoderStoppedChanged);
    LogCapture log;
    for (int i = 1; i <= 4; ++i) {
        const qint64 pid = player->decoderProcessId();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        if (i <= 3)
            QVERIFY(waitFor([&] { return restarted.count() == i; }));
    }
    QVERIFY(waitFor([&] { return player->getDecoderStopped(); }));
    QCOMPARE(restarted.count(), 3);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(player->decoderProcessId(), 0);
    QCOMPARE(player->getDurationMs(), -1);
    QVERIFY(log.contains("The video decoder stopped 4 times since the take was loaded"));
    // Nothing breaks while it is stopped.
    player->toggle();
    player->seek(100);
    player->stepFrame(1);
    player->updateFrames();
    QVERIFY(!player->isPlaying());
    // Loading a take starts it again, with its count from zero.
    player->onTakeLoaded("take_1");
    QVERIFY(!player->getDecoderStopped());
    QVERIFY(player->decoderProcessId() > 0);
    views.clear();
    QVERIFY(openViews(player.get(), "a", 1, views));
    QCOMPARE(views[0]->latestIndex(), 0);
    QCOMPARE(player->restartCount(), 0);
}

void TestPlayer::stuckDecoderTimesOutSeekAndCountsMissedSets() {
    auto player = makePlayer(&m_takeA);
    std::vector<std::unique_ptr<View>> views;
    QVERIFY(openViews(player.get(), "a", 2, views));
    LogCapture log;
    const pid_t pid = pid_t(player->decoderProcessId());

    // A seek the decoder does not answer frees seeking after 2 s.
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    player->seek(500);
    QVERIFY(player->getIsSeeking());
    QVERIFY(waitFor([&] { return !player->getIsSeeking(); }, 5000));
    QVERIFY(log.contains("No reply from the video decoder to the seek to 500 ms within 2000 ms"));
    QCOMPARE(::kill(pid, SIGCONT), 0);
    // Its late reply is not taken for the next seek's.
    QTest::qWait(300);
    QSignalSpy ticks(player.get(), &McSyncMediaPlayer::mediaPlayingTicked);
    player->seek(100);
    QVERIFY(waitFor([&] { return !player->getIsSeeking(); }));
    QCOMPARE(ticks.last().at(0).toInt(), 100);
    QCOMPARE(views[0]->latestIndex(), 3);

    // While playing, a decoder that sends nothing is counted once per second, not on every tick.
    player->toggle();
    QVERIFY(waitFor([&] { return player->getTimestampMs() > 200; }));
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QElapsedTimer t;
    t.start();
    QVERIFY(waitFor([&] { return player->missedFrameQueries() >= 2; }, 10000));
    QVERIFY(t.elapsed() >= 1900);
    QVERIFY(player->missedFrameQueries() <= 3);
    QVERIFY(log.contains("Error getting frames from the queue"));
    QCOMPARE(::kill(pid, SIGCONT), 0);
    player->pause();
}

void TestPlayer::shutdownEndsTheDecoder() {
    auto player = makePlayer(&m_takeA);
    std::vector<std::unique_ptr<View>> views;
    QVERIFY(openViews(player.get(), "a", 1, views));
    const pid_t pid = pid_t(player->decoderProcessId());
    LogCapture log;
    player->toggle();
    player->handleAppQuit();
    QVERIFY(log.contains("Start to stop decoding service of McSyncMediaPlayer"));
    QVERIFY(log.contains("Stopped the decoding service of McSyncMediaPlayer"));
    QCOMPARE(player->decoderProcessId(), 0);
    // The process is gone (and reaped), and no restart follows.
    QVERIFY(::kill(pid, 0) != 0);
    QTest::qWait(100);
    QCOMPARE(player->decoderProcessId(), 0);
    QVERIFY(!log.contains("ended unexpectedly"));
    views.clear();
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
