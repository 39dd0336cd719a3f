#pragma once
// Whole-file reads and atomic whole-file writes, shared by the codecs of this library.

#include "FileLimits.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn::formats {

// An unreadable or unwritable file; the message names the file and the system's reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Readers open regular files only, and never block doing it: the file is opened with O_NONBLOCK (a FIFO
// without a writer would otherwise hang the open) and checked with fstat before anything is read, so
// a FIFO, a device or a folder is refused, and so is a file larger than its kind allows.
class RegularFile {
public:
    RegularFile(const std::string& path, FileKind kind); // throws FileError
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    int fd() const { return m_fd; }
    std::uint64_t size() const { return m_size; }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// The same checks for a file that a library opens by its path itself; throws FileError.
void checkRegularFile(const std::string& path, FileKind kind);

std::string readWholeFile(const std::string& path, FileKind kind);

// The bytes of a whole file, read without the extra pass that zero-filling a string would cost.
class FileBuffer {
public:
    FileBuffer(const std::string& path, FileKind kind); // throws FileError
    const std::uint8_t* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
};

// Writes data to a temporary file in the target's folder, flushes it to disk and renames it over the
// target, so that readers see the old file or the new one and never a part. On failure the temporary
// file is removed and the old file stays as it was. A new file gets the usual permissions (0666 less the
// umask); an existing file keeps its permission bits.
void writeFileAtomically(const std::string& path, std::string_view data);

// Temporary names are the target's name, TempMarker, then "<host>-<pid>-<counter>-<random>": whoever
// finds one left behind can tell whether its writer still runs.
inline constexpr const char* TempMarker = ".tmp-";
std::string temporaryNameFor(const std::string& target);
// True for a name made by temporaryNameFor on this host whose process no longer runs (its write can
// never complete). Names of other hosts, of live processes, and every other name give false.
bool isAbandonedTemporaryName(const std::string& fileName);

} // namespace vorn::formats
