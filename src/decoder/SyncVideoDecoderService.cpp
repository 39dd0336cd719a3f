/*
 * Runs the decoder process's main loop: it takes commands from the channel, reads frame n of the
 * open cameras side by side, shrinks them into shared slots and queues them as one set with one
 * time stamp. While the playing flag is clear the loop sleeps in poll() between commands. Commands
 * and playback share the loop's thread, so the camera list, position and active queue need no
 * lock; only the per-camera work goes to the pool, whose run() returns after its last job. Slots
 * taken during decoding end up in a queue item, in a first frame, or freed again.
 */
#include "SyncVideoDecoderService.h"

#include "Log.h"

#include <QJsonDocument>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <poll.h>
#include <sched.h>

namespace vorn::decoder {

namespace {

// Counts the cores this process may run on, which can be fewer than the machine has when its
// affinity is restricted. The fallback may report 0 for unknown, hence the lower limit of 1.
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Positions snap down to whole frame periods. Counted in frames (position × fps ÷ 1000) rather than by
// dividing by the period, so that a position on the grid stays there: 100 ms at 30 fps is 3 frames,
// where 100 ÷ (1000 ÷ 30) comes out just below 3.
double snapToGrid(double positionMs, double fps) {
    // At 30 fps a position of 110 ms is 3.3 frames, so 3 frames, and comes back as 100 ms. The
    // 1e-9 keeps a product that rounding left just below a whole number from losing a frame.
    const double frames = std::floor(positionMs * fps / 1000.0 + 1e-9);
    return frames * 1000.0 / fps;
}

} // namespace

// Starts one thread fewer than asked for, because the caller of run() works as well. A pool of 1
// therefore has no threads and runs its jobs in order on the caller.
StepPool::StepPool(int threads) {
    for (int i = 1; i < threads; ++i)
        m_threads.emplace_back([this] { worker(); });
}

StepPool::~StepPool() {
    {
        // Set under the lock, so that a worker that has just found nothing to do cannot miss the
        // notification before it falls asleep.
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    for (auto& t : m_threads)
        t.join();
}

// Holds the mutex except while a job runs. An index is claimed and m_running raised in one locked
// step, so run() cannot see all indices taken and nobody running while a job is about to start.
void StepPool::worker() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_quit || (m_job && m_next < m_count); });
        if (m_quit)
            return;
        while (m_job && m_next < m_count) {
            const int i = m_next++;
            ++m_running;
            // Copied while the lock is held, since m_job may only be read under it.
            const auto* job = m_job;
            lock.unlock();
            (*job)(i);
            lock.lock();
            --m_running;
        }
        if (m_next >= m_count && m_running == 0)
            m_done.notify_all();
    }
}

// Calls job(0) to job(count - 1), in no fixed order when there are worker threads, and returns
// once all have finished. The pool holds a single job, so run() must not be called from two
// threads at once or from inside a job.
void StepPool::run(int count, const std::function<void(int)>& job) {
    if (count <= 0)
        return;
    if (m_threads.empty() || count == 1) {
        for (int i = 0; i < count; ++i)
            job(i);
        return;
    }
    std::unique_lock lock(m_mutex);
    m_job = &job;
    m_count = count;
    m_next = 0;
    m_cv.notify_all();
    // The calling thread takes its share too.
    while (m_next < m_count) {
        const int i = m_next++;
        ++m_running;
        lock.unlock();
        job(i);
        lock.lock();
        --m_running;
    }
    // Having no index left is not enough: other threads may still be inside their last job, which
    // uses the caller's function object and the locals it refers to. Waiting for m_running to
    // reach 0 keeps those alive long enough.
    m_done.wait(lock, [this] { return m_next >= m_count && m_running == 0; });
    m_job = nullptr;
    m_count = 0;
    m_next = 0;
}

SyncVideoDecoderService::SyncVideoDecoderService(SharedArea& area, int channelFd, int wakeFd)
    : m_area(area)
    , m_channel(channelFd)
    , m_wake(wakeFd)
    , m_cores(usableCores()) {
    // The cameras are decoded side by side; OpenCV's own threads would only compete with them.
    cv::setNumThreads(1);
    // retuneThreads() asks the pool for its size, so one must exist before the first command or
    // frame.
    m_pool = std::make_unique<StepPool>(1);
}

SyncVideoDecoderService::~SyncVideoDecoderService() = default;

// With 8 cores, 2 cameras get 4 threads each, 3 cameras get 2, and 8 or more get 1. No camera
// counts as one, which avoids a division by zero.
int SyncVideoDecoderService::threadsPerStream(int cameras, int cores) {
    // Frame threads of one stream add a frame of delay each and help little beyond a few; with many
    // cameras the pool already keeps every core busy with one thread per stream.
    return std::clamp(cores / std::max(1, cameras), 1, 4);
}

// One thread per camera, but not more than there are cores: 16 cameras on 8 cores share 8 threads.
int SyncVideoDecoderService::poolThreads(int cameras, int cores) {
    return std::clamp(cameras, 1, std::max(1, cores));
}

bool SyncVideoDecoderService::playing() const {
    return m_area.header()->signalIsPlaying.load() != 0;
}

// Ends when the stop flag is set, the channel closes or an exception reaches this loop; drops not
// yet reported are logged in each case. The conditions are tested again before sleeping because
// step() may have changed them.
void SyncVideoDecoderService::start() {
    m_activeQueue = 0;
    try {
        while (!m_area.header()->signalIsStop.load() && !m_channelClosed) {
            step();
            ++m_steps;
            if (!m_channelClosed && !playing() && !m_area.header()->signalIsStop.load())
                waitForWork();
        }
    } catch (const std::exception& e) {
        log::error("Video decoder service error: {}", e.what());
    }
    reportDrops();
    log::info("Video decoder service exited.");
}

// Sleeps without a time limit until a message or a wake arrives, so a flag changed without writing
// the wake descriptor goes unnoticed here. A wake written between the test of the flags and poll()
// is not lost: the descriptor stays readable and poll() returns at once.
void SyncVideoDecoderService::waitForWork() {
    // True only on the first wait after playing, so the drops are summed up once per stretch of
    // playback and not on each wake.
    if (m_wasPlaying) {
        reportDrops();
        m_wasPlaying = false;
    }
    pollfd fds[2] = {{m_channel, POLLIN, 0}, {m_wake, POLLIN, 0}};
    int rc;
    do {
        rc = ::poll(fds, 2, -1);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    // Left undrained, the descriptor would stay readable and the next poll() would return at once,
    // turning the sleep into a busy loop.
    if (fds[1].revents & POLLIN)
        drainWake(m_wake);
    // A hang-up with data still waiting is not treated as the end yet: step() first takes the
    // remaining messages, one per round.
    if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) {
        log::info("The player closed the command channel");
        m_channelClosed = true;
    }
}

// Handles at most one message, then decodes and queues one frame set if playing. The message comes
// first, so a seek or a removal already applies to the set decoded in the same step.
void SyncVideoDecoderService::step() {
    if (!receiveOneMessage())
        return;
    if (!playing())
        return;
    m_wasPlaying = true;
    // Taken before the threads are retuned, so that this time too is deducted from the sleep at
    // the end of the step.
    const auto t0 = std::chrono::steady_clock::now();
    retuneThreads();
    std::vector<FrameRef> frames;
    bool slotMissing = false;
    const int got = decodeAll(frames, slotMissing);
    const double period = 1000.0 / m_fps;
    m_timestampMs = nextTimestampMs();
    // The stream ends when the next stamp passes the playable length or when a camera has no frame
    // left. For 8000 ms at 30 fps the 240th set is stamped 8000 and still queued; the 241st would
    // be 8033.3 and ends the stream. The 1e-6 absorbs rounding in the stamps.
    const bool ended = m_timestampMs > m_playableMs + 1e-6 || got < int(m_cams.size());
    queueFrames(frames, slotMissing, ended);
    if (ended)
        rewindAfterEnd();
    // The rest of the frame period is slept away.
    const auto spent = std::chrono::steady_clock::now() - t0;
    // At 25 fps the period is 40 ms, so a step that took 15 ms sleeps 25. A step longer than its
    // period does not sleep, and the time lost is not made up later.
    const auto rest = std::chrono::duration<double, std::milli>(period) - spent;
    if (rest.count() > 0)
        std::this_thread::sleep_for(rest);
}

// Returns false only when the channel is closed; an invalid message is logged and the step goes on
// as if none had come.
bool SyncVideoDecoderService::receiveOneMessage() {
    QJsonObject message;
    switch (receiveMessage(m_channel, message, 0)) {
    case ReceiveResult::Message:
        handle(message);
        break;
    case ReceiveResult::Invalid:
        log::warning("Ignored a message that is not a JSON object of at most {} bytes", kMaxMessageBytes);
        break;
    case ReceiveResult::Closed:
        log::info("The player closed the command channel");
        m_channelClosed = true;
        return false;
    case ReceiveResult::Nothing:
        break;
    }
    return true;
}

// Rounds the current position to the nearest whole frame and moves on by one. At 30 fps, 100 ms is
// frame 3, so the result is frame 4, about 133.33 ms. This fits a seek, which has already read and
// shown the frame at its own position.
double SyncVideoDecoderService::nextTimestampMs() const {
    // Counted in whole frames, so that the time stamps stay on the frame grid instead of gathering the
    // rounding of repeated additions (a crop of 8000 ms at 30 fps must still show the frame at 8000).
    const double period = 1000.0 / m_fps;
    return (std::floor(m_timestampMs * m_fps / 1000.0 + 0.5) + 1) * period;
}

// Takes over the slots named in `frames`: they pass to the reader with a pushed item, or are freed
// here.
void SyncVideoDecoderService::queueFrames(const std::vector<FrameRef>& frames, bool slotMissing, bool ended) {
    QueueItem item{};
    if (ended) {
        // The end item carries no frames, so slots filled in this last step must be given back.
        for (const FrameRef& f : frames)
            m_area.freeSlot(f.slot);
        item.timestampMs = -1;
        item.count = 0;
    } else {
        item.timestampMs = m_timestampMs;
        item.count = int(frames.size());
        std::copy(frames.begin(), frames.end(), item.frames);
    }
    // decodeAll() has already freed the slots of an incomplete set and left `frames` empty, so
    // only the count remains to be done.
    if (!ended && slotMissing) {
        // Decoded, but a frame found no free slot: the set is dropped (counted), the stream goes on.
        m_area.header()->slotDrops.fetch_add(1);
    } else if (!m_area.push(m_activeQueue, item)) {
        // The queue was full and the reader will not see this item, so nobody else would free its
        // slots. push() has counted the drop.
        for (int i = 0; i < item.count; ++i)
            m_area.freeSlot(item.frames[i].slot);
    }
}

// Clearing the playing flag makes start() go to sleep after this step. The cameras are placed at
// stream position 0, which in each file is its own delay, ready to be played again.
void SyncVideoDecoderService::rewindAfterEnd() {
    log::info("End of video stream reached.");
    m_area.header()->signalIsPlaying.store(0);
    m_timestampMs = 0;
    positionAll([](const CamVideoCapture& c) { return c.delayMs; });
}

// Fits the pool and the decoders to the present number of cameras. It must run between two uses of
// the pool, as replacing the pool joins its threads. Decoders that already have the right thread
// count are left alone, so a call with nothing changed is cheap.
void SyncVideoDecoderService::retuneThreads() {
    const int n = int(m_cams.size());
    if (m_pool->size() != poolThreads(n, m_cores))
        m_pool = std::make_unique<StepPool>(poolThreads(n, m_cores));
    const int threads = threadsPerStream(n, m_cores);
    m_pool->run(n, [&](int i) {
        VideoFileReader& r = *m_cams[size_t(i)]->capture;
        if (r.decoderThreads() != threads)
            r.openDecoder(threads);
    });
}

// Shrinks cam.bgr into a newly taken slot and describes it in `ref`. On true the caller owns the
// slot and must publish or free it; on false no slot is held. It runs on several pool threads at
// once, so it works in the camera's own buffers and `ref`.
bool SyncVideoDecoderService::convertToSlot(CamVideoCapture& cam, FrameRef& ref) {
    cv::resize(cam.bgr, cam.small, cv::Size(), m_scale, m_scale, cv::INTER_LINEAR);
    const std::size_t bytes = std::size_t(cam.small.cols) * std::size_t(cam.small.rows) * 4;
    // Tested before a slot is taken, because the conversion below writes straight into shared
    // memory. At 4 bytes per pixel a 480x270 picture needs 518400 bytes.
    if (cam.small.empty() || bytes > m_area.slotBytes()) {
        // Logged once per camera, or the same error would be repeated for each frame.
        if (cam.toldTooLarge)
            return false;
        cam.toldTooLarge = true;
        log::error("A frame of camera {} ({}x{}) does not fit a frame slot of {} bytes", cam.cameraId,
                   cam.small.cols, cam.small.rows, m_area.slotBytes());
        return false;
    }
    const int slot = m_area.takeSlot();
    if (slot < 0)
        return false;
    // Wraps the slot's memory without copying. Size and type already match what cvtColor()
    // produces, so OpenCV keeps this buffer and writes the pixels into the slot; a mismatch would
    // make it allocate its own.
    cv::Mat rgba(cam.small.rows, cam.small.cols, CV_8UC4, m_area.slotData(slot));
    cv::cvtColor(cam.small, rgba, cv::COLOR_BGR2RGBA);
    putCameraId(ref.cameraId, cam.cameraId);
    ref.slot = slot;
    ref.width = cam.small.cols;
    ref.height = cam.small.rows;
    return true;
}

// Reads one frame from each camera and returns how many cameras, counted from the first, delivered
// without a gap. `frames` is filled only when all of those also have a slot; otherwise the slots
// taken are freed, so a set is never passed on with a picture missing among them.
int SyncVideoDecoderService::decodeAll(std::vector<FrameRef>& frames, bool& slotMissing) {
    const int n = int(m_cams.size());
    std::vector<FrameRef> refs(size_t(n), FrameRef{});
    // Elements of char and not bool, since vector<bool> packs its flags into shared bits and the
    // pool threads write neighbouring entries at the same time.
    std::vector<char> decoded(size_t(n), 0);
    std::vector<char> converted(size_t(n), 0);
    m_pool->run(n, [&](int i) {
        CamVideoCapture& cam = *m_cams[size_t(i)];
        if (!cam.capture->readFrame(cam.bgr))
            return;
        decoded[size_t(i)] = 1;
        converted[size_t(i)] = convertToSlot(cam, refs[size_t(i)]);
    });
    int got = 0;
    // Stops at the first camera without a frame: with results 1, 0, 1 it gives 1, and the third
    // camera's slot is freed below. A result below the number of cameras makes step() end the
    // stream.
    while (got < n && decoded[size_t(got)])
        ++got;
    slotMissing = false;
    for (int i = 0; i < got; ++i)
        slotMissing = slotMissing || !converted[size_t(i)];
    for (int i = 0; i < n; ++i) {
        if (converted[size_t(i)] && i < got && !slotMissing)
            frames.push_back(refs[size_t(i)]);
        else if (converted[size_t(i)])
            m_area.freeSlot(refs[size_t(i)].slot);
    }
    return got;
}

// `ms` is called from the pool's threads, so it must not change shared state.
void SyncVideoDecoderService::positionAll(const std::function<double(const CamVideoCapture&)>& ms) {
    m_pool->run(int(m_cams.size()), [&](int i) {
        CamVideoCapture& cam = *m_cams[size_t(i)];
        cam.capture->seekMs(ms(cam));
    });
}

// The shared counters are running totals, so the difference from the last report is what is new: a
// total of 8 after 5 were reported logs 3. Nothing is logged when neither total has moved.
void SyncVideoDecoderService::reportDrops() {
    std::uint32_t queueDrops = 0;
    for (const FrameQueue& q : m_area.header()->queues)
        queueDrops += q.drops.load();
    const std::uint32_t slotDrops = m_area.header()->slotDrops.load();
    if (queueDrops != m_reportedQueueDrops || slotDrops != m_reportedSlotDrops) {
        log::warning("Frame sets dropped: {} with the frame queue full, {} without a free frame slot "
                     "(in all: {} and {})",
                     queueDrops - m_reportedQueueDrops, slotDrops - m_reportedSlotDrops, queueDrops,
                     slotDrops);
        m_reportedQueueDrops = queueDrops;
        m_reportedSlotDrops = slotDrops;
    }
}

// Checks a command's fields before acting on it. In the switch, `break` leads to the warning at
// the end and `return` means the command was accepted.
void SyncVideoDecoderService::handle(const QJsonObject& message) {
    const QJsonValue cmd = message.value(QStringLiteral("cmd"));
    const auto queueIndexOf = [&](int& index) {
        const QJsonValue v = message.value(QStringLiteral("frames_queue_index"));
        // Accepts whole numbers from 0 to 3; 2.5, -1, 4 or a string are refused. The index later
        // selects a queue in the shared area, so it must be in range.
        if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || v.toDouble() < 0 ||
            v.toDouble() >= kNumQueues)
            return false;
        index = v.toInt();
        return true;
    };
    const auto msOf = [&](const char* key, double& ms) {
        const QJsonValue v = message.value(QLatin1String(key));
        // An absent or null time counts as 0, which makes the delay and the duration optional.
        if (v.isUndefined() || v.isNull()) {
            ms = 0;
            return true;
        }
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return false;
        ms = v.toDouble();
        return true;
    };
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    switch (cmd.toInt(-1)) {
    case int(Command::SEEK): {
        int index = 0;
        double position = 0;
        // msOf() alone would take a missing position for 0 and rewind the stream, so the position
        // must also be present as a number.
        if (!queueIndexOf(index) || !message.value(QStringLiteral("position")).isDouble() ||
            !msOf("position", position))
            break;
        seek(message);
        return;
    }
    case int(Command::ADD_SOURCE): {
        const QString cameraId = message.value(QStringLiteral("cameraId")).toString();
        const QString source = message.value(QStringLiteral("source")).toString();
        double delay = 0, duration = 0;
        char probe[kCameraIdBytes];
        // The copy in `probe` is not used; it only shows that the id is not empty and fits the
        // fixed field of a frame reference.
        if (!putCameraId(probe, cameraId) || source.isEmpty() || !msOf("delayMs", delay) ||
            !msOf("durationMs", duration))
            break;
        addSource(cameraId, source, delay, duration);
        return;
    }
    case int(Command::REMOVE_SOURCE): {
        const QJsonValue id = message.value(QStringLiteral("cameraId"));
        if (!id.isString())
            break;
        removeCamera(id.toString());
        return;
    }
    case int(Command::REMOVE_ALL_SOURCES): {
        int index = 0;
        if (!queueIndexOf(index))
            break;
        removeAllSources(index);
        return;
    }
    default:
        break;
    }
    log::warning("Ignored an invalid command: {}", text);
}

// Returns to the state without cameras. A shared duration of -1 means not known yet, so that
// publishTiming() takes the next camera's length as it is. The frame rate of 1 keeps divisions by
// it valid.
void SyncVideoDecoderService::reset() {
    m_area.clearFirstFrames();
    m_area.header()->durationMs.store(-1);
    m_timestampMs = 0;
    m_playableMs = 0;
    m_fps = 1;
    m_cams.clear();
}

// Opens a camera at the current stream position, so one added at 2000 ms with a delay of 500
// starts at 2500 ms in its file. A camera with the same id is replaced.
void SyncVideoDecoderService::addSource(const QString& cameraId, const QString& path, double delayMs,
                                        double durationMs) {
    if (m_cams.empty())
        reset();
    if (!makeRoomFor(cameraId))
        return;
    std::unique_ptr<CamVideoCapture> cam = openCamera(cameraId, path);
    if (!cam)
        return;
    cam->delayMs = delayMs;
    const double startMs = delayMs + m_timestampMs;
    VideoFileReader& reader = *cam->capture;
    const vorn::VideoStreamProps props = reader.streamProps();
    m_cams.push_back(std::move(cam));
    CamVideoCapture& added = *m_cams.back();
    reader.seekMs(startMs);
    if (!reader.readFrame(added.bgr)) {
        log::error("VideoDecodingService: Failed to read frame from video source: {}", path);
        return;
    }
    chooseScale(added.bgr.cols);
    // Converted now, published last: a player that sees the first frame sees the camera's duration and
    // frame rate too.
    FrameRef ref{};
    // Without a slot the camera still joins the list and its timing is published; only its first
    // picture is lacking.
    const bool converted = convertToSlot(added, ref);
    if (!converted)
        log::error("No first frame for camera {}: no free frame slot", cameraId);
    reader.seekMs(startMs); // the first frame is read again when playing starts
    publishTiming(props, durationMs);
    if (converted)
        m_area.setFirstFrame(ref.cameraId, ref.slot, ref.width, ref.height);
}

// The old camera goes before the limit is tested, so replacing one of 32 cameras still works. The
// limit is the size of the frame arrays in a queue item and in the first frames.
bool SyncVideoDecoderService::makeRoomFor(const QString& cameraId) {
    const auto it =
        std::find_if(m_cams.begin(), m_cams.end(), [&](const auto& c) { return c->cameraId == cameraId; });
    if (it != m_cams.end()) {
        m_cams.erase(it);
        log::info("Released existing video source for camera {}", cameraId);
    }
    m_area.removeFirstFrame(cameraId);
    if (m_cams.size() >= size_t(kMaxCameras)) {
        log::error("Cannot add camera {}: {} cameras are open already", cameraId, kMaxCameras);
        return false;
    }
    return true;
}

std::unique_ptr<CamVideoCapture> SyncVideoDecoderService::openCamera(const QString& cameraId,
                                                                     const QString& path) {
    auto cam = std::make_unique<CamVideoCapture>();
    cam->cameraId = cameraId;
    cam->capture = std::make_unique<VideoFileReader>();
    if (!cam->capture->open(path)) {
        log::warning("Cannot open the video source of camera {}: {}: {}", cameraId, path,
                     cam->capture->errorString());
        return nullptr;
    }
    return cam;
}

// One scale serves all cameras. A width of 3840 becomes 384, and 1920 becomes 480.
void SyncVideoDecoderService::chooseScale(int frameWidth) {
    if (frameWidth >= 3000)
        m_scale = 0.1;
    else if (frameWidth >= 1000)
        m_scale = 0.25;
}

void SyncVideoDecoderService::publishTiming(const vorn::VideoStreamProps& props, double durationMs) {
    m_fps = std::max(1.0, props.fps);
    m_area.header()->maxFps.store(m_fps);
    // A duration given by the player wins over the file's own: without one, 300 frames at 30 fps
    // make 10000 ms.
    const double camDuration = durationMs > 0 ? durationMs : props.frameCount * 1000.0 / m_fps;
    const double shared = m_area.header()->durationMs.load();
    // The shortest camera sets the common length: 10000 ms after a shared 8000 leaves 8000.
    const double duration = shared < 0 ? camDuration : std::min(shared, camDuration);
    m_area.header()->durationMs.store(duration);
    m_playableMs = duration;
}

void SyncVideoDecoderService::removeCamera(const QString& cameraId) {
    const auto it =
        std::find_if(m_cams.begin(), m_cams.end(), [&](const auto& c) { return c->cameraId == cameraId; });
    if (it != m_cams.end()) {
        m_cams.erase(it);
        m_area.removeFirstFrame(cameraId);
    } else {
        log::warning("video_service: _cmd_remove_source: Video source for camera {} not found.", cameraId);
    }
    if (m_cams.empty())
        reset();
}

// The active queue changes even when no camera was open, so later sets go to the queue the player
// named.
void SyncVideoDecoderService::removeAllSources(int queueIndex) {
    while (!m_cams.empty())
        removeCamera(m_cams.front()->cameraId);
    m_activeQueue = queueIndex;
}

// Expects a message already checked by handle(). The first frames are published before the reply
// is sent, so a player that waits for the reply finds them in place. The reply carries the snapped
// position, which can be lower than the one asked for.
void SyncVideoDecoderService::seek(const QJsonObject& message) {
    log::info("_cmd_seek : {}", QJsonDocument(message).toJson(QJsonDocument::Compact));
    const double snapped = snapToGrid(message.value(QStringLiteral("position")).toDouble(), m_fps);
    m_activeQueue = message.value(QStringLiteral("frames_queue_index")).toInt();
    showFramesAt(snapped);
    QJsonObject reply{{QStringLiteral("cmd"), int(CommandService::UPDATE_CAM_FRAMES)},
                      {QStringLiteral("timestampMs"), snapped}};
    if (!sendMessage(m_channel, reply))
        log::warning("Cannot send the seek reply: the command channel is closed");
    m_timestampMs = snapped;
    log::info("Seeked to position: {}", snapped);
}

// Shows the frame at this stream position for each camera, shifted by its delay. The readers are
// left one frame further on, so playback continues with the following frame.
void SyncVideoDecoderService::showFramesAt(double positionMs) {
    // All cameras side by side.
    retuneThreads();
    const int n = int(m_cams.size());
    std::vector<FrameRef> refs(size_t(n), FrameRef{});
    std::vector<char> ok(size_t(n), 0);
    m_pool->run(n, [&](int i) {
        CamVideoCapture& cam = *m_cams[size_t(i)];
        cam.capture->seekMs(positionMs + cam.delayMs);
        if (cam.capture->readFrame(cam.bgr) && convertToSlot(cam, refs[size_t(i)]))
            ok[size_t(i)] = 1;
    });
    // Published after all cameras are done, from this one thread. A camera that could not be read
    // or had no slot keeps the first frame it had before.
    for (int i = 0; i < n; ++i)
        if (ok[size_t(i)])
            m_area.setFirstFrame(refs[size_t(i)].cameraId, refs[size_t(i)].slot, refs[size_t(i)].width,
                                 refs[size_t(i)].height);
}

} // namespace vorn::decoder
