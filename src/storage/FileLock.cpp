/*
 * Guards take and project folders against other processes with advisory locks on small files.
 * tryLock opens the file, locks it and then writes who holds it as JSON; destroying the FileLock
 * empties and closes the file, which gives the lock up. TakeLocks puts a count per take folder on
 * top, under one mutex, so that several users in this process share one file lock; an acquire that
 * returns nullopt needs one matching release.
 */
#include "FileLock.h"

#include "Dates.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

constexpr qint64 kMaxHolderBytes = 4096;

// Reads errno itself, so a caller that makes other calls after the failure must put the old value
// back first.
std::runtime_error osError(const QString& what, const QString& path) {
    return std::runtime_error(QStringLiteral("%1 %2: %3")
                                  .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)))
                                  .toStdString());
}

struct flock wholeFile(short type) {
    struct flock fl;
    // Open file description locks require l_pid to be 0, which the zeroing sees to.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // to the end, however long the file grows
    return fl;
}

// Opens the lock file; never follows a link and never blocks on a special file.
int openLockFile(const QString& path, bool create) {
    const QByteArray native = QFile::encodeName(path);
    const int flags = (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const int fd = ::open(native.constData(), flags, 0644);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::optional<LockHolder> readHolder(int fd) {
    char buf[kMaxHolderBytes];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    LockHolder h;
    if (n > 0) {
        try {
            const auto j = nlohmann::json::parse(buf, buf + n);
            h.host = QString::fromStdString(j.value("host", std::string()));
            h.pid = j.value("pid", qint64(0));
            h.since = QString::fromStdString(j.value("since", std::string()));
        } catch (const std::exception&) {
            // Half written by a holder that has just taken the lock: it is held all the same.
        }
    }
    return h;
}

} // namespace

QString LockHolder::describe() const {
    if (pid <= 0)
        return QStringLiteral("another process");
    return QStringLiteral("process %1 on %2").arg(pid).arg(host.isEmpty() ? QStringLiteral("?") : host);
}

// Process ids repeat across machines, so on a shared folder the pid alone would not do.
bool LockHolder::isThisProcess() const {
    return pid == qint64(::getpid()) && host == QSysInfo::machineHostName();
}

FileLock::FileLock(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path)) {}

FileLock::~FileLock() {
    // Emptying the file first keeps a reader from naming a holder that has gone.
    if (::ftruncate(m_fd, 0) != 0) {
        // Nothing to do: closing releases the lock whatever the file holds.
    }
    ::close(m_fd);
}

// Returns null only when the lock is already held; other failures throw.
std::unique_ptr<FileLock> FileLock::tryLock(const QString& path, std::optional<LockHolder>* heldBy) {
    if (heldBy)
        heldBy->reset();
    const int fd = openLockFile(path, true);
    if (fd < 0)
        throw osError(QStringLiteral("Cannot open the lock file"), path);
    struct flock fl = wholeFile(F_WRLCK);
    // The lock belongs to this open file, not to the process: a second tryLock on the path is
    // refused even within this process, and closing another descriptor of the file does not drop
    // it.
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        const int err = errno;
        if (err == EAGAIN || err == EACCES) {
            if (heldBy)
                *heldBy = readHolder(fd);
            ::close(fd);
            return nullptr;
        }
        ::close(fd);
        errno = err;
        throw osError(QStringLiteral("Cannot lock"), path);
    }
    const nlohmann::json j = {{"host", QSysInfo::machineHostName().toStdString()},
                              {"pid", qint64(::getpid())},
                              {"since", vorn::getCurrentDate().toStdString()}};
    const std::string body = j.dump() + "\n";
    // Emptied first, as a shorter record would otherwise leave the tail of an older one behind and
    // break the JSON.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, body.data(), body.size(), 0) != ssize_t(body.size())) {
        // The lock holds without the name; readers then say "another process".
    }
    return std::unique_ptr<FileLock>(new FileLock(fd, path));
}

std::unique_ptr<FileLock> FileLock::lockWithin(const QString& path, int timeoutMs,
                                               std::optional<LockHolder>* heldBy) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Tries once before looking at the clock, so a timeout of 0 still makes one attempt;
        // errors other than a held lock throw through.
        if (auto lock = tryLock(path, heldBy))
            return lock;
        if (deadline.hasExpired())
            return nullptr;
        QThread::msleep(10);
    }
}

std::optional<LockHolder> FileLock::holderOf(const QString& path) {
    const int fd = openLockFile(path, false);
    if (fd < 0)
        return std::nullopt;
    struct flock fl = wholeFile(F_WRLCK);
    std::optional<LockHolder> holder;
    // The query places no lock; it sets l_type to F_UNLCK when a write lock could be taken, so
    // another value means that somebody holds it, this process included.
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
        holder = readHolder(fd);
    ::close(fd);
    return holder;
}

namespace {

struct HeldTakeLock {
    std::unique_ptr<FileLock> lock;
    int count = 0;
};

std::mutex g_takeLocksMutex;
std::map<QString, HeldTakeLock>& heldTakeLocks() {
    static std::map<QString, HeldTakeLock> held;
    return held;
}

QString takeKey(const QString& takeDir) {
    // Makes one key of takes/a, takes/a/ and takes/./a, so that they share one count.
    return QDir::cleanPath(QFileInfo(takeDir).absoluteFilePath());
}

} // namespace

std::optional<LockHolder> TakeLocks::acquire(const QString& takeDir) {
    const QString key = takeKey(takeDir);
    std::lock_guard guard(g_takeLocksMutex);
    auto& held = heldTakeLocks();
    if (auto it = held.find(key); it != held.end()) {
        ++it->second.count;
        return std::nullopt;
    }
    std::optional<LockHolder> holder;
    auto lock = FileLock::tryLock(FileLock::takeLockPath(key), &holder);
    // Nullopt means success here, so a refusal without a known holder must still return an empty
    // LockHolder.
    if (!lock)
        return holder ? holder : LockHolder{};
    held[key] = HeldTakeLock{std::move(lock), 1};
    return std::nullopt;
}

void TakeLocks::release(const QString& takeDir) {
    const QString key = takeKey(takeDir);
    std::lock_guard guard(g_takeLocksMutex);
    auto& held = heldTakeLocks();
    auto it = held.find(key);
    if (it == held.end())
        return;
    // From 2 the count falls to 1 and the lock stays; from 1 it falls to 0 and erasing the entry
    // destroys the FileLock.
    if (--it->second.count <= 0)
        held.erase(it);
}

bool TakeLocks::isHeldHere(const QString& takeDir) {
    std::lock_guard guard(g_takeLocksMutex);
    return heldTakeLocks().count(takeKey(takeDir)) > 0;
}

QString FileLock::takeLockPath(const QString& takeDir) {
    return QDir(takeDir).filePath(QStringLiteral(".take.lock"));
}

QString FileLock::projectLockPath(const QString& projectDir) {
    return QDir(projectDir).filePath(QStringLiteral(".meta/project.lock"));
}

} // namespace vorn
