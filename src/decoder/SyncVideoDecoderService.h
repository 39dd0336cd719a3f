#pragma once
// The decoder process's loop: one open video per camera, all advanced together at the take's frame
// rate, every frame scaled and converted to RGBA straight into a shared slot, each frame set put into
// the active frame queue. Commands are handled between two frame sets only. The cameras of one step
// are decoded and converted side by side on a small pool; while not playing, the loop sleeps on the
// command channel and the wake descriptor.

#include "DecoderTransport.h"
#include "VideoFileReader.h"

#include <QJsonObject>
#include <QString>

#include <opencv2/core.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn::decoder {

struct CamVideoCapture {
    QString cameraId;
    std::unique_ptr<VideoFileReader> capture;
    double delayMs = 0;
    cv::Mat bgr;   // the decoded picture, reused
    cv::Mat small; // the scaled picture, reused
    bool toldTooLarge = false;
};

// Runs a batch of jobs on a fixed set of threads and waits for all of them. Idle threads sleep.
class StepPool {
public:
    explicit StepPool(int threads);
    ~StepPool();
    void run(int count, const std::function<void(int)>& job);
    int size() const { return int(m_threads.size()) + 1; }

private:
    void worker();
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_done;
    const std::function<void(int)>* m_job = nullptr;
    int m_count = 0;
    int m_next = 0;
    int m_running = 0;
    unsigned m_batch = 0;
    bool m_quit = false;
};

class SyncVideoDecoderService {
public:
    SyncVideoDecoderService(SharedArea& area, int channelFd, int wakeFd);
    ~SyncVideoDecoderService();

    // The loop, until SignalIsStop or the player's end of the channel closes.
    void start();

    // The decoder threads per stream and the pool size for a number of cameras on `cores` cores.
    static int threadsPerStream(int cameras, int cores);
    static int poolThreads(int cameras, int cores);

private:
    // One turn of the loop: at most one message, then, while playing, one set of frames per period.
    void step();
    // False when the player closed the channel.
    bool receiveOneMessage();
    // The next time stamp, counted in whole frames.
    double nextTimestampMs() const;
    // Hands the set to the active queue (an end-of-stream item when ended); frees what is not sent.
    void queueFrames(const std::vector<FrameRef>& frames, bool slotMissing, bool ended);
    void rewindAfterEnd();
    void waitForWork();
    void handle(const QJsonObject& message);
    void addSource(const QString& cameraId, const QString& path, double delayMs, double durationMs);
    // The steps of addSource. A camera added again replaces its source; false when no room is left.
    bool makeRoomFor(const QString& cameraId);
    // The camera's reader on path, or null (logged) when it does not open.
    static std::unique_ptr<CamVideoCapture> openCamera(const QString& cameraId, const QString& path);
    // Large frames are shown smaller.
    void chooseScale(int frameWidth);
    // The shared duration is the shortest camera's; the frame rate the last added camera's.
    void publishTiming(const vorn::VideoStreamProps& props, double durationMs);
    void removeCamera(const QString& cameraId);
    void removeAllSources(int queueIndex);
    void seek(const QJsonObject& message);
    // Every camera's frame at the position (plus its delay) becomes its shown frame.
    void showFramesAt(double positionMs);
    void reset();
    void positionAll(const std::function<double(const CamVideoCapture&)>& ms);
    void retuneThreads();
    // Decodes and converts the next frame of every camera into slots; returns the number of cameras,
    // in order of addition, that got one. `frames` holds the converted frames of those cameras, or
    // nothing when one of them found no free slot (`slotMissing`).
    int decodeAll(std::vector<FrameRef>& frames, bool& slotMissing);
    // Scales and converts cam.bgr into a new slot; false when no slot is free or the frame does not fit.
    bool convertToSlot(CamVideoCapture& cam, FrameRef& ref);
    void reportDrops();
    bool playing() const;

    SharedArea& m_area;
    int m_channel;
    int m_wake;
    bool m_channelClosed = false;
    std::vector<std::unique_ptr<CamVideoCapture>> m_cams;
    int m_activeQueue = 0;
    double m_fps = 1;
    double m_scale = 0.25;
    double m_timestampMs = 0;
    double m_playableMs = 0;
    long long m_steps = 0;
    int m_cores = 1;
    std::unique_ptr<StepPool> m_pool;
    std::uint32_t m_reportedQueueDrops = 0;
    std::uint32_t m_reportedSlotDrops = 0;
    bool m_wasPlaying = false;
};

} // namespace vorn::decoder
