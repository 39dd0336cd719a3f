#pragma once
// The player's side of the link to the decoder process: it makes the command channel, the wake
// descriptor and the shared area, starts vornia-decoder fresh with them, sends commands, reads frame
// sets and first frames (copying each frame out of its slot, after which the slot is free again) and
// shuts the process down. Used from one thread (the GUI thread).

#include "DecoderTransport.h"

#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

namespace vorn::decoder {

// A frame in its slot, valid only inside the consumer it is given to.
struct FrameView {
    QString cameraId;
    int width = 0;
    int height = 0;
    const uchar* rgba = nullptr; // width × 4 bytes per row, no padding
};

struct FrameSet {
    double timestampMs = 0;
    QMap<QString, QImage> frames; // RGBA8888 copies; empty with time stamp -1: the end of the stream
    bool isEnd() const { return frames.isEmpty() && timestampMs < 0; }
};

class DecoderLink {
public:
    // Frame slots: every frame queue item and first frame of every camera, with room to spare. A slot
    // holds a scaled frame (a 2999-pixel-wide video scales to 750 pixels; a 1080p one to 480x270).
    static constexpr std::uint32_t kDefaultSlots = 24 * 12;
    static constexpr std::uint32_t kDefaultSlotBytes = 2 * 1024 * 1024;

    DecoderLink();
    ~DecoderLink();
    DecoderLink(const DecoderLink&) = delete;
    DecoderLink& operator=(const DecoderLink&) = delete;

    // Makes the channel, the wake descriptor and the shared values, and starts the decoder program
    // (default: vornia-decoder beside this program) with its log in `logDir` (none when empty). False,
    // with errorString(), when any of it fails.
    bool start(const QString& logDir, const QString& program = QString(),
               std::uint32_t numSlots = kDefaultSlots, std::uint32_t slotBytes = kDefaultSlotBytes);
    bool isRunning() const;
    qint64 processId() const;
    // The decoder process while it is started (its finished() tells that it ended), or null.
    QProcess* process() const { return m_process.get(); }
    QString errorString() const { return m_error; }
    // Sets SignalIsStop, closes the channel, flushes every queue, and waits up to `waitMs` for the
    // process to end (killing it after that).
    void shutdown(int waitMs = 3000);

    // Commands; false when the channel is closed.
    bool seek(double positionMs, int queueIndex);
    bool addSource(const QString& cameraId, const QString& source, double delayMs, double durationMs);
    bool removeSource(const QString& cameraId);
    bool removeAllSources(int queueIndex);
    bool send(const QJsonObject& message);
    // A message from the decoder (UPDATE_CAM_FRAMES), waiting up to `timeoutMs`; false when none came.
    bool receive(QJsonObject& message, int timeoutMs);

    // Shared values. Setting a flag wakes a decoder that is waiting.
    void setPlaying(bool playing);
    bool isPlayingFlag() const;
    void setStop();
    double durationMs() const;
    double maxFps() const;

    // The next frame set of a queue, waiting up to `timeoutMs`. The consumer sees each frame in its
    // slot and copies it out; the slots are freed after it returns. False when no set came in time.
    bool nextFrameSet(int queueIndex, int timeoutMs, double& timestampMs,
                      const std::function<void(const FrameView&)>& consume);
    bool nextFrameSet(int queueIndex, int timeoutMs, FrameSet& set);
    // Takes every waiting item of a queue without looking at it; returns how many.
    int flushQueue(int queueIndex);

    // FistFrames: copies (the entries stay), removal and clearing. With a queue index, only the frames
    // the decoder wrote while that queue was its active one.
    QMap<QString, QImage> firstFrames(int queueIndex = -1) const;
    // One camera's first frame; false when there is none (for that queue).
    bool firstFrame(const QString& cameraId, int queueIndex, QImage& frame) const;
    void removeFirstFrame(const QString& cameraId);
    void clearFirstFrames();

    // Counters of dropped frame sets, and the free slots (for tests and the benchmark).
    std::uint32_t queueDrops() const;
    std::uint32_t slotDrops() const;
    int freeSlots() const;

private:
    void closeChannel();
    std::unique_ptr<SharedArea> m_area;
    std::unique_ptr<QProcess> m_process;
    int m_channel = -1;
    int m_wake = -1;
    QString m_error;
};

} // namespace vorn::decoder
