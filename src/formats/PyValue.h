#pragma once
// The values a Python pickle of the engine's files can hold: None, bool, int (any size), float, str,
// bytes, list, tuple, dict (keys in insertion order), N-dimensional NumPy arrays and NumPy scalars.
//
// PyValue has value semantics with shared, copy-on-write storage: copying is cheap (large arrays are not
// duplicated), and a mutable accessor detaches the value from other holders first. The pickle reader
// builds shared structure on purpose, so that two memo references to one object read the same contents.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorn::formats {

using Bytes = std::vector<std::uint8_t>;

// Wrong kind of value asked for, a bad array description, or an unhashable dict key.
class PyValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A NumPy element type in the form of `dtype.str`: byte order, kind, size in bytes ("<f4", "|u1", ">i8").
struct PyDType {
    char byteOrder = '<'; // '<' little, '>' big, '|' not applicable (one-byte kinds, bytes, raw)
    char kind = 'f';      // 'b' bool, 'i' signed, 'u' unsigned, 'f' float, 'c' complex, 'S' bytes,
                          // 'U' UCS-4 text, 'V' raw
    int itemSize = 8;     // bytes per element (for 'U' four per character)

    std::string str() const;
    // Accepts NumPy's forms "<f4", ">i8", "|u1", "=f8", "f4" (native order), "?" and "<U5"; nullopt else.
    static std::optional<PyDType> fromStr(std::string_view s);
    template <class T> static PyDType of();

    bool isNumeric() const { return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f' || kind == 'c'; }
    // True when the element bytes are in the opposite order of this machine's.
    bool isByteSwapped() const;
    // The NumPy type-code form without byte order that numpy.dtype() takes: "f4", "b1", "U5".
    std::string typeCode() const;
    bool operator==(const PyDType&) const = default;
};

template <> PyDType PyDType::of<bool>();
template <> PyDType PyDType::of<std::int8_t>();
template <> PyDType PyDType::of<std::uint8_t>();
template <> PyDType PyDType::of<std::int16_t>();
template <> PyDType PyDType::of<std::uint16_t>();
template <> PyDType PyDType::of<std::int32_t>();
template <> PyDType PyDType::of<std::uint32_t>();
template <> PyDType PyDType::of<std::int64_t>();
template <> PyDType PyDType::of<std::uint64_t>();
template <> PyDType PyDType::of<float>();
template <> PyDType PyDType::of<double>();

struct PyArray {
    PyDType dtype;
    std::vector<std::int64_t> shape; // empty: a 0-d array with one element
    bool fortranOrder = false;       // data holds the elements column-major
    Bytes data;                      // elementCount() * itemSize bytes in the dtype's byte order

    // Product of the shape; throws PyValueError on a negative extent or overflow.
    std::int64_t elementCount() const;
    // Throws PyValueError unless the data size matches shape and item size.
    void validate() const;
    // The element bytes in C (row-major) order, in the dtype's byte order.
    Bytes cOrderData() const;
    // The elements as doubles in C order (kinds b, i, u, f of 2, 4 or 8 bytes).
    std::vector<double> toDoubles() const;

    // A C-ordered array of native-order elements.
    template <class T>
    static PyArray fromValues(std::vector<std::int64_t> shape, const std::vector<T>& values);
    // An array of the given numeric dtype filled from doubles in C order.
    static PyArray fromDoubles(PyDType dtype, std::vector<std::int64_t> shape,
                               const std::vector<double>& values);

    // Same dtype, shape and elements (memory order does not matter), as numpy.array_equal plus dtype.
    bool operator==(const PyArray& o) const;
};

// A NumPy scalar such as numpy.int64(5): its dtype and the element's bytes.
struct PyScalar {
    PyDType dtype;
    Bytes data;

    std::optional<std::int64_t>
    toInt64() const;                        // bool and integer kinds (unsigned above int64 gives nullopt)
    std::optional<double> toDouble() const; // bool, integer and float kinds
    template <class T> static PyScalar of(T v);
    bool operator==(const PyScalar&) const = default;
};

class PyDict;

class PyValue {
public:
    enum class Kind { None, Bool, Int, Float, Str, Bytes, List, Tuple, Dict, Array, Scalar, Opaque };

    PyValue() = default;
    PyValue(std::nullptr_t) {}
    PyValue(bool b)
        : m_kind(Kind::Bool)
        , m_int(b) {}
    PyValue(int i)
        : m_kind(Kind::Int)
        , m_int(i) {}
    PyValue(long i)
        : m_kind(Kind::Int)
        , m_int(i) {}
    PyValue(long long i)
        : m_kind(Kind::Int)
        , m_int(i) {}
    PyValue(unsigned int i)
        : m_kind(Kind::Int)
        , m_int(i) {}
    PyValue(unsigned long i)
        : PyValue(static_cast<unsigned long long>(i)) {}
    PyValue(unsigned long long i); // above the int64 range it becomes a big int
    PyValue(double d)
        : m_kind(Kind::Float)
        , m_float(d) {}
    PyValue(const char* s);
    PyValue(std::string s);
    PyValue(std::string_view s)
        : PyValue(std::string(s)) {}
    PyValue(PyArray a);
    PyValue(PyScalar s);
    PyValue(PyDict d);

    static PyValue bytes(Bytes b);
    static PyValue bytes(std::string_view b);
    static PyValue list(std::vector<PyValue> items = {});
    static PyValue tuple(std::vector<PyValue> items = {});
    static PyValue dict();
    // An int from its little-endian two's-complement bytes (as pickle's LONG1/LONG4 store it).
    static PyValue intFromBytes(const std::uint8_t* p, std::size_t n);

    Kind kind() const;
    // Python's name of the type: "NoneType", "int", "dict", "numpy.ndarray", ...
    std::string typeName() const;
    bool isNone() const { return kind() == Kind::None; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isFloat() const { return kind() == Kind::Float; }
    bool isStr() const { return kind() == Kind::Str; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isList() const { return kind() == Kind::List; }
    bool isTuple() const { return kind() == Kind::Tuple; }
    bool isDict() const { return kind() == Kind::Dict; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isScalar() const { return kind() == Kind::Scalar; }

    // Accessors throw PyValueError when the value is of another kind.
    bool asBool() const;
    std::int64_t asInt() const; // also throws when the int does not fit in 64 bits
    bool fitsInt64() const;     // an int that asInt() can return
    Bytes intBytes() const;     // minimal little-endian two's complement of an int
    std::string intDecimal() const;
    double asFloat() const;
    const std::string& asStr() const; // UTF-8
    const Bytes& asBytes() const;
    const std::vector<PyValue>& items() const; // list or tuple
    const PyDict& asDict() const;
    const PyArray& asArray() const;
    const PyScalar& asScalar() const;

    std::vector<PyValue>& itemsMut();
    PyDict& dictMut();
    PyArray& arrayMut();

    // For the engine's files, where a number may be a Python value or a NumPy scalar:
    // int, bool or NumPy integer/bool scalar as int64; nullopt for anything else.
    std::optional<std::int64_t> toInt64() const;
    // int, bool, float, or a NumPy bool/integer/float scalar as double; nullopt for anything else.
    std::optional<double> toDouble() const;
    // The entry of a dict under a text key; nullptr when absent or when this is not a dict.
    const PyValue* get(std::string_view key) const;

    // Structural equality of kind and content (True is not 1 here, unlike Python; floats compare as
    // numbers, so NaN differs from itself; arrays compare as PyArray does).
    bool operator==(const PyValue& o) const;

    // Storage nodes alive in the process, for leak checks in tests.
    static long liveNodes();

private:
    struct Node;
    struct Opaque;
    friend class PickleReader;
    friend class PyDict;

    explicit PyValue(std::shared_ptr<Node> n)
        : m_node(std::move(n)) {}
    void detach();
    const Node& node(Kind expected) const;
    Node& nodeMut(Kind expected);

    Kind m_kind = Kind::None; // for values without a node
    union {
        std::int64_t m_int = 0;
        double m_float;
    };
    std::shared_ptr<Node> m_node; // str, bytes, big int, containers, arrays, scalars, reader-internal objects
};

// A dict with Python's key semantics for the keys pickles hold (None, bool, int, float, str, bytes,
// NumPy scalars and tuples of these; 1, 1.0 and True are one key) and insertion order kept.
class PyDict {
public:
    using Entry = std::pair<PyValue, PyValue>;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry>& entries() const { return m_entries; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    const PyValue* find(const PyValue& key) const;
    const PyValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Inserts at the end, or replaces the value of an equal key in its place (as Python does).
    // Throws PyValueError for an unhashable key (list, dict, array, or a tuple holding one).
    void set(PyValue key, PyValue value);
    bool allKeysAreStr() const;

    bool operator==(const PyDict& o) const; // same entries in the same order

private:
    friend class PyValue;
    friend struct PyValue::Node;
    friend class PickleReader;
    std::vector<Entry> m_entries;
    std::unordered_multimap<std::size_t, std::size_t> m_index; // key hash -> entry position
};

} // namespace vorn::formats
