// The pickle writer. It emits what CPython's own pickler emits for these values, so that any Python with
// NumPy reads the files back: arrays through numpy.core.multiarray._reconstruct + BUILD, dtypes through
// numpy.dtype + BUILD, NumPy scalars through numpy.core.multiarray.scalar.

#include "FileIo.h"
#include "Pickle.h"

#include <cstring>
#include <limits>

namespace vorn::formats {

namespace {

// One instance serves one stream, since run() moves the output away and the memo numbers belong to
// that stream. The methods that write a whole object leave exactly one more object on the reader's
// stack, which lets them be nested as arguments of one another.
class PickleWriter {
public:
    PickleWriter(int protocol)
        : m_proto(protocol) {}

    // The protocol is checked before the first byte is written. No framing opcodes are emitted for
    // protocols 4 and 5, because framing is optional there.
    Bytes run(const PyValue& v) {
        if (m_proto < 2 || m_proto > 5)
            throw PickleError("cannot write pickle protocol " + std::to_string(m_proto) +
                              " (2 to 5 are written)");
        op(0x80);
        op(std::uint8_t(m_proto));
        value(v, 0);
        // STOP hands the reader the one object left on its stack, so value() has to balance its
        // pushes exactly.
        op('.');
        return std::move(m_out);
    }

private:
    void op(std::uint8_t b) { m_out.push_back(b); }
    // Writes the low width bytes, lowest first: le(300, 2) gives 2c 01. Higher bits are dropped
    // silently, so callers compare against the limit before choosing a width.
    void le(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            m_out.push_back(std::uint8_t(v >> (8 * i)));
    }
    void raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }

    // The length counts UTF-8 bytes, not characters. Five bytes of text cost 7 bytes in protocol 4
    // (opcode, one length byte, text) and 10 in protocol 2, where the length takes four. Text is
    // not memoized, so a repeated string is written out again.
    void text(std::string_view s) {
        if (m_proto >= 4 && s.size() < 256) {
            op(0x8c); // SHORT_BINUNICODE
            le(s.size(), 1);
        } else if (s.size() <= 0xffffffffu) {
            op('X'); // BINUNICODE
            le(s.size(), 4);
        } else if (m_proto >= 4) {
            op(0x8d); // BINUNICODE8
            le(s.size(), 8);
        } else {
            throw PickleError("text of more than 4 GiB needs protocol 4");
        }
        raw(s.data(), s.size());
    }

    // The callables are stored once in the memo and fetched again by index, as CPython does.
    void global(const char* module, const char* name) {
        // The key doubles as the opcode's operand: module, newline, name. Only the closing newline
        // has to be added when it is written.
        const std::string key = std::string(module) + "\n" + name;
        // A linear search is enough, because the callers pass just a handful of fixed names.
        for (std::size_t i = 0; i < m_globals.size(); ++i) {
            if (m_globals[i].first == key) {
                get(m_globals[i].second);
                return;
            }
        }
        op('c');
        raw(key.data(), key.size());
        op('\n');
        // put() must follow the complete GLOBAL, since the memo opcodes store whatever is on top
        // of the reader's stack at that moment.
        m_globals.emplace_back(key, put());
    }
    // MEMOIZE has no operand: the reader uses its current memo size as the index. m_memoSize
    // therefore has to grow by one for each memo opcode, and all of them have to go through here.
    std::uint32_t put() {
        const std::uint32_t idx = m_memoSize++;
        if (m_proto >= 4) {
            op(0x94); // MEMOIZE
        } else if (idx < 256) {
            op('q'); // BINPUT
            le(idx, 1);
        } else {
            op('r'); // LONG_BINPUT
            le(idx, 4);
        }
        return idx;
    }
    void get(std::uint32_t idx) {
        if (idx < 256) {
            op('h'); // BINGET
            le(idx, 1);
        } else {
            op('j'); // LONG_BINGET
            le(idx, 4);
        }
    }

    // Takes the shortest form that holds the number: 200 becomes K c8, 300 becomes M 2c 01, -1
    // becomes J ff ff ff ff, and 2147483648 becomes LONG1 with the five bytes 00 00 00 80 00.
    void integer(const PyValue& v) {
        if (v.fitsInt64()) {
            const std::int64_t i = v.asInt();
            if (i >= 0 && i < 256) {
                op('K');
                le(std::uint64_t(i), 1);
                return;
            }
            if (i >= 0 && i < 65536) {
                op('M');
                le(std::uint64_t(i), 2);
                return;
            }
            if (i >= std::numeric_limits<std::int32_t>::min() &&
                i <= std::numeric_limits<std::int32_t>::max()) {
                op('J');
                le(std::uint64_t(std::uint32_t(std::int32_t(i))), 4);
                return;
            }
        }
        // intBytes() already gives the little-endian two's complement that LONG1 and LONG4 expect,
        // trimmed to the fewest bytes that keep the sign.
        const Bytes b = v.intBytes();
        if (b.size() < 256) {
            op(0x8a); // LONG1
            le(b.size(), 1);
        } else {
            op(0x8b); // LONG4
            le(b.size(), 4);
        }
        raw(b.data(), b.size());
    }

    // Bytes as Python 3 pickles them: raw from protocol 3 on; in protocol 2 as _codecs.encode of the
    // latin-1 text, and the empty bytes as bytes().
    void bytes(const std::uint8_t* p, std::size_t n) {
        if (m_proto >= 3) {
            if (n < 256) {
                op('C'); // SHORT_BINBYTES
                le(n, 1);
            } else if (n <= 0xffffffffu) {
                op('B'); // BINBYTES
                le(n, 4);
            } else if (m_proto >= 4) {
                op(0x8e); // BINBYTES8
                le(n, 8);
            } else {
                throw PickleError("bytes of more than 4 GiB need protocol 4");
            }
            raw(p, n);
            return;
        }
        // An empty tuple followed by REDUCE calls bytes with no arguments.
        if (n == 0) {
            global("__builtin__", "bytes");
            op(')');
            op('R');
            return;
        }
        global("_codecs", "encode");
        // A byte of 0x80 or more takes two bytes in UTF-8, so its top bit is added to the length.
        // For 41 e9 the length is 2 + 1 = 3 and the output is 41 c3 a9.
        std::size_t utf8 = n;
        for (std::size_t i = 0; i < n; ++i)
            utf8 += p[i] >> 7;
        if (utf8 > 0xffffffffu)
            throw PickleError("bytes of more than 2 GiB need protocol 3 or later");
        op('X');
        le(utf8, 4);
        // The position is kept as an offset because resize() may move the buffer; the pointer is
        // taken only afterwards.
        const std::size_t at = m_out.size();
        m_out.resize(at + utf8);
        std::uint8_t* o = m_out.data() + at;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t c = p[i];
            if (c < 0x80) {
                *o++ = c;
            } else {
                *o++ = std::uint8_t(0xc0 | (c >> 6));
                *o++ = std::uint8_t(0x80 | (c & 0x3f));
            }
        }
        // This is the second argument of _codecs.encode, which turns the text back into the
        // original bytes on loading.
        text("latin1");
        op(0x86); // TUPLE2
        op('R');
    }

    void dtype(const PyDType& dt) {
        // The extra test for 'U' is needed because typeCode() divides by four: an item size of 6
        // would print as U1 and pass fromStr().
        if (!PyDType::fromStr(dt.str()) || (dt.kind == 'U' && dt.itemSize % 4))
            throw PickleError("cannot write dtype " + dt.str());
        global("numpy", "dtype");
        text(dt.typeCode());
        op(0x89); // NEWFALSE: align
        op(0x88); // NEWTRUE: copy
        op(0x87); // TUPLE3
        op('R');
        // The state tuple exactly as NumPy writes it for these kinds.
        const bool flexible = dt.kind == 'S' || dt.kind == 'U' || dt.kind == 'V';
        // For <f8 the tuple is (3, '<', None, None, None, -1, -1, 0); for <U5, whose items take 20
        // bytes, it is (3, '<', None, None, None, 20, 4, 8).
        op('(');
        op('K');
        le(3, 1);
        text(std::string(1, dt.byteOrder));
        op('N');
        op('N');
        op('N');
        integer(PyValue(flexible ? dt.itemSize : -1));
        integer(PyValue(!flexible ? -1 : dt.kind == 'U' ? 4 : 1));
        integer(PyValue(dt.kind == 'U' ? 8 : 0));
        op('t');
        op('b'); // BUILD
    }

    // The reader first builds an empty array from _reconstruct(ndarray, (0,), b'b'), then BUILD
    // fills it from the tuple (1, shape, dtype, Fortran flag, data). Validating first ensures that
    // the data length matches the shape and dtype written beside it.
    void array(const PyArray& a) {
        try {
            a.validate();
        } catch (const PyValueError& e) {
            throw PickleError(std::string("cannot write array: ") + e.what());
        }
        if (a.shape.size() > 64)
            throw PickleError("cannot write an array with more than 64 dimensions");
        global("numpy.core.multiarray", "_reconstruct");
        global("numpy", "ndarray");
        op('K');
        le(0, 1);
        op(0x85); // TUPLE1
        static const std::uint8_t b = 'b';
        bytes(&b, 1);
        op(0x87); // TUPLE3
        op('R');
        op('(');
        op('K');
        le(1, 1);
        tupleOfInts(a.shape);
        dtype(a.dtype);
        // A one-dimensional array is both C- and Fortran-contiguous; NumPy marks it as C.
        op(a.fortranOrder && a.shape.size() > 1 ? 0x88 : 0x89);
        // The elements go out in their stored order without rearranging; the flag just before
        // tells the reader which order that is.
        bytes(a.data.data(), a.data.size());
        op('t');
        op('b'); // BUILD
    }

    // Tuples of one to three items have opcodes that take the items straight from the stack.
    // Longer ones need a MARK beneath them, so the choice made before the items and the closing
    // opcode must agree.
    void tupleOfInts(const std::vector<std::int64_t>& v) {
        if (v.empty()) {
            op(')');
            return;
        }
        if (v.size() > 3)
            op('(');
        for (auto e : v)
            integer(PyValue(static_cast<long long>(e)));
        op(v.size() == 1 ? 0x85 : v.size() == 2 ? 0x86 : v.size() == 3 ? 0x87 : 't');
    }

    // Becomes the call scalar(dtype, data), with the element bytes left in the dtype's own byte
    // order.
    void scalar(const PyScalar& s) {
        if (s.data.size() != std::size_t(s.dtype.itemSize))
            throw PickleError("cannot write a numpy scalar whose data does not match its dtype");
        global("numpy.core.multiarray", "scalar");
        dtype(s.dtype);
        bytes(s.data.data(), s.data.size());
        op(0x86); // TUPLE2
        op('R');
    }

    // Batches of 1000 between MARK and APPENDS/SETITEMS, as CPython writes them.
    void value(const PyValue& v, int depth) {
        // The outermost value has depth 0. The limit bounds this method's recursion, and with it
        // the use of the native stack.
        if (depth > m_maxDepth)
            throw PickleError("cannot write values nested deeper than " + std::to_string(m_maxDepth) +
                              " levels");
        switch (v.kind()) {
        case PyValue::Kind::None:
            op('N');
            break;
        case PyValue::Kind::Bool:
            op(v.asBool() ? 0x88 : 0x89);
            break;
        case PyValue::Kind::Int:
            integer(v);
            break;
        case PyValue::Kind::Float: {
            const double d = v.asFloat();
            std::uint64_t u;
            // The bit pattern is copied into an integer and sent from the highest byte down,
            // because BINFLOAT is big-endian, unlike the operands le() writes.
            std::memcpy(&u, &d, 8);
            op('G');
            for (int i = 7; i >= 0; --i)
                op(std::uint8_t(u >> (8 * i)));
            break;
        }
        case PyValue::Kind::Str:
            text(v.asStr());
            break;
        case PyValue::Kind::Bytes:
            bytes(v.asBytes().data(), v.asBytes().size());
            break;
        case PyValue::Kind::List: {
            op(']');
            const auto& items = v.items();
            // A batch of one item uses APPEND, which takes no MARK. A list of 2001 items gives two
            // marked batches of 1000 and then a single APPEND; an empty list is just ']'.
            for (std::size_t i = 0; i < items.size(); i += 1000) {
                const std::size_t end = std::min(items.size(), i + 1000);
                if (end - i > 1)
                    op('(');
                for (std::size_t k = i; k < end; ++k)
                    value(items[k], depth + 1);
                op(end - i > 1 ? 'e' : 'a');
            }
            break;
        }
        case PyValue::Kind::Tuple: {
            const auto& items = v.items();
            if (items.empty()) {
                op(')');
                break;
            }
            if (items.size() > 3)
                op('(');
            for (const auto& e : items)
                value(e, depth + 1);
            op(items.size() == 1 ? 0x85 : items.size() == 2 ? 0x86 : items.size() == 3 ? 0x87 : 't');
            break;
        }
        case PyValue::Kind::Dict: {
            op('}');
            const auto& entries = v.asDict().entries();
            // Entries are written in their stored order, key before value, and a leftover single
            // pair uses SETITEM without a MARK.
            for (std::size_t i = 0; i < entries.size(); i += 1000) {
                const std::size_t end = std::min(entries.size(), i + 1000);
                if (end - i > 1)
                    op('(');
                for (std::size_t k = i; k < end; ++k) {
                    value(entries[k].first, depth + 1);
                    value(entries[k].second, depth + 1);
                }
                op(end - i > 1 ? 'u' : 's');
            }
            break;
        }
        case PyValue::Kind::Array:
            array(v.asArray());
            break;
        case PyValue::Kind::Scalar:
            scalar(v.asScalar());
            break;
        case PyValue::Kind::Opaque:
            throw PickleError("cannot write a " + v.typeName());
        }
    }

    int m_proto;
    int m_maxDepth = PickleLimits{}.maxDepth;
    Bytes m_out;
    std::uint32_t m_memoSize = 0;
    // Each entry pairs "module\nname" with the memo index that global() fetches it by.
    std::vector<std::pair<std::string, std::uint32_t>> m_globals;
};

} // namespace

// A fresh writer for each call starts with an empty memo and buffer.
Bytes writePickle(const PyValue& value, const PickleWriteOptions& options) {
    return PickleWriter(options.protocol).run(value);
}

// The whole pickle is built in memory before the file is touched, so a value that cannot be
// written fails before writeFileAtomically() is called. Failures of both steps reach the caller as
// PickleError.
void writePickleFile(const std::string& path, const PyValue& value, const PickleWriteOptions& options) {
    Bytes data;
    try {
        data = writePickle(value, options);
    } catch (const PickleError& e) {
        throw PickleError(path + ": " + e.detail());
    }
    try {
        writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const FileError& e) {
        throw PickleError(e.what());
    }
}

} // namespace vorn::formats
