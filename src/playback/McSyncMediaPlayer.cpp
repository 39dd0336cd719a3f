/*
 * Plays several cameras in step by steering a separate decoder process through a DecoderLink and
 * handing its images to the registered video items. During playback m_timer calls updateFrames,
 * which takes one frame set from the queue at m_queueIndex and passes each image on through
 * giveFrame. A seek is asynchronous: seek sends the request, m_seekPoll waits for the reply and
 * applySeekReply shows the images. If the process ends unexpectedly, restartDecoder adds the
 * registered cameras again and seeks back to the last position, within a limit that onTakeLoaded
 * renews.
 */
#include "McSyncMediaPlayer.h"

#include "Log.h"
#include "McVideoPaintItem.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using vorn::decoder::CommandService;
using vorn::decoder::DecoderLink;
using vorn::decoder::FrameSet;
using vorn::decoder::kNumQueues;

namespace {

QString stateText(McSyncMediaPlayer::PlayingState state) {
    switch (state) {
    case McSyncMediaPlayer::PlayingState::PAUSED:
        return QStringLiteral("PAUSED");
    case McSyncMediaPlayer::PlayingState::PLAYING:
        return QStringLiteral("PLAYING");
    case McSyncMediaPlayer::PlayingState::STOPPED:
        break;
    }
    return QStringLiteral("STOPPED");
}

} // namespace

McSyncMediaPlayer* McSyncMediaPlayer::Instance() {
    static McSyncMediaPlayer* instance = new McSyncMediaPlayer(QCoreApplication::instance());
    return instance;
}

McSyncMediaPlayer::McSyncMediaPlayer(QObject* parent, const QString& decoderLogDir,
                                     const QString& decoderProgram)
    : QObject(parent)
    , m_logDir(decoderLogDir)
    , m_program(decoderProgram) {
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &McSyncMediaPlayer::updateFrames);
    m_seekPoll.setInterval(kSeekPollMs);
    connect(&m_seekPoll, &QTimer::timeout, this, &McSyncMediaPlayer::pollSeekReply);
    // A failed start leaves m_link null; play, pause and seek then return at once, and
    // onTakeLoaded tries to start the decoder again.
    if (!startDecoder())
        setDecoderStopped(true);
}

McSyncMediaPlayer::~McSyncMediaPlayer() {
    m_quitting = true;
    m_link.reset();
}

bool McSyncMediaPlayer::startDecoder() {
    auto link = std::make_unique<DecoderLink>();
    const QString logDir = m_logDir.isEmpty() ? vorn::getLogDir() : m_logDir;
    if (!link->start(logDir, m_program)) {
        vorn::log::error("Error starting the video decoder service: {}", link->errorString());
        return false;
    }
    // Queued: the link (and the process object) may be replaced from the handler.
    connect(link->process(), &QProcess::finished, this, &McSyncMediaPlayer::onDecoderFinished,
            Qt::QueuedConnection);
    // Kept only once it runs. The queue index, stale mark and reply count belong to one link and
    // begin anew with it, and the new generation voids first-frame checks scheduled under the old
    // one.
    m_link = std::move(link);
    m_queueIndex = 0;
    m_queueStale = false;
    m_pendingSeekReplies = 0;
    ++m_generation;
    return true;
}

void McSyncMediaPlayer::onDecoderFinished() {
    // The signal comes queued, so by now the link may be gone or replaced; if its process is
    // running, the one that ended was an earlier one.
    if (m_quitting || !m_link || m_link->isRunning())
        return;
    const QProcess* p = m_link->process();
    vorn::log::warning("The video decoder process ended unexpectedly (exit code {}, {})",
                       p ? p->exitCode() : -1,
                       p && p->exitStatus() == QProcess::CrashExit ? "crashed" : "exited");
    // The old value is kept: a decoder that ends again while a restart is still seeking finds the
    // state PAUSED, and the wish to play would be lost.
    m_resumePlaying = m_resumePlaying || m_state == PlayingState::PLAYING;
    m_timer.stop();
    m_seekPoll.stop();
    setIsSeeking(false);
    if (m_restarts >= kMaxRestartsPerTake) {
        vorn::log::error("The video decoder stopped {} times since the take was loaded; it is not started "
                         "again until a take is loaded",
                         m_restarts + 1);
        m_link.reset();
        ++m_generation;
        m_activeSources.clear();
        m_resumePlaying = false;
        m_restoring = false;
        setState(PlayingState::STOPPED);
        emit durationMsChanged();
        setDecoderStopped(true);
        return;
    }
    restartDecoder();
}

void McSyncMediaPlayer::restartDecoder() {
    ++m_restarts;
    m_link.reset();
    m_activeSources.clear();
    m_latestFrames.clear();
    if (!startDecoder()) {
        setState(PlayingState::STOPPED);
        setDecoderStopped(true);
        return;
    }
    vorn::log::info("Started the video decoder again ({} of {} since the take was loaded)", m_restarts,
                    kMaxRestartsPerTake);
    // The registered ids outlive the decoder, so the cameras can be added again from them; one
    // that the resolver has no source for stays out of m_activeSources.
    for (auto it = m_itemVideoIds.cbegin(); it != m_itemVideoIds.cend(); ++it)
        addSource(it.key(), it.value());
    if (m_activeSources.isEmpty()) {
        m_resumePlaying = false;
        setState(PlayingState::STOPPED);
    } else {
        // Back to the position shown; playing again once the cameras stand there.
        m_restoring = true;
        // No signal is sent here: once the seek is answered, applySeekReply announces the state,
        // or play does.
        setState(PlayingState::PAUSED);
        seek(m_timestampMs);
    }
    emit durationMsChanged();
    emit decoderRestarted(m_restarts);
}

int McSyncMediaPlayer::getDurationMs() const {
    return m_link ? int(m_link->durationMs()) : -1;
}

// Never below 1, as updateFrames and stepFrame divide by it.
double McSyncMediaPlayer::getMaxFps() const {
    return m_link ? std::max(1.0, m_link->maxFps()) : 1.0;
}

void McSyncMediaPlayer::initialize() {}

void McSyncMediaPlayer::setState(PlayingState state) {
    m_state = state;
}

void McSyncMediaPlayer::play() {
    if (!m_link || m_link->isPlayingFlag())
        return;
    // After the end of the stream or a seek, what the queue still holds was made before: an end item
    // put after the tick that saw the stream end, or a set finished before the seek. (After a plain
    // pause the set waiting there is the next frame, and is shown.)
    if (m_queueStale) {
        double ts = 0;
        while (m_link->nextFrameSet(m_queueIndex, 0, ts, nullptr)) {
        }
        m_queueStale = false;
    }
    m_state = PlayingState::PLAYING;
    m_link->setPlaying(true);
    // Started anew, so that time spent paused does not count as a gap between frame sets.
    m_sinceLastSet.start();
    m_timer.start();
    emit mediaPlayingStateChanged(stateText(m_state));
}

void McSyncMediaPlayer::pause() {
    if (!m_link || !m_link->isPlayingFlag())
        return;
    m_state = PlayingState::PAUSED;
    m_link->setPlaying(false);
    m_timer.stop();
    emit mediaPlayingStateChanged(stateText(m_state));
}

void McSyncMediaPlayer::toggle() {
    if (m_link && m_link->isPlayingFlag())
        pause();
    else
        play();
}

void McSyncMediaPlayer::restart() {
    m_timestampMs = 0;
    m_shownFrameMs = 0;
    seek(0);
    pause();
    if (!m_link)
        return;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        QImage frame;
        if (m_link->firstFrame(it.key(), m_queueIndex, frame))
            giveFrame(it.key(), frame);
    }
}

void McSyncMediaPlayer::updateFrames() {
    if (!m_link)
        return;
    // At most two frame periods (and never more than a second): the GUI thread waits here.
    const int waitMs = std::clamp(int(std::ceil(2000.0 / getMaxFps())), 1, 1000);
    FrameSet set;
    // At 30 fps the wait is 2000 / 30 = 66.7, rounded up to 67 ms; at 1 fps the 2000 is cut to
    // 1000.
    if (m_link->nextFrameSet(m_queueIndex, waitMs, set)) {
        m_sinceLastSet.start();
        if (set.isEnd()) {
            // Stopped before telling: a listener may play again at once.
            m_timer.stop();
            m_queueStale = true;
            m_state = PlayingState::STOPPED;
            emit mediaPlayingStateChanged(stateText(m_state));
            return;
        }
        for (auto it = set.frames.cbegin(); it != set.frames.cend(); ++it) {
            m_latestFrames.insert(it.key(), it.value());
            giveFrame(it.key(), it.value());
        }
        m_timestampMs = int(set.timestampMs);
        m_shownFrameMs = set.timestampMs;
        emit mediaPlayingTicked(m_timestampMs);
        return;
    }
    if (m_state == PlayingState::PLAYING && !m_link->isPlayingFlag()) {
        // The decoder ended the stream and its end item found the queue full.
        vorn::log::info("The video stream ended (its end item was dropped)");
        m_timer.stop();
        m_queueStale = true;
        m_state = PlayingState::STOPPED;
        emit mediaPlayingStateChanged(stateText(m_state));
        return;
    }
    // A tick without a set is no miss by itself; only a full second without one counts, and
    // starting the clock again keeps the warning to about one a second.
    if (m_sinceLastSet.isValid() && m_sinceLastSet.elapsed() >= 1000) {
        ++m_missedQueries;
        vorn::log::warning("Error getting frames from the queue: no frame set for {} ms. "
                           "numMissedFrameQueries: {}",
                           m_sinceLastSet.elapsed(), m_missedQueries);
        m_sinceLastSet.start();
    }
}

void McSyncMediaPlayer::seek(int position) {
    if (m_isSeeking || !m_link)
        return;
    // A reply of a seek that timed out may be waiting: it is not this seek's.
    QJsonObject message;
    while (m_link->receive(message, 0))
        if (message.value(QStringLiteral("cmd")).toInt() == int(CommandService::UPDATE_CAM_FRAMES))
            m_pendingSeekReplies = std::max(0, m_pendingSeekReplies - 1);
    if (!m_link->seek(position, m_queueIndex)) {
        vorn::log::warning("Cannot seek to {} ms: the decoder's command channel is closed", position);
        return;
    }
    // Replies are not matched to their seeks but counted. If an earlier seek timed out and its
    // reply is still on the way, the count is now 2: pollSeekReply passes over the first reply,
    // which brings it to 1, and applies the second.
    ++m_pendingSeekReplies;
    m_queueStale = !isPlaying();
    m_seekTargetMs = position;
    setIsSeeking(true);
    m_seekClock.start();
    m_seekPoll.start();
}

void McSyncMediaPlayer::stepFrame(int delta) {
    if (isPlaying() || m_isSeeking || !m_link || delta == 0)
        return;
    // At 30 fps the period is 33.33 ms. With the frame at 33.33 on show and a delta of 1, the
    // target is frame 2, which starts at 66.67, so 67 is sent. The 1e-6 keeps an exact start, such
    // as 120 ms at 25 fps, from being rounded up to 121 by floating-point error.
    const double period = 1000.0 / getMaxFps();
    // Counted from the frame on show: after a seek between two frames that is the frame before the
    // seek's target, and counting from the target would skip the next one.
    const long long target = std::llround(m_shownFrameMs / period) + delta;
    if (target < 0)
        return;
    // The first whole millisecond at or after the frame's start, which the decoder snaps down to it.
    const int targetMs = int(std::ceil(double(target) * period - 1e-6));
    const int duration = getDurationMs();
    if (duration < 0 || targetMs > duration)
        return;
    seek(targetMs);
}

void McSyncMediaPlayer::pollSeekReply() {
    if (!m_link) {
        m_seekPoll.stop();
        return;
    }
    QJsonObject message;
    while (m_link->receive(message, 0)) {
        if (message.value(QStringLiteral("cmd")).toInt() != int(CommandService::UPDATE_CAM_FRAMES))
            continue;
        m_pendingSeekReplies = std::max(0, m_pendingSeekReplies - 1);
        if (m_pendingSeekReplies == 0 && m_isSeeking) {
            m_seekPoll.stop();
            applySeekReply(message.value(QStringLiteral("timestampMs")).toDouble());
            return;
        }
    }
    // The reply count is left as it is after a timeout, since the reply may still come and must
    // not be taken for that of the next seek. A restore in progress ends here too, without
    // playing.
    if (m_isSeeking && m_seekClock.elapsed() >= kSeekTimeoutMs) {
        vorn::log::warning("No reply from the video decoder to the seek to {} ms within {} ms; seeking "
                           "again is possible",
                           m_seekTargetMs, kSeekTimeoutMs);
        m_seekPoll.stop();
        setIsSeeking(false);
        if (m_restoring) {
            m_restoring = false;
            m_resumePlaying = false;
        }
    }
}

void McSyncMediaPlayer::applySeekReply(double timestampMs) {
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        QImage frame;
        if (m_link->firstFrame(it.key(), m_queueIndex, frame)) {
            m_latestFrames.insert(it.key(), frame);
            giveFrame(it.key(), frame);
        }
    }
    // The two times can differ: if a seek to 50 ms is answered with the frame at 33.33,
    // m_timestampMs becomes 50 and m_shownFrameMs 33.33, from which stepFrame counts.
    m_timestampMs = m_seekTargetMs;
    m_shownFrameMs = timestampMs;
    // Has to follow the loop above, which still reads these images.
    m_link->clearFirstFrames();
    setIsSeeking(false);
    if (!isPlaying())
        emit mediaPlayingTicked(int(timestampMs));
    if (m_restoring) {
        // Both flags are cleared before any listener is told of the state, as a listener may call
        // back in. play emits the new state itself; the other branch announces the PAUSED that
        // restartDecoder set silently.
        m_restoring = false;
        const bool resume = m_resumePlaying;
        m_resumePlaying = false;
        if (resume)
            play();
        else
            emit mediaPlayingStateChanged(stateText(m_state));
    }
}

void McSyncMediaPlayer::onTakeLoaded(const QString&) {
    // The reset comes first and works on the old link if there is one. The restart count then
    // begins at zero for the new take, and a decoder that had been given up gets another start.
    reset();
    m_restarts = 0;
    if (!m_link && startDecoder()) {
        vorn::log::info("Started the video decoder again for the loaded take");
        setDecoderStopped(false);
        emit durationMsChanged();
    }
}

void McSyncMediaPlayer::onActiveTakeResultChanged(const QString& takeId) {
    onTakeLoaded(takeId);
}

void McSyncMediaPlayer::reset() {
    m_timer.stop();
    if (m_link)
        m_link->setPlaying(false);
    m_timestampMs = 0;
    m_shownFrameMs = 0;
    m_missedQueries = 0;
    m_seekPoll.stop();
    setIsSeeking(false);
    m_restoring = false;
    m_resumePlaying = false;
    removeAllSources();
    m_state = PlayingState::STOPPED;
    emit mediaPlayingStateChanged(stateText(m_state));
    emit durationMsChanged();
}

void McSyncMediaPlayer::removeAllSources() {
    // Voids the first-frame checks still scheduled for the cameras removed here.
    ++m_generation;
    m_activeSources.clear();
    m_latestFrames.clear();
    if (!m_link)
        return;
    m_link->clearFirstFrames();
    const int old = m_queueIndex;
    // The next take reads from the next queue, going back to 0 after the last, so that late sets
    // of the old take do not mix with its own.
    m_queueIndex = (m_queueIndex + 1) % kNumQueues;
    m_queueStale = true; // in use before, four takes ago
    if (!m_link->removeAllSources(m_queueIndex))
        vorn::log::warning("Cannot remove the decoder's sources: its command channel is closed");
    // Frame sets of the previous take still in flight land in the old queue: take them out.
    DecoderLink* link = m_link.get();
    auto flush = std::make_shared<std::function<void()>>();
    *flush = [this, link, old, flush] {
        // Stops when the decoder was replaced or when this queue has come into use again, as its
        // sets are then wanted; otherwise it takes one set per interval until a read finds none.
        // The old link may be gone, so it is compared before it is used.
        if (m_link.get() != link || m_queueIndex == old)
            return;
        double ts = 0;
        if (link->nextFrameSet(old, 0, ts, nullptr))
            QTimer::singleShot(kFlushIntervalMs, this, *flush);
    };
    QTimer::singleShot(kFlushIntervalMs, this, [flush] { (*flush)(); });
}

void McSyncMediaPlayer::setIsSeeking(bool seeking) {
    if (m_isSeeking == seeking)
        return;
    m_isSeeking = seeking;
    emit isSeekingChanged(seeking);
}

void McSyncMediaPlayer::setDecoderStopped(bool stopped) {
    if (m_decoderStopped == stopped)
        return;
    m_decoderStopped = stopped;
    emit decoderStoppedChanged();
}

void McSyncMediaPlayer::giveFrame(const QString& cameraId, const QImage& frame) {
    // The cast gives null for an item that is missing or of another type, and the frame is then
    // dropped.
    if (auto* item = qobject_cast<McVideoPaintItem*>(m_items.value(cameraId).data()))
        item->updateFrame(frame);
}

void McSyncMediaPlayer::registerVideoItemListener(const QString& cameraId, const QString& videoId,
                                                  QObject* item) {
    if (m_items.contains(cameraId)) {
        vorn::log::warning("CustomVideoItem (camera {}) is already registered.", cameraId);
        return;
    }
    // Stored before the source is added: checkFirstFrame looks the item up, and restartDecoder
    // adds cameras again from m_itemVideoIds. Both entries stay even if the source cannot be
    // added.
    m_items.insert(cameraId, item);
    m_itemVideoIds.insert(cameraId, videoId);
    emit numVideoSourcesChanged();
    addSource(cameraId, videoId);
}

void McSyncMediaPlayer::addSource(const QString& cameraId, const QString& videoId) {
    if (!m_link || !m_resolver)
        return;
    const std::optional<PlaybackCameraSource> source = m_resolver(cameraId, videoId);
    if (!source)
        return;
    // An image left from an earlier source of this camera would be taken by checkFirstFrame for
    // the new one's.
    m_link->removeFirstFrame(cameraId);
    if (!m_link->addSource(cameraId, source->path, source->delayMs, source->durationMs)) {
        vorn::log::warning("Cannot add camera {} to the decoder: its command channel is closed", cameraId);
        return;
    }
    m_activeSources.insert(cameraId);
    scheduleFirstFrameCheck(cameraId, m_queueIndex);
}

void McSyncMediaPlayer::scheduleFirstFrameCheck(const QString& cameraId, int queueIndex) {
    // Captured by value: if a take change or a new decoder raises m_generation before the timer
    // fires, the check lapses.
    const quint64 generation = m_generation;
    QTimer::singleShot(kFirstFrameCheckMs, this, [this, cameraId, queueIndex, generation] {
        if (generation == m_generation)
            checkFirstFrame(cameraId, queueIndex);
    });
}

void McSyncMediaPlayer::checkFirstFrame(const QString& cameraId, int queueIndex) {
    if (!m_link || !m_items.contains(cameraId) || !m_activeSources.contains(cameraId))
        return;
    QImage frame;
    // No image yet: asks again after the same interval, with no limit on the tries, until the
    // camera is deregistered or its source is removed.
    if (!m_link->firstFrame(cameraId, queueIndex, frame)) {
        scheduleFirstFrameCheck(cameraId, queueIndex);
        return;
    }
    if (qobject_cast<McVideoPaintItem*>(m_items.value(cameraId).data())) {
        m_latestFrames.insert(cameraId, frame);
        giveFrame(cameraId, frame);
    } else {
        vorn::log::warning("CustomVideoItem for camera {} is not registered.", cameraId);
    }
    emit durationMsChanged();
    emit videoSourceActiveChanged(cameraId);
}

void McSyncMediaPlayer::deregisterVideoItemListener(const QString& cameraId) {
    if (!m_items.remove(cameraId)) {
        vorn::log::warning("CustomVideoItem (camera {}) was not found.", cameraId);
        return;
    }
    // Without this a restarted decoder would be given the camera again.
    m_itemVideoIds.remove(cameraId);
    m_latestFrames.remove(cameraId);
    // A camera that a reset already removed (or that never opened) is not removed again.
    if (m_link && m_activeSources.remove(cameraId)) {
        m_link->removeFirstFrame(cameraId);
        m_link->removeSource(cameraId);
    }
    emit numVideoSourcesChanged();
    emit durationMsChanged();
}

void McSyncMediaPlayer::handleAppQuit() {
    vorn::log::info("Start to stop decoding service of McSyncMediaPlayer");
    // Set before the shutdown, so that onDecoderFinished does not take the expected end of the
    // process for a failure and start a new one.
    m_quitting = true;
    m_timer.stop();
    m_seekPoll.stop();
    if (m_link)
        m_link->shutdown();
    m_link.reset();
    vorn::log::info("Stopped the decoding service of McSyncMediaPlayer");
}
