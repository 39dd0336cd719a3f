#include "FileIo.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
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

std::string readWholeFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw FileError(path + ": is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileError(path + ": cannot open for reading: " + reason());
    std::string content;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size > 0) {
        content.resize(std::size_t(size));
        in.seekg(0);
        in.read(content.data(), size);
    }
    if (in.bad() || (size > 0 && in.gcount() != size))
        throw FileError(path + ": read error: " + reason());
    return content;
}

// Read, not mapped: a file that another program truncates while we read it must give an error or a
// short read, never a bus error. The buffer is left uninitialised; read() fills it.
FileBuffer::FileBuffer(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError(path + ": cannot open for reading: " + reason());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw FileError(path + ": cannot read: " + reason());
    if (S_ISDIR(st.st_mode))
        throw FileError(path + ": is a folder, not a file");
    std::size_t capacity = std::size_t(st.st_size) + 1; // one more byte tells whether the file grew
    m_data.reset(new std::uint8_t[capacity]);
    while (true) {
        const ssize_t n = ::read(fd, m_data.get() + m_size, capacity - m_size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(path + ": read error: " + reason());
        }
        if (n == 0)
            break;
        m_size += std::size_t(n);
        if (m_size == capacity) { // the file grew while we read it
            capacity *= 2;
            std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[capacity]);
            std::memcpy(bigger.get(), m_data.get(), m_size);
            m_data = std::move(bigger);
        }
    }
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
