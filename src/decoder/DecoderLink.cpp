/*
 * Runs the decoder as a child process and exchanges three things with it: JSON messages over a
 * socket pair, flags and counters in shared memory, and frames whose pixels sit in shared slots.
 * Commands can go out once start() has succeeded. shutdown() ends the process but keeps the shared
 * area, so its values and first frames stay readable until the next start() replaces it.
 * nextFrameSet() hands back each slot named in an item it pops, which keeps the decoder supplied
 * with free ones.
 */
#include "DecoderLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn::decoder {

namespace {

// Slot rows are tightly packed, so each is copied to its own scan line: at width 480 a row is 480
// * 4 = 1920 bytes. The image owns its pixels, so the slot may be reused afterwards. It is null
// when it cannot be allocated.
QImage copyOut(const FrameView& v) {
    QImage img(v.width, v.height, QImage::Format_RGBA8888);
    if (img.isNull())
        return img;
    const int rowBytes = v.width * 4;
    for (int y = 0; y < v.height; ++y)
        std::memcpy(img.scanLine(y), v.rgba + std::size_t(y) * std::size_t(rowBytes), std::size_t(rowBytes));
    return img;
}

} // namespace

DecoderLink::DecoderLink() = default;

DecoderLink::~DecoderLink() {
    shutdown(1000);
}

bool DecoderLink::start(const QString& logDir, const QString& program, std::uint32_t numSlots,
                        std::uint32_t slotBytes) {
    // m_process marks the link as started; once shutdown() has reset it, start() may be called
    // again.
    if (m_process) {
        m_error = QStringLiteral("already started");
        return false;
    }
    m_area = std::make_unique<SharedArea>();
    if (!m_area->create(numSlots, slotBytes)) {
        m_error = m_area->errorString();
        return false;
    }
    int pair[2];
    // A packet socket keeps message borders, so one send() arrives as one JSON message.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        m_error = QStringLiteral("socketpair: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_channel = pair[0];
    const int childChannel = pair[1];
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        ::close(childChannel);
        m_error = QStringLiteral("eventfd: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Commands are small; a send that cannot go through within a second means the decoder is stuck.
    timeval tv{1, 0};
    setsockopt(m_channel, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    const QString exe =
        program.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vornia-decoder"))
            : program;
    // The child inherits the descriptors under the same numbers, so passing the numbers as text is
    // enough.
    QStringList args{QStringLiteral("--channel-fd"), QString::number(childChannel),
                     QStringLiteral("--wake-fd"),    QString::number(m_wake),
                     QStringLiteral("--shared-fd"),  QString::number(m_area->fd())};
    if (!logDir.isEmpty())
        args << QStringLiteral("--log-dir") << logDir;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The three descriptors are close-on-exec everywhere else; only this child keeps them.
    const int fds[3] = {childChannel, m_wake, m_area->fd()};
    // Runs in the child between fork and exec, where only async-signal-safe calls such as fcntl()
    // are allowed. Setting the flags to 0 drops close-on-exec.
    m_process->setChildProcessModifier([fds] {
        for (int fd : fds)
            ::fcntl(fd, F_SETFD, 0);
    });
    m_process->start(exe, args);
    // The child's end is then closed here in either case: with a copy left open in this process,
    // the decoder's exit would not show as end of file on m_channel.
    const bool started = m_process->waitForStarted(5000);
    ::close(childChannel);
    if (!started) {
        m_error = QStringLiteral("cannot start %1: %2").arg(exe, m_process->errorString());
        // Without this reset a later start() would be refused as already started.
        m_process.reset();
        closeChannel();
        return false;
    }
    return true;
}

bool DecoderLink::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

qint64 DecoderLink::processId() const {
    return m_process ? m_process->processId() : 0;
}

void DecoderLink::closeChannel() {
    if (m_channel >= 0)
        ::close(m_channel);
    // With -1 here, send() and receive() return false at once and a second close does nothing.
    m_channel = -1;
}

void DecoderLink::shutdown(int waitMs) {
    // Makes a repeated call harmless, such as the destructor's after an explicit shutdown().
    if (!m_process)
        return;
    // The order matters: the stop flag and its wake reach a waiting decoder first, the closed
    // channel then gives it end of file, and emptying the queues returns the slots they hold. Only
    // after that is it worth waiting for the exit.
    setStop();
    closeChannel();
    for (int q = 0; q < kNumQueues; ++q)
        flushQueue(q);
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(waitMs)) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    m_process.reset();
    if (m_wake >= 0)
        ::close(m_wake);
    m_wake = -1;
}

// Can block for about a second, the send timeout set in start(). A message that is too large or
// cannot be delivered gives false, just as a closed channel does.
bool DecoderLink::send(const QJsonObject& message) {
    return m_channel >= 0 && sendMessage(m_channel, message);
}

bool DecoderLink::seek(double positionMs, int queueIndex) {
    return send({{QStringLiteral("cmd"), int(Command::SEEK)},
                 {QStringLiteral("position"), positionMs},
                 {QStringLiteral("frames_queue_index"), queueIndex}});
}

bool DecoderLink::addSource(const QString& cameraId, const QString& source, double delayMs,
                            double durationMs) {
    return send({{QStringLiteral("cmd"), int(Command::ADD_SOURCE)},
                 {QStringLiteral("cameraId"), cameraId},
                 {QStringLiteral("source"), source},
                 {QStringLiteral("delayMs"), delayMs},
                 {QStringLiteral("durationMs"), durationMs}});
}

bool DecoderLink::removeSource(const QString& cameraId) {
    return send(
        {{QStringLiteral("cmd"), int(Command::REMOVE_SOURCE)}, {QStringLiteral("cameraId"), cameraId}});
}

bool DecoderLink::removeAllSources(int queueIndex) {
    return send({{QStringLiteral("cmd"), int(Command::REMOVE_ALL_SOURCES)},
                 {QStringLiteral("frames_queue_index"), queueIndex}});
}

// Folds nothing received, a closed channel and an unreadable message into false; a caller that
// must tell them apart needs receiveMessage() itself.
bool DecoderLink::receive(QJsonObject& message, int timeoutMs) {
    return m_channel >= 0 && receiveMessage(m_channel, message, timeoutMs) == ReceiveResult::Message;
}

void DecoderLink::setPlaying(bool playing) {
    if (!m_area)
        return;
    // The flag is stored before the wake, so a decoder that wakes up finds the new value.
    m_area->header()->signalIsPlaying.store(playing ? 1 : 0);
    if (m_wake >= 0)
        wake(m_wake);
}

bool DecoderLink::isPlayingFlag() const {
    return m_area && m_area->header()->signalIsPlaying.load() != 0;
}

void DecoderLink::setStop() {
    if (!m_area)
        return;
    m_area->header()->signalIsStop.store(1);
    if (m_wake >= 0)
        wake(m_wake);
}

double DecoderLink::durationMs() const {
    // Without an area this gives -1, the value create() also stores before the decoder has written
    // one.
    return m_area ? m_area->header()->durationMs.load() : -1;
}

double DecoderLink::maxFps() const {
    return m_area ? m_area->header()->maxFps.load() : 1;
}

bool DecoderLink::nextFrameSet(int queueIndex, int timeoutMs, double& timestampMs,
                               const std::function<void(const FrameView&)>& consume) {
    if (!m_area || queueIndex < 0 || queueIndex >= kNumQueues)
        return false;
    QueueItem item;
    if (!m_area->pop(queueIndex, item, timeoutMs))
        return false;
    timestampMs = item.timestampMs;
    for (int i = 0; i < item.count; ++i) {
        const FrameRef& ref = item.frames[i];
        // The reference was written by another process, so slot and size are checked before the
        // pixels are touched. A 480x270 frame needs 480 * 270 * 4 = 518400 bytes and fits a
        // default slot of 2097152.
        const bool valid = ref.slot >= 0 && std::uint32_t(ref.slot) < m_area->header()->numSlots &&
                           ref.width > 0 && ref.height > 0 &&
                           std::size_t(ref.width) * std::size_t(ref.height) * 4 <= m_area->slotBytes();
        if (valid && consume)
            consume({cameraIdOf(ref), ref.width, ref.height, m_area->slotData(ref.slot)});
        // Done for rejected frames and without a consumer too, or the slot would stay taken;
        // freeSlot() ignores an index out of range.
        m_area->freeSlot(ref.slot);
    }
    return true;
}

bool DecoderLink::nextFrameSet(int queueIndex, int timeoutMs, FrameSet& set) {
    // Cleared first, so after a timeout the set is empty with time stamp 0, which isEnd() does not
    // take for the end of the stream.
    set = FrameSet{};
    return nextFrameSet(queueIndex, timeoutMs, set.timestampMs,
                        [&](const FrameView& v) { set.frames.insert(v.cameraId, copyOut(v)); });
}

int DecoderLink::flushQueue(int queueIndex) {
    int n = 0;
    double ts = 0;
    // Timeout 0 keeps pop() from sleeping, and without a consumer the frames are only released.
    while (nextFrameSet(queueIndex, 0, ts, nullptr))
        ++n;
    return n;
}

QMap<QString, QImage> DecoderLink::firstFrames(int queueIndex) const {
    QMap<QString, QImage> out;
    if (!m_area)
        return out;
    SharedHeader* h = m_area->header();
    // Held while the pixels are copied: otherwise the decoder could replace an entry, and its
    // freed slot could be refilled in the middle of the copy.
    SharedArea::FirstFramesLock lock(h);
    for (const FrameRef& e : h->firstFrames) {
        if (!e.cameraId[0] || e.slot < 0 || std::uint32_t(e.slot) >= h->numSlots || e.width <= 0 ||
            e.height <= 0 || std::size_t(e.width) * std::size_t(e.height) * 4 > m_area->slotBytes())
            continue;
        // A negative index accepts the entries of every queue.
        if (queueIndex >= 0 && e.queue != queueIndex)
            continue;
        out.insert(cameraIdOf(e), copyOut({cameraIdOf(e), e.width, e.height, m_area->slotData(e.slot)}));
    }
    return out;
}

bool DecoderLink::firstFrame(const QString& cameraId, int queueIndex, QImage& frame) const {
    if (!m_area)
        return false;
    SharedHeader* h = m_area->header();
    SharedArea::FirstFramesLock lock(h);
    for (const FrameRef& e : h->firstFrames) {
        if (!e.cameraId[0] || cameraIdOf(e) != cameraId)
            continue;
        // The queue must match exactly here; -1 does not stand for all queues as it does in
        // firstFrames().
        if (e.queue != queueIndex || e.slot < 0 || std::uint32_t(e.slot) >= h->numSlots || e.width <= 0 ||
            e.height <= 0 || std::size_t(e.width) * std::size_t(e.height) * 4 > m_area->slotBytes())
            return false;
        frame = copyOut({cameraId, e.width, e.height, m_area->slotData(e.slot)});
        return !frame.isNull();
    }
    return false;
}

void DecoderLink::removeFirstFrame(const QString& cameraId) {
    if (m_area)
        m_area->removeFirstFrame(cameraId);
}

void DecoderLink::clearFirstFrames() {
    if (m_area)
        m_area->clearFirstFrames();
}

std::uint32_t DecoderLink::queueDrops() const {
    std::uint32_t n = 0;
    if (m_area)
        for (const FrameQueue& q : m_area->header()->queues)
            n += q.drops.load();
    return n;
}

std::uint32_t DecoderLink::slotDrops() const {
    return m_area ? m_area->header()->slotDrops.load() : 0;
}

int DecoderLink::freeSlots() const {
    return m_area ? m_area->freeSlotCount() : 0;
}

} // namespace vorn::decoder
