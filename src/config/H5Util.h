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
// nullopt when the dataset is missing.
std::optional<CalibArray> readArray(const H5::Group& g, const char* name);

bool hasChild(const H5::Group& g, const char* name);

} // namespace vorn::h5
