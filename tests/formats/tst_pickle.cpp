// The pickle codec against Debian's Python 3 with NumPy: what Python writes we read exactly, what we
// write Python reads back exactly, and malformed streams fail cleanly.

#include "Pickle.h"
#include "TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstring>
#include <fstream>

using namespace vorn::formats;
using vorn::test::runPython;
using vorn::test::TestEnv;

namespace {

// Copies the bytes, so the result does not depend on the source staying alive.
QByteArray toQ(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// Small builders for hand-made streams (hex escapes in literals swallow following hex digits).
std::string le(std::uint64_t v, int width) {
    // The lowest byte comes first, as pickle stores its numbers: le(300, 4) gives 2c 01 00 00. The
    // width must not exceed 8, because a shift by 64 bits or more is undefined.
    std::string s;
    for (int i = 0; i < width; ++i)
        s.push_back(char(v >> (8 * i)));
    return s;
}
// The two-byte header of a stream: the PROTO opcode 0x80, then the version as a raw byte, not as a
// digit.
std::string P(int proto) {
    return std::string("\x80") + char(proto);
}
// The length counts UTF-8 bytes, not characters, so a text of one "ü" has length 2.
std::string U(const std::string& t) {
    return "X" + le(t.size(), 4) + t;
} // BINUNICODE
// The length has a single byte, so the text may have at most 255 bytes; le would silently drop the
// higher part of a longer one.
std::string SU(const std::string& t) {
    return "\x8c" + le(t.size(), 1) + t;
} // SHORT_BINUNICODE
// Takes a std::string because the bytes may include zeros, which a plain C string would cut off.
// At most 255 bytes fit.
std::string B(const std::string& b) {
    return "C" + le(b.size(), 1) + b;
} // SHORT_BINBYTES
// Holds 0 to 255 only. Negative numbers need I4.
std::string I1(int v) {
    return "K" + le(std::uint64_t(v), 1);
} // BININT1
// The step through uint32_t keeps the two's complement pattern: -1 becomes ff ff ff ff.
std::string I4(std::int32_t v) {
    return "J" + le(std::uint32_t(v), 4);
} // BININT
// Both names end at a newline and carry no length, so neither may contain one.
std::string G(const std::string& m, const std::string& n) {
    return "c" + m + "\n" + n + "\n";
} // GLOBAL
// Pushes the value stored under index i, the same object and not a copy. The index has one byte,
// so it ends at 255.
std::string Get(int i) {
    return "h" + le(std::uint64_t(i), 1);
} // BINGET
// Stores the top of the stack under index i and leaves it on the stack, so the stream can go on
// using it.
std::string Put(int i) {
    return "q" + le(std::uint64_t(i), 1);
} // BINPUT
// The first three replace the top one, two or three stack values with a tuple of them; the last
// two push a bool. As separate strings they can stand before letters and digits without a hex
// escape running on into them.
const std::string Tuple1 = "\x85", Tuple2 = "\x86", Tuple3 = "\x87", False = "\x89", True = "\x88";

// The values Python writes: the shape of an engine calibration file plus the timing dict.
const char* const PythonWriter = R"PY(
import hashlib, json, pickle, sys
import numpy as np
proto, path = int(sys.argv[1]), sys.argv[2]
rng = np.random.default_rng(7)
frame = rng.integers(0, 256, (1080, 1920, 3), dtype=np.uint8)
calib = {
    "deviceId": "GoPro ü 7",
    "cameraId": "cam01",
    "imgWidth": 1920,
    "imgHeight": np.int64(1080),
    "K": np.array([[1000.5, 0, 960.25], [0, 1001.0, 540.0], [0, 0, 1]], dtype=np.float32),
    "distCoeffs": np.array([[0.1], [-0.02], [0.0], [0.0], [0.003]], dtype=np.float64),
    "Rt": np.arange(12, dtype=np.float64).reshape(3, 4) / 7.0,
    "frame": frame,
    "empty": np.zeros((0,), dtype=np.float64),
    "noBytes": b"",
    "someBytes": b"\x00\x80\xff",
    "hasK": True,
    "hasRt": False,
    "none": None,
    "big": 2**70,
    "negative": -123456789012,
    "ratio": 0.1,
    "nested": {"a": {"b": [1, 2.5, "x", (3, "y")]}},
    "i32": np.int32(-5),
    "flag": np.bool_(True),
    "fortran": np.asfortranarray(np.arange(6, dtype=np.int16).reshape(2, 3)),
    "bigEndian": np.arange(4, dtype=">f8"),
    7: "int key",
}
timing = {"crop_duration_ms": 12345, "cams_delays_ms": {"cam01": 0, "cam02": np.int64(33), "cam03": -17}}
with open(path, "wb") as f:
    pickle.dump(calib, f, protocol=proto)
with open(path + ".timing", "wb") as f:
    pickle.dump(timing, f, protocol=proto)
print(json.dumps({"frame": hashlib.sha256(frame.tobytes()).hexdigest()}))
)PY";

// Reads what the C++ side wrote and compares with the same values built in Python.
const char* const PythonChecker = R"PY(
import pickle, sys
import numpy as np
d = pickle.load(open(sys.argv[1], "rb"))
frame = (np.arange(1080 * 1920 * 3, dtype=np.uint32) % 251).astype(np.uint8).reshape(1080, 1920, 3)
want = {
    "deviceId": "GoPro ü 7", "cameraId": "cam01", "imgWidth": 1920, "imgHeight": np.int64(1080),
    "K": np.array([[1000.5, 0, 960.25], [0, 1001.0, 540.0], [0, 0, 1]], dtype=np.float32),
    "Rt": np.arange(12, dtype=np.float64).reshape(3, 4) / 8.0,
    "frame": frame,
    "empty": np.zeros((0,), dtype=np.float64),
    "noBytes": b"", "someBytes": b"\x00\x80\xff",
    "hasK": True, "hasRt": False, "none": None,
    "big": 2**70, "negative": -123456789012, "int32edge": -2**31, "ratio": 0.1,
    "nested": {"a": {"b": [1, 2.5, "x", (3, "y")]}},
    "i32": np.int32(-5), "flag": np.bool_(True), "f4": np.float32(0.5),
    "fortran": np.asfortranarray(np.arange(6, dtype=np.int16).reshape(2, 3)),
    "bigEndian": np.arange(4, dtype=">f8"),
    "texts": np.array(["ab", "c"], dtype="<U2"),
    "bools": np.array([True, False]),
    "zeroD": np.array(2.5),
    7: "int key",
}
bad = []
if list(d.keys()) != list(want.keys()):
    bad.append("keys %r" % list(d.keys()))
for k, w in want.items():
    g = d.get(k)
    if isinstance(w, np.ndarray):
        # NumPy turns arrays of the other byte order into native ones when it unpickles them through
        # _reconstruct (its own pickles included): same values, native dtype.
        if k == "bigEndian":
            w = w.astype(w.dtype.newbyteorder("="))
        ok = (isinstance(g, np.ndarray) and g.dtype == w.dtype and g.shape == w.shape
              and np.array_equal(g, w) and g.flags.f_contiguous == w.flags.f_contiguous
              and g.flags.c_contiguous == w.flags.c_contiguous)
    else:
        ok = type(g) is type(w) and g == w
    if not ok:
        bad.append("%r: got %r want %r" % (k, g if not isinstance(g, np.ndarray) else (g.dtype, g.shape), w))
print("\n".join(bad))
sys.exit(1 if bad else 0)
)PY";

} // namespace

// The first tests pass values between C++ and a Python process in both directions, so they need
// Python 3 with NumPy. The later ones mostly feed hand-made or damaged streams to the reader. Some
// compare PyValue::liveNodes() before and after a read, so no PyValue created in between may still
// be alive at the second count.
class TestPickle : public QObject {
    Q_OBJECT

private slots:
    void pythonPicklesReadExactly_data();
    void pythonPicklesReadExactly();
    void writtenPicklesReadByPython_data();
    void writtenPicklesReadByPython();
    void memoReferencesShareOneValue();
    void malformedInputsFailCleanly_data();
    void malformedInputsFailCleanly();
    void everyTruncationFails();
    void fuzzFindingsFailCleanly_data();
    void fuzzFindingsFailCleanly();
    void fileErrorsNameTheFileAndKeepOldFile();
};

// The protocols make Python use different opcodes for the same values. Protocol 2 has no opcode
// for bytes, protocol 4 adds frames and STACK_GLOBAL, and at protocol 5 NumPy rebuilds contiguous
// arrays through _frombuffer instead of _reconstruct.
void TestPickle::pythonPicklesReadExactly_data() {
    QTest::addColumn<int>("protocol");
    QTest::addRow("protocol 2") << 2;
    QTest::addRow("protocol 4") << 4;
    QTest::addRow("protocol 5") << 5;
}

// Python writes two files, the calibration at the given path and the timing dict beside it with
// ".timing" added. The names, types and values checked below mirror the PythonWriter script, so a
// change there needs the matching change here.
void TestPickle::pythonPicklesReadExactly() {
    QFETCH(int, protocol);
    TestEnv env;
    const QString path = env.path("calib.pkl");
    QByteArray out, err;
    QCOMPARE(runPython(PythonWriter, {QString::number(protocol), path}, &out, &err), 0);
    // The frame has 1080 * 1920 * 3 = 6220800 random bytes, so Python prints only a hash of them
    // and the C++ side compares hashes.
    const QString frameHash = QJsonDocument::fromJson(out).object().value("frame").toString();

    const PyValue v = readPickleFile(path.toStdString(), FileKind::CalibPickle);
    QVERIFY(v.isDict());
    const PyDict& d = v.asDict();
    QCOMPARE(d.size(), std::size_t(23));
    QCOMPARE(d.entries().front().first.asStr(), std::string("deviceId")); // insertion order
    QCOMPARE(v.get("deviceId")->asStr(), std::string("GoPro ü 7"));
    QCOMPARE(v.get("imgWidth")->asInt(), 1920);
    // A NumPy integer stays a scalar with its dtype and does not turn into a plain int. toInt64
    // reads both kinds, while asInt is used here for Python ints.
    QVERIFY(v.get("imgHeight")->isScalar());
    QCOMPARE(v.get("imgHeight")->asScalar().dtype.str(), std::string("<i8"));
    QCOMPARE(v.get("imgHeight")->toInt64(), 1080);

    const PyArray& K = v.get("K")->asArray();
    QCOMPARE(K.dtype.str(), std::string("<f4"));
    QCOMPARE(K.shape, (std::vector<std::int64_t>{3, 3}));
    // These numbers are exact in 32-bit floats, so widening them to double loses nothing and the
    // comparison can be exact.
    QCOMPARE(K.toDoubles(), (std::vector<double>{1000.5, 0, 960.25, 0, 1001.0, 540.0, 0, 0, 1}));
    const PyArray& dist = v.get("distCoeffs")->asArray();
    QCOMPARE(dist.shape, (std::vector<std::int64_t>{5, 1}));
    QCOMPARE(dist.toDoubles(), (std::vector<double>{0.1, -0.02, 0.0, 0.0, 0.003}));
    const PyArray& Rt = v.get("Rt")->asArray();
    QCOMPARE(Rt.dtype.str(), std::string("<f8"));
    const auto rt = Rt.toDoubles();
    for (int i = 0; i < 12; ++i)
        QCOMPARE(rt[std::size_t(i)], i / 7.0);

    const PyArray& frame = v.get("frame")->asArray();
    QCOMPARE(frame.dtype.str(), std::string("|u1"));
    QCOMPARE(frame.shape, (std::vector<std::int64_t>{1080, 1920, 3}));
    // Python hashed frame.tobytes(), which is in row-major order, so the data must be brought into
    // that order before hashing.
    QCOMPARE(QString(QCryptographicHash::hash(toQ(frame.cOrderData()), QCryptographicHash::Sha256).toHex()),
             frameHash);

    // An extent of 0 is valid: the array has a shape and a dtype but no data.
    const PyArray& empty = v.get("empty")->asArray();
    QCOMPARE(empty.shape, (std::vector<std::int64_t>{0}));
    QVERIFY(empty.data.empty());
    // At protocol 2 Python writes empty bytes as a call of bytes() without arguments, and other
    // bytes as text passed to _codecs.encode, so these two entries take different paths through
    // the reader.
    QVERIFY(v.get("noBytes")->isBytes() && v.get("noBytes")->asBytes().empty());
    QCOMPARE(v.get("someBytes")->asBytes(), (Bytes{0x00, 0x80, 0xff}));
    QCOMPARE(*v.get("hasK"), PyValue(true));
    QCOMPARE(*v.get("hasRt"), PyValue(false));
    QVERIFY(v.get("none")->isNone());
    // 2 to the power 70 does not fit 64 bits, so the value is compared by its decimal digits.
    QVERIFY(!v.get("big")->fitsInt64());
    QCOMPARE(v.get("big")->intDecimal(), std::string("1180591620717411303424"));
    QCOMPARE(v.get("negative")->asInt(), -123456789012LL);
    QCOMPARE(v.get("ratio")->asFloat(), 0.1);
    // The fourth item must stay a tuple inside the list, because Python tells (3, "y") from [3,
    // "y"]. The reference points into v, which must outlive it.
    const PyValue& inner = v.get("nested")->get("a")->get("b")->items()[3];
    QVERIFY(inner.isTuple());
    QCOMPARE(inner, PyValue::tuple({3, "y"}));
    QCOMPARE(v.get("i32")->asScalar().dtype.str(), std::string("<i4"));
    QCOMPARE(v.get("i32")->toInt64(), -5);
    QCOMPARE(v.get("flag")->asScalar().dtype.str(), std::string("|b1"));
    // The NumPy bool keeps its own dtype, and toInt64 reads it as 1.
    QCOMPARE(v.get("flag")->toInt64(), 1);

    const PyArray& fortran = v.get("fortran")->asArray();
    QVERIFY(fortran.fortranOrder);
    QCOMPARE(fortran.toDoubles(), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    const PyArray& be = v.get("bigEndian")->asArray();
    QCOMPARE(be.dtype.str(), std::string(">f8"));
    QCOMPARE(be.toDoubles(), (std::vector<double>{0, 1, 2, 3}));
    // The key is the number 7, not the text "7", so it is looked up as a PyValue.
    const PyValue* intKey = d.find(PyValue(7));
    QVERIFY(intKey && intKey->asStr() == "int key");

    // The timing file: delays may be Python ints or NumPy integer scalars.
    const PyValue t = readPickleFile(path.toStdString() + ".timing", FileKind::CalibPickle);
    QCOMPARE(t.get("crop_duration_ms")->toInt64(), 12345);
    const PyValue* delays = t.get("cams_delays_ms");
    QVERIFY(delays && delays->isDict());
    QCOMPARE(delays->get("cam01")->toInt64(), 0);
    // This delay is a NumPy int64 in the script and its neighbours are plain ints; toInt64 spares
    // the caller the difference.
    QCOMPARE(delays->get("cam02")->toInt64(), 33);
    QCOMPARE(delays->get("cam03")->toInt64(), -17);
}

// The writer is tested at protocols 2 and 4; protocol 5 appears on the reading side.
void TestPickle::writtenPicklesReadByPython_data() {
    QTest::addColumn<int>("protocol");
    QTest::addRow("protocol 2") << 2;
    QTest::addRow("protocol 4") << 4;
}

// The dict built here must match the "want" dict of PythonChecker in key order, values and exact
// types, since the script compares type(g) with type(w). A new entry has to go into both, at the
// same place.
void TestPickle::writtenPicklesReadByPython() {
    QFETCH(int, protocol);
    TestEnv env;
    std::vector<std::uint8_t> frame(1080 * 1920 * 3);
    // The script fills its frame by the same rule. A row has 5760 bytes and 5760 % 251 is 238, so
    // neighbouring rows start with different values and a shifted row would not go unnoticed.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::uint8_t(i % 251);
    std::vector<double> rt(12);
    for (int i = 0; i < 12; ++i)
        rt[std::size_t(i)] = i / 8.0;
    // The values are given in storage order. Setting the flag afterwards moves no data; it only
    // changes how the six numbers are read.
    PyArray fortran = PyArray::fromValues<std::int16_t>({2, 3}, {0, 3, 1, 4, 2, 5});
    fortran.fortranOrder = true; // column-major data of [[0, 1, 2], [3, 4, 5]]
    PyArray texts;
    // "<U2" holds two UTF-32 characters of 4 bytes for each item, so the two items take 16 bytes.
    // "c" is shorter and must be filled up with a zero character.
    texts.dtype = *PyDType::fromStr("<U2");
    texts.shape = {2};
    // The explicit length 4 keeps the zero at the end; built from the bare literal, the string
    // would stop after "abc" and the data would be 4 bytes short.
    for (char32_t c : std::u32string(U"abc\0", 4)) {
        // The vector grows first and its data pointer is fetched afterwards, because resize may
        // move the buffer.
        texts.data.resize(texts.data.size() + 4);
        std::memcpy(texts.data.data() + texts.data.size() - 4, &c, 4);
    }

    PyDict d;
    d.set("deviceId", "GoPro ü 7");
    d.set("cameraId", "cam01");
    d.set("imgWidth", 1920);
    // A plain 1080 would be written as a Python int and fail the type check of the script;
    // PyScalar is what becomes np.int64.
    d.set("imgHeight", PyScalar::of<std::int64_t>(1080));
    d.set("K", PyArray::fromValues<float>({3, 3}, {1000.5f, 0, 960.25f, 0, 1001.0f, 540.0f, 0, 0, 1}));
    d.set("Rt", PyArray::fromDoubles(PyDType::of<double>(), {3, 4}, rt));
    d.set("frame", PyArray::fromValues<std::uint8_t>({1080, 1920, 3}, frame));
    d.set("empty", PyArray::fromValues<double>({0}, {}));
    d.set("noBytes", PyValue::bytes(Bytes{}));
    d.set("someBytes", PyValue::bytes(Bytes{0x00, 0x80, 0xff}));
    d.set("hasK", true);
    d.set("hasRt", false);
    d.set("none", nullptr);
    // The lowest byte comes first: 0x40 in the ninth byte is 2 to the power 6 times 2 to the power
    // 64. Its top bit is clear, so the number is positive.
    const std::uint8_t big[] = {0, 0, 0, 0, 0, 0, 0, 0, 0x40}; // 2**70
    d.set("big", PyValue::intFromBytes(big, sizeof big));
    d.set("negative", -123456789012LL);
    // The largest unsigned 64-bit value must not turn into -1 on its way into a PyValue.
    QCOMPARE(PyValue(18446744073709551615ull).intDecimal(), std::string("18446744073709551615"));
    // The smallest number that the four-byte BININT opcode can hold.
    d.set("int32edge", -2147483648LL);
    d.set("ratio", 0.1);
    PyDict a;
    a.set("b", PyValue::list({1, 2.5, "x", PyValue::tuple({3, "y"})}));
    PyDict nested;
    nested.set("a", a);
    d.set("nested", nested);
    d.set("i32", PyScalar::of<std::int32_t>(-5));
    d.set("flag", PyScalar::of<bool>(true));
    d.set("f4", PyScalar::of<float>(0.5f));
    d.set("fortran", fortran);
    // The dtype asks for big-endian data, so fromDoubles has to store the bytes swapped on a
    // little-endian machine.
    d.set("bigEndian", PyArray::fromDoubles(*PyDType::fromStr(">f8"), {4}, {0, 1, 2, 3}));
    d.set("texts", texts);
    d.set("bools", PyArray::fromValues<bool>({2}, {true, false}));
    // An empty shape means one element, not none, since the product of no extents is 1.
    d.set("zeroD", PyArray::fromValues<double>({}, {2.5}));
    d.set(7, "int key");
    const PyValue value(d);

    const QString path = env.path("written.pkl");
    writePickleFile(path.toStdString(), value, {protocol});
    QByteArray out, err;
    const int rc = runPython(PythonChecker, {path}, &out, &err);
    // The script prints its mismatches on standard output and Python puts a traceback on standard
    // error, so a failure shows both.
    QVERIFY2(rc == 0, (out + err).constData());
    // And our own reader gives back exactly what was written.
    QCOMPARE(readPickleFile(path.toStdString(), FileKind::CalibPickle), value);
}

// The stream step by step: push a dict, the key "a" and an empty list, store the list as memo 0
// and set it in the dict. Then fetch memo 0, append 5 and pop it. Last, push "b" and memo 0, set
// that pair and stop. A reader that copied the list when it was set under "a" would leave "a"
// empty.
void TestPickle::memoReferencesShareOneValue() {
    // {"a": L, "b": L} where the list L gets its item through a memo reference after "a" holds it:
    // both keys must see the item, as in Python.
    const std::string stream =
        P(2) + "}" + U("a") + "]" + Put(0) + "s" + Get(0) + I1(5) + "a" + "0" + U("b") + Get(0) + "s.";
    TestEnv env;
    const QString path = env.path("shared.pkl");
    { std::ofstream(path.toStdString(), std::ios::binary) << stream; }
    QByteArray out;
    // Python reads the stream first, which proves that the hand-made bytes mean what the C++
    // checks below expect.
    QCOMPARE(runPython("import pickle,sys; print(pickle.load(open(sys.argv[1],'rb')))", {path}, &out), 0);
    QCOMPARE(out.trimmed(), QByteArray("{'a': [5], 'b': [5]}"));

    PyValue v = readPickle(stream);
    QCOMPARE(*v.get("a"), PyValue::list({5}));
    QCOMPARE(*v.get("b"), PyValue::list({5}));
    // Once read, the value behaves as a value: changing one holder leaves the other alone.
    PyValue a = *v.get("a");
    // The list under "a" and the copy may share storage until this call, so it must separate them
    // before the change.
    a.itemsMut().push_back(6);
    QCOMPARE(*v.get("a"), PyValue::list({5}));
    QCOMPARE(a, PyValue::list({5, 6}));
}

void TestPickle::malformedInputsFailCleanly_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("error");
    // The length is passed on because the streams contain zero bytes. The name goes through "%s",
    // so a percent sign in it would not be taken as a format.
    auto row = [](const char* name, std::string s, const char* error) {
        QTest::addRow("%s", name) << QByteArray(s.data(), qsizetype(s.size())) << QString(error);
    };
    // Pushes n containers and closes n - 1 of them, each time putting the top one into the one
    // below, so a single value is left for STOP.
    auto deep = [](const std::string& open, const std::string& close, int n) {
        std::string s = P(2);
        for (int i = 0; i < n; ++i)
            s += open;
        for (int i = 0; i < n - 1; ++i)
            s += close;
        return s + ".";
    };
    row("empty input", "", "empty input");
    row("JSON text", "{\"a\": 1}", "not a pickle of protocol 2 to 5");
    row("protocol 0", "N.", "not a pickle of protocol 2 to 5");
    row("protocol 6", P(6) + "N.", "unsupported pickle protocol 6");
    row("unknown opcode", P(2) + "\xff.", "unknown opcode 0xff");
    row("os.system", P(2) + G("os", "system") + U("ls") + Tuple1 + "R.", "global 'os.system' is not allowed");
    row("builtins.eval by STACK_GLOBAL", P(4) + SU("builtins") + SU("eval") + "\x93.",
        "global 'builtins.eval' is not allowed");
    // Nothing was stored under 5, so the reference must fail and not yield an empty value.
    row("memo index never stored", P(2) + Get(5) + ".", "memo index 5 was never stored");
    row("huge memo index", P(2) + "j" + le(0xffffffff, 4) + ".", "memo index 4294967295 was never stored");
    // The text claims 4294967295 bytes while only four follow, so the length has to be checked
    // against what is left of the stream.
    row("text longer than the stream", P(2) + "X" + le(0xffffffff, 4) + "abc.", "truncated pickle");
    // 2 to the power 63 is one more than a signed 64-bit number can hold; taken as signed it would
    // be negative and could slip past a check for "too long".
    row("bytes length 2^63", P(4) + "\x8e" + le(1ull << 63, 8) + ".", "truncated pickle");
    row("absurd int length", P(2) + "\x8b" + le(0x7fffffff, 4) + ".", "larger than the limit");
    row("no STOP", P(2) + "N", "ends without STOP");
    row("STOP on an empty stack", P(2) + ".", "STOP needs a value");
    // Two values are on the stack, but the opcode t collects everything above a MARK, and there is
    // none.
    row("TUPLE without MARK", P(2) + "NNt.", "without a MARK");
    row("APPEND to a dict", P(2) + "}Na.", "not a list");
    row("unhashable key", P(2) + "}]Ns.", "unhashable type: 'list'");
    // 0xc3 opens a two-byte character, and "(" is not a valid second byte.
    row("text not UTF-8", P(2) + "X" + le(2, 4) + "\xc3(" + ".", "not valid UTF-8");
    row("a set", P(4) + "\x8f.", "sets are not supported");
    row("INST", P(2) + "(iposix\nsystem\n.", "INST is not supported");
    row("NEWOBJ", P(2) + "N)\x81.", "NEWOBJ is not supported");
    row("REDUCE on a text", P(2) + U("x") + ")R.", "cannot be called");
    // The list is fetched from the memo and appended to itself. Python accepts such a list, but a
    // PyValue is a plain value that cannot contain itself, so it is refused.
    row("recursive list", P(2) + "]" + Put(0) + Get(0) + "a.", "contains itself");
    row("lists 100000 deep", deep("]", "a", 100000), "deeper than 1000 levels");
    // Starts from an empty tuple, and each 0x85 wraps the top value in another one. The stack
    // never grows beyond one value, so a limit on the stack size would not catch this.
    row("tuples 100000 deep", P(2) + ")" + std::string(100000, '\x85') + ".", "deeper than 1000 levels");
    row(
        "dicts 100000 deep",
        [] {
            // The outer dict is followed by 99999 pairs of the key 1 and a new dict. The 99999
            // SETITEM opcodes then put each dict into the one below it, innermost first.
            std::string s = P(2) + "}";
            for (int i = 1; i < 100000; ++i)
                s += I1(1) + "}";
            return s + std::string(99999, 's') + ".";
        }(),
        "deeper than 1000 levels");
    // A list nested 601 deep is filled through a memo reference afterwards, so the depth only shows
    // when the finished value is checked.
    row("depth grown through a memo reference",
        P(2) + std::string(600, ']') + "]" + Put(0) + std::string(600, 'a') + Get(0) + std::string(600, ']') +
            std::string(600, 'a') + "0.",
        "deeper than 1000 levels");

    // Shared references that make a short stream a huge tree, refused while reading or at the end.
    std::string laughs = P(2) + "]";
    // Each round duplicates the top value and makes a pair of the two. After 40 rounds a stream of
    // 84 bytes stands for 2 to the power 40 lists when walked as a tree.
    for (int i = 0; i < 40; ++i)
        laughs += "2" + Tuple2;
    row("tuples doubling 40 times", laughs + ".", "would expand to more than");
    std::string filledLater = P(2) + "]" + Put(0);
    // Twenty rounds give 1048576 references to one list that is still empty. The 300-character
    // text is appended later through memo 0, and as a tree it then counts about 314 million
    // characters.
    for (int i = 0; i < 20; ++i)
        filledLater += "2" + Tuple2;
    row("doubling a list that is filled afterwards",
        filledLater + Get(0) + U(std::string(300, 'x')) + "a" + "0" + ".", "would expand to more than");
    // The 5000-character text sits inside a tuple, so the size of a key has to include what its
    // items hold.
    row("huge tuple as a dict key", P(2) + "}" + U(std::string(5000, 'x')) + Tuple1 + "Ns.",
        "too large for a dict key");

    // NumPy objects that do not add up.
    const std::string reconstruct = G("numpy.core.multiarray", "_reconstruct") + G("numpy", "ndarray") +
                                    I1(0) + Tuple1 + B("b") + Tuple3 + "R";
    // Calls numpy.dtype("f4", False, True) and then gives it the state NumPy writes: version 3,
    // the byte order "<", three None values, -1, -1 and 0. The opcode b applies that state.
    const std::string f4 = G("numpy", "dtype") + U("f4") + False + True + Tuple3 + "R" + "(" + I1(3) +
                           U("<") + "NNN" + I4(-1) + I4(-1) + I1(0) + "tb";
    // A LONG1 integer of 8 bytes with the value 2 to the power 62. The sign bit is clear, so it
    // counts as positive.
    const std::string big62 = "\x8a" + le(8, 1) + le(1ull << 62, 8);
    // The state tuple is version, shape, dtype, Fortran flag and data. A shape of (3, 3) with
    // 4-byte items needs 36 bytes, and 8 are given.
    row("data shorter than the shape",
        P(3) + reconstruct + "(" + I1(1) + I1(3) + I1(3) + Tuple2 + f4 + False + B(std::string(8, '\0')) +
            "tb.",
        "array data has 8 bytes, but its shape and dtype <f4 need 36");
    // The product 2 to the power 124 would wrap to 0 in 64 bits, which is just the length of the
    // empty data. Without an overflow check this array would look consistent.
    row("shape overflowing 64 bits",
        P(3) + reconstruct + "(" + I1(1) + big62 + big62 + Tuple2 + f4 + False + B("") + "tb.", "too large");
    row("negative extent", P(3) + reconstruct + "(" + I1(1) + I4(-1) + Tuple1 + f4 + False + B("") + "tb.",
        "negative extent");
    // The arguments are the buffer, dtype, shape and order. Opcode 0x96 pushes a bytearray with an
    // 8-byte length; its 4 bytes fall short of the 16 that a (2, 2) array needs.
    row("_frombuffer with a short buffer",
        P(5) + SU("numpy.core.numeric") + SU("_frombuffer") + "\x93" + "(" + "\x96" + le(4, 8) + "abcd" + f4 +
            I1(2) + I1(2) + Tuple2 + SU("C") + "tR.",
        "array data has 4 bytes");
    row("object dtype", P(2) + G("numpy", "dtype") + U("O8") + Tuple1 + "R.", "object arrays");
    // The names tuple ("a",) in the state, where f4 has None, is what makes this dtype structured.
    row("structured dtype",
        P(2) + G("numpy", "dtype") + U("V4") + Tuple1 + "R" + "(" + I1(3) + U("|") + "N" + U("a") + Tuple1 +
            "N" + I1(4) + I1(1) + I1(16) + "tb.",
        "structured dtypes");
    // A dtype is only a part used to build arrays and scalars, so it may not be left as the
    // result.
    row("a dtype as the value", P(2) + f4 + ".", "not a supported value");
    // _reconstruct alone gives an array without shape or data; only the BUILD opcode that should
    // follow fills it in.
    row("array without its state", P(2) + reconstruct + ".", "never received its state");
    // An f4 scalar needs 4 bytes, so 2 must be refused before they are read as a number.
    row("scalar with short data",
        P(3) + G("numpy.core.multiarray", "scalar") + f4 + B(std::string(2, '\0')) + Tuple2 + "R.",
        "has 2 bytes of data");
}

void TestPickle::malformedInputsFailCleanly() {
    QFETCH(QByteArray, stream);
    QFETCH(QString, error);
    // The count is taken before the read so that values held elsewhere do not matter; only the
    // difference has to be zero.
    const long before = PyValue::liveNodes();
    try {
        readPickle(std::string_view(stream.constData(), std::size_t(stream.size())));
        // QFAIL returns from the slot and throws nothing, so the handler below cannot swallow it.
        QFAIL("no error");
    } catch (const PickleError& e) {
        QVERIFY2(QString(e.what()).contains(error), e.what());
        // Each error must also say where in the stream it was found.
        QVERIFY2(QString(e.what()).contains(" (at byte "), e.what());
    }
    QCOMPARE(PyValue::liveNodes(), before); // everything built on the way is freed, cycles included
}

// The dict mixes a float array, a NumPy scalar, empty bytes, a big int in a tuple and a
// Fortran-ordered array, so the cuts fall inside many kinds of opcodes and their arguments.
void TestPickle::everyTruncationFails() {
    // Every proper prefix of a real protocol 2 and protocol 5 stream is an error, never a crash or a
    // silently shortened value.
    for (int protocol : {2, 5}) {
        QByteArray out;
        QCOMPARE(
            runPython("import pickle,sys,numpy as np\n"
                      "d={'K': np.eye(3, dtype=np.float32), 's': np.int64(5), 'b': b'', 't': ('x', 2**70),"
                      " 'f': np.asfortranarray(np.ones((2, 2)))}\n"
                      "sys.stdout.buffer.write(pickle.dumps(d, protocol=" +
                          QString::number(protocol) + "))",
                      {}, &out),
            0);
        // The whole stream must read first; otherwise the prefixes could fail for a reason that
        // has nothing to do with their length.
        QVERIFY(readPickle(std::string_view(out.constData(), std::size_t(out.size()))).isDict());
        // Starts at the empty prefix and stops one byte short of the whole stream.
        for (qsizetype n = 0; n < out.size(); ++n) {
            try {
                // A PickleError is the expected result and is dropped by the empty handler; an
                // exception of another type would escape and fail the test.
                readPickle(std::string_view(out.constData(), std::size_t(n)));
                QFAIL(qPrintable(QString("prefix of %1 bytes was accepted").arg(n)));
            } catch (const PickleError&) {
            }
        }
    }
}

void TestPickle::fuzzFindingsFailCleanly_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("refusedWhenSmall"); // refused under the fuzz target's expansion allowance
    // Shared tuples and lists that expand to some 50 MB when walked as a tree.
    QTest::addRow("expansion") << "expansion-timeout.pkl" << true;
    // A list appended to itself, then dropped: the result is fine, the cycle must still be freed.
    QTest::addRow("unreachable cycle") << "unreachable-cycle-leak.pkl" << false;
    // Reported as a timeout on a machine under heavy load; reads in a millisecond (a codec function left
    // as a value).
    QTest::addRow("reported timeout") << "spurious-timeout.pkl" << false;
}

// Each file is read twice, once with a small expansion limit and once with the default limits, and
// the node count is compared after both.
void TestPickle::fuzzFindingsFailCleanly() {
    // Inputs the fuzzer found troublesome, each with the behaviour that answers it. Every read, good or
    // bad, must free all it built, cycles included.
    QFETCH(QString, file);
    QFETCH(bool, refusedWhenSmall);
    const std::string path = vorn::test::sourcePath("tests/formats/fixtures/fuzz/" + file).toStdString();
    const long before = PyValue::liveNodes();
    PickleLimits small;
    // The limit of 1048576 is far below the 50 MB or so of the expansion file, which must
    // therefore be refused.
    small.maxExpansion = 1 << 20;
    try {
        readPickleFile(path, FileKind::CalibPickle, small);
        // Reached only when the read succeeded, which is wrong for a row that must be refused.
        QVERIFY(!refusedWhenSmall);
    } catch (const PickleError& e) {
        // For the other rows an error is accepted whatever its text; here the reason must be the
        // expansion, not some other complaint about the stream.
        if (refusedWhenSmall)
            QVERIFY2(QString(e.what()).contains("would expand to more than"), e.what());
    }
    try {
        // Either result is accepted with the default limits. The returned value is a temporary
        // that is gone at the end of the statement, so it does not add to the count below.
        readPickleFile(path, FileKind::CalibPickle);
    } catch (const PickleError&) {
    }
    QCOMPARE(PyValue::liveNodes(), before);
}

void TestPickle::fileErrorsNameTheFileAndKeepOldFile() {
    TestEnv env;
    const std::string missing = env.path("nope.pkl").toStdString();
    try {
        readPickleFile(missing, FileKind::CalibPickle);
        QFAIL("no error");
    } catch (const PickleError& e) {
        QVERIFY2(QString(e.what()).contains(QString::fromStdString(missing)), e.what());
    }
    const std::string path = env.path("calib.pkl").toStdString();
    const PyValue good = PyValue::list({1, 2});
    // Puts a good file in place first; the failed writes further down are measured against it.
    writePickleFile(path, good);
    { std::ofstream(path + ".broken", std::ios::binary) << P(2) + "]" + I1(1); }
    try {
        readPickleFile(path + ".broken", FileKind::CalibPickle);
        QFAIL("no error");
    } catch (const PickleError& e) {
        // The path comes first and the codec's own message after it. The stream holds a list and a
        // number but no STOP, so it counts as truncated.
        QVERIFY2(QString(e.what()).startsWith(QString::fromStdString(path + ".broken: truncated pickle")),
                 e.what());
    }
    // A value that cannot be written leaves the old file as it was and no temporary file behind.
    PyArray bad = PyArray::fromValues<float>({3}, {1, 2, 3});
    // The shape now asks for 4 floats, 16 bytes, while the data still holds 12, so the writer must
    // notice the mismatch. The array sits inside a list, so the error comes up after the value has
    // been partly walked.
    bad.shape = {4};
    QVERIFY_THROWS_EXCEPTION(PickleError, writePickleFile(path, PyValue::list({bad})));
    QCOMPARE(readPickleFile(path, FileKind::CalibPickle), good);
    // So does a folder that does not exist.
    QVERIFY_THROWS_EXCEPTION(PickleError, writePickleFile(env.path("no/such/dir/x.pkl").toStdString(), good));
    // The filter matches only temporary files of calib.pkl, because the folder also holds the good
    // file and the broken one. Hidden files are included.
    QCOMPARE(QDir(env.path("")).entryList({"calib.pkl.tmp*"}, QDir::Files | QDir::Hidden), QStringList());
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPickle)
#include "tst_pickle.moc"
