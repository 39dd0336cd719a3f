/*
 * Models Python values in C++: small numbers and booleans sit inside PyValue, while text,
 * containers, arrays and integers beyond 64 bits live in a reference-counted Node that copies
 * share. Accessors check the kind and throw PyValueError on a mismatch; the mutable ones first
 * clone a shared Node, so that other copies keep their contents. Array and scalar elements stay as
 * raw bytes in their dtype's byte order and are decoded on request. Dictionaries keep their
 * entries in insertion order beside a hash index, which works only while hashing and key equality
 * agree.
 */
#include "PyValue.h"
#include "PyValueNode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace vorn::formats {

namespace {

constexpr bool HostLittle = std::endian::native == std::endian::little;

// Reads one element as T from bytes in the dtype's byte order.
template <class T> T loadAs(const std::uint8_t* p, bool swapped) {
    // Going through a local buffer allows p to have any alignment and leaves the source bytes
    // unchanged when they are reversed.
    std::uint8_t buf[sizeof(T)];
    std::memcpy(buf, p, sizeof(T));
    if (swapped)
        std::reverse(buf, buf + sizeof(T));
    T v;
    std::memcpy(&v, buf, sizeof(T));
    return v;
}

// The counterpart of loadAs: writes the host's representation, then reverses it in place. There
// must be room for sizeof(T) bytes at p, which need not be aligned.
template <class T> void storeAs(std::uint8_t* p, T v, bool swapped) {
    std::memcpy(p, &v, sizeof(T));
    if (swapped)
        std::reverse(p, p + sizeof(T));
}

// Splits the half into 1 sign bit, 5 exponent bits and 10 fraction bits. 0x3c00 has exponent 15
// and fraction 0, giving 1024 * 2^-10 = 1; 0x0001 is subnormal and gives 2^-24. A double holds
// each finite half exactly, so nothing is rounded here.
double halfToDouble(std::uint16_t h) {
    const int sign = h >> 15, exp = (h >> 10) & 0x1f, frac = h & 0x3ff;
    double v;
    if (exp == 0)
        v = std::ldexp(frac, -24);
    else if (exp == 31)
        v = frac ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    else
        v = std::ldexp(frac + 1024, exp - 25);
    return sign ? -v : v;
}

std::uint16_t doubleToHalf(double d) {
    // Round to nearest even through float, then pack; good enough for the rare half arrays.
    const float f = static_cast<float>(d);
    std::uint32_t x;
    std::memcpy(&x, &f, 4);
    const std::uint16_t sign = (x >> 16) & 0x8000;
    // Moves the exponent from float's bias of 127 to half's bias of 15. For 1.0 the result is 15,
    // which packs to 0x3c00.
    const int exp = int((x >> 23) & 0xff) - 127 + 15;
    std::uint32_t mant = x & 0x7fffff;
    // Infinity and NaN share the top exponent. A NaN gets a fixed fraction bit, so that it cannot
    // turn into infinity when its low bits are dropped.
    if (((x >> 23) & 0xff) == 0xff)
        return sign | 0x7c00 | (mant ? 0x200 : 0);
    if (exp >= 31)
        return sign | 0x7c00;
    // The result is subnormal or zero. Below exponent -10 the value is less than 2^-25, half of
    // the smallest subnormal, and rounds to a zero that keeps its sign.
    if (exp <= 0) {
        if (exp < -10)
            return sign;
        // A subnormal half has no implied leading one, so float's is made explicit before
        // shifting. For 2^-24 the exponent is -9 and the shift 23, which leaves h = 1.
        mant |= 0x800000;
        const int shift = 14 - exp;
        std::uint32_t h = mant >> shift;
        const std::uint32_t rem = mant & ((1u << shift) - 1), half = 1u << (shift - 1);
        if (rem > half || (rem == half && (h & 1)))
            ++h;
        return sign | std::uint16_t(h);
    }
    // Rounding up may carry out of the fraction into the exponent, and that is the right result:
    // 65520 gives 0x7bff with a remainder of exactly 0x1000, and as h is odd it becomes 0x7c00,
    // infinity.
    std::uint32_t h = (std::uint32_t(exp) << 10) | (mant >> 13);
    const std::uint32_t rem = mant & 0x1fff;
    if (rem > 0x1000 || (rem == 0x1000 && (h & 1)))
        ++h;
    return sign | std::uint16_t(h);
}

// The element at p as a double, for kinds b, i, u, f; nullopt for others.
std::optional<double> elementAsDouble(const PyDType& dt, const std::uint8_t* p) {
    // Sizes not listed, such as a 16-byte 'f', fall out of the inner switch to nullopt. 64-bit
    // integers beyond 2^53 are rounded to a nearby double.
    const bool sw = dt.isByteSwapped();
    switch (dt.kind) {
    case 'b':
        return *p ? 1.0 : 0.0;
    case 'i':
        switch (dt.itemSize) {
        case 1:
            return double(std::int8_t(*p));
        case 2:
            return double(loadAs<std::int16_t>(p, sw));
        case 4:
            return double(loadAs<std::int32_t>(p, sw));
        case 8:
            return double(loadAs<std::int64_t>(p, sw));
        }
        break;
    case 'u':
        switch (dt.itemSize) {
        case 1:
            return double(*p);
        case 2:
            return double(loadAs<std::uint16_t>(p, sw));
        case 4:
            return double(loadAs<std::uint32_t>(p, sw));
        case 8:
            return double(loadAs<std::uint64_t>(p, sw));
        }
        break;
    case 'f':
        switch (dt.itemSize) {
        case 2:
            return halfToDouble(loadAs<std::uint16_t>(p, sw));
        case 4:
            return double(loadAs<float>(p, sw));
        case 8:
            return loadAs<double>(p, sw);
        }
        break;
    }
    return std::nullopt;
}

// The reverse of elementAsDouble for the same kinds and sizes; others return false with nothing
// written. Integer kinds drop the fraction, so 2.9 is stored as 2 and -2.9 as -2, and the value
// must lie within the target type's range. For 'b' anything but zero counts as true, NaN included.
bool storeDouble(const PyDType& dt, std::uint8_t* p, double v) {
    const bool sw = dt.isByteSwapped();
    switch (dt.kind) {
    case 'b':
        *p = v != 0.0;
        return true;
    case 'i':
        switch (dt.itemSize) {
        case 1:
            *p = std::uint8_t(std::int8_t(v));
            return true;
        case 2:
            storeAs(p, std::int16_t(v), sw);
            return true;
        case 4:
            storeAs(p, std::int32_t(v), sw);
            return true;
        case 8:
            storeAs(p, std::int64_t(v), sw);
            return true;
        }
        break;
    case 'u':
        switch (dt.itemSize) {
        case 1:
            *p = std::uint8_t(v);
            return true;
        case 2:
            storeAs(p, std::uint16_t(v), sw);
            return true;
        case 4:
            storeAs(p, std::uint32_t(v), sw);
            return true;
        case 8:
            storeAs(p, std::uint64_t(v), sw);
            return true;
        }
        break;
    case 'f':
        switch (dt.itemSize) {
        case 2:
            storeAs(p, doubleToHalf(v), sw);
            return true;
        case 4:
            storeAs(p, float(v), sw);
            return true;
        case 8:
            storeAs(p, v, sw);
            return true;
        }
        break;
    }
    return false;
}

// Returns true when the product does not fit. The factors are passed by value, so out may be the
// same variable as one of them, as in elementCount().
bool mulOverflows(std::int64_t a, std::int64_t b, std::int64_t& out) {
    return __builtin_mul_overflow(a, b, &out);
}

} // namespace

// ---------------------------------------------------------------------------------------------- PyDType

std::string PyDType::str() const {
    return std::string(1, byteOrder) + typeCode();
}

// NumPy counts 'U' in characters of four bytes, while itemSize counts bytes: 20 bytes print as U5.
// fromStr() does the opposite conversion.
std::string PyDType::typeCode() const {
    const int n = kind == 'U' ? itemSize / 4 : itemSize;
    return std::string(1, kind) + std::to_string(n);
}

// Only the order opposite to the host's counts as swapped, so '|' reads as native.
bool PyDType::isByteSwapped() const {
    return byteOrder == (HostLittle ? '>' : '<');
}

// Parses an optional order character, a kind letter and a decimal size, as in "<f8" or "U5".
// Unknown kinds, unsupported sizes and trailing characters give nullopt rather than an exception.
std::optional<PyDType> PyDType::fromStr(std::string_view s) {
    PyDType d;
    // A missing order character means the same as '=': the host's order, filled in at the end.
    char order = '=';
    if (!s.empty() && (s[0] == '<' || s[0] == '>' || s[0] == '|' || s[0] == '=')) {
        order = s[0];
        s.remove_prefix(1);
    }
    if (s == "?")
        s = "b1";
    // Requires at least one digit after the kind and allows at most eleven, which keeps the sum
    // below well inside a 64-bit long.
    if (s.size() < 2 || s.size() > 12)
        return std::nullopt;
    d.kind = s[0];
    long n = 0;
    for (char c : s.substr(1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    switch (d.kind) {
    case 'b':
        if (n != 1)
            return std::nullopt;
        break;
    case 'i':
    case 'u':
        if (n != 1 && n != 2 && n != 4 && n != 8)
            return std::nullopt;
        break;
    case 'f':
        if (n != 2 && n != 4 && n != 8 && n != 16)
            return std::nullopt;
        break;
    case 'c':
        if (n != 8 && n != 16 && n != 32)
            return std::nullopt;
        break;
    case 'S':
    case 'V':
        break;
    // The limit is tested before multiplying, so that the byte size still fits an int. U5 becomes
    // an item size of 20; U0 is accepted.
    case 'U':
        if (n > std::numeric_limits<int>::max() / 4)
            return std::nullopt;
        n *= 4;
        break;
    default:
        return std::nullopt;
    }
    // S and V have no bound of their own above, so this catches sizes that would not survive the
    // narrowing to int.
    if (n > std::numeric_limits<int>::max())
        return std::nullopt;
    d.itemSize = int(n);
    // NumPy shows '|' wherever byte order means nothing, whatever was asked for.
    if (d.kind == 'b' || d.kind == 'S' || d.kind == 'V' || ((d.kind == 'i' || d.kind == 'u') && n == 1))
        d.byteOrder = '|';
    else if (order == '=' || order == '|')
        d.byteOrder = HostLittle ? '<' : '>';
    else
        d.byteOrder = order;
    return d;
}

// One-byte types get '|', just as fromStr() normalizes them, so that a dtype made here matches one
// parsed from text.
template <> PyDType PyDType::of<bool>() {
    return {'|', 'b', 1};
}
template <> PyDType PyDType::of<std::int8_t>() {
    return {'|', 'i', 1};
}
template <> PyDType PyDType::of<std::uint8_t>() {
    return {'|', 'u', 1};
}
// Wider types name the host's order. fromValues() and PyScalar::of() depend on that, because they
// copy C++ values in without swapping.
template <> PyDType PyDType::of<std::int16_t>() {
    return {HostLittle ? '<' : '>', 'i', 2};
}
template <> PyDType PyDType::of<std::uint16_t>() {
    return {HostLittle ? '<' : '>', 'u', 2};
}
template <> PyDType PyDType::of<std::int32_t>() {
    return {HostLittle ? '<' : '>', 'i', 4};
}
template <> PyDType PyDType::of<std::uint32_t>() {
    return {HostLittle ? '<' : '>', 'u', 4};
}
template <> PyDType PyDType::of<std::int64_t>() {
    return {HostLittle ? '<' : '>', 'i', 8};
}
template <> PyDType PyDType::of<std::uint64_t>() {
    return {HostLittle ? '<' : '>', 'u', 8};
}
template <> PyDType PyDType::of<float>() {
    return {HostLittle ? '<' : '>', 'f', 4};
}
template <> PyDType PyDType::of<double>() {
    return {HostLittle ? '<' : '>', 'f', 8};
}

// ---------------------------------------------------------------------------------------------- PyArray

std::int64_t PyArray::elementCount() const {
    // Starting at 1 gives an array with an empty shape its single element. Extents are multiplied
    // from left to right, so {0, big, big} yields 0, while {big, big, 0} can overflow before the
    // zero is reached.
    std::int64_t n = 1;
    for (std::int64_t e : shape) {
        if (e < 0)
            throw PyValueError("array shape has a negative extent");
        if (mulOverflows(n, e, n))
            throw PyValueError("array shape is too large");
    }
    return n;
}

void PyArray::validate() const {
    // An item size of zero is legal for the kinds S, V and U, whose elements may be empty, and
    // then the array needs no data at all.
    if (dtype.itemSize <= 0 && dtype.kind != 'S' && dtype.kind != 'V' && dtype.kind != 'U')
        throw PyValueError("array dtype " + dtype.str() + " has no item size");
    std::int64_t bytes;
    if (mulOverflows(elementCount(), dtype.itemSize, bytes))
        throw PyValueError("array shape is too large");
    // A negative product becomes a huge unsigned number here and so fails the comparison too.
    if (std::uint64_t(bytes) != data.size())
        throw PyValueError("array data has " + std::to_string(data.size()) +
                           " bytes, but its shape and dtype " + dtype.str() + " need " +
                           std::to_string(bytes));
}

// Returns a copy of the data with the last index varying fastest. Validating first keeps the
// offsets computed below within the buffer.
Bytes PyArray::cOrderData() const {
    validate();
    // With fewer than two dimensions both orders are the same, so the bytes can be returned as
    // they are.
    if (!fortranOrder || shape.size() < 2)
        return data;
    const std::size_t item = std::size_t(dtype.itemSize), nd = shape.size();
    const std::int64_t count = elementCount();
    Bytes out(data.size());
    if (count == 0 || item == 0)
        return out;
    // Fortran strides in elements; walk the C-order index and pick the element from its Fortran place.
    std::vector<std::int64_t> fstride(nd), idx(nd, 0);
    std::int64_t s = 1;
    // In Fortran order the first index varies fastest, so each stride is the product of the
    // extents before it: shape (2, 3) has strides 1 and 2.
    for (std::size_t d = 0; d < nd; ++d) {
        fstride[d] = s;
        s *= shape[d];
    }
    std::int64_t src = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        std::memcpy(out.data() + std::size_t(i) * item, data.data() + std::size_t(src) * item, item);
        // Advances the index like an odometer, last digit first, adjusting src along the way
        // instead of recomputing it. When a digit wraps, its whole contribution is taken off and
        // the next one to the left moves. For shape (2, 3) src runs 0, 2, 4, 1, 3, 5.
        for (std::size_t d = nd; d-- > 0;) {
            src += fstride[d];
            if (++idx[d] < shape[d])
                break;
            src -= fstride[d] * shape[d];
            idx[d] = 0;
        }
    }
    return out;
}

std::vector<double> PyArray::toDoubles() const {
    // Probes the dtype with one zeroed element. An unsupported dtype is thus reported even for an
    // empty array, and the dereference in the loop below always has a value.
    if (!elementAsDouble(dtype, Bytes(std::size_t(std::max(dtype.itemSize, 1)), 0).data()))
        throw PyValueError("array of dtype " + dtype.str() + " has no real-number values");
    // The doubles come out in C order whichever way the array is stored, and data that does not
    // match the shape throws here.
    const Bytes c = cOrderData();
    const std::size_t item = std::size_t(dtype.itemSize), n = item ? c.size() / item : 0;
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = *elementAsDouble(dtype, c.data() + i * item);
    return out;
}

// Stores the values one after another in the dtype's byte order, converting each through
// storeDouble(). The shape is checked first, since its element count has to equal the number of
// values.
PyArray PyArray::fromDoubles(PyDType dt, std::vector<std::int64_t> shp, const std::vector<double>& values) {
    PyArray a;
    a.dtype = dt;
    a.shape = std::move(shp);
    if (std::uint64_t(a.elementCount()) != values.size())
        throw PyValueError("array shape does not match the number of values");
    a.data.resize(values.size() * std::size_t(dt.itemSize));
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!storeDouble(dt, a.data.data() + i * std::size_t(dt.itemSize), values[i]))
            throw PyValueError("cannot store real numbers in an array of dtype " + dt.str());
    return a;
}

// Takes the dtype from T, so the host's bytes can be copied in one block once the count agrees
// with the shape.
template <class T> PyArray PyArray::fromValues(std::vector<std::int64_t> shp, const std::vector<T>& values) {
    PyArray a;
    a.dtype = PyDType::of<T>();
    a.shape = std::move(shp);
    if (std::uint64_t(a.elementCount()) != values.size())
        throw PyValueError("array shape does not match the number of values");
    a.data.resize(values.size() * sizeof(T));
    // std::vector<bool> packs its elements into bits and has no data(), so each one is expanded to
    // a byte of 0 or 1.
    if constexpr (std::is_same_v<T, bool>) {
        for (std::size_t i = 0; i < values.size(); ++i)
            a.data[i] = values[i] ? 1 : 0;
    } else if (!values.empty()) { // an empty vector may hold no storage at all
        std::memcpy(a.data.data(), values.data(), a.data.size());
    }
    return a;
}

// The template's body is visible only here, so other source files can link against just these
// types. A new one needs both a PyDType::of specialization and a line in this list.
template PyArray PyArray::fromValues<bool>(std::vector<std::int64_t>, const std::vector<bool>&);
template PyArray PyArray::fromValues<std::int8_t>(std::vector<std::int64_t>, const std::vector<std::int8_t>&);
template PyArray PyArray::fromValues<std::uint8_t>(std::vector<std::int64_t>,
                                                   const std::vector<std::uint8_t>&);
template PyArray PyArray::fromValues<std::int16_t>(std::vector<std::int64_t>,
                                                   const std::vector<std::int16_t>&);
template PyArray PyArray::fromValues<std::uint16_t>(std::vector<std::int64_t>,
                                                    const std::vector<std::uint16_t>&);
template PyArray PyArray::fromValues<std::int32_t>(std::vector<std::int64_t>,
                                                   const std::vector<std::int32_t>&);
template PyArray PyArray::fromValues<std::uint32_t>(std::vector<std::int64_t>,
                                                    const std::vector<std::uint32_t>&);
template PyArray PyArray::fromValues<std::int64_t>(std::vector<std::int64_t>,
                                                   const std::vector<std::int64_t>&);
template PyArray PyArray::fromValues<std::uint64_t>(std::vector<std::int64_t>,
                                                    const std::vector<std::uint64_t>&);
template PyArray PyArray::fromValues<float>(std::vector<std::int64_t>, const std::vector<float>&);
template PyArray PyArray::fromValues<double>(std::vector<std::int64_t>, const std::vector<double>&);

// Elements are compared as bytes, not as numbers: 0.0 and -0.0 differ, and NaNs with the same bits
// are equal.
bool PyArray::operator==(const PyArray& o) const {
    if (dtype != o.dtype || shape != o.shape || data.size() != o.data.size())
        return false;
    if (fortranOrder == o.fortranOrder)
        return data == o.data;
    // The same array can be stored in either order, so both sides are brought to C order first.
    // That path validates both arrays and can therefore throw.
    return cOrderData() == o.cOrderData();
}

// --------------------------------------------------------------------------------------------- PyScalar

std::optional<std::int64_t> PyScalar::toInt64() const {
    // A size that does not match the dtype gives nullopt, which keeps the reads below within the
    // data.
    if (data.size() != std::size_t(dtype.itemSize))
        return std::nullopt;
    const bool sw = dtype.isByteSwapped();
    const std::uint8_t* p = data.data();
    if (dtype.kind == 'b')
        return *p ? 1 : 0;
    if (dtype.kind == 'i') {
        switch (dtype.itemSize) {
        case 1:
            return std::int8_t(*p);
        case 2:
            return loadAs<std::int16_t>(p, sw);
        case 4:
            return loadAs<std::int32_t>(p, sw);
        case 8:
            return loadAs<std::int64_t>(p, sw);
        }
    }
    if (dtype.kind == 'u') {
        switch (dtype.itemSize) {
        case 1:
            return *p;
        case 2:
            return loadAs<std::uint16_t>(p, sw);
        case 4:
            return loadAs<std::uint32_t>(p, sw);
        case 8: {
            const std::uint64_t v = loadAs<std::uint64_t>(p, sw);
            // An unsigned value above 9223372036854775807 has no int64 form and is refused rather
            // than wrapped to a negative number.
            if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return std::int64_t(v);
        }
        }
    }
    return std::nullopt;
}

// Has the same size check as toInt64(). Complex, text and 16-byte float scalars give nullopt, and
// large 64-bit integers may lose low digits.
std::optional<double> PyScalar::toDouble() const {
    if (data.size() != std::size_t(dtype.itemSize))
        return std::nullopt;
    return elementAsDouble(dtype, data.data());
}

// Stores the value in the host's byte order, matching the dtype that PyDType::of names. A bool is
// written as an explicit 0 or 1 byte.
template <class T> PyScalar PyScalar::of(T v) {
    PyScalar s;
    s.dtype = PyDType::of<T>();
    s.data.resize(sizeof(T));
    if constexpr (std::is_same_v<T, bool>)
        s.data[0] = v ? 1 : 0;
    else
        std::memcpy(s.data.data(), &v, sizeof(T));
    return s;
}

template PyScalar PyScalar::of<bool>(bool);
template PyScalar PyScalar::of<std::int8_t>(std::int8_t);
template PyScalar PyScalar::of<std::uint8_t>(std::uint8_t);
template PyScalar PyScalar::of<std::int16_t>(std::int16_t);
template PyScalar PyScalar::of<std::uint16_t>(std::uint16_t);
template PyScalar PyScalar::of<std::int32_t>(std::int32_t);
template PyScalar PyScalar::of<std::uint32_t>(std::uint32_t);
template PyScalar PyScalar::of<std::int64_t>(std::int64_t);
template PyScalar PyScalar::of<std::uint64_t>(std::uint64_t);
template PyScalar PyScalar::of<float>(float);
template PyScalar PyScalar::of<double>(double);

// ------------------------------------------------------------------------------------------------- Node

long PyValue::liveNodes() {
    return Node::s_live.load();
}

PyValue::Node::~Node() {
    --s_live;
    // Deeply nested values would otherwise be torn down by recursion; unlink sole-owned children first
    // and destroy them from a work list.
    std::vector<std::shared_ptr<Node>> work;
    // With a list nested 100000 deep, the work list holds one node at a time: each round moves out
    // the child and then destroys an already emptied parent, so destructor calls never stack up.
    takeChildren(work);
    while (!work.empty()) {
        // The pointer is moved into a local first because takeChildren() appends to work and may
        // reallocate it. The node is released at the end of the round.
        std::shared_ptr<Node> n = std::move(work.back());
        work.pop_back();
        // A count of one means that nobody else holds the node, so its children may be taken. A
        // node still in use elsewhere just loses this one reference and must keep its contents.
        if (n && n.use_count() == 1)
            n->takeChildren(work);
    }
}

// Moves the child pointers out and empties the container, so that the node's own destructor finds
// nothing left to descend into. Values stored inline have no pointer and simply vanish with the
// container.
void PyValue::Node::takeChildren(std::vector<std::shared_ptr<Node>>& out) {
    if (auto* items = itemsPtr()) {
        for (PyValue& v : *items)
            if (v.m_node)
                out.push_back(std::move(v.m_node));
        items->clear();
    } else if (auto* d = dictPtr()) {
        for (auto& [k, v] : d->m_entries) {
            if (k.m_node)
                out.push_back(std::move(k.m_node));
            if (v.m_node)
                out.push_back(std::move(v.m_node));
        }
        // Entries and index are cleared together because the index holds positions in the entries.
        d->m_entries.clear();
        d->m_index.clear();
    }
}

// ---------------------------------------------------------------------------------------------- PyValue

PyValue::PyValue(const char* s)
    : PyValue(std::string(s)) {}
// Numbers up to the int64 maximum are stored inline. Larger ones become nine bytes: 2^63 is seven
// zero bytes, then 80, then 00, and without that last byte it would read as negative.
PyValue::PyValue(unsigned long long i) {
    if (i <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
        m_kind = Kind::Int;
        m_int = static_cast<std::int64_t>(i);
        return;
    }
    std::uint8_t b[9] = {};
    for (int k = 0; k < 8; ++k)
        b[k] = std::uint8_t(i >> (8 * k));
    *this = intFromBytes(b, sizeof b); // the zero top byte keeps it positive
}

// These constructors leave m_kind at its default; kind() asks the Node first, so that field
// matters only when there is none.
PyValue::PyValue(std::string s)
    : m_node(std::make_shared<Node>(Kind::Str, std::move(s))) {}
PyValue::PyValue(PyArray a)
    : m_node(std::make_shared<Node>(Kind::Array, std::move(a))) {}
PyValue::PyValue(PyScalar s)
    : m_node(std::make_shared<Node>(Kind::Scalar, std::move(s))) {}
PyValue::PyValue(PyDict d)
    : m_node(std::make_shared<Node>(Kind::Dict, std::move(d))) {}

// A named factory keeps bytes apart from text, because passing a std::string to the constructor
// makes a Str.
PyValue PyValue::bytes(Bytes b) {
    return PyValue(std::make_shared<Node>(Kind::Bytes, std::move(b)));
}
PyValue PyValue::bytes(std::string_view b) {
    return bytes(Bytes(b.begin(), b.end()));
}
PyValue PyValue::list(std::vector<PyValue> items) {
    return PyValue(std::make_shared<Node>(Kind::List, std::move(items)));
}
PyValue PyValue::tuple(std::vector<PyValue> items) {
    return PyValue(std::make_shared<Node>(Kind::Tuple, std::move(items)));
}
PyValue PyValue::dict() {
    return PyValue(PyDict{});
}

// Reads little-endian two's complement of any length, with no bytes meaning zero. After trimming,
// everything that fits in eight bytes is stored inline, so an Int with a Node is always outside
// the int64 range. fitsInt64(), equality and key hashing depend on that.
PyValue PyValue::intFromBytes(const std::uint8_t* p, std::size_t n) {
    if (n == 0)
        return PyValue(0);
    const bool neg = p[n - 1] & 0x80;
    // Drop redundant sign bytes so that equal numbers have one representation.
    while (n > 1 && p[n - 1] == (neg ? 0xff : 0x00) && bool(p[n - 2] & 0x80) == neg)
        --n;
    if (n <= 8) {
        // Starts from all sign bits and replaces the low bytes, which extends the sign: the single
        // byte 80 becomes ...ffffff80, or -128.
        std::uint64_t u = neg ? ~std::uint64_t(0) : 0;
        for (std::size_t i = 0; i < n; ++i) {
            u &= ~(std::uint64_t(0xff) << (8 * i));
            u |= std::uint64_t(p[i]) << (8 * i);
        }
        return PyValue(static_cast<long long>(u));
    }
    return PyValue(std::make_shared<Node>(Kind::Int, Bytes(p, p + n)));
}

PyValue::Kind PyValue::kind() const {
    return m_node ? m_node->kind : m_kind;
}

std::string PyValue::typeName() const {
    switch (kind()) {
    case Kind::None:
        return "NoneType";
    case Kind::Bool:
        return "bool";
    case Kind::Int:
        return "int";
    case Kind::Float:
        return "float";
    case Kind::Str:
        return "str";
    case Kind::Bytes:
        return "bytes";
    case Kind::List:
        return "list";
    case Kind::Tuple:
        return "tuple";
    case Kind::Dict:
        return "dict";
    case Kind::Array:
        return "numpy.ndarray";
    case Kind::Scalar:
        return "numpy scalar";
    case Kind::Opaque: {
        const auto& o = std::get<Opaque>(m_node->data);
        return o.type == Opaque::Type::DType ? "numpy.dtype" : o.name;
    }
    }
    return "?";
}

// Names a kind without having a value to look at, for the expected side of error messages. An
// opaque object is therefore just "object" here, while typeName() can give its own name.
static const char* kindName(PyValue::Kind k) {
    switch (k) {
    case PyValue::Kind::None:
        return "None";
    case PyValue::Kind::Bool:
        return "bool";
    case PyValue::Kind::Int:
        return "int";
    case PyValue::Kind::Float:
        return "float";
    case PyValue::Kind::Str:
        return "str";
    case PyValue::Kind::Bytes:
        return "bytes";
    case PyValue::Kind::List:
        return "list";
    case PyValue::Kind::Tuple:
        return "tuple";
    case PyValue::Kind::Dict:
        return "dict";
    case PyValue::Kind::Array:
        return "numpy.ndarray";
    case PyValue::Kind::Scalar:
        return "numpy scalar";
    case PyValue::Kind::Opaque:
        return "object";
    }
    return "?";
}

// The second test covers kinds that can be stored inline, such as a small int, so the dereference
// below never meets an empty pointer.
const PyValue::Node& PyValue::node(Kind expected) const {
    if (kind() != expected || !m_node)
        throw PyValueError(std::string("expected ") + kindName(expected) + ", got " + typeName());
    return *m_node;
}

// The kind is checked before detaching, so a wrong call throws without cloning anything.
PyValue::Node& PyValue::nodeMut(Kind expected) {
    node(expected);
    detach();
    return *m_node;
}

// Copy on write: a Node held by another PyValue is cloned before it is changed. The clone is one
// level deep; nested values go on sharing their Nodes until they are changed themselves.
void PyValue::detach() {
    if (m_node && m_node.use_count() > 1)
        m_node = std::make_shared<Node>(*m_node);
}

bool PyValue::asBool() const {
    if (kind() != Kind::Bool)
        throw PyValueError("expected bool, got " + typeName());
    return m_int != 0;
}

// Having no Node is proof enough, because intFromBytes() stores inline whatever fits.
bool PyValue::fitsInt64() const {
    return kind() == Kind::Int && !m_node;
}

// A larger integer throws instead of being truncated, and the message carries its full decimal
// value.
std::int64_t PyValue::asInt() const {
    if (kind() != Kind::Int)
        throw PyValueError("expected int, got " + typeName());
    if (m_node)
        throw PyValueError("int " + intDecimal() + " does not fit in 64 bits");
    return m_int;
}

// The inverse of intFromBytes(), in the fewest bytes that keep the sign. Zero gives no bytes,
// which intFromBytes() reads back as 0.
Bytes PyValue::intBytes() const {
    if (kind() != Kind::Int)
        throw PyValueError("expected int, got " + typeName());
    if (m_node)
        return std::get<Bytes>(m_node->data);
    if (m_int == 0)
        return {};
    Bytes b(8);
    const auto u = static_cast<std::uint64_t>(m_int);
    for (int i = 0; i < 8; ++i)
        b[i] = std::uint8_t(u >> (8 * i));
    const bool neg = m_int < 0;
    // A top byte goes only if the one below it carries the same sign bit. So 255 stays ff 00,
    // since ff alone would mean -1, while -1 shrinks from eight bytes to one.
    while (b.size() > 1 && b.back() == (neg ? 0xff : 0x00) && bool(b[b.size() - 2] & 0x80) == neg)
        b.pop_back();
    return b;
}

// Repeatedly divides the magnitude by 10^9, collecting digits from the lowest up, and reverses the
// text at the end.
std::string PyValue::intDecimal() const {
    if (kind() != Kind::Int)
        throw PyValueError("expected int, got " + typeName());
    if (!m_node)
        return std::to_string(m_int);
    Bytes b = std::get<Bytes>(m_node->data);
    const bool neg = b.back() & 0x80;
    if (neg) { // magnitude = two's complement negation
        // Inverts each byte and adds one with carry, lowest byte first: 00 ff (-256) becomes 00 01
        // (256). The most negative number of a given length negates to itself, which is still
        // right because the bytes are read as unsigned from here on.
        unsigned carry = 1;
        for (auto& x : b) {
            const unsigned v = unsigned(std::uint8_t(~x)) + carry;
            x = std::uint8_t(v);
            carry = v >> 8;
        }
    }
    std::vector<std::uint32_t> limbs((b.size() + 3) / 4, 0);
    for (std::size_t i = 0; i < b.size(); ++i)
        limbs[i / 4] |= std::uint32_t(b[i]) << (8 * (i % 4));
    std::string digits;
    while (!limbs.empty()) {
        std::uint64_t rem = 0;
        // Long division from the highest limb down. The remainder stays below 10^9, so each
        // quotient fits in 32 bits.
        for (std::size_t i = limbs.size(); i-- > 0;) {
            const std::uint64_t cur = (rem << 32) | limbs[i];
            limbs[i] = std::uint32_t(cur / 1000000000u);
            rem = cur % 1000000000u;
        }
        while (!limbs.empty() && limbs.back() == 0)
            limbs.pop_back();
        // Each round yields nine digits, including inner zeros, except that the last stops when
        // nothing is left. For 5000000007 the first remainder is 7, written as 7 and eight zeros,
        // and the second round adds the 5.
        for (int k = 0; k < 9; ++k) {
            digits.push_back(char('0' + rem % 10));
            rem /= 10;
            if (limbs.empty() && rem == 0)
                break;
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    if (neg)
        digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

double PyValue::asFloat() const {
    if (kind() != Kind::Float)
        throw PyValueError("expected float, got " + typeName());
    return m_float;
}

// The reference points into the shared Node, so it must not outlive the values that hold that
// Node.
const std::string& PyValue::asStr() const {
    return std::get<std::string>(node(Kind::Str).data);
}
const Bytes& PyValue::asBytes() const {
    return std::get<Bytes>(node(Kind::Bytes).data);
}
const PyDict& PyValue::asDict() const {
    return std::get<PyDict>(node(Kind::Dict).data);
}
const PyArray& PyValue::asArray() const {
    return std::get<PyArray>(node(Kind::Array).data);
}
const PyScalar& PyValue::asScalar() const {
    return std::get<PyScalar>(node(Kind::Scalar).data);
}

const std::vector<PyValue>& PyValue::items() const {
    if (kind() != Kind::List && kind() != Kind::Tuple)
        throw PyValueError("expected list or tuple, got " + typeName());
    return std::get<std::vector<PyValue>>(m_node->data);
}

// items() is called for its kind check alone, before anything is cloned. Tuples are accepted as
// well as lists.
std::vector<PyValue>& PyValue::itemsMut() {
    items();
    detach();
    return std::get<std::vector<PyValue>>(m_node->data);
}

// Detaching happens only at this call. A reference kept while the value is copied afterwards would
// write into the Node the copy shares, so fetch it again after copying.
PyDict& PyValue::dictMut() {
    return std::get<PyDict>(nodeMut(Kind::Dict).data);
}
PyArray& PyValue::arrayMut() {
    return std::get<PyArray>(nodeMut(Kind::Array).data);
}

// The lenient counterpart of asInt(): booleans and NumPy integers convert too, and failure is
// nullopt instead of an exception. Floats are refused even when they are whole numbers.
std::optional<std::int64_t> PyValue::toInt64() const {
    switch (kind()) {
    case Kind::Bool:
        return m_int != 0;
    case Kind::Int:
        if (m_node)
            return std::nullopt;
        return m_int;
    case Kind::Scalar:
        return asScalar().toInt64();
    default:
        return std::nullopt;
    }
}

// Integers beyond 64 bits give nullopt rather than an approximation, though inline ones above 2^53
// may still be rounded.
std::optional<double> PyValue::toDouble() const {
    switch (kind()) {
    case Kind::Bool:
        return m_int != 0 ? 1.0 : 0.0;
    case Kind::Int:
        if (m_node)
            return std::nullopt;
        return double(m_int);
    case Kind::Float:
        return m_float;
    case Kind::Scalar:
        return asScalar().toDouble();
    default:
        return std::nullopt;
    }
}

// Returns nullptr both when this is not a dict and when the key is absent. The pointer leads into
// the dict's entries, so adding an entry may invalidate it.
const PyValue* PyValue::get(std::string_view key) const {
    if (kind() != Kind::Dict)
        return nullptr;
    return asDict().find(key);
}

// The kinds must match, so Int 1, Float 1.0 and True are all different here. Dictionary keys
// follow Python's looser rule through keyEquals() instead.
bool PyValue::operator==(const PyValue& o) const {
    if (kind() != o.kind())
        return false;
    switch (kind()) {
    case Kind::None:
        return true;
    case Kind::Bool:
        return m_int == o.m_int;
    case Kind::Int:
        // Inline and Node integers cover separate ranges, so a mixed pair cannot be equal.
        if (bool(m_node) != bool(o.m_node))
            return false;
        return m_node ? std::get<Bytes>(m_node->data) == std::get<Bytes>(o.m_node->data) : m_int == o.m_int;
    case Kind::Float:
        return m_float == o.m_float;
    default:
        break;
    }
    // Shared Nodes are equal without a walk through their contents. As a result a list holding NaN
    // equals its own copy, although NaN as a bare Float does not equal itself.
    if (m_node == o.m_node)
        return true;
    switch (kind()) {
    case Kind::Str:
        return asStr() == o.asStr();
    case Kind::Bytes:
        return asBytes() == o.asBytes();
    case Kind::List:
    case Kind::Tuple:
        return items() == o.items();
    case Kind::Dict:
        return asDict() == o.asDict();
    case Kind::Array:
        return asArray() == o.asArray();
    case Kind::Scalar:
        return asScalar() == o.asScalar();
    // Opaque objects end here and are therefore equal only when they share a Node.
    default:
        return false;
    }
}

// ----------------------------------------------------------------------------------------------- PyDict

namespace {

// The numeric value of a key the way Python compares numbers: exact integers, or a double.
struct KeyNumber {
    // Says which of the other two fields counts; the unused one is zero.
    bool isInt;
    std::int64_t i;
    double d;
};

// Gives True, 1, 1.0 and a NumPy integer 1 the same result, {true, 1}, so that they name the same
// dictionary entry. Integers outside the int64 range give nullopt and are hashed and compared by
// their bytes.
std::optional<KeyNumber> keyNumber(const PyValue& v) {
    switch (v.kind()) {
    case PyValue::Kind::Bool:
        return KeyNumber{true, v.asBool() ? 1 : 0, 0};
    case PyValue::Kind::Int:
        if (!v.fitsInt64())
            return std::nullopt;
        return KeyNumber{true, v.asInt(), 0};
    case PyValue::Kind::Float: {
        const double d = v.asFloat();
        // The bounds lie just inside the int64 range of about 9.22e18, so the conversion is well
        // defined. Whole numbers beyond them stay doubles, as do fractions, infinities and NaN.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18)
            return KeyNumber{true, std::int64_t(d), 0};
        return KeyNumber{false, 0, d};
    }
    case PyValue::Kind::Scalar: {
        const PyScalar& s = v.asScalar();
        if (s.dtype.kind == 'f') {
            if (auto d = s.toDouble()) {
                if (std::isfinite(*d) && *d == std::trunc(*d) && *d >= -9.2e18 && *d <= 9.2e18)
                    return KeyNumber{true, std::int64_t(*d), 0};
                return KeyNumber{false, 0, *d};
            }
        } else if (auto i = s.toInt64()) {
            return KeyNumber{true, *i, 0};
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Depends on the order of its arguments, so that tuples with the same items in another order
// usually hash apart.
std::size_t combine(std::size_t h, std::size_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

// Keys that keyEquals() treats as equal must get the same hash here, or the index would miss them.
// Numbers are therefore reduced by keyNumber() before their kinds are looked at.
std::size_t keyHash(const PyValue& v) {
    if (auto n = keyNumber(v))
        return n->isInt ? std::hash<std::int64_t>{}(n->i) : std::hash<double>{}(n->d);
    switch (v.kind()) {
    case PyValue::Kind::None:
        return 0x5bd1e995;
    case PyValue::Kind::Int: {
        const Bytes b = v.intBytes();
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    case PyValue::Kind::Str:
        // find(std::string_view) computes this same hash directly, so the two must be changed
        // together.
        return std::hash<std::string_view>{}(v.asStr());
    case PyValue::Kind::Bytes: {
        const Bytes& b = v.asBytes();
        // The extra mixing usually keeps bytes away from text with the same contents; keyEquals()
        // would tell them apart by kind in any case.
        return combine(1, std::hash<std::string_view>{}(
                              std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
    }
    case PyValue::Kind::Scalar: {
        const PyScalar& s = v.asScalar();
        return combine(std::hash<std::string>{}(s.dtype.str()),
                       std::hash<std::string_view>{}(
                           std::string_view(reinterpret_cast<const char*>(s.data.data()), s.data.size())));
    }
    case PyValue::Kind::Tuple: {
        // Tuples nest only as deep as the reader allows, so this recursion is bounded.
        std::size_t h = 0x345678;
        for (const PyValue& e : v.items())
            h = combine(h, keyHash(e));
        return h;
    }
    default:
        throw PyValueError("unhashable type: '" + v.typeName() + "'");
    }
}

bool keyEquals(const PyValue& a, const PyValue& b) {
    const auto na = keyNumber(a), nb = keyNumber(b);
    // If only one side is a number, or one is whole and the other is not, they differ. A NaN key
    // matches nothing, not even itself, so storing under NaN adds an entry each time.
    if (na || nb) {
        if (!na || !nb || na->isInt != nb->isInt)
            return false;
        return na->isInt ? na->i == nb->i : na->d == nb->d;
    }
    if (a.kind() != b.kind())
        return false;
    // Items are compared by this function rather than by ==, so (1,) and (1.0,) are the same key,
    // in step with keyHash().
    if (a.kind() == PyValue::Kind::Tuple) {
        const auto &x = a.items(), &y = b.items();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!keyEquals(x[i], y[i]))
                return false;
        return true;
    }
    return a == b;
}

} // namespace

// An unhashable key, such as a list, cannot be in the dict and counts as not found, whereas set()
// lets the exception through.
const PyValue* PyDict::find(const PyValue& key) const {
    std::size_t h;
    try {
        h = keyHash(key);
    } catch (const PyValueError&) {
        return nullptr;
    }
    auto [b, e] = m_index.equal_range(h);
    // Different keys can share a hash, so each candidate is checked against its stored key.
    for (auto it = b; it != e; ++it)
        if (keyEquals(m_entries[it->second].first, key))
            return &m_entries[it->second].second;
    return nullptr;
}

// Looks up text without building a PyValue for it. Candidates of another kind that happen to share
// the hash are skipped.
const PyValue* PyDict::find(std::string_view key) const {
    auto [b, e] = m_index.equal_range(std::hash<std::string_view>{}(key));
    for (auto it = b; it != e; ++it) {
        const PyValue& k = m_entries[it->second].first;
        if (k.isStr() && k.asStr() == key)
            return &m_entries[it->second].second;
    }
    return nullptr;
}

// The key is hashed before anything changes, so an unhashable one throws and leaves the dict as it
// was. Replacing a value keeps the entry's place in the order.
void PyDict::set(PyValue key, PyValue value) {
    const std::size_t h = keyHash(key);
    auto [b, e] = m_index.equal_range(h);
    for (auto it = b; it != e; ++it) {
        if (keyEquals(m_entries[it->second].first, key)) {
            m_entries[it->second].second = std::move(value); // Python keeps the first key object
            return;
        }
    }
    // The size is read before the entry is appended, so it is the index the new entry will have;
    // swapping the two lines would point one past it.
    m_index.emplace(h, m_entries.size());
    m_entries.emplace_back(std::move(key), std::move(value));
}

// An empty dict gives true.
bool PyDict::allKeysAreStr() const {
    return std::all_of(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.first.isStr(); });
}

// Entries are compared position by position, so two dicts with the same pairs in a different order
// are unequal. Keys go through PyValue's own ==, which tells 1 from 1.0.
bool PyDict::operator==(const PyDict& o) const {
    return m_entries == o.m_entries;
}

} // namespace vorn::formats
