#pragma once
// Small helpers over the HDF5 C++ API for our camera-model files, written so that h5py reads them as
// NumPy would have written them (UTF-8 text attributes, bools as h5py's 8-bit enum) and reading accepts
// what h5py writes. The library as Debian builds it is not thread-safe: every use holds h5Lock().

#include "CalibArray.h"

#include <H5Cpp.h>

#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn::h5 {

// Held around every HDF5 call; also switches off the library's own error printing once.
std::unique_lock<std::recursive_mutex> h5Lock();

void writeText(H5::H5Object& obj, const char* name, const QString& value);
void writeInt(H5::H5Object& obj, const char* name, std::int64_t value);
void writeInts(H5::H5Object& obj, const char* name, const std::vector<std::int64_t>& values);
void writeBool(H5::H5Object& obj, const char* name, bool value);
void writeArray(H5::Group& g, const char* name, const CalibArray& a);

// Each gives nullopt when the attribute is missing and throws CalibFormatError for one of another kind.
std::optional<QString> readText(const H5::H5Object& obj, const char* name);
std::optional<std::int64_t> readInt(const H5::H5Object& obj, const char* name);
std::optional<std::vector<std::int64_t>> readInts(const H5::H5Object& obj, const char* name);
std::optional<bool> readBool(const H5::H5Object& obj, const char* name);
// Largest dataset we read, and the most elements all datasets of one file may hold together (about
// 16 and 32 MiB as doubles); checked against the declared shape before anything is allocated.
constexpr std::uint64_t MaxDatasetElements = 2u << 20;
constexpr std::uint64_t MaxFileElements = 4u << 20;
struct ReadBudget {
    std::uint64_t elementsLeft = MaxFileElements;
};

// nullopt when the dataset is missing. Each read takes its elements from the budget when one is given.
std::optional<CalibArray> readArray(const H5::Group& g, const char* name, ReadBudget* budget = nullptr);

bool hasChild(const H5::Group& g, const char* name);

} // namespace vorn::h5
