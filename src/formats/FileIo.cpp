#include "FileIo.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorn::formats {

namespace {

std::string reason() {
    return std::strerror(errno);
}

// Closes the descriptor and removes the temporary file unless the write completed.
struct TempFile {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~TempFile() {
        if (fd >= 0)
            ::close(fd);
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }
};

// The host name as it may stand in a file name: letters, digits and dots; anything else (the "-" that
// separates the parts of a temporary name included) becomes "_".
std::string hostForName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0')
        return "localhost";
    std::string host(buf);
    for (char& c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.')
            c = '_';
    return host;
}

const std::string& thisHost() {
    static const std::string host = hostForName();
    return host;
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.size() <= 18 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string temporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return target + TempMarker + thisHost() + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(rng() % 1000000007u);
}

bool isAbandonedTemporaryName(const std::string& fileName) {
    const auto at = fileName.rfind(TempMarker);
    if (at == std::string::npos || at == 0)
        return false;
    // <host>-<pid>-<counter>-<random>; the host holds no "-".
    std::vector<std::string> parts;
    std::size_t from = at + std::strlen(TempMarker);
    while (true) {
        const auto dash = fileName.find('-', from);
        parts.push_back(fileName.substr(from, dash == std::string::npos ? std::string::npos : dash - from));
        if (dash == std::string::npos)
            break;
        from = dash + 1;
    }
    if (parts.size() != 4 || parts[0].empty() || !allDigits(parts[1]) || !allDigits(parts[2]) ||
        !allDigits(parts[3]))
        return false;
    // Another machine's writer (a shared folder) cannot be asked whether it still runs: its files stay.
    if (parts[0] != thisHost())
        return false;
    const long long pid = std::stoll(parts[1]);
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid_t(pid) == ::getpid())
        return false;
    // EPERM means the process exists under another user: still running.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

namespace {

std::string tempName(const std::string& target) {
    return temporaryNameFor(target);
}

} // namespace

RegularFile::RegularFile(const std::string& path, FileKind kind) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0)
        throw FileError(path + ": cannot open for reading: " + reason());
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        const std::string why = reason();
        ::close(m_fd);
        throw FileError(path + ": cannot read: " + why);
    }
    std::string refusal;
    if (S_ISDIR(st.st_mode))
        refusal = "is a folder, not a file";
    else if (S_ISFIFO(st.st_mode))
        refusal = "is a pipe (FIFO), not a regular file";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        refusal = "is a device, not a regular file";
    else if (S_ISSOCK(st.st_mode))
        refusal = "is a socket, not a regular file";
    else if (!S_ISREG(st.st_mode))
        refusal = "is not a regular file";
    else if (std::uint64_t(st.st_size) > maxFileBytes(kind))
        refusal = "is too large for its kind (" + std::string(fileKindLimit(kind).name) +
                  "): " + std::to_string(st.st_size) + " bytes, at most " + byteSizeText(maxFileBytes(kind));
    if (!refusal.empty()) {
        ::close(m_fd);
        throw FileError(path + ": " + refusal);
    }
    m_size = std::uint64_t(st.st_size);
}

RegularFile::~RegularFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void checkRegularFile(const std::string& path, FileKind kind) {
    RegularFile f(path, kind);
}

// Read, not mapped: a file that another program truncates while we read it must give an error or a
// short read, never a bus error. The buffer is left uninitialised; read() fills it. A file that grows
// while we read it is read up to its kind's limit and refused beyond.
FileBuffer::FileBuffer(const std::string& path, FileKind kind) {
    RegularFile file(path, kind);
    const std::uint64_t limit = maxFileBytes(kind);
    std::size_t capacity = std::size_t(file.size()) + 1; // one more byte tells whether the file grew
    m_data.reset(new std::uint8_t[capacity]);
    while (true) {
        const ssize_t n = ::read(file.fd(), m_data.get() + m_size, capacity - m_size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(path + ": read error: " + reason());
        }
        if (n == 0)
            break;
        m_size += std::size_t(n);
        if (m_size > limit)
            throw FileError(path + ": grew while it was read past the " + byteSizeText(limit) +
                            " its kind (" + fileKindLimit(kind).name + ") may have");
        if (m_size == capacity) { // the file grew while we read it
            capacity = std::size_t(std::min<std::uint64_t>(std::uint64_t(capacity) * 2, limit + 1));
            std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[capacity]);
            std::memcpy(bigger.get(), m_data.get(), m_size);
            m_data = std::move(bigger);
        }
    }
}

std::string readWholeFile(const std::string& path, FileKind kind) {
    const FileBuffer buffer(path, kind);
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

void writeFileAtomically(const std::string& path, std::string_view data) {
    if (path.empty())
        throw FileError("cannot write a file with an empty path");
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode))
        throw FileError(path + ": is a folder, not a file");

    TempFile tmp;
    for (int attempt = 0; attempt < 100 && tmp.fd < 0; ++attempt) {
        tmp.path = tempName(path);
        tmp.fd = ::open(tmp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (tmp.fd < 0 && errno != EEXIST) {
            const std::string why = reason();
            tmp.path.clear();
            throw FileError(path + ": cannot create a temporary file beside it: " + why);
        }
    }
    if (tmp.fd < 0) {
        tmp.path.clear();
        throw FileError(path + ": cannot create a temporary file beside it");
    }
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(tmp.fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(path + ": write error: " + reason());
        }
        p += n;
        left -= std::size_t(n);
    }
    if (existed)
        ::fchmod(tmp.fd, old.st_mode & 07777);
    if (::fsync(tmp.fd) != 0)
        throw FileError(path + ": cannot flush to disk: " + reason());
    if (::close(tmp.fd) != 0) {
        tmp.fd = -1;
        throw FileError(path + ": write error on close: " + reason());
    }
    tmp.fd = -1;
    if (::rename(tmp.path.c_str(), path.c_str()) != 0)
        throw FileError(path + ": cannot replace the file: " + reason());
    tmp.keep = true;
    // The rename itself reaches the disk with the folder's entry; best effort, the file is whole either way.
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace vorn::formats
