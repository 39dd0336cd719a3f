/*
 * Moves text, whole numbers, bools and numeric arrays between C++ values and HDF5 attributes and
 * datasets. The writers create a new attribute or dataset with an explicit stored type and let the
 * library convert from the native one. The readers first ask whether the name exists, then check
 * the stored kind and the declared element count, and only then size a buffer and read into it.
 * None of them takes h5Lock() itself: the caller holds it for the whole sequence, until the HDF5
 * objects it uses are closed.
 */
#include "H5Util.h"

#include <cmath>

namespace vorn::h5 {

// The lock lasts as long as the returned object, so a caller must keep it in a variable; a
// discarded result unlocks at once. The mutex is recursive so that a function holding it may call
// another that takes it too.
std::unique_lock<std::recursive_mutex> h5Lock() {
    static std::recursive_mutex m;
    static std::once_flag quiet;
    std::unique_lock<std::recursive_mutex> lock(m);
    // Runs with the mutex already held, because dontPrint() is itself a call into the library.
    std::call_once(quiet, [] { H5::Exception::dontPrint(); });
    return lock;
}

namespace {

H5::StrType utf8Text() {
    // Variable length, so no text is padded or cut to a fixed size. The character set is named
    // because QString::toStdString() gives UTF-8.
    H5::StrType t(H5::PredType::C_S1, H5T_VARIABLE);
    t.setCset(H5T_CSET_UTF8);
    return t;
}

// h5py's form of a NumPy bool.
H5::EnumType boolType() {
    H5::EnumType t(H5::PredType::NATIVE_INT8);
    // insert() reads each value through a pointer as the enum's 8-bit base type, so these must
    // stay 8-bit integers.
    std::int8_t f = 0, tr = 1;
    t.insert("FALSE", &f);
    t.insert("TRUE", &tr);
    return t;
}

std::optional<H5::Attribute> openAttr(const H5::H5Object& obj, const char* name) {
    // Opening a missing attribute throws an HDF5 exception; asking first turns absence into
    // nullopt.
    if (!obj.attrExists(name))
        return std::nullopt;
    return obj.openAttribute(name);
}

CalibFormatError wrongKind(const char* name, const char* what) {
    return CalibFormatError(std::string(name) + " is not " + what);
}

// What an attribute or dataset declares is checked before anything is allocated or read for it: a
// file of a few kilobytes can declare an attribute of any count or a dataset of any shape.
constexpr hssize_t MaxAttributeElements = 1024;
constexpr std::size_t MaxFixedTextBytes = 64 * 1024;

hssize_t elementCount(const H5::DataSpace& space) {
    // A null space holds nothing and a scalar one value; any other count is the product of the
    // dimensions, so 3 by 4 gives 12.
    const H5S_class_t cls = space.getSimpleExtentType();
    if (cls == H5S_NULL)
        return 0;
    if (cls == H5S_SCALAR)
        return 1;
    return space.getSimpleExtentNpoints();
}

hssize_t attributeCount(const H5::Attribute& a, const char* name) {
    // Exactly 1024 elements still pass; 1025 throw before the caller has sized a buffer.
    const hssize_t n = elementCount(a.getSpace());
    if (n < 0 || n > MaxAttributeElements)
        throw CalibFormatError(std::string(name) + " declares " + std::to_string(n) +
                               " elements, more than the " + std::to_string(MaxAttributeElements) +
                               " an attribute may have");
    return n;
}

} // namespace

void writeText(H5::H5Object& obj, const char* name, const QString& value) {
    const H5::StrType t = utf8Text();
    // The name must be new on this object, since HDF5 refuses to create an attribute twice. The
    // same holds for the other writers.
    H5::Attribute a = obj.createAttribute(name, t, H5::DataSpace(H5S_SCALAR));
    a.write(t, H5std_string(value.toStdString()));
}

void writeInt(H5::H5Object& obj, const char* name, std::int64_t value) {
    H5::Attribute a = obj.createAttribute(name, H5::PredType::STD_I64LE, H5::DataSpace(H5S_SCALAR));
    a.write(H5::PredType::NATIVE_INT64, &value);
}

void writeInts(H5::H5Object& obj, const char* name, const std::vector<std::int64_t>& values) {
    // An empty list is stored as an attribute of length 0, so readInts() gives back an empty list
    // and not nullopt.
    const hsize_t dims[1] = {values.size()};
    H5::Attribute a = obj.createAttribute(name, H5::PredType::STD_I64LE, H5::DataSpace(1, dims));
    if (!values.empty())
        a.write(H5::PredType::NATIVE_INT64, values.data());
}

void writeBool(H5::H5Object& obj, const char* name, bool value) {
    const H5::EnumType t = boolType();
    std::int8_t v = value ? 1 : 0;
    H5::Attribute a = obj.createAttribute(name, t, H5::DataSpace(H5S_SCALAR));
    a.write(t, &v);
}

void writeArray(H5::Group& g, const char* name, const CalibArray& a) {
    std::vector<hsize_t> dims(a.shape.begin(), a.shape.end());
    // No shape but a value means a scalar; neither shape nor values means one dimension of length
    // 0. Otherwise the shape is used as it is, and its product must equal the number of values,
    // because write() takes as many doubles from the buffer as the space declares.
    const H5::DataSpace space =
        a.shape.empty() && !a.values.empty()
            ? H5::DataSpace(H5S_SCALAR)
            : H5::DataSpace(int(dims.empty() ? 1 : dims.size()),
                            dims.empty() ? std::vector<hsize_t>{0}.data() : dims.data());
    // The values are doubles in memory either way; for Float32 the library narrows them while
    // writing.
    const H5::PredType& fileType =
        a.type == CalibArray::Type::Float32 ? H5::PredType::IEEE_F32LE : H5::PredType::IEEE_F64LE;
    H5::DataSet ds = g.createDataSet(name, fileType, space);
    if (!a.values.empty())
        ds.write(a.values.data(), H5::PredType::NATIVE_DOUBLE);
}

std::optional<QString> readText(const H5::H5Object& obj, const char* name) {
    auto a = openAttr(obj, name);
    if (!a)
        return std::nullopt;
    if (a->getTypeClass() != H5T_STRING)
        throw wrongKind(name, "a text");
    // One text only: reading a list of texts into one string writes past it.
    if (attributeCount(*a, name) != 1)
        throw wrongKind(name, "one text");
    const H5::StrType t = a->getStrType();
    // A fixed-length text states its size in its type, so it can be refused before it is read;
    // 65536 bytes still pass.
    if (!t.isVariableStr() && t.getSize() > MaxFixedTextBytes)
        throw CalibFormatError(std::string(name) + " is a text of more than 64 KiB");
    H5std_string s;
    a->read(t, s);
    return QString::fromStdString(s);
}

std::optional<std::int64_t> readInt(const H5::H5Object& obj, const char* name) {
    // Going through readInts() means that a stored 3.0 is accepted as 3, and so is a list of one
    // element.
    auto v = readInts(obj, name);
    if (!v)
        return std::nullopt;
    if (v->size() != 1)
        throw wrongKind(name, "one whole number");
    return v->front();
}

std::optional<std::vector<std::int64_t>> readInts(const H5::H5Object& obj, const char* name) {
    auto a = openAttr(obj, name);
    if (!a)
        return std::nullopt;
    const hssize_t n = attributeCount(*a, name);
    if (a->getTypeClass() == H5T_INTEGER) {
        std::vector<std::int64_t> v(static_cast<std::size_t>(n));
        if (n > 0)
            a->read(H5::PredType::NATIVE_INT64, v.data());
        return v;
    }
    if (a->getTypeClass() == H5T_FLOAT) {
        std::vector<double> d(static_cast<std::size_t>(n));
        if (n > 0)
            a->read(H5::PredType::NATIVE_DOUBLE, d.data());
        std::vector<std::int64_t> v;
        for (double x : d) {
            // 2.5 fails because its floor is 2, and NaN and infinity fail the first test. The
            // bound lies just below 2^53, about 9.007e15, up to which a double holds every whole
            // number exactly.
            if (!std::isfinite(x) || x != std::floor(x) || std::fabs(x) > 9.0e15)
                throw wrongKind(name, "whole numbers");
            v.push_back(std::int64_t(x));
        }
        return v;
    }
    throw wrongKind(name, "whole numbers");
}

std::optional<bool> readBool(const H5::H5Object& obj, const char* name) {
    auto a = openAttr(obj, name);
    if (!a)
        return std::nullopt;
    const H5T_class_t cls = a->getTypeClass();
    if (cls != H5T_ENUM && cls != H5T_INTEGER)
        throw wrongKind(name, "a boolean");
    if (attributeCount(*a, name) != 1)
        throw wrongKind(name, "one boolean");
    // Read in the stored type itself (HDF5 does not convert enums to integers); any set byte is true
    // whatever the byte order.
    const H5::DataType t = a->getDataType();
    if (t.getSize() > 16)
        throw wrongKind(name, "a boolean");
    // The whole value is looked at, not one byte: a 16-bit 256 has one zero byte and one set byte
    // and reads as true.
    std::vector<unsigned char> buf(t.getSize(), 0);
    a->read(t, buf.data());
    for (unsigned char b : buf)
        if (b)
            return true;
    return false;
}

std::optional<CalibArray> readArray(const H5::Group& g, const char* name, ReadBudget* budget) {
    if (!hasChild(g, name))
        return std::nullopt;
    // The name may belong to a group; this gives the caller a CalibFormatError instead of an HDF5
    // exception.
    if (g.childObjType(name) != H5O_TYPE_DATASET)
        throw wrongKind(name, "a dataset");
    H5::DataSet ds = g.openDataSet(name);
    CalibArray a;
    const H5T_class_t cls = ds.getTypeClass();
    // The type only remembers the width for writeArray(): 4-byte floats stay Float32, other floats
    // and integers become Float64.
    if (cls == H5T_FLOAT)
        a.type = ds.getFloatType().getSize() == 4 ? CalibArray::Type::Float32 : CalibArray::Type::Float64;
    else if (cls == H5T_INTEGER)
        a.type = CalibArray::Type::Float64;
    else
        throw wrongKind(name, "numeric");
    const H5::DataSpace space = ds.getSpace();
    const int rank = space.getSimpleExtentNdims();
    // A scalar has rank 0, so its shape stays empty while one value is read, which is the form
    // writeArray() turns back into a scalar.
    std::vector<hsize_t> dims(std::size_t(std::max(rank, 0)));
    if (rank > 0)
        space.getSimpleExtentDims(dims.data());
    a.shape.assign(dims.begin(), dims.end());
    const hssize_t n = elementCount(space);
    if (n < 0 || std::uint64_t(n) > MaxDatasetElements)
        throw CalibFormatError(std::string(name) + " declares " + std::to_string(n) +
                               " elements, more than the " + std::to_string(MaxDatasetElements) +
                               " a dataset may have");
    if (budget) {
        // Compared before subtracting, since the unsigned remainder would wrap round. Two datasets
        // of 2097152 elements use up the 4194304 of a full budget, and a third with one element is
        // refused.
        if (std::uint64_t(n) > budget->elementsLeft)
            throw CalibFormatError(std::string(name) + ": the file's datasets hold more than the " +
                                   std::to_string(MaxFileElements) + " elements a camera model may have");
        budget->elementsLeft -= std::uint64_t(n);
    }
    a.values.resize(std::size_t(n));
    if (n > 0)
        ds.read(a.values.data(), H5::PredType::NATIVE_DOUBLE);
    return a;
}

bool hasChild(const H5::Group& g, const char* name) {
    // True for a link to any kind of object, which is why readArray() still asks for the type.
    return g.nameExists(name);
}

} // namespace vorn::h5
