// JSON record files (exact text, atomic writes, errors that name the file) and the QVariant conversions.

#include "JsonFile.h"
#include "JsonVariant.h"
#include "TestEnv.h"

#include <QDir>
#include <QPoint>
#include <QTest>

using namespace vorn::formats;
using nlohmann::ordered_json;
using vorn::test::readFile;
using vorn::test::TestEnv;

// Qt Test runs the private slots as separate tests. A slot whose name ends in _data fills the
// table for the slot without that ending, which then runs once per row, so the two names must stay
// in step.
class TestJson : public QObject {
    Q_OBJECT

private slots:
    void writtenTextIsExactAndReadsBack();
    void errorsNameTheFileAndKeepTheOldOne();
    void variantConversionsKeepIntegersAndReals();
    void parseKeepsOrderAndDuplicateRule_data();
    void parseKeepsOrderAndDuplicateRule();
};

namespace {

// The keys are not in alphabetical order, at the top or in "nested", so a reader or writer that
// sorted them would show. "ratio" is a real with a whole value, and "big" is 2 to the power 40,
// too large for 32 bits.
const ordered_json Record = ordered_json::parse(R"({"takeName": "Kamera ü 日本", "count": 3, "ratio": 1.0,
    "delays": [0, -33, 2.5], "nested": {"z": true, "a": null}, "big": 1099511627776})");

// Turns the expected exception into its text. Only JsonError is caught, so an exception of another
// type escapes and fails the test, and "no error" matches none of the texts the callers look for.
QString message(const std::function<void()>& f) {
    try {
        f();
    } catch (const JsonError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

void TestJson::writtenTextIsExactAndReadsBack() {
    TestEnv env;
    const QString path = env.path("meta.json");
    writeJsonFile(path.toStdString(), Record);
    QCOMPARE(readFile(path),
             QByteArray(R"({"takeName":"Kamera \u00fc \u65e5\u672c","count":3,"ratio":1.0,)"
                        R"("delays":[0,-33,2.5],"nested":{"z":true,"a":null},"big":1099511627776})"));
    const ordered_json back = readJsonFile(path.toStdString(), FileKind::ProjectFile);
    QVERIFY(back == Record);
    QCOMPARE(QString::fromStdString(back.dump()), QString::fromStdString(Record.dump())); // key order too
    // The comparison above cannot tell 1 from 1.0, since nlohmann compares numbers by value across
    // kinds, so the kinds are checked on their own.
    QVERIFY(back["ratio"].is_number_float());
    QVERIFY(back["count"].is_number_integer());

    // With an indent of 4, nested values go on lines of their own, but an empty object stays "{}".
    writeJsonFile(path.toStdString(), ordered_json::parse(R"({"a": [1, {"b": "ü"}], "c": {}})"), 4);
    QCOMPARE(readFile(path),
             QByteArray("{\n    \"a\": [\n        1,\n        {\n            \"b\": \"\\u00fc\"\n"
                        "        }\n    ],\n    \"c\": {}\n}"));
}

void TestJson::errorsNameTheFileAndKeepTheOldOne() {
    TestEnv env;
    const std::string path = env.path("meta.json").toStdString();
    QVERIFY(message([&] {
                readJsonFile(path, FileKind::ProjectFile);
            }).startsWith(QString::fromStdString(path + ": cannot open")));

    // The second line is a space, then "b": and a space, which fill columns 1 to 6, so the stray
    // brace is at column 7.
    QVERIFY(vorn::test::writeTextFile(QString::fromStdString(path), "{\"a\": 1,\n \"b\": }"));
    const QString bad = message([&] { readJsonFile(path, FileKind::ProjectFile); });
    QVERIFY2(bad.startsWith(QString::fromStdString(path + ": invalid JSON: parse error at line 2, column 7")),
             qPrintable(bad));

    writeJsonFile(path, Record);
    const QByteArray before = readFile(QString::fromStdString(path));
    // Text that is not UTF-8 cannot be written; the old file stays and no temporary file is left.
    QVERIFY(message([&] {
                writeJsonFile(path, ordered_json{{"a", std::string("\xff\xfe")}});
            }).startsWith(QString::fromStdString(path)));
    QCOMPARE(readFile(QString::fromStdString(path)), before);
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // also break this comparison.
    QCOMPARE(QDir(env.path("")).entryList(QDir::Files | QDir::Hidden), QStringList{"meta.json"});
    QVERIFY(message([&] {
                writeJsonFile(env.path("missing/dir/x.json").toStdString(), Record);
            }).contains("missing/dir/x.json"));
}

void TestJson::variantConversionsKeepIntegersAndReals() {
    const QVariant v = jsonToVariant(Record);
    const QVariantMap m = v.toMap();
    // The integer type follows the size of the value: 3 fits an int, while 1099511627776 needs a
    // LongLong. The real 1.0 stays a Double although it is whole.
    QCOMPARE(m.value("count").metaType().id(), int(QMetaType::Int));
    QCOMPARE(m.value("ratio").metaType().id(), int(QMetaType::Double));
    QCOMPARE(m.value("big").metaType().id(), int(QMetaType::LongLong));
    QCOMPARE(m.value("takeName").toString(), QString("Kamera ü 日本"));
    QCOMPARE(m.value("delays").toList().at(2).toDouble(), 2.5);
    // A JSON null inside an object becomes a QVariant holding a null pointer, so the key stays in
    // the map with a type of its own.
    QCOMPARE(m.value("nested").toMap().value("a").metaType().id(), int(QMetaType::Nullptr));

    // Back to JSON: the same values with the same number kinds (a map's keys come back sorted).
    const ordered_json back = variantToJson(v);
    QVERIFY(back["ratio"].is_number_float() && back["ratio"] == 1.0);
    QVERIFY(back["count"].is_number_integer() && back["count"] == 3);
    QVERIFY(back["big"] == 1099511627776LL);
    QVERIFY(back["nested"]["a"].is_null());
    QVERIFY(back["delays"] == Record["delays"]);
    QCOMPARE(
        QString::fromStdString(back.dump()),
        QString::fromStdString(ordered_json::parse(R"({"big":1099511627776,"count":3,"delays":[0,-33,2.5],)"
                                                   R"("nested":{"a":null,"z":true},"ratio":1.0,)"
                                                   R"("takeName":"Kamera ü 日本"})")
                                   .dump()));

    // An invalid QVariant also turns into null, so both forms of "nothing" end as the same JSON
    // value.
    QVERIFY(variantToJson(QVariant()).is_null());
    QVERIFY(variantToJson(QVariant(float(0.5))).is_number_float());
    QVERIFY(variantToJson(QVariant(uint(7))) == 7);
    QVERIFY(variantToJson(QStringList{"a", "b"}) == ordered_json({"a", "b"}));
    QVERIFY(variantMapToJson({{"u", QUrl("file:///tmp/x")}}) == ordered_json({{"u", "file:///tmp/x"}}));
    // A type with no JSON form is refused with std::invalid_argument, not JsonError, because no
    // file is involved.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, variantToJson(QVariant(QPoint(1, 2))));
    // A JSON value that is not an object gives an empty map, not an exception.
    QVERIFY(jsonToVariantMap(ordered_json::array()).isEmpty());
}

void TestJson::parseKeepsOrderAndDuplicateRule_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("order kept") << QByteArray(
        R"({"z": 1, "a": 2, "m": {"y": [1, {"b": 0, "a": 1}], "x": null}})");
    // The result is {"b":3,"a":2}: the second "b" overwrites the value but keeps the place of the
    // first.
    QTest::addRow("repeated key: last value, first place") << QByteArray(R"({"b": 1, "a": 2, "b": 3})");
    // The later list replaces the whole object, giving {"k":[2],"j":0}; nothing of {"x": 1} is
    // merged in.
    QTest::addRow("repeated key replacing an object") << QByteArray(R"({"k": {"x": 1}, "j": 0, "k": [2]})");
    QTest::addRow("repeated keys in nested objects")
        << QByteArray(R"([{"a": 1, "a": {"a": 2, "a": 3}}, {"a": 4}, {}, []])");
    QTest::addRow("a text") << QByteArray(R"("text ü")");
    QTest::addRow("a number") << QByteArray("-12.5e3");
    // The integers are the ends of the 64-bit ranges: 2 to the power 64 minus 1 fits only an
    // unsigned type, and the other is the smallest signed value. The last two escapes of "s" are a
    // surrogate pair for one character.
    QTest::addRow("every kind") << QByteArray(R"({"t": true, "f": false, "n": null, "u": 18446744073709551615,
        "i": -9223372036854775808, "d": 0.1, "s": "\u00fc\ud83d\ude00", "e": {}, "l": []})");
    // 7919 and 5000 share no factor, so the first 5000 steps hit 5000 different keys in scattered
    // order and the next 5000 repeat them. For example i = 1 and i = 5001 both give "k2919", and
    // the value 5001 must win.
    QByteArray many = "{";
    for (int i = 0; i < 10000; ++i)
        many += (i ? "," : "") + QByteArray("\"k") + QByteArray::number((i * 7919) % 5000) +
                "\": " + QByteArray::number(i);
    QTest::addRow("10000 members, each key twice") << many + "}";
}

// Our linear parser gives what nlohmann's own parser gives, order and repeated keys included.
void TestJson::parseKeepsOrderAndDuplicateRule() {
    QFETCH(QByteArray, text);
    // The table holds no expected results: nlohmann's parser supplies them, so a new row needs
    // only its text.
    const ordered_json theirs = ordered_json::parse(text.toStdString());
    const ordered_json ours = parseJson(text.toStdString());
    QCOMPARE(QString::fromStdString(ours.dump()), QString::fromStdString(theirs.dump()));
    TestEnv env;
    // The same text also goes through a file, so the file reader is held to the same rules as the
    // parser.
    QVERIFY(vorn::test::writeTextFile(env.path("f.json"), text));
    QCOMPARE(
        QString::fromStdString(readJsonFile(env.path("f.json").toStdString(), FileKind::ProjectFile).dump()),
        QString::fromStdString(theirs.dump()));
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
