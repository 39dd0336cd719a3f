#pragma once
// Python pickle streams of protocols 2 to 5 as CPython 3 with NumPy writes them, for the engine's
// calibration and timing files.
//
// The reader is safe by construction: it builds only PyValue's types, resolves only the few NumPy and
// codec callables that arrays, scalars and bytes are pickled with, calls nothing else and rejects every
// other global, opcode or malformed stream with a PickleError that names the byte position.

#include "FileLimits.h"
#include "PyValue.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn::formats {

class PickleError : public std::runtime_error {
public:
    // The message reads "<detail> (at byte <position>)".
    PickleError(const std::string& detail, std::size_t position);
    explicit PickleError(const std::string& detail)
        : std::runtime_error(detail)
        , m_detail(detail) {}
    // Byte offset of the opcode at fault, or npos when the fault is not tied to one (a file error).
    std::size_t position() const { return m_position; }
    const std::string& detail() const { return m_detail; }

private:
    std::string m_detail;
    std::size_t m_position = std::string::npos;
};

struct PickleLimits {
    // Containers nested deeper than this are rejected (CPython's own pickler stops at about 1000).
    int maxDepth = 1000;
    // Largest int, in bytes of two's complement (Python's default limit for printing an int is 4300
    // digits, about 1800 bytes).
    std::size_t maxIntBytes = 4096;
    // Memo references let a small stream describe a value that is huge when walked as a tree (a list
    // holding itself twice, 30 times over: a billion items), which would exhaust anyone who prints or
    // writes it. The value, counted with every shared part in full (one per value plus the bytes of
    // texts, bytes and arrays), may exceed the stream's own length by at most this much.
    std::uint64_t maxExpansion = 64ull << 20;
    // A tuple used as a dict key may weigh this much at most (each insertion compares keys in full).
    std::uint64_t maxKeyWeight = 4096;
};

PyValue readPickle(const std::uint8_t* data, std::size_t size, const PickleLimits& limits = {});
inline PyValue readPickle(std::string_view data, const PickleLimits& limits = {}) {
    return readPickle(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), limits);
}
// Reads a whole file; errors (unreadable file or bad content) are PickleErrors that name the file.
PyValue readPickleFile(const std::string& path, FileKind kind, const PickleLimits& limits = {});

struct PickleWriteOptions {
    // 2: the form every Python 3 (and 2) reads, arrays through numpy.core.multiarray._reconstruct with
    //    their bytes as latin-1 text; 3 and 4: the same objects with raw bytes (smaller, faster for large
    //    arrays; Python 3 only).
    int protocol = 2;
};

// Throws PickleError for what a pickle cannot carry (values nested too deep, an invalid array,
// or an unsupported protocol).
Bytes writePickle(const PyValue& value, const PickleWriteOptions& options = {});
// Writes the file whole and atomically (temporary file in the same folder, then a rename): on any error
// the previous file is untouched. Errors name the file.
void writePickleFile(const std::string& path, const PyValue& value, const PickleWriteOptions& options = {});

} // namespace vorn::formats
