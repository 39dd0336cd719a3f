#pragma once
// The link between the player and the decoder process: one shared-memory area and two descriptors,
// all made by the player and inherited by the decoder at its start.
//
// - The command channel is a Unix socket pair of kind SOCK_SEQPACKET: message-oriented, both ways,
//   one compact JSON object per message. Its closing on the player's side ends the decoder.
// - A wake descriptor (eventfd): the player writes it when it changes a shared flag, so that a decoder
//   that is not playing sleeps in poll() on the channel and this descriptor, and costs no CPU.
// - The shared area (memfd) holds the shared values, the four frame queues and the frame slots:
//   every frame crosses the boundary once, already scaled and RGBA, written by the decoder into a free
//   slot. A queue item or a first frame names its slots; the reader copies a frame out and then frees
//   its slot, so that a slot is reused only once its frame has been copied.
//
// The queues have one writer (the decoder) and one reader (the player) each, room for 4 items, and
// never block the writer: a full queue, or no free slot, drops the frame set and counts the drop.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <pthread.h>

namespace vorn::decoder {

constexpr int kNumQueues = 4;
constexpr int kQueueCapacity = 4;
constexpr int kMaxCameras = 32;
constexpr int kCameraIdBytes = 64;           // with its terminating zero
constexpr std::uint32_t kMagic = 0x564e4443; // "VNDC"
constexpr std::uint32_t kLayoutVersion = 2;
constexpr int kMaxMessageBytes = 64 * 1024;

// Message kinds ("cmd"): player to decoder.
enum class Command { SEEK = 1, ADD_SOURCE = 2, REMOVE_SOURCE = 3, REMOVE_ALL_SOURCES = 4 };
// Decoder to player.
enum class CommandService { UPDATE_CAM_FRAMES = 1 };

enum class SharedValues { SignalIsPlaying, SignalIsStop, SignalIsLooping, FistFrames, DurationMs, MaxFps };

// One frame in a slot: RGBA, 4 bytes per pixel, rows without padding.
struct FrameRef {
    char cameraId[kCameraIdBytes];
    std::int32_t slot;
    std::int32_t width;
    std::int32_t height;
    // In FistFrames: the decoder's active queue when it wrote the frame, so that the player can tell a
    // frame of the take it reads from one written before its last queue switch.
    std::int32_t queue;
};

struct QueueItem {
    double timestampMs;
    std::int32_t count; // 0 with time stamp -1: the end of the stream
    FrameRef frames[kMaxCameras];
};

struct FrameQueue {
    alignas(64) std::atomic<std::uint32_t> head; // next item to read (reader only)
    alignas(64) std::atomic<std::uint32_t> tail; // next item to write (writer only); futex word
    std::atomic<std::uint32_t> drops;
    QueueItem items[kQueueCapacity];
};

struct SharedHeader {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t numSlots;
    std::uint32_t slotBytes;
    std::uint64_t slotsOffset;

    std::atomic<std::uint32_t> signalIsPlaying;
    std::atomic<std::uint32_t> signalIsStop;
    std::atomic<std::uint32_t> signalIsLooping;
    std::atomic<double> durationMs;
    std::atomic<double> maxFps;
    std::atomic<std::uint32_t> slotDrops; // frame sets dropped for want of a free slot

    // FistFrames: guarded by the robust, process-shared mutex; an entry with an empty camera id is free.
    pthread_mutex_t firstFramesLock;
    FrameRef firstFrames[kMaxCameras];

    FrameQueue queues[kNumQueues];
    // 0: free, 1: held (being written, in a queue item or a first frame)
    std::atomic<std::uint32_t> slotState[1]; // numSlots entries
};

static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// A mapping of the shared area. The player creates it; the decoder attaches to the inherited descriptor.
class SharedArea {
public:
    SharedArea() = default;
    ~SharedArea();
    SharedArea(const SharedArea&) = delete;
    SharedArea& operator=(const SharedArea&) = delete;

    // A new area of `numSlots` slots of `slotBytes` each, initialised; false with errorString().
    bool create(std::uint32_t numSlots, std::uint32_t slotBytes);
    // Maps an area made by create() from its descriptor (taken over) and checks its layout.
    bool attach(int fd);
    int fd() const { return m_fd; }
    QString errorString() const { return m_error; }

    SharedHeader* header() const { return m_header; }
    std::uint8_t* slotData(int slot) const;
    std::uint32_t slotBytes() const { return m_header ? m_header->slotBytes : 0; }

    // A free slot taken for writing, or -1 when none is free.
    int takeSlot();
    void freeSlot(int slot);
    int freeSlotCount() const;

    // Writer side: appends the item when the queue has room; false (and a counted drop) when full.
    bool push(int queue, const QueueItem& item);
    // Reader side: takes the oldest item, waiting up to `timeoutMs` (0: not at all); false when none.
    bool pop(int queue, QueueItem& item, int timeoutMs);

    // FistFrames, under the lock. set() frees the slot of a frame it replaces.
    void setFirstFrame(const char* cameraId, int slot, int width, int height, int queue);
    void removeFirstFrame(const QString& cameraId);
    void clearFirstFrames();

    class FirstFramesLock {
    public:
        explicit FirstFramesLock(SharedHeader* h);
        ~FirstFramesLock();

    private:
        SharedHeader* m_h;
    };

private:
    bool map(std::size_t size);
    int m_fd = -1;
    void* m_base = nullptr;
    std::size_t m_size = 0;
    SharedHeader* m_header = nullptr;
    QString m_error;
};

std::size_t headerBytes(std::uint32_t numSlots);

// Copies a camera id into a fixed field; false when it is empty or too long.
bool putCameraId(char (&dst)[kCameraIdBytes], const QString& id);
QString cameraIdOf(const FrameRef& ref);

// One message on the channel: a compact JSON object. send() never blocks for long (the socket is
// blocking with a send time-out); receive() with timeoutMs 0 only takes what is waiting.
bool sendMessage(int fd, const QJsonObject& message);
enum class ReceiveResult { Message, Nothing, Closed, Invalid };
ReceiveResult receiveMessage(int fd, QJsonObject& message, int timeoutMs);

// Wake descriptor.
void wake(int fd);
void drainWake(int fd);

} // namespace vorn::decoder
