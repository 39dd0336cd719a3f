// The pickle reader: a stack machine over the opcodes CPython emits for protocols 2 to 5, limited to
// building PyValues and the NumPy array, dtype and scalar objects.

#include "FileIo.h"
#include "Pickle.h"
#include "PyValueNode.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <unordered_map>

namespace vorn::formats {

// Keeps two texts: what() carries the position, while m_detail stays bare so that readPickleFile
// can put the path in front without printing the position twice. Detail "unknown opcode 0xff" at
// position 12 gives "unknown opcode 0xff (at byte 12)"; with npos the suffix is left out.
PickleError::PickleError(const std::string& detail, std::size_t position)
    : std::runtime_error(
          position == std::string::npos ? detail : detail + " (at byte " + std::to_string(position) + ")")
    , m_detail(detail)
    , m_position(position) {}

namespace {

// The callables a pickle may name. Everything else is refused at the GLOBAL opcode.
enum Global { GReconstruct, GNdArray, GDType, GScalar, GFromBuffer, GCodecsEncode, GBytes, GByteArray };

// Several rows may map to one id, so reduce() handles a callable once however its module is
// spelled in the stream.
struct KnownGlobal {
    const char* module;
    const char* name;
    Global id;
};

// Both parts must match exactly. NumPy 2 renamed numpy.core to numpy._core, and protocol 2 streams
// use Python 2's __builtin__ for builtins, hence the paired rows. A row added here also needs a
// case in reduce(), or calling it ends in the error at the bottom of that function.
constexpr KnownGlobal KnownGlobals[] = {
    {"numpy.core.multiarray", "_reconstruct", GReconstruct},
    {"numpy._core.multiarray", "_reconstruct", GReconstruct},
    {"numpy", "ndarray", GNdArray},
    {"numpy", "dtype", GDType},
    {"numpy.core.multiarray", "scalar", GScalar},
    {"numpy._core.multiarray", "scalar", GScalar},
    {"numpy.core.numeric", "_frombuffer", GFromBuffer},
    {"numpy._core.numeric", "_frombuffer", GFromBuffer},
    {"_codecs", "encode", GCodecsEncode},
    {"__builtin__", "bytes", GBytes},
    {"builtins", "bytes", GBytes},
    {"__builtin__", "bytearray", GByteArray},
    {"builtins", "bytearray", GByteArray},
};

// The values are the bytes as they stand in the stream, so they must not be renumbered. An opcode
// listed here runs only if step() has a case for it; without one it falls to step()'s default and
// is reported as refused or unknown.
enum Op : std::uint8_t {
    MARK = '(',
    STOP = '.',
    POP = '0',
    POP_MARK = '1',
    DUP = '2',
    BININT = 'J',
    BININT1 = 'K',
    BININT2 = 'M',
    NONE = 'N',
    REDUCE = 'R',
    BINSTRING = 'T',
    SHORT_BINSTRING = 'U',
    BINUNICODE = 'X',
    APPEND = 'a',
    BUILD = 'b',
    GLOBAL = 'c',
    DICT = 'd',
    EMPTY_DICT = '}',
    APPENDS = 'e',
    BINGET = 'h',
    LONG_BINGET = 'j',
    LIST = 'l',
    EMPTY_LIST = ']',
    BINPUT = 'q',
    LONG_BINPUT = 'r',
    SETITEM = 's',
    TUPLE = 't',
    EMPTY_TUPLE = ')',
    SETITEMS = 'u',
    BINFLOAT = 'G',
    PROTO = 0x80,
    TUPLE1 = 0x85,
    TUPLE2 = 0x86,
    TUPLE3 = 0x87,
    NEWTRUE = 0x88,
    NEWFALSE = 0x89,
    LONG1 = 0x8a,
    LONG4 = 0x8b,
    BINBYTES = 'B',
    SHORT_BINBYTES = 'C',
    SHORT_BINUNICODE = 0x8c,
    BINUNICODE8 = 0x8d,
    BINBYTES8 = 0x8e,
    MEMOIZE = 0x94,
    FRAME = 0x95,
    STACK_GLOBAL = 0x93,
    BYTEARRAY8 = 0x96,
    NEXT_BUFFER = 0x97,
    READONLY_BUFFER = 0x98,
};

// Opcodes that exist but that the files never need and a safe reader must not run.
const char* refusedOpName(std::uint8_t op) {
    // These names only make the error clearer: step() rejects the opcode either way, and nullptr
    // makes it report an unknown opcode with its hex value.
    switch (op) {
    case 'I':
        return "INT (protocol 0)";
    case 'L':
        return "LONG (protocol 0)";
    case 'F':
        return "FLOAT (protocol 0)";
    case 'S':
        return "STRING (protocol 0)";
    case 'V':
        return "UNICODE (protocol 0)";
    case 'p':
        return "PUT (protocol 0)";
    case 'g':
        return "GET (protocol 0)";
    case 'P':
        return "PERSID";
    case 'Q':
        return "BINPERSID";
    case 'i':
        return "INST";
    case 'o':
        return "OBJ";
    case 0x81:
        return "NEWOBJ";
    case 0x92:
        return "NEWOBJ_EX";
    case 0x82:
    case 0x83:
    case 0x84:
        return "EXT";
    case 0x8f:
        return "EMPTY_SET (sets are not supported)";
    case 0x90:
        return "ADDITEMS (sets are not supported)";
    case 0x91:
        return "FROZENSET (sets are not supported)";
    case NEXT_BUFFER:
        return "NEXT_BUFFER (out-of-band buffers are not supported)";
    default:
        return nullptr;
    }
}

// The high four bits pick the first digit and the low four the second: 46 (0x2e) gives "0x2e".
std::string hexByte(std::uint8_t b) {
    static const char* d = "0123456789abcdef";
    return std::string("0x") + d[b >> 4] + d[b & 15];
}

// Validates UTF-8 the way Python's pickle writes text ('surrogatepass': lone surrogates are allowed).
// Protocol 2 stores array data as latin-1 text, a random mix of ASCII and two-byte sequences; those are
// checked by a loop whose only branches are almost never taken, the rest one character at a time.
bool validUtf8(const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        // The fast loop takes ASCII and the two-byte sequences that start with C2 or C3, which
        // cover U+0080 to U+00FF. It needs a second byte to look at, so the last byte of the text
        // is left to the code below.
        while (i + 1 < n) {
            const std::uint8_t c = s[i];
            const unsigned lead = c >> 7;
            // The single | evaluates both tests without a branch, and for ASCII lead is 0, which
            // cancels both. Any other lead byte, or a C2 or C3 without a continuation byte after
            // it, leaves the loop and is judged by the general code.
            if ((lead & ((c & 0xfe) != 0xc2)) | (lead & ((s[i + 1] & 0xc0) != 0x80)))
                break;
            i += 1 + lead;
        }
        // A two-byte sequence that ends the text moves i to n inside the fast loop, so s[i] must
        // not be read before this check.
        if (i >= n)
            break;
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        std::uint32_t cp;
        if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // Reached by a continuation byte with no lead byte before it (80 to BF) and by F8 to
            // FF, which start no UTF-8 sequence.
            return false;
        }
        // Must come before the loop below, which reads up to len - 1 bytes ahead; a sequence cut
        // off by the end of the text is invalid.
        if (i + std::size_t(len) > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // Rejects overlong forms and code points past U+10FFFF. C0 80, for example, decodes to 0
        // in two bytes, which is below 0x80 and so fails. Surrogates (D800 to DFFF) pass, because
        // three-byte values are only checked against 0x800.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10ffff)))
            return false;
        i += std::size_t(len);
    }
    return true;
}

// Latin-1 byte values equal their code points, so each byte from 80 up becomes exactly two: E9
// gives C3 (C0 | 3) and A9 (80 | 29). The reserve is a guess at the final size; the string still
// grows if more bytes need two.
std::string latin1ToUtf8(const std::uint8_t* s, std::size_t n) {
    std::string out;
    out.reserve(n + n / 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] < 0x80) {
            out.push_back(char(s[i]));
        } else {
            out.push_back(char(0xc0 | (s[i] >> 6)));
            out.push_back(char(0x80 | (s[i] & 0x3f)));
        }
    }
    return out;
}

// Text (valid UTF-8) to latin-1 bytes, as _codecs.encode(text, 'latin1'); false on a character > U+00FF.
bool utf8ToLatin1(const std::string& s, Bytes& out) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::size_t n = s.size();
    out.resize(n); // at most one byte per input byte
    std::uint8_t* o = out.data();
    // Errors are collected here and tested once after the loop, so out holds meaningless bytes
    // when the function returns false.
    unsigned bad = 0;
    for (std::size_t i = 0; i < n;) {
        // Without branches on the data: lead is 1 for the first byte of a two-byte sequence. p[n] is
        // the string's terminating NUL, so looking one byte ahead is always in bounds.
        const std::uint8_t c = p[i];
        const unsigned lead = c >> 7;
        bad |= lead & ((c & 0xfe) != 0xc2);
        // Joins the low two bits of the lead byte with the low six of the next one: C3 A9 gives C0
        // | 29 = E9. The continuation byte is not checked, so the text must already be valid
        // UTF-8. The line after this one picks this value when lead is 1 and the plain byte c when
        // it is 0.
        const std::uint8_t two = std::uint8_t(((c & 0x03) << 6) | (p[i + 1] & 0x3f));
        *o++ = std::uint8_t(c ^ ((c ^ two) & -std::uint8_t(lead)));
        i += 1 + lead;
    }
    if (bad)
        return false;
    out.resize(std::size_t(o - out.data()));
    return true;
}

// Accepts the common spellings of the codec whatever their case, with underscores read as hyphens:
// "Latin_1" becomes "latin-1". The cast to unsigned char is needed because tolower is undefined
// for negative values.
bool isLatin1Name(const std::string& enc) {
    std::string e;
    for (char c : enc)
        e.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    std::replace(e.begin(), e.end(), '_', '-');
    return e == "latin1" || e == "latin-1" || e == "iso-8859-1" || e == "iso8859-1" || e == "l1";
}

} // namespace

// Holds the state for one pass over one stream. run() feeds opcodes to step(), which moves values
// between the stack, the marks and the memo; validateResult() then checks the finished value as a
// whole, because lists and dicts can still change after they have been nested in something else.
class PickleReader {
public:
    PickleReader(const std::uint8_t* data, std::size_t size, const PickleLimits& limits)
        : m_p(data)
        , m_n(size)
        , m_limits(limits) {}

    ~PickleReader() {
        // Containers may form cycles: on an error anywhere, and on success among those the result does
        // not reach (a list appended to itself and then dropped). Empty those so that nothing leaks.
        for (auto& n : m_containers) {
            // Skipping needs both conditions. When validation fails halfway some nodes already
            // have visit 2, but m_done is still false, so those are emptied as well. After success
            // the nodes marked 2 belong to the caller's value and must keep their children.
            if (m_done && n->visit == 2) // part of the result, checked free of cycles
                continue;
            std::vector<std::shared_ptr<PyValue::Node>> dropped;
            n->takeChildren(dropped);
        }
    }

    PyValue run() {
        if (m_n == 0)
            throw PickleError("empty input, not a pickle", 0);
        // The first byte is only looked at here, not consumed: the loop below runs PROTO as an
        // ordinary opcode, and step() checks the version number.
        if (m_p[0] != PROTO || m_n < 2)
            throw PickleError("not a pickle of protocol 2 to 5 (starts with byte " + hexByte(m_p[0]) + ")",
                              0);
        while (true) {
            if (m_pos >= m_n)
                throw PickleError("truncated pickle: the stream ends without STOP", m_pos);
            // Saved before the opcode byte is consumed, so fail() reports where the opcode starts
            // even after its arguments have been read.
            m_opPos = m_pos;
            const std::uint8_t op = m_p[m_pos++];
            try {
                if (op == STOP) {
                    // pop() respects the innermost MARK, so STOP directly after an open MARK is an
                    // error. Values further down the stack are ignored, and so are bytes after
                    // STOP.
                    PyValue result = pop("STOP");
                    validateResult(result);
                    // Set only after validation has passed, because from here on the destructor
                    // leaves the result's containers alone.
                    m_done = true;
                    return result;
                }
                // Errors thrown by the value types carry no stream position, so the handler below
                // turns them into PickleErrors at the current opcode. PickleErrors raised inside
                // step() pass through unchanged.
                step(op);
            } catch (const PyValueError& e) {
                throw PickleError(e.what(), m_opPos);
            }
        }
    }

private:
    using Node = PyValue::Node;
    using Kind = PyValue::Kind;

    [[noreturn]] void fail(const std::string& what) const { throw PickleError(what, m_opPos); }

    // Raw stream bytes go through here, apart from the opcode byte and text lines. m_pos never
    // exceeds m_n, so the subtraction cannot wrap, whereas m_pos + count could. The pointer
    // returned points into the caller's buffer and is not a copy.
    const std::uint8_t* take(std::size_t count, const char* what) {
        if (count > m_n - m_pos)
            fail(std::string("truncated pickle: ") + what + " needs " + std::to_string(count) + " bytes, " +
                 std::to_string(m_n - m_pos) + " left");
        const std::uint8_t* p = m_p + m_pos;
        m_pos += count;
        return p;
    }
    // Least significant byte first, on any host: the two bytes 2C 01 give 0x2C + 0x100 = 300. The
    // width may be at most 8, or the shift would exceed 63 bits.
    std::uint64_t readLe(std::size_t width, const char* what) {
        const std::uint8_t* p = take(width, what);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i)
            v |= std::uint64_t(p[i]) << (8 * i);
        return v;
    }
    // GLOBAL's module and name each end in a newline, which is consumed but not returned. The
    // search stops at the end of the stream, so an unterminated line is an error and not a read
    // past the buffer.
    std::string readLine(const char* what) {
        const std::uint8_t* start = m_p + m_pos;
        const auto* nl = static_cast<const std::uint8_t*>(std::memchr(start, '\n', m_n - m_pos));
        if (!nl)
            fail(std::string("truncated pickle: ") + what + " has no end of line");
        std::string s(reinterpret_cast<const char*>(start), std::size_t(nl - start));
        m_pos += s.size() + 1;
        return s;
    }

    // --- stack helpers

    PyValue pop(const char* op) {
        if (m_stack.size() <= stackFloor())
            fail(std::string(op) + " needs a value on the stack");
        PyValue v = std::move(m_stack.back());
        m_stack.pop_back();
        return v;
    }
    // The reference points into m_stack, so it must not be used after anything has been pushed on
    // or popped off the stack.
    PyValue& top(const char* op) {
        if (m_stack.size() <= stackFloor())
            fail(std::string(op) + " needs a value on the stack");
        return m_stack.back();
    }
    // Index of the first value that the current opcode may touch. With five values on the stack
    // and a MARK set when there were three, the floor is 3 and only two values can be popped.
    std::size_t stackFloor() const { return m_marks.empty() ? 0 : m_marks.back(); }
    // Removes and returns the values above the last MARK.
    std::vector<PyValue> popMark(const char* op) {
        if (m_marks.empty())
            fail(std::string(op) + " without a MARK before it");
        const std::size_t m = m_marks.back();
        m_marks.pop_back();
        std::vector<PyValue> items(std::make_move_iterator(m_stack.begin() + std::ptrdiff_t(m)),
                                   std::make_move_iterator(m_stack.end()));
        // Drops the moved-from slots. The MARK is already gone, so a following top() sees the
        // value pushed just before it, which is how APPENDS and SETITEMS find their container.
        m_stack.resize(m);
        return items;
    }

    // Returns 0 for anything that is not a list, tuple or dict. validateResult uses that 0 to tell
    // leaves from containers, so a container's depth must be at least 1.
    static int depthOf(const PyValue& v) {
        if (!v.m_node)
            return 0;
        const Kind k = v.m_node->kind;
        return (k == Kind::List || k == Kind::Tuple || k == Kind::Dict) ? v.m_node->depth : 0;
    }
    // Updates the direct container only, not the ones around it. If a list is filled after it was
    // nested, the outer depth and weight are out of date until validateResult recomputes them; the
    // check here stops plain deep nesting early.
    void noteChild(Node& container, const PyValue& child) {
        container.depth = std::max(container.depth, depthOf(child) + 1);
        if (container.depth > m_limits.maxDepth)
            fail("values nest deeper than " + std::to_string(m_limits.maxDepth) + " levels");
        container.weight = addWeight(container.weight, weightOf(child));
    }

    // Leaves weigh one plus their payload; containers carry their weight in the node.
    static std::uint64_t weightOf(const PyValue& v) {
        const Node* n = v.m_node.get();
        if (!n)
            return 1;
        if (const auto* s = std::get_if<std::string>(&n->data))
            return 1 + s->size();
        if (const auto* b = std::get_if<Bytes>(&n->data))
            return 1 + b->size();
        if (const auto* a = std::get_if<PyArray>(&n->data))
            return 1 + a->data.size();
        if (const auto* sc = std::get_if<PyScalar>(&n->data))
            return 1 + sc->data.size();
        if (n->kind == Kind::List || n->kind == Kind::Tuple || n->kind == Kind::Dict)
            return n->weight;
        return 1;
    }
    std::uint64_t addWeight(std::uint64_t a, std::uint64_t b) const {
        // A sum that wraps becomes the largest 64-bit value, so overflow cannot make a huge total
        // look small.
        const std::uint64_t sum = a + b < a ? ~std::uint64_t(0) : a + b;
        if (sum > maxWeight())
            fail(expansionMessage());
        return sum;
    }
    // For a stream of 1,000,000 bytes and the default limit this is 1,000,000 + 67,108,864 =
    // 68,108,864. If the addition wraps, the largest 64-bit value is used, which no weight can
    // exceed.
    std::uint64_t maxWeight() const {
        const std::uint64_t m = std::uint64_t(m_n) + m_limits.maxExpansion;
        return m < m_limits.maxExpansion ? ~std::uint64_t(0) : m;
    }
    std::string expansionMessage() const {
        return "the value would expand to more than " + std::to_string(maxWeight()) +
               " bytes through shared references";
    }

    PyValue makeContainer(Kind k) {
        auto n = std::make_shared<Node>(k, k == Kind::Dict ? decltype(Node::data)(PyDict{})
                                                           : decltype(Node::data)(std::vector<PyValue>{}));
        // Lists and dicts are registered because they can be changed after creation and so can
        // close a cycle. The destructor needs this list to break such cycles.
        m_containers.push_back(n);
        return PyValue(n);
    }
    // Tuples are not registered in m_containers: their items exist before they do, so a cycle
    // through a tuple also runs through a list or dict, and emptying that one breaks it. Depth and
    // weight start at 1, the values an empty tuple keeps.
    PyValue makeTuple(std::vector<PyValue> items) {
        int d = 1;
        std::uint64_t w = 1;
        for (const PyValue& v : items) {
            d = std::max(d, depthOf(v) + 1);
            w = addWeight(w, weightOf(v));
        }
        if (d > m_limits.maxDepth)
            fail("values nest deeper than " + std::to_string(m_limits.maxDepth) + " levels");
        auto n = std::make_shared<Node>(Kind::Tuple, std::move(items));
        n->depth = d;
        n->weight = w;
        return PyValue(n);
    }
    PyValue makeOpaque(PyValue::Opaque o) {
        return PyValue(std::make_shared<Node>(Kind::Opaque, std::move(o)));
    }

    // The reference is to the vector inside the shared node, so appending through it also shows in
    // the copies held by the memo and by other containers.
    std::vector<PyValue>& listOf(PyValue& v, const char* op) {
        if (!v.m_node || v.m_node->kind != Kind::List)
            fail(std::string(op) + " on a " + v.typeName() + ", not a list");
        return *v.m_node->itemsPtr();
    }
    void setItem(PyValue& dict, PyValue key, PyValue value, const char* op) {
        if (!dict.m_node || dict.m_node->kind != Kind::Dict)
            fail(std::string(op) + " on a " + dict.typeName() + ", not a dict");
        // Must run before the key is stored, since storing it may compare it with others. The
        // weight is the one worked out when the tuple was made.
        if (key.m_node && key.m_node->kind == Kind::Tuple && key.m_node->weight > m_limits.maxKeyWeight)
            fail("a tuple of more than " + std::to_string(m_limits.maxKeyWeight) +
                 " bytes is too large for a dict key");
        // Counts each pair passed in, even when a key comes up again. validateResult later counts
        // afresh from the entries the dict really holds.
        noteChild(*dict.m_node, key);
        noteChild(*dict.m_node, value);
        dict.m_node->dictPtr()->set(std::move(key), std::move(value));
    }

    // --- the opcodes

    void step(std::uint8_t op) {
        switch (op) {
        case PROTO: {
            const std::uint8_t v = *take(1, "PROTO");
            if (v < 2 || v > 5)
                fail("unsupported pickle protocol " + std::to_string(v) + " (2 to 5 are read)");
            break;
        }
        case FRAME: {
            // Frames are only checked for fitting in the stream. Their contents are read as
            // ordinary opcodes, and nothing ties an opcode to the end of its frame.
            const std::uint64_t len = readLe(8, "FRAME");
            if (len > m_n - m_pos)
                fail("truncated pickle: FRAME announces " + std::to_string(len) + " bytes, " +
                     std::to_string(m_n - m_pos) + " left");
            break;
        }
        case MARK:
            m_marks.push_back(m_stack.size());
            break;
        case POP:
            if (m_stack.size() > stackFloor())
                m_stack.pop_back();
            else
                popMark("POP");
            break;
        case POP_MARK:
            popMark("POP_MARK");
            break;
        case DUP: {
            // Taken as a separate value first, since pushing a reference into m_stack could
            // outlive a reallocation. For a container the copy shares the node, so both entries
            // are the same object.
            PyValue v = top("DUP");
            m_stack.push_back(std::move(v));
            break;
        }
        case NONE:
            m_stack.emplace_back();
            break;
        case NEWTRUE:
            m_stack.emplace_back(true);
            break;
        case NEWFALSE:
            m_stack.emplace_back(false);
            break;
        case BININT1:
            m_stack.emplace_back(static_cast<long long>(readLe(1, "BININT1")));
            break;
        case BININT2:
            m_stack.emplace_back(static_cast<long long>(readLe(2, "BININT2")));
            break;
        case BININT:
            // The cast through int32 restores the sign: FF FF FF FF reads as 4294967295 and
            // becomes -1. BININT1 and BININT2 are unsigned and need no such step.
            m_stack.emplace_back(static_cast<long long>(std::int32_t(std::uint32_t(readLe(4, "BININT")))));
            break;
        case LONG1:
        case LONG4: {
            const std::uint64_t len = op == LONG1 ? readLe(1, "LONG1") : readLe(4, "LONG4");
            // The format defines this length as a signed 32-bit number, so a set top bit means
            // negative and not a very long int.
            if (op == LONG4 && (len & 0x80000000u))
                fail("LONG4 with a negative length");
            if (len > m_limits.maxIntBytes)
                fail("int of " + std::to_string(len) + " bytes is larger than the limit of " +
                     std::to_string(m_limits.maxIntBytes));
            const std::uint8_t* p = take(std::size_t(len), "LONG");
            m_stack.push_back(PyValue::intFromBytes(p, std::size_t(len)));
            break;
        }
        case BINFLOAT: {
            const std::uint8_t* p = take(8, "BINFLOAT");
            std::uint64_t u = 0;
            // BINFLOAT is the big-endian exception among the numbers here: 3F F0 followed by six
            // zero bytes gives 0x3FF0000000000000, which is 1.0.
            for (int i = 0; i < 8; ++i)
                u = (u << 8) | p[i];
            double d;
            std::memcpy(&d, &u, 8);
            m_stack.emplace_back(d);
            break;
        }
        case SHORT_BINUNICODE:
        case BINUNICODE:
        case BINUNICODE8: {
            const std::uint64_t len = op == SHORT_BINUNICODE ? readLe(1, "SHORT_BINUNICODE")
                                      : op == BINUNICODE     ? readLe(4, "BINUNICODE")
                                                             : readLe(8, "BINUNICODE8");
            // Tested as a 64-bit number before the cast to size_t below. Where size_t has 32 bits,
            // the cast could cut a huge BINUNICODE8 length down to a small one that take() would
            // accept. The bytes opcodes do the same.
            if (len > m_n - m_pos)
                fail("truncated pickle: text of " + std::to_string(len) + " bytes, " +
                     std::to_string(m_n - m_pos) + " left");
            const std::uint8_t* p = take(std::size_t(len), "text");
            // Later code depends on this check: utf8ToLatin1 does not look at continuation bytes
            // itself.
            if (!validUtf8(p, std::size_t(len)))
                fail("text is not valid UTF-8");
            m_stack.emplace_back(std::string(reinterpret_cast<const char*>(p), std::size_t(len)));
            break;
        }
        case SHORT_BINSTRING:
        case BINSTRING: {
            // Python 2 byte strings; read as latin-1 text, as pickle.load(encoding="latin1") does, so that
            // old NumPy pickles keep their array data.
            std::uint64_t len = op == SHORT_BINSTRING ? readLe(1, "SHORT_BINSTRING") : readLe(4, "BINSTRING");
            if (op == BINSTRING && (len & 0x80000000u))
                fail("BINSTRING with a negative length");
            const std::uint8_t* p = take(std::size_t(len), "BINSTRING");
            m_stack.emplace_back(latin1ToUtf8(p, std::size_t(len)));
            break;
        }
        case SHORT_BINBYTES:
        case BINBYTES:
        case BINBYTES8:
        case BYTEARRAY8: {
            const std::uint64_t len = op == SHORT_BINBYTES ? readLe(1, "SHORT_BINBYTES")
                                      : op == BINBYTES     ? readLe(4, "BINBYTES")
                                                           : readLe(8, "BINBYTES8");
            if (len > m_n - m_pos)
                fail("truncated pickle: bytes of " + std::to_string(len) + " bytes, " +
                     std::to_string(m_n - m_pos) + " left");
            const std::uint8_t* p = take(std::size_t(len), "bytes");
            m_stack.push_back(PyValue::bytes(Bytes(p, p + len)));
            break;
        }
        case READONLY_BUFFER:
            // Changes nothing on the stack: bytes values are the only form this reader has for
            // buffers, so there is no writable state to switch off.
            if (!top("READONLY_BUFFER").isBytes())
                fail("READONLY_BUFFER on a " + m_stack.back().typeName());
            break;
        case EMPTY_LIST:
            m_stack.push_back(makeContainer(Kind::List));
            break;
        case EMPTY_DICT:
            m_stack.push_back(makeContainer(Kind::Dict));
            break;
        case EMPTY_TUPLE:
            m_stack.push_back(makeTuple({}));
            break;
        case TUPLE1:
        case TUPLE2:
        case TUPLE3: {
            // The three opcodes are consecutive, so TUPLE3 gives 0x87 - 0x85 + 1 = 3. The items
            // keep their stack order, the deepest one first.
            const std::size_t k = std::size_t(op - TUPLE1 + 1);
            if (m_stack.size() < stackFloor() + k)
                fail("TUPLE" + std::to_string(k) + " needs " + std::to_string(k) + " values on the stack");
            std::vector<PyValue> items(std::make_move_iterator(m_stack.end() - std::ptrdiff_t(k)),
                                       std::make_move_iterator(m_stack.end()));
            m_stack.resize(m_stack.size() - k);
            m_stack.push_back(makeTuple(std::move(items)));
            break;
        }
        case TUPLE:
            m_stack.push_back(makeTuple(popMark("TUPLE")));
            break;
        case LIST: {
            auto items = popMark("LIST");
            PyValue l = makeContainer(Kind::List);
            // Depth and weight must be taken before the items are moved into the list, since
            // moved-from values can no longer be measured.
            for (auto& v : items)
                noteChild(*l.m_node, v);
            *l.m_node->itemsPtr() = std::move(items);
            m_stack.push_back(std::move(l));
            break;
        }
        case DICT: {
            auto items = popMark("DICT");
            if (items.size() % 2)
                fail("DICT with an odd number of values");
            PyValue d = makeContainer(Kind::Dict);
            for (std::size_t i = 0; i < items.size(); i += 2)
                setItem(d, std::move(items[i]), std::move(items[i + 1]), "DICT");
            m_stack.push_back(std::move(d));
            break;
        }
        case APPEND: {
            PyValue v = pop("APPEND");
            PyValue& l = top("APPEND");
            auto& items = listOf(l, "APPEND");
            noteChild(*l.m_node, v);
            items.push_back(std::move(v));
            break;
        }
        case APPENDS: {
            // The values come off first, because the list lies below the MARK and top() cannot
            // reach it until popMark has removed that MARK.
            auto vals = popMark("APPENDS");
            PyValue& l = top("APPENDS");
            auto& items = listOf(l, "APPENDS");
            for (auto& v : vals) {
                noteChild(*l.m_node, v);
                items.push_back(std::move(v));
            }
            break;
        }
        case SETITEM: {
            // The stream pushes the key and then the value, so the value comes off first. The dict
            // is then on top and stays there.
            PyValue v = pop("SETITEM");
            PyValue k = pop("SETITEM");
            setItem(top("SETITEM"), std::move(k), std::move(v), "SETITEM");
            break;
        }
        case SETITEMS: {
            auto vals = popMark("SETITEMS");
            if (vals.size() % 2)
                fail("SETITEMS with an odd number of values");
            PyValue& d = top("SETITEMS");
            for (std::size_t i = 0; i < vals.size(); i += 2)
                setItem(d, std::move(vals[i]), std::move(vals[i + 1]), "SETITEMS");
            break;
        }
        case BINPUT:
            // The value stays on the stack and the memo gets a copy that shares its node. An empty
            // list can therefore be stored first and filled later, and a later BINGET still sees
            // its items.
            m_memo[readLe(1, "BINPUT")] = top("BINPUT");
            break;
        case LONG_BINPUT:
            m_memo[readLe(4, "LONG_BINPUT")] = top("LONG_BINPUT");
            break;
        case MEMOIZE: {
            // MEMOIZE carries no index: the number of entries so far is the next one, so the first
            // value stored gets 0. The size must be read before the insertion changes it.
            const std::uint64_t idx = m_memo.size();
            m_memo[idx] = top("MEMOIZE");
            break;
        }
        case BINGET:
        case LONG_BINGET: {
            const std::uint64_t idx = op == BINGET ? readLe(1, "BINGET") : readLe(4, "LONG_BINGET");
            auto it = m_memo.find(idx);
            if (it == m_memo.end())
                fail("memo index " + std::to_string(idx) + " was never stored");
            m_stack.push_back(it->second);
            break;
        }
        case GLOBAL: {
            std::string module = readLine("GLOBAL module");
            std::string name = readLine("GLOBAL name");
            pushGlobal(module, name);
            break;
        }
        case STACK_GLOBAL: {
            // The module is pushed before the name, so the name comes off first; swapping the two
            // pops would make every lookup fail.
            PyValue name = pop("STACK_GLOBAL");
            PyValue module = pop("STACK_GLOBAL");
            if (!name.isStr() || !module.isStr())
                fail("STACK_GLOBAL needs two texts");
            pushGlobal(module.asStr(), name.asStr());
            break;
        }
        case REDUCE: {
            // The argument tuple lies above the callable. Both are gone before the result is
            // pushed, so the net effect is one value fewer.
            PyValue args = pop("REDUCE");
            PyValue fn = pop("REDUCE");
            m_stack.push_back(reduce(fn, args));
            break;
        }
        case BUILD: {
            PyValue state = pop("BUILD");
            // Works on the object in place and leaves it on the stack, so memo copies made before
            // BUILD see the finished state too.
            build(top("BUILD"), state);
            break;
        }
        default:
            if (const char* name = refusedOpName(op))
                fail(std::string("opcode ") + name + " is not supported");
            fail("unknown opcode " + hexByte(op));
        }
    }

    // Looks the name up in the fixed table and pushes a marker that holds only an id and a name;
    // nothing is imported. A marker left in the final value is rejected by checkLeaf. Names in the
    // error are cut at 200 characters, since the stream decides how long they are.
    void pushGlobal(const std::string& module, const std::string& name) {
        for (const auto& g : KnownGlobals) {
            if (module == g.module && name == g.name) {
                PyValue::Opaque o;
                o.type = PyValue::Opaque::Type::Global;
                o.global = g.id;
                o.name = module + "." + name;
                m_stack.push_back(makeOpaque(std::move(o)));
                return;
            }
        }
        std::string shown = module + "." + name;
        if (shown.size() > 200)
            shown = shown.substr(0, 200) + "...";
        fail("global '" + shown + "' is not allowed");
    }

    static const PyValue::Opaque* opaqueOf(const PyValue& v) {
        if (!v.m_node || v.m_node->kind != Kind::Opaque)
            return nullptr;
        return &std::get<PyValue::Opaque>(v.m_node->data);
    }
    // The reference points into the value's node, so v must outlive its use; the callers here copy
    // the dtype straight away.
    const PyDType& dtypeArg(const PyValue& v, const char* where) const {
        const auto* o = opaqueOf(v);
        if (!o || o->type != PyValue::Opaque::Type::DType)
            fail(std::string(where) + " needs a numpy.dtype, got " + v.typeName());
        return o->dtype;
    }
    // Bytes from a bytes value, or from latin-1 text (NumPy accepts both as array data).
    Bytes bytesArg(const PyValue& v, const char* where) const {
        if (v.isBytes())
            return v.asBytes();
        if (v.isStr()) {
            Bytes b;
            if (!utf8ToLatin1(v.asStr(), b))
                fail(std::string(where) + ": text has characters outside latin-1");
            return b;
        }
        fail(std::string(where) + " needs bytes, got " + v.typeName());
    }
    // A bare int n means the one-dimensional shape (n,), and an empty tuple gives a shape without
    // dimensions. Extents of 0 are allowed and negative ones are not.
    std::vector<std::int64_t> shapeArg(const PyValue& v, const char* where) const {
        std::vector<std::int64_t> shape;
        if (v.isInt()) {
            shape.push_back(v.asInt());
        } else if (v.isTuple() || v.isList()) {
            if (v.items().size() > 64)
                fail(std::string(where) + ": array with more than 64 dimensions");
            for (const PyValue& e : v.items()) {
                if (!e.isInt() || !e.fitsInt64())
                    fail(std::string(where) + ": array shape holds a " + e.typeName());
                shape.push_back(e.asInt());
            }
        } else {
            fail(std::string(where) + " needs a shape tuple, got " + v.typeName());
        }
        for (auto e : shape)
            if (e < 0)
                fail(std::string(where) + ": array shape has a negative extent");
        return shape;
    }

    PyValue reduce(const PyValue& fn, const PyValue& args) {
        const auto* g = opaqueOf(fn);
        if (!g || g->type != PyValue::Opaque::Type::Global)
            fail("REDUCE on a " + fn.typeName() + ", which cannot be called");
        if (!args.isTuple())
            fail("REDUCE needs an argument tuple, got " + args.typeName());
        const auto& a = args.items();
        // Must be called before a[...] is indexed, since the stream decides how many arguments
        // there are. The bounds are inclusive.
        auto want = [&](std::size_t lo, std::size_t hi) {
            if (a.size() < lo || a.size() > hi)
                fail(g->name + " called with " + std::to_string(a.size()) + " arguments");
        };
        switch (Global(g->global)) {
        case GReconstruct: {
            // _reconstruct(numpy.ndarray, shape, typecode): an empty array that BUILD fills in.
            want(3, 3);
            const auto* sub = opaqueOf(a[0]);
            if (!sub || sub->type != PyValue::Opaque::Type::Global || sub->global != GNdArray)
                fail("_reconstruct of a " + a[0].typeName() + " (only numpy.ndarray is supported)");
            PyArray arr;
            // A placeholder dtype. BUILD replaces the whole PyArray, so the shape and typecode
            // arguments are not looked at, and checkLeaf refuses the array if BUILD never comes.
            arr.dtype = PyDType{'|', 'u', 1};
            auto n = std::make_shared<Node>(Kind::Array, std::move(arr));
            n->pending = true;
            return PyValue(n);
        }
        case GDType: {
            want(1, 3);
            if (!a[0].isStr())
                fail("numpy.dtype needs a type code, got " + a[0].typeName());
            const std::string& code = a[0].asStr();
            // These kinds get their own messages ahead of the general "unsupported dtype" below.
            // Arguments after the type code are accepted but not used.
            if (!code.empty() && code[0] == 'O')
                fail("object arrays (dtype 'O') are not supported");
            if (!code.empty() && (code[0] == 'M' || code[0] == 'm'))
                fail("datetime dtypes ('" + code.substr(0, 20) + "') are not supported");
            auto dt = PyDType::fromStr(code);
            if (!dt)
                fail("unsupported dtype '" + code.substr(0, 40) + "'");
            PyValue::Opaque o;
            o.type = PyValue::Opaque::Type::DType;
            o.name = "numpy.dtype";
            o.dtype = *dt;
            return makeOpaque(std::move(o));
        }
        case GScalar: {
            want(2, 2);
            PyScalar s;
            s.dtype = dtypeArg(a[0], "numpy scalar");
            s.data = bytesArg(a[1], "numpy scalar");
            // The data must be exactly one item: a scalar of dtype '<f8' needs 8 bytes, no more
            // and no fewer.
            if (s.data.size() != std::size_t(s.dtype.itemSize))
                fail("numpy scalar of dtype " + s.dtype.str() + " has " + std::to_string(s.data.size()) +
                     " bytes of data");
            return PyValue(std::move(s));
        }
        case GFromBuffer: {
            // _frombuffer(buffer, dtype, shape, order)
            want(4, 4);
            PyArray arr;
            arr.data = bytesArg(a[0], "_frombuffer");
            arr.dtype = dtypeArg(a[1], "_frombuffer");
            arr.shape = shapeArg(a[2], "_frombuffer");
            if (!a[3].isStr() || (a[3].asStr() != "C" && a[3].asStr() != "F"))
                fail("_frombuffer needs the order 'C' or 'F'");
            arr.fortranOrder = a[3].asStr() == "F";
            arr.validate();
            return PyValue(std::move(arr));
        }
        case GCodecsEncode: {
            want(1, 2);
            if (!a[0].isStr())
                fail("_codecs.encode of a " + a[0].typeName());
            if (a.size() == 2 && (!a[1].isStr() || !isLatin1Name(a[1].asStr())))
                fail("_codecs.encode with an encoding other than latin-1");
            return PyValue::bytes(bytesArg(a[0], "_codecs.encode"));
        }
        case GBytes:
        case GByteArray: {
            // bytes() and bytearray() come out as bytes; the files hold no mutable byte arrays.
            want(0, 2);
            // CPython writes an empty bytes object in protocol 2 as a call of bytes without
            // arguments.
            if (a.empty())
                return PyValue::bytes(Bytes{});
            if (a.size() == 1 && a[0].isBytes())
                return a[0];
            if (a.size() == 2 && a[0].isStr() && a[1].isStr() && isLatin1Name(a[1].asStr()))
                return PyValue::bytes(bytesArg(a[0], g->name.c_str()));
            fail(g->name + " with arguments that are not supported");
        }
        case GNdArray:
            // numpy.ndarray is accepted only as the first argument of _reconstruct, so calling it
            // directly ends in the error below.
            break;
        }
        fail("calling " + g->name + " is not supported");
    }

    void build(PyValue& obj, const PyValue& state) {
        if (obj.m_node && obj.m_node->kind == Kind::Array) {
            // An array is filled once. Without this check a second BUILD could change an array
            // that other values already share.
            if (!obj.m_node->pending)
                fail("BUILD on an array that already has its state");
            buildArray(*obj.m_node, state);
            return;
        }
        if (const auto* o = opaqueOf(obj); o && o->type == PyValue::Opaque::Type::DType) {
            buildDType(std::get<PyValue::Opaque>(obj.m_node->data).dtype, state);
            return;
        }
        fail("BUILD on a " + obj.typeName() + " is not supported");
    }

    // ndarray.__setstate__((version, shape, dtype, is_fortran, data)), the version being optional.
    void buildArray(Node& n, const PyValue& state) {
        if (!state.isTuple())
            fail("array state must be a tuple, got " + state.typeName());
        const auto& s = state.items();
        std::size_t i = 0;
        if (s.size() == 5) {
            // With five entries the version stands first and i becomes 1, so the shape is s[1],
            // the dtype s[2], the order flag s[3] and the data s[4]. With four entries each of
            // them is one place earlier.
            if (!s[0].isInt() || s[0].toInt64() != 1)
                fail("array state of an unknown version");
            i = 1;
        } else if (s.size() != 4) {
            fail("array state must have 4 or 5 entries, has " + std::to_string(s.size()));
        }
        PyArray arr;
        arr.shape = shapeArg(s[i], "array state");
        arr.dtype = dtypeArg(s[i + 1], "array state");
        const auto fortran = s[i + 2].toInt64();
        // The flag must be a real bool or int: a value of another type is refused even if it
        // converts to a number.
        if (!fortran || (!s[i + 2].isBool() && !s[i + 2].isInt()))
            fail("array state needs a Fortran-order flag, got " + s[i + 2].typeName());
        arr.fortranOrder = *fortran != 0;
        // NumPy stores the elements of object arrays as a list where other arrays have raw bytes.
        if (s[i + 3].isList())
            fail("object arrays are not supported");
        arr.data = bytesArg(s[i + 3], "array state");
        arr.validate();
        // The new state is put together in a local and stored only once it has been validated, so
        // a failure leaves the node pending. Replacing the data inside the same node lets earlier
        // references to the array see it.
        n.data = std::move(arr);
        n.pending = false;
    }

    // dtype.__setstate__((version, byteorder, subarray, names, fields, elsize, alignment, flags[, meta])).
    void buildDType(PyDType& dt, const PyValue& state) {
        if (!state.isTuple())
            fail("dtype state must be a tuple, got " + state.typeName());
        const auto& s = state.items();
        // Entries 6 and 7 (alignment and flags) and the optional metadata are not read, because
        // they do not affect how the stored bytes are laid out.
        if (s.size() != 8 && s.size() != 9)
            fail("dtype state must have 8 or 9 entries, has " + std::to_string(s.size()));
        const auto version = s[0].toInt64();
        if (!s[0].isInt() || (version != 3 && version != 4))
            fail("dtype state of an unknown version");
        if (!s[1].isStr() || s[1].asStr().size() != 1 ||
            std::string("<>|=").find(s[1].asStr()[0]) == std::string::npos)
            fail("dtype state has a bad byte order");
        if (!s[2].isNone())
            fail("sub-array dtypes are not supported");
        if (!s[3].isNone() || !s[4].isNone())
            fail("structured dtypes are not supported");
        const auto elsize = s[5].toInt64();
        if (!elsize || !s[5].isInt())
            fail("dtype state has a bad item size");
        // Only these kinds take their size from the state; for the others it was fixed by the type
        // code. A 'U' item uses 4 bytes per character, so 12 means three characters and 10 is
        // refused. The cap of 2^30 keeps the value within int.
        if (dt.kind == 'S' || dt.kind == 'U' || dt.kind == 'V') {
            if (*elsize < 0 || *elsize > (std::int64_t(1) << 30) || (dt.kind == 'U' && *elsize % 4))
                fail("dtype state has a bad item size");
            dt.itemSize = int(*elsize);
        }
        const char order = s[1].asStr()[0];
        // Byte order has no meaning for these kinds or for one-byte items, so it is stored as '|'.
        // For the rest '<' and '>' are kept, and '=' or '|' becomes the order of the machine
        // running the reader.
        if (dt.kind == 'b' || dt.kind == 'S' || dt.kind == 'V' || dt.itemSize == 1)
            dt.byteOrder = '|';
        else if (order == '<' || order == '>')
            dt.byteOrder = order;
        else
            dt.byteOrder = std::endian::native == std::endian::little ? '<' : '>';
    }

    // The result may not hold reader-internal objects, unfinished arrays or cycles, and must respect the
    // depth limit also where shared containers were filled after being nested (walked without recursion).
    void validateResult(const PyValue& root) {
        // A leaf has no children to walk, so this check is all it needs. A root container passes
        // it and goes on to the walk below.
        checkLeaf(root);
        if (!root.m_node || depthOf(root) == 0)
            return;
        // The walk marks the nodes themselves (Node::visit): every container was made by this reader.
        struct Frame {
            // One entry per container on the way down from the root, so path.size() is the current
            // nesting level. visit is 1 while a node is on this path and 2 once its subtree is
            // finished. The raw pointers stay valid because root keeps the nodes alive.
            Node* node;
            std::size_t next;
            int deepest;          // deepest child subtree seen so far
            std::uint64_t weight; // own weight plus the children's so far
        };
        std::vector<Frame> path;
        // For [[1, 2]] the inner list ends with depth 1 and weight 1 + 1 + 1 = 3, and the outer
        // one with depth 2 and weight 1 + 3 = 4.
        path.push_back({root.m_node.get(), 0, 0, 1});
        root.m_node->visit = 1;
        while (!path.empty()) {
            Frame& f = path.back();
            const PyValue* child = nullptr;
            if (auto* items = f.node->itemsPtr()) {
                if (f.next < items->size())
                    child = &(*items)[f.next];
            } else if (auto* d = f.node->dictPtr()) {
                // In a dict, next counts keys and values alternately: 4 is the key of entry 2 and
                // 5 is its value.
                if (f.next < 2 * d->m_entries.size()) {
                    const auto& e = d->m_entries[f.next / 2];
                    child = f.next % 2 ? &e.second : &e.first;
                }
            }
            if (!child) {
                // Copied out of the frame first, because pop_back below ends the life of f. The
                // final depth and weight replace the running values from noteChild, which may be
                // out of date.
                Node* n = f.node;
                n->depth = f.deepest + 1;
                n->weight = f.weight;
                n->visit = 2;
                path.pop_back();
                if (!path.empty()) {
                    path.back().deepest = std::max(path.back().deepest, n->depth);
                    path.back().weight = addWeight(path.back().weight, n->weight);
                }
                continue;
            }
            // Advanced before descending, so that the walk goes on with the next child when it
            // comes back to this frame.
            ++f.next;
            checkLeaf(*child);
            // Only whether the depth is zero counts here. The depth and weight of a container that
            // is not finished yet may be out of date and are not used.
            if (depthOf(*child) == 0) {
                f.weight = addWeight(f.weight, weightOf(*child));
                continue;
            }
            Node* c = child->m_node.get();
            // The child is still on the path, so it is one of its own ancestors. This must be
            // found before descending, or the walk would go round the cycle until the depth limit
            // stopped it.
            if (c->visit == 1)
                fail("the value contains itself (recursive structures are not supported)");
            if (c->visit == 2) {
                // A finished container may be reached again at a deeper level. With 998 containers
                // on the path and a shared part of depth 3, the value would be 1001 deep, which is
                // over the default limit of 1000.
                if (int(path.size()) + c->depth > m_limits.maxDepth)
                    fail("values nest deeper than " + std::to_string(m_limits.maxDepth) + " levels");
                f.deepest = std::max(f.deepest, c->depth);
                // Shared parts are not walked again, but their weight is added in full each time.
                // Lists that each hold the one before twice thus double in weight per level, while
                // the walk itself stays short.
                f.weight = addWeight(f.weight, c->weight);
                continue;
            }
            if (int(path.size()) + 1 > m_limits.maxDepth)
                fail("values nest deeper than " + std::to_string(m_limits.maxDepth) + " levels");
            c->visit = 1;
            // May reallocate path and leave f dangling, so nothing may use f after this line.
            path.push_back({c, 0, 0, 1});
        }
    }
    void checkLeaf(const PyValue& v) const {
        if (!v.m_node)
            return;
        if (v.m_node->kind == Kind::Opaque)
            fail("the result holds a " + v.typeName() + ", which is not a supported value");
        if (v.m_node->kind == Kind::Array && v.m_node->pending)
            fail("an array never received its state (BUILD)");
    }

    // Not owned: the caller's bytes must stay valid until run() returns.
    const std::uint8_t* m_p;
    std::size_t m_n;
    PickleLimits m_limits;
    std::size_t m_pos = 0;
    std::size_t m_opPos = 0;
    bool m_done = false;
    std::vector<PyValue> m_stack;
    // Stack sizes at the time of each open MARK, in ascending order; the last one is the floor for
    // pop() and top().
    std::vector<std::size_t> m_marks;
    std::unordered_map<std::uint64_t, PyValue> m_memo;
    // Holds every list and dict made during the pass, including ones already dropped from the
    // stack, so they live at least until the destructor runs.
    std::vector<std::shared_ptr<Node>> m_containers;
};

PyValue readPickle(const std::uint8_t* data, std::size_t size, const PickleLimits& limits) {
    // The reader is destroyed after the result has been handed over, and its destructor then
    // empties whatever containers the result does not reach. One reader serves one stream only.
    PickleReader r(data, size, limits);
    return r.run();
}

PyValue readPickleFile(const std::string& path, FileKind kind, const PickleLimits& limits) {
    std::unique_ptr<FileBuffer> file;
    try {
        file = std::make_unique<FileBuffer>(path, kind);
    } catch (const FileError& e) {
        // The file could not be read, so there is no byte position to give; position() stays npos.
        throw PickleError(e.what());
    }
    try {
        return readPickle(file->data(), file->size(), limits);
    } catch (const PickleError& e) {
        // Built from detail() and not what(), because the constructor adds the position again:
        // "a.pkl: unknown opcode 0xff (at byte 12)" names it once.
        throw PickleError(path + ": " + e.detail(), e.position());
    }
}

} // namespace vorn::formats
