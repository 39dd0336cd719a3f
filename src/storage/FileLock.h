#pragma once
// Advisory locks between processes that share a project, on a lock file per thing locked: a take being
// processed, the project while it writes a project-wide file. They are open-file-description locks
// (fcntl F_OFD_SETLK), so the system drops one when its holder closes the file or ends in any way, a crash
// included: there is never a stale lock to clean up. The holder writes its host, process id and start time
// into the file, for the messages that name it.

#include <QString>

#include <memory>
#include <optional>

namespace vorn {

struct LockHolder {
    QString host;
    qint64 pid = 0;
    QString since; // getCurrentDate form

    // "process 1234 on host-a" ("another process" when the holder has not written its name yet).
    QString describe() const;
    // The holder is this very process.
    bool isThisProcess() const;
};

class FileLock {
public:
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock(); // releases the lock

    // Takes the lock at once or not at all. Null when another holds it (*heldBy then names the holder).
    // Throws std::runtime_error when the lock file cannot be made or is not a regular file.
    static std::unique_ptr<FileLock> tryLock(const QString& path,
                                             std::optional<LockHolder>* heldBy = nullptr);
    // As tryLock, trying again until timeoutMs have passed: for the short project lock.
    static std::unique_ptr<FileLock> lockWithin(const QString& path, int timeoutMs,
                                                std::optional<LockHolder>* heldBy = nullptr);
    // Who holds the lock now (this process included), without taking it; nullopt when nobody does or the
    // lock file does not exist.
    static std::optional<LockHolder> holderOf(const QString& path);

    QString path() const { return m_path; }

    // Where the locks of a take and of a project live.
    static QString takeLockPath(const QString& takeDir);       // <take>/.take.lock
    static QString projectLockPath(const QString& projectDir); // <project>/.meta/project.lock

private:
    FileLock(int fd, QString path);
    int m_fd;
    QString m_path;
};

// The take locks of this process, counted: the command line holds its takes from the start, the runs
// front each take from its queueing to its run's end, and the lock goes when the last of them lets go.
class TakeLocks {
public:
    // Takes the take folder's lock, or counts it once more when this process holds it. nullopt when it is
    // held now; otherwise the other holder. Throws std::runtime_error when the lock file cannot be made.
    static std::optional<LockHolder> acquire(const QString& takeDir);
    // One count less; the last frees the lock. Nothing when this process does not hold it.
    static void release(const QString& takeDir);
    static bool isHeldHere(const QString& takeDir);
};

} // namespace vorn
