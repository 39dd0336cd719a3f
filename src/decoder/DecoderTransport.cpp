/*
 * Carries frames and messages between two processes. A sealed memory file holds the header, the
 * frame queues, the first-frame table and the pixel slots; a packet socket carries JSON, and an
 * event descriptor wakes the other side. One process calls create() and the other attach() with
 * the inherited descriptor. A slot is claimed by takeSlot(), filled, then named in push() or
 * setFirstFrame(), and returned with freeSlot() by whoever reads or replaces it. Slot states and
 * queue positions are atomics, while the first-frame table has a mutex that works across
 * processes.
 */
#include "DecoderTransport.h"

#include <QJsonDocument>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn::decoder {

namespace {

constexpr std::size_t kPage = 4096;

// Rounds up to a multiple: 100 to 64 gives 163 / 64 * 64 = 128, and an exact multiple stays as it
// is.
std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

QString sysError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The private futex variant must not be used here, since the waiter may be in another process.
void futexWake(std::atomic<std::uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// The kernel sleeps only while the word still equals `expected`, so a push just before the call is
// not missed. 1500 ms becomes 1 s and 500000000 ns.
void futexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, int timeoutMs) {
    timespec ts{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT, expected, &ts, nullptr, 0);
}

long long nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

// Rounded to whole pages so that the first slot starts on a page border. attach() computes the
// same value to check the layout, so both programs must agree on SharedHeader.
std::size_t headerBytes(std::uint32_t numSlots) {
    return roundUp(offsetof(SharedHeader, slotState) + sizeof(std::atomic<std::uint32_t>) * numSlots, kPage);
}

SharedArea::~SharedArea() {
    if (m_base)
        munmap(m_base, m_size);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SharedArea::map(std::size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED) {
        m_error = sysError("mmap");
        return false;
    }
    m_base = p;
    m_size = size;
    m_header = static_cast<SharedHeader*>(p);
    return true;
}

bool SharedArea::create(std::uint32_t numSlots, std::uint32_t slotBytes) {
    if (numSlots == 0 || slotBytes == 0 || numSlots > 100000) {
        m_error = QStringLiteral("invalid slot layout");
        return false;
    }
    m_fd = int(syscall(SYS_memfd_create, "vornia-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (m_fd < 0) {
        m_error = sysError("memfd_create");
        return false;
    }
    const std::size_t slotsOffset = headerBytes(numSlots);
    // With 288 slots of 2 MiB the pixels take 603979776 bytes after the header.
    const std::size_t size = slotsOffset + std::size_t(numSlots) * roundUp(slotBytes, 64);
    if (ftruncate(m_fd, off_t(size)) != 0) {
        m_error = sysError("ftruncate");
        return false;
    }
    // The size is fixed from here on: neither side can shrink the area under the other's mapping.
    fcntl(m_fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    if (!map(size))
        return false;
    // The memory is zero: every atomic starts at 0 (all slots free, all queues empty).
    SharedHeader* h = m_header;
    h->magic = kMagic;
    h->version = kLayoutVersion;
    h->numSlots = numSlots;
    h->slotBytes = std::uint32_t(roundUp(slotBytes, 64));
    h->slotsOffset = slotsOffset;
    h->durationMs.store(-1);
    h->maxFps.store(1);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Shared, because both processes lock it; robust, so that a process killed while holding it
    // does not block the other for good.
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&h->firstFramesLock, &attr);
    pthread_mutexattr_destroy(&attr);
    return true;
}

bool SharedArea::attach(int fd) {
    // Takes over the descriptor: the destructor closes it, even when attaching fails.
    m_fd = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        m_error = sysError("fstat");
        return false;
    }
    const std::size_t size = std::size_t(st.st_size);
    // Checked before mapping, as reading header fields beyond the end of the file would raise
    // SIGBUS.
    if (size < sizeof(SharedHeader)) {
        m_error = QStringLiteral("shared area too small");
        return false;
    }
    if (!map(size))
        return false;
    const SharedHeader* h = m_header;
    if (h->magic != kMagic || h->version != kLayoutVersion || h->numSlots == 0 ||
        h->slotsOffset != headerBytes(h->numSlots) ||
        h->slotsOffset + std::size_t(h->numSlots) * h->slotBytes > size) {
        m_error = QStringLiteral("shared area of another layout");
        return false;
    }
    return true;
}

// Does not check the index, so a slot number read from shared memory must be checked by the caller
// first.
std::uint8_t* SharedArea::slotData(int slot) const {
    return static_cast<std::uint8_t*>(m_base) + m_header->slotsOffset +
           std::size_t(slot) * m_header->slotBytes;
}

// The exchange from 0 to 1 lets only one caller win a slot. Its acquire order pairs with the
// release in freeSlot(), so the last reader is done before the slot is refilled. Gives -1 when all
// are taken.
int SharedArea::takeSlot() {
    for (std::uint32_t i = 0; i < m_header->numSlots; ++i) {
        std::uint32_t expected = 0;
        if (m_header->slotState[i].compare_exchange_strong(expected, 1, std::memory_order_acquire))
            return int(i);
    }
    return -1;
}

void SharedArea::freeSlot(int slot) {
    if (slot >= 0 && std::uint32_t(slot) < m_header->numSlots)
        m_header->slotState[slot].store(0, std::memory_order_release);
}

int SharedArea::freeSlotCount() const {
    int n = 0;
    for (std::uint32_t i = 0; i < m_header->numSlots; ++i)
        n += m_header->slotState[i].load() == 0;
    return n;
}

// Meant for one producer per queue, as tail is advanced without an exchange. On a full queue the
// item is counted as dropped and its slots are not freed here, so they remain the caller's.
bool SharedArea::push(int queue, const QueueItem& item) {
    FrameQueue& q = m_header->queues[queue];
    const std::uint32_t tail = q.tail.load(std::memory_order_relaxed);
    const std::uint32_t head = q.head.load(std::memory_order_acquire);
    if (tail - head >= std::uint32_t(kQueueCapacity)) {
        q.drops.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    QueueItem& dst = q.items[tail % kQueueCapacity];
    dst.timestampMs = item.timestampMs;
    dst.count = item.count;
    std::memcpy(dst.frames, item.frames, sizeof(FrameRef) * std::size_t(std::max(0, item.count)));
    // Published only after the item is complete; the release order makes its contents visible to a
    // pop() that sees the new tail.
    q.tail.store(tail + 1, std::memory_order_release);
    futexWake(&q.tail);
    return true;
}

// Needs a single consumer per queue, or two could take the same item. With timeout 0 it looks once
// and returns without sleeping.
bool SharedArea::pop(int queue, QueueItem& item, int timeoutMs) {
    FrameQueue& q = m_header->queues[queue];
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
        const std::uint32_t head = q.head.load(std::memory_order_relaxed);
        const std::uint32_t tail = q.tail.load(std::memory_order_acquire);
        if (tail != head) {
            const QueueItem& src = q.items[head % kQueueCapacity];
            item.timestampMs = src.timestampMs;
            // The count comes from shared memory and sets the copy length, so it is limited to
            // what item.frames can hold.
            item.count = std::clamp(src.count, 0, kMaxCameras);
            std::memcpy(item.frames, src.frames, sizeof(FrameRef) * std::size_t(item.count));
            q.head.store(head + 1, std::memory_order_release);
            return true;
        }
        // Computed anew after each wake-up, so early wake-ups do not extend the total wait.
        const long long left = deadline - nowMs();
        if (left <= 0)
            return false;
        futexWait(&q.tail, tail, int(left));
    }
}

SharedArea::FirstFramesLock::FirstFramesLock(SharedHeader* h)
    : m_h(h) {
    // A holder that died leaves the table as it was; every write to it is a single entry, so it stays
    // usable.
    if (pthread_mutex_lock(&h->firstFramesLock) == EOWNERDEAD)
        pthread_mutex_consistent(&h->firstFramesLock);
}

SharedArea::FirstFramesLock::~FirstFramesLock() {
    pthread_mutex_unlock(&m_h->firstFramesLock);
}

// Takes over `slot` in every case: it replaces the camera's old slot, which is freed, goes into an
// empty entry, or is freed at once when the table is full.
void SharedArea::setFirstFrame(const char* cameraId, int slot, int width, int height, int queue) {
    FirstFramesLock lock(m_header);
    FrameRef* freeEntry = nullptr;
    for (FrameRef& e : m_header->firstFrames) {
        if (e.cameraId[0] && std::strncmp(e.cameraId, cameraId, kCameraIdBytes) == 0) {
            freeSlot(e.slot);
            e.slot = slot;
            e.width = width;
            e.height = height;
            e.queue = queue;
            return;
        }
        if (!e.cameraId[0] && !freeEntry)
            freeEntry = &e;
    }
    if (!freeEntry) {
        freeSlot(slot);
        return;
    }
    std::strncpy(freeEntry->cameraId, cameraId, kCameraIdBytes - 1);
    freeEntry->cameraId[kCameraIdBytes - 1] = 0;
    freeEntry->slot = slot;
    freeEntry->width = width;
    freeEntry->height = height;
    freeEntry->queue = queue;
}

void SharedArea::removeFirstFrame(const QString& cameraId) {
    FirstFramesLock lock(m_header);
    for (FrameRef& e : m_header->firstFrames) {
        if (e.cameraId[0] && cameraIdOf(e) == cameraId) {
            freeSlot(e.slot);
            e = FrameRef{};
        }
    }
}

void SharedArea::clearFirstFrames() {
    FirstFramesLock lock(m_header);
    for (FrameRef& e : m_header->firstFrames) {
        if (e.cameraId[0])
            freeSlot(e.slot);
        e = FrameRef{};
    }
}

bool putCameraId(char (&dst)[kCameraIdBytes], const QString& id) {
    const QByteArray u = id.toUtf8();
    // An id that does not fit with its closing zero is refused, not cut, since two long ids could
    // become equal once shortened.
    if (u.isEmpty() || u.size() >= kCameraIdBytes || u.contains('\0'))
        return false;
    std::memset(dst, 0, kCameraIdBytes);
    std::memcpy(dst, u.constData(), std::size_t(u.size()));
    return true;
}

QString cameraIdOf(const FrameRef& ref) {
    // The bounded length keeps the read inside the field even without a closing zero.
    return QString::fromUtf8(ref.cameraId, int(strnlen(ref.cameraId, kCameraIdBytes)));
}

bool sendMessage(int fd, const QJsonObject& message) {
    const QByteArray data = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (data.size() > kMaxMessageBytes)
        return false;
    for (;;) {
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and by default end
        // the process.
        const ssize_t n = ::send(fd, data.constData(), std::size_t(data.size()), MSG_NOSIGNAL);
        if (n == data.size())
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

ReceiveResult receiveMessage(int fd, QJsonObject& message, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return ReceiveResult::Closed;
    if (rc == 0)
        return ReceiveResult::Nothing;
    // Hang-up or error with no data left; messages still queued set POLLIN and are read first.
    if (!(p.revents & POLLIN))
        return ReceiveResult::Closed;
    QByteArray buf(kMaxMessageBytes + 1, Qt::Uninitialized);
    ssize_t n;
    do {
        // MSG_TRUNC makes recv() return the packet's real length, so an oversized message is
        // noticed instead of being parsed cut off.
        n = ::recv(fd, buf.data(), std::size_t(buf.size()), MSG_DONTWAIT | MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN ? ReceiveResult::Nothing : ReceiveResult::Closed;
    if (n == 0)
        return ReceiveResult::Closed; // the other end closed: end of file on a packet socket
    if (n > kMaxMessageBytes)
        return ReceiveResult::Invalid;
    buf.truncate(qsizetype(n));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(buf, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return ReceiveResult::Invalid;
    message = doc.object();
    return ReceiveResult::Message;
}

// An event descriptor takes 8-byte values and adds them up: three wakes make 3, and a single
// drainWake() brings it back to 0.
void wake(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

void drainWake(int fd) {
    std::uint64_t v;
    // With the non-blocking descriptor made in DecoderLink::start(), a drain with no wake pending
    // returns at once.
    [[maybe_unused]] const ssize_t n = ::read(fd, &v, sizeof v);
}

} // namespace vorn::decoder
