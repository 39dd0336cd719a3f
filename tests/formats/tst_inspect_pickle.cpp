// vornia-cli inspect pickle, run as a child process on pickles Python writes. Python also states the
// JSON document it expects by the command's rules, so the test compares two independent readings.

#include "TestEnv.h"

#include <nlohmann/json.hpp>

#include <QProcess>
#include <QTest>

using nlohmann::ordered_json;
using vorn::test::binPath;
using vorn::test::runPython;
using vorn::test::TestEnv;

namespace {

// Checks the command's pickle output against a second reading made in Python. The script pickles
// one dictionary to the path it is given and prints the JSON document that its conv() derives from
// the same value. The first test runs the script, runs the command on the file it wrote, and
// compares the two parsed documents. The second test passes bad files or a wrong number of
// arguments and checks the exit status, the empty standard output and the message.
const char* const PythonWriter = R"PY(
import base64, hashlib, json, math, pickle, sys
import numpy as np
path = sys.argv[1]
value = {
    "cameraId": "cam01 ü", "imgWidth": 1920, "hasK": True, "none": None, "ratio": 0.1,
    "K": np.array([[1000.5, 0, 960], [0, 1000.5, 540], [0, 0, 1]], dtype=np.float32),
    "fortran": np.asfortranarray(np.arange(6, dtype=np.int16).reshape(2, 3)),
    "bigEndian": np.arange(3, dtype=">f8"),
    "image": (np.arange(101 * 100, dtype=np.uint32) % 256).astype(np.uint8).reshape(101, 100),
    "limit": np.ones(10000, dtype=np.uint8),
    "empty": np.zeros((0, 3)),
    "texts": np.array(["ab", "c"]),
    "flags": np.array([True, False]),
    "complex": np.array([1 + 2j], dtype=np.complex64),
    "delay": np.int64(-33), "ok": np.bool_(True), "half": np.float32(0.5),
    "tuple": (1, "a", (2,)), "bytes": b"\x00\xffab", "noBytes": b"",
    "nested": {"timing": {"cam01": 0}, 3: "int key"},
    "big": 2**70, "u64": 2**64 - 1, "nan": float("nan"), "inf": float("-inf"),
}
pickle.dump(value, open(path, "wb"), protocol=5)

def elem(x):
    if isinstance(x, complex):
        return [x.real, x.imag]
    return conv(x)

def conv(v):
    if isinstance(v, np.ndarray):
        o = {"dtype": v.dtype.str, "shape": list(v.shape),
             "order": "F" if v.flags.f_contiguous and not v.flags.c_contiguous else "C"}
        if v.size > 10000:
            o["sha256"] = hashlib.sha256(v.tobytes(order="C")).hexdigest()
        else:
            o["data"] = [elem(x) for x in v.ravel(order="C").tolist()]
        return {"__ndarray__": o}
    if isinstance(v, np.generic):
        return {"__scalar__": {"dtype": v.dtype.str, "value": elem(v.item())}}
    if v is None or isinstance(v, (bool, str)):
        return v
    if isinstance(v, int):
        return v if -2**63 <= v < 2**64 else {"__int__": str(v)}
    if isinstance(v, float):
        if math.isnan(v):
            return {"__float__": "nan"}
        if math.isinf(v):
            return {"__float__": "inf" if v > 0 else "-inf"}
        return v
    if isinstance(v, bytes):
        return {"__bytes__": base64.b64encode(v).decode()}
    if isinstance(v, tuple):
        return {"__tuple__": [conv(x) for x in v]}
    if isinstance(v, list):
        return [conv(x) for x in v]
    if all(isinstance(k, str) for k in v):
        return {k: conv(x) for k, x in v.items()}
    return {"__dict__": [[conv(k), conv(x)] for k, x in v.items()]}

print(json.dumps(conv(value)))
)PY";

// A status of -1 stands for a child that did not start, did not finish in time or crashed, so it
// can't be mistaken for the 0 or 2 the tests expect.
struct Run {
    int status = -1;
    QByteArray out, err;
};

Run cli(const QStringList& args) {
    QProcess p;
    p.start(binPath("vornia-cli"), args);
    Run r;
    // Waits up to 60 seconds for the end. On a timeout the output stays empty, and the QProcess
    // destructor kills the child.
    if (!p.waitForStarted() || !p.waitForFinished(60000))
        return r;
    // exitCode() means something only after a normal exit.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TestInspectPickle : public QObject {
    Q_OBJECT

private slots:
    void printsTheValueAsJson();
    void badInputExitsWithStatusTwo_data();
    void badInputExitsWithStatusTwo();
};

void TestInspectPickle::printsTheValueAsJson() {
    TestEnv env;
    const QString path = env.path("calib.pkl");
    QByteArray expected;
    // The values lie on both sides of the script's limits. "limit" has 10000 elements and is
    // listed in full, while "image" has 101 * 100 = 10100 and becomes a hash. "u64" is 2^64 - 1
    // and stays a number, while "big" is 2^70 and becomes a string under "__int__".
    QCOMPARE(runPython(PythonWriter, {path}, &expected), 0);
    const Run r = cli({"inspect", "pickle", path});
    QVERIFY2(r.status == 0, r.err.constData());
    QVERIFY(r.err.isEmpty());
    QCOMPARE(r.out.count('\n'), 1); // one document, on one line
    // Both texts are parsed before the comparison because they may differ in spelling alone:
    // Python's json.dumps escapes the "ü" and puts spaces after separators.
    const ordered_json got = ordered_json::parse(r.out.toStdString());
    const ordered_json want = ordered_json::parse(expected.toStdString());
    QVERIFY2(got == want, ("got  " + got.dump() + "\nwant " + want.dump()).c_str());
    // Key order is the file's.
    QCOMPARE(QString::fromStdString(got.begin().key()), QString("cameraId"));
    // The key 3 in "nested" is an integer, which a JSON object can't have as a key, so the
    // dictionary must come out as a list of pairs.
    QVERIFY(got["nested"].contains("__dict__"));
}

void TestInspectPickle::badInputExitsWithStatusTwo_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("content"); // written to FILE first when not empty
    QTest::addColumn<QString>("message");
    // FILE in the arguments and {file} in the message both become the real path when the row runs.
    // The empty content means that no file is written, which is what this row needs.
    QTest::addRow("missing file") << QStringList{"inspect", "pickle", "FILE"} << QByteArray()
                                  << "cannot read {file}: cannot open for reading: No such file or directory";
    QTest::addRow("not a pickle") << QStringList{"inspect", "pickle", "FILE"} << QByteArray("{\"json\": 1}")
                                  << "cannot read {file}: not a pickle of protocol 2 to 5";
    // The literal is split after \x02 because the "c" that follows is a hex digit and would be
    // taken into the escape. The explicit length 5 keeps the zero bytes, at which QByteArray would
    // otherwise stop. The protocol header fills bytes 0 and 1, so the global starts at byte 2, as
    // the message says.
    QTest::addRow("unknown global") << QStringList{"inspect", "pickle", "FILE"}
                                    << QByteArray("\x80\x02"
                                                  "cos\nsystem\n") +
                                           QByteArray("X\x02\x00\x00\x00", 5) + "ls\x85R."
                                    << "global 'os.system' is not allowed (at byte 2)";
    QTest::addRow("no file argument")
        << QStringList{"inspect", "pickle"} << QByteArray() << "usage: vornia-cli inspect pickle FILE";
    QTest::addRow("two file arguments") << QStringList{"inspect", "pickle", "a", "b"} << QByteArray()
                                        << "usage: vornia-cli inspect pickle FILE";
}

void TestInspectPickle::badInputExitsWithStatusTwo() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    TestEnv env;
    const QString file = env.path("input.pkl");
    if (!content.isEmpty())
        QVERIFY(vorn::test::writeTextFile(file, content));
    // Rows without FILE, such as the usage ones, pass through unchanged.
    args.replaceInStrings("FILE", file);
    const Run r = cli(args);
    QCOMPARE(r.status, 2);
    // An error must leave standard output empty, so a caller that reads the JSON never gets part
    // of a document.
    QVERIFY(r.out.isEmpty());
    // replace() changes the string it is called on, hence the copy of message.
    QVERIFY2(QString(r.err).contains(QString(message).replace("{file}", file)), r.err.constData());
}

QTEST_GUILESS_MAIN(TestInspectPickle)
#include "tst_inspect_pickle.moc"
