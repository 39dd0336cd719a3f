// The error-code library: construction and text form of VornError, settings, default entries, the
// engine error text, the operation registry, the application's tables and the exported JSON.
#include "BaseEngineOpsErrorCode.h"
#include "DefaultErrorCodes.h"
#include "ErrorTablesJson.h"
#include "OperationNames.h"
#include "OpsErrorCodes.h"
#include "OpsErrorRegistry.h"
#include "PyRepr.h"
#include "TestEnv.h"
#include "VnCloudErrorCode.h"
#include "VnDesktopErrorCode.h"
#include "VornError.h"
#include "VornErrorSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <set>

using namespace vorn::errors;
using vorn::test::binPath;
using vorn::test::runPython;
using vorn::test::writeTextFile;

// POSIX leaves the declaration of environ to the program. The array ends with a null pointer,
// which is where the walk in unsetSettingsVariables stops.
extern char** environ;

namespace {

// Reads the bytes as UTF-8. Comparing QString values lets QCOMPARE print both texts when a check
// fails.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Comparing the dumped text is stricter than comparing values: 1 and 1.0 differ as text, and so do
// two objects whose keys stand in a different order.
QString j(const Info& v) {
    return QString::fromStdString(v.dump());
}

// Keeps two cases of the data rows apart: empty bytes become a null Info, meaning the argument was
// not given, while "{}" becomes a real but empty object. Malformed JSON throws and fails the test.
Info parseOrNull(const QByteArray& json) {
    return json.isEmpty() ? Info() : Info::parse(json.toStdString());
}

// Removes every spelling of the settings' variables, so that a developer's environment cannot change
// what the tests see.
void unsetSettingsVariables() {
    // The names are copied out first and unset in a second loop, because qunsetenv changes the
    // very array that the first loop is walking.
    QList<QByteArray> names;
    for (char** env = environ; *env; ++env) {
        const QByteArray entry(*env);
        const QByteArray name = entry.left(entry.indexOf('='));
        const QByteArray lower = name.toLower();
        // The lower-case copy serves only for matching. The name is stored in its original
        // spelling, since the environment is case sensitive: unsetting "service" would leave
        // "SERVICE" in place.
        if (lower == "service" || lower == "support_email" || lower == "api_schema_url")
            names << name;
    }
    for (const auto& n : names)
        qunsetenv(n.constData());
}

// A table written the way the library's own tables are, for cases the real tables do not show.
class FixtureTable final : public BaseEngineOpsErrorCode {
public:
    // Takes the operation and one entry, which serves both as the default and as the sole member.
    // This lets a test choose the suggestions and message freely, or let two tables claim the same
    // operation.
    FixtureTable(OperationNames op, BaseErrorCode entry)
        : m_op(op)
        , m_entry(std::move(entry)) {}
    std::string_view name() const override { return "FixtureTable"; }
    OperationNames operation_name() const override { return m_op; }
    const BaseErrorCode& default_error_code() const override { return m_entry; }
    const std::vector<const BaseErrorCode*>& members() const override { return m_members; }

private:
    OperationNames m_op;
    BaseErrorCode m_entry;
    // Points into this same object, so a table must stay where it was built: a copied pointer
    // would still lead to the source's entry. It is declared after m_entry, the member whose
    // address it takes.
    std::vector<const BaseErrorCode*> m_members{&m_entry};
};

// Overrides nothing, so its calls reach the base class's own versions. engineErrorText uses it to
// check what those do.
class BareTable final : public BaseEngineOpsErrorCode {};

const QString kGeneric = QStringLiteral("Something went wrong in the Vornia. Please try again later.");

} // namespace

// Qt Test runs initTestCase once before the tests, then runs the private slots as tests, feeding a
// slot X with the rows of X_data where that exists. The tests share one process, so those that
// change the environment or the working folder put it back before they check results.
class TestErrors : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        unsetSettingsVariables();
        // unsetSettingsVariables does not match this name. defaultEntries expects the 404 message
        // to say "Vornia" while the variable is unset, so a value left over from the caller's
        // shell would fail it.
        qunsetenv("SERVICE_NAME");
        // No ".env" of the working folder may reach the process-wide settings.
        QVERIFY(m_cwd.isValid());
        // Relative paths and the search for ".env" start from this empty folder from here on.
        // settingsFromDotEnv leaves it for a moment and comes back.
        QVERIFY(QDir::setCurrent(m_cwd.path()));
    }

    void construction_data() {
        QTest::addColumn<QString>("entry"); // "cloud2", "bad_request" or "no_message"
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<bool>("hasMessage");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("display"); // -1 = not given
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expectedMessage");
        QTest::addColumn<QString>("expectedText");

        // The entry's own info as Python would print it. Rows that pass no info, or an empty one,
        // expect it unchanged in the text.
        const QString cloud2Info = "{'suggestions': ['Please reboot the computer and try again']}";
        QTest::addRow("entry alone") << "cloud2" << QByteArray() << false << "" << -1 << QByteArray()
                                     << "Failed to refresh access token"
                                     << "('Failed to refresh access token', 'VN_080_002_0002', " +
                                            cloud2Info + ", True, {})";
        // A display of 0 hides an entry that is otherwise shown. The caller's "x" must then appear
        // nowhere: the message becomes the generic one and the flag in the text reads False.
        QTest::addRow("hidden error gets the generic message")
            << "cloud2" << QByteArray() << true << "x" << 0 << QByteArray() << kGeneric
            << "('" + kGeneric + "', 'VN_080_002_0002', " + cloud2Info + ", False, {})";
        // The same result as "entry alone", though here the arguments are really passed: an empty
        // object or an empty string must not wipe out the entry's own suggestions or message.
        QTest::addRow("empty info, message and data count as none")
            << "cloud2" << QByteArray("{}") << true << "" << -1 << QByteArray("{}")
            << "Failed to refresh access token"
            << "('Failed to refresh access token', 'VN_080_002_0002', " + cloud2Info + ", True, {})";
        // Given info replaces the entry's info as a whole, so the reboot suggestion is gone rather
        // than merged. The data covers the places where JSON and Python differ: false becomes
        // False, null becomes None, 1.0 keeps its decimal and 1e-05 its two-digit exponent. Keys
        // stay in the order given.
        QTest::addRow("given info and data")
            << "cloud2" << QByteArray(R"({"suggestions": ["Try later"], "take": "take_1"})") << true
            << "Download failed" << -1
            << QByteArray(R"({"file": "a.glb", "size": 1.0, "ratio": 1e-05, "tries": 3, "ok": false,
                              "gone": null, "parts": [1, 0.5]})")
            << "Download failed"
            << "('Download failed', 'VN_080_002_0002', {'suggestions': ['Try later'], 'take': 'take_1'}, "
               "True, "
               "{'file': 'a.glb', 'size': 1.0, 'ratio': 1e-05, 'tries': 3, 'ok': False, 'gone': None, "
               "'parts': [1, 0.5]})";
        // Python switches to double quotes when a text holds a single quote and no double quote,
        // so the apostrophe needs no backslash here.
        QTest::addRow("single quote in the message")
            << "cloud2" << QByteArray() << true << "you've been signed out" << -1 << QByteArray()
            << "you've been signed out"
            << "(\"you've been signed out\", 'VN_080_002_0002', " + cloud2Info + ", True, {})";
        // With both kinds of quote present, Python stays with single quotes and escapes only the
        // single ones. One backslash in the message becomes two in the text, which takes four in
        // the C++ literal.
        QTest::addRow("both quotes and escapes")
            << "cloud2" << QByteArray() << true << "it's \"C:\\tmp\"\n\tdone\r" << -1 << QByteArray()
            << "it's \"C:\\tmp\"\n\tdone\r"
            << "('it\\'s \"C:\\\\tmp\"\\n\\tdone\\r', 'VN_080_002_0002', " + cloud2Info + ", True, {})";
        // No display flag is given, so the entry's own false decides. A message from the caller
        // does not make a hidden entry visible.
        QTest::addRow("hidden entry stays hidden")
            << "bad_request" << QByteArray() << true << "internal detail" << -1 << QByteArray() << kGeneric
            << "('" + kGeneric +
                   "', 'VN_080_000_0400', {'suggestions': [\"Please verify that you've provided the correct "
                   "data.\"]}, False, {})";
        // The opposite case: an explicit true overrides the entry's false, and the entry's own
        // "Bad request." comes through.
        QTest::addRow("display flag shows a hidden entry")
            << "bad_request" << QByteArray() << false << "" << 1 << QByteArray() << "Bad request."
            << "('Bad request.', 'VN_080_000_0400', {'suggestions': [\"Please verify that you've provided "
               "the "
               "correct data.\"]}, True, {})";
        // An empty message on both sides falls back to the generic text, yet the flag stays True:
        // the fallback does not turn the error into a hidden one.
        QTest::addRow("entry without a message")
            << "no_message" << QByteArray() << false << "" << -1 << QByteArray() << kGeneric
            << "('" + kGeneric + "', 'VN_080_000_0001', {}, True, {})";
    }

    void construction() {
        QFETCH(QString, entry);
        QFETCH(QByteArray, info);
        QFETCH(bool, hasMessage);
        QFETCH(QString, message);
        QFETCH(int, display);
        QFETCH(QByteArray, data);
        QFETCH(QString, expectedMessage);
        QFETCH(QString, expectedText);

        // The entry column is turned into a real entry here. A name other than the first two falls
        // into the last branch, which builds one with no suggestions and no message.
        BaseErrorCode code;
        if (entry == "cloud2")
            code = VnCloudErrorCode::VN_080_002_0002();
        else if (entry == "bad_request")
            code = get_default_bad_request_error_code("VN_080_000_0400");
        else
            code = BaseErrorCode{Info::object(), "VN_080_000_0001", true, ""};

        const VornError e(code, parseOrNull(info),
                          hasMessage ? std::optional<std::string>(message.toStdString()) : std::nullopt,
                          display < 0 ? std::nullopt : std::optional<bool>(display == 1), parseOrNull(data));
        QCOMPARE(q(e.message()), expectedMessage);
        QCOMPARE(q(e.toString()), expectedText);
        // Code that catches the error as a plain std::exception sees only what(), so it must carry
        // the same full text as toString().
        QCOMPARE(QString::fromUtf8(e.what()), expectedText);
        QCOMPARE(q(e.codeText()), q(code.code));
        // Applies to the rows that pass no info or an empty one. The other row's replaced info is
        // checked through the expected text.
        if (info.isEmpty() || info == "{}")
            QCOMPARE(j(e.info()), j(code.info));
        // Even when null was passed, data reads back as an object, so callers can look up keys
        // without testing for null first.
        QVERIFY(e.data().is_object());
    }

    // The text form must read exactly as Python prints the same values.
    void reprMatchesPython() {
        // The numbers sit on both sides of the points where Python changes its form: 0.0001 is
        // printed plainly but 1e-05 with an exponent, 1e15 as 1000000000000000.0 but 1e16 as
        // 1e+16. 0.1 + 0.2 needs 17 digits, and 18446744073709551615 does not fit a signed 64-bit
        // integer. Among the texts, Python escapes control characters, the no-break space and
        // U+2028, but prints the accented letter and the emoji as they are.
        const Info values = Info::array({1.0,
                                         0.5,
                                         1e-05,
                                         0.0001,
                                         1e16,
                                         1e15,
                                         123.456,
                                         -0.0,
                                         1.5e300,
                                         0.1 + 0.2,
                                         2.5e-310,
                                         0,
                                         -3,
                                         18446744073709551615ull,
                                         true,
                                         nullptr,
                                         "",
                                         "plain",
                                         "it's",
                                         "say \"hi\"",
                                         "both ' and \"",
                                         "back\\slash",
                                         "tab\tnew\nline\rret",
                                         "\x01\x1f\x7f",
                                         "caf\u00e9 \u2028",
                                         "\u00a0nbsp",
                                         "\U0001F600",
                                         Info::array(),
                                         Info::object(),
                                         Info{{"a", Info::array({1, Info{{"b", nullptr}}})}, {"c", "d"}}});
        QByteArray out, err;
        // The values travel as one JSON argument, so Python builds its own objects from the same
        // data. Its output is switched to UTF-8 because the accented letter and the emoji could
        // otherwise fail under a plain locale.
        const int rc = runPython("import json, sys\n"
                                 "sys.stdout.reconfigure(encoding='utf-8')\n"
                                 "for v in json.loads(sys.argv[1]):\n"
                                 "    print(repr(v))\n",
                                 {QString::fromStdString(values.dump())}, &out, &err);
        QVERIFY2(rc == 0, err.constData());
        // One value per line is a sound split because repr escapes line breaks inside a text. An
        // empty string prints as two quotes, so the only empty part dropped is the one after the
        // last line break.
        const QStringList expected = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        // Must come before the loop, which uses the same index for both lists.
        QCOMPARE(expected.size(), int(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            QCOMPARE(q(pyRepr(values[i])), expected[int(i)]);
        // Bytes that are not UTF-8 are shown, not passed on.
        QCOMPARE(q(pyReprText("a\xff\xc3")), QStringLiteral("'a\\xff\\xc3'"));
    }

    // One variable in three spellings: the setting's name has to be found whatever its case.
    void serviceFromEnvironment_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addRow("lower case") << QByteArray("service");
        QTest::addRow("upper case") << QByteArray("SERVICE");
        QTest::addRow("mixed case") << QByteArray("SerVice");
    }

    void serviceFromEnvironment() {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Without a variable and without a ".env" in the fresh folder, the built-in default
        // applies. This shows that the value seen below really comes from the environment.
        QCOMPARE(q(VornErrorSettings::load(dir.path().toStdString()).service), QStringLiteral("Vornia"));
        qputenv(name.constData(), "Acme Capture");
        const auto s = VornErrorSettings::load(dir.path().toStdString());
        // Cleared before the comparisons, because a failing QCOMPARE leaves the function at once
        // and would pass the variable on to the tests that follow.
        unsetSettingsVariables();
        QCOMPARE(q(s.service), QStringLiteral("Acme Capture"));
        QVERIFY(s.problems.empty());
    }

    void settingsFromDotEnv() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Each line covers one case of the format: a comment, a key that is not a setting, an
        // "export" prefix with spaces and quotes, a trailing comment with a carriage return, a
        // line without "=", and an empty value. Only the fifth counts as a problem; the unrelated
        // key is passed over silently. The two escaped bytes are "Ö" in UTF-8.
        QVERIFY(writeTextFile(dir.filePath(".env"), "# studio settings\n"
                                                    "OTHER_KEY=1\n"
                                                    "export SERVICE = \"Studio \xc3\x96st\"\n"
                                                    "support_email=help@example.org # front desk\r\n"
                                                    "not a setting\n"
                                                    "API_SCHEMA_URL=\n"));
        // The working folder is changed only around the load and is restored before the results
        // are checked, so a wrong value cannot leave later tests in a folder that is about to be
        // deleted.
        const QString oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        auto s = VornErrorSettings::load(); // the working folder's ".env"
        QVERIFY(QDir::setCurrent(oldCwd));
        QCOMPARE(q(s.service), QStringLiteral("Studio Öst"));
        QCOMPARE(q(s.support_email), QStringLiteral("help@example.org"));
        QCOMPARE(q(s.api_schema_url), QStringLiteral("https://docs.vornia.app/api/schema")); // empty = unset
        QCOMPARE(s.problems.size(), size_t(1));
        QVERIFY2(q(s.problems[0]).contains("line 5"), s.problems[0].c_str());

        // The environment wins over the file.
        qputenv("Service", "From Env");
        // The file still says "Studio Öst" at this point, and the variable is spelled in mixed
        // case, so this also shows that the two names are matched as one setting.
        s = VornErrorSettings::load(dir.path().toStdString());
        unsetSettingsVariables();
        QCOMPARE(q(s.service), QStringLiteral("From Env"));

        // A value that is not UTF-8 would break every JSON file its messages reach: kept out, and said.
        QVERIFY(writeTextFile(dir.filePath(".env"), "service=bad\xff\n"));
        s = VornErrorSettings::load(dir.path().toStdString());
        // The whole value is dropped and the default takes its place; it is not cut at the bad
        // byte or repaired.
        QCOMPARE(q(s.service), QStringLiteral("Vornia"));
        QCOMPARE(s.problems.size(), size_t(1));
        QVERIFY(q(s.problems[0]).contains("not UTF-8"));
    }

    void defaultEntries() {
        // This text and those below contain default settings, so they hold only while the
        // environment and the working folder offer no others, which initTestCase sees to.
        QCOMPARE(q(CONTACT_SUPPORT_MESSAGE()), QStringLiteral("Please contact support@vornia.app."));
        QCOMPARE(q(get_default_message()), kGeneric);
        QCOMPARE(q(VornError::default_message()), kGeneric);

        const auto unknown = get_default_error_code("VN_080_000_0999");
        // Compares the complete entry, including the code that was passed in and the display flag.
        // The extra parentheses keep the commas of the braces from splitting the macro's argument.
        QVERIFY(unknown ==
                (BaseErrorCode{Info{{"suggestions", Info::array({"This is an unknown error. Please "
                                                                 "contact support@vornia.app."})}},
                               "VN_080_000_0999", true, "An unknown error occurred"}));

        const auto validation = get_default_validation_error_code("VN_080_000_0422");
        QCOMPARE(q(pyRepr(validation.info)),
                 QStringLiteral("{'suggestions': [\"Please verify that you've provided the correct data.\", "
                                "'Please refer to the data key for invalid data related to this error.', "
                                "'Please check the api documentation for the correct data format at "
                                "https://docs.vornia.app/api/schema.']}"));
        QCOMPARE(q(validation.message), QStringLiteral("Data validation failed."));
        QVERIFY(validation.is_display);

        QCOMPARE(q(get_default_error_code404("VN_080_000_0404").message),
                 QStringLiteral("Resource not found in Vornia."));
        // Set between two calls for the same code, with the first expecting "Vornia" and the
        // second "Render Farm". The name must therefore be read on each call and not remembered
        // from the first.
        qputenv("SERVICE_NAME", "Render Farm");
        const auto notFound = get_default_error_code404("VN_080_000_0404");
        qunsetenv("SERVICE_NAME");
        QCOMPARE(q(notFound.message), QStringLiteral("Resource not found in Render Farm."));
        QCOMPARE(q(pyRepr(notFound.info)),
                 QStringLiteral(
                     "{'suggestions': [\"Please verify that the resource you're requesting exists.\"]}"));

        const auto bad = get_default_bad_request_error_code("VN_080_000_0400");
        QCOMPARE(q(bad.message), QStringLiteral("Bad request."));
        // Hidden by default, which is why construction expects the generic message for this entry
        // unless the display flag is given.
        QVERIFY(!bad.is_display);
    }

    // The layout is compared to the character: a leading line break, the code, one suggestion per
    // line, then "Message: " with its trailing space and the message on a line of its own, without
    // a final line break.
    void engineErrorText() {
        QCOMPARE(q(map_error_code_to_message(OpsUnknownOperationErrorCodes::instance())),
                 QStringLiteral("\nVN_060_999_0999\nSuggestions:\n"
                                "This is an unknown error. Please contact support@vornia.app.\n"
                                "Message: \nAn unknown error occurred"));

        // Two suggestions show that they come out in the order given, with a single line break
        // between them.
        const FixtureTable two(
            OperationNames::OPS_KALMAN,
            make_error_code("VN_060_016_0999", {"First do this", "Then that"}, "It broke"));
        QCOMPARE(
            q(map_error_code_to_message(two)),
            QStringLiteral("\nVN_060_016_0999\nSuggestions:\nFirst do this\nThen that\nMessage: \nIt broke"));

        // The info has no suggestions key at all. The heading must still appear, directly followed
        // by the message part, and the missing key must not raise an error.
        const FixtureTable none(OperationNames::OPS_KALMAN,
                                BaseErrorCode{Info::object(), "VN_060_016_0999", true, "It broke"});
        QCOMPARE(q(map_error_code_to_message(none)),
                 QStringLiteral("\nVN_060_016_0999\nSuggestions:\nMessage: \nIt broke"));

        // The base belongs to no operation.
        const BareTable bare;
        QVERIFY_THROWS_EXCEPTION(NotImplementedError, bare.operation_name());
        // The text cannot be built for such a table, and the exception has to reach the caller
        // instead of turning into an empty or partial text.
        QVERIFY_THROWS_EXCEPTION(NotImplementedError, map_error_code_to_message(bare));
    }

    // The first rows are real operation names. The rest show that the match is exact: another
    // case, the enumerator's spelling and an empty text all end at the table for unknown
    // operations, not in an error.
    void registryLookup_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("table");
        QTest::addRow("known operation") << "OpsCalibrate"
                                         << "OpsCalibrateErrorCodes";
        QTest::addRow("last operation") << "OpsOnlineBallTracking"
                                        << "OpsOnlineBallTrackingErrorCodes";
        QTest::addRow("unknown operation itself") << "OpsUnknown"
                                                  << "OpsUnknownOperationErrorCodes";
        QTest::addRow("not an operation name") << "OpsMakeCoffee"
                                               << "OpsUnknownOperationErrorCodes";
        QTest::addRow("wrong case") << "opscalibrate"
                                    << "OpsUnknownOperationErrorCodes";
        QTest::addRow("member name, not its text") << "OPS_CALIBRATE"
                                                   << "OpsUnknownOperationErrorCodes";
        QTest::addRow("empty") << ""
                               << "OpsUnknownOperationErrorCodes";
    }

    void registryLookup() {
        QFETCH(QString, operation);
        QFETCH(QString, table);
        QCOMPARE(q(std::string(opsErrorCodesFor(operation.toStdString()).name())), table);
        // The lookup by enumerator has to agree with the lookup by text. Rows whose text is no
        // operation name give no value here and skip this second check.
        if (const auto op = operationNameFromString(operation.toStdString()))
            QCOMPARE(q(std::string(opsErrorCodesFor(*op).name())), table);
    }

    void registryLaterTableReplaces() {
        // Two tables for the same operation, told apart by their address in the checks below.
        const FixtureTable first(OperationNames::OPS_ZOROZ, get_default_error_code("VN_060_022_0999"));
        const FixtureTable second(OperationNames::OPS_ZOROZ, get_default_error_code("VN_060_022_0998"));
        // The order matters: the unrelated table sits between the two rivals, so the replacement
        // cannot depend on their being neighbours.
        const BaseEngineOpsErrorCode* tables[] = {&first, &OpsCalibrateErrorCodes::instance(), &second};
        const auto registry = buildOpsRegistry(tables);
        // Three tables give two keys, because the second table takes over the first one's place.
        // The registry holds pointers to the tables passed in, so those have to outlive it.
        QCOMPARE(registry.size(), size_t(2));
        QVERIFY(registry.at("OpsZoroz") == &second);
        QVERIFY(registry.at("OpsCalibrate") == &OpsCalibrateErrorCodes::instance());
    }

    // Every table: one per operation, codes of the right form and unique, a default entry that is
    // one of its members and gives the user something to do.
    void tablesWellFormed() {
        // The number is fixed on purpose: adding or removing an operation makes this test fail
        // until the count here, the one for the tables below and the one in exportedTables are
        // brought into line.
        QCOMPARE(allOperationNames().size(), size_t(47));
        QCOMPARE(q(std::string(toString(allOperationNames().front()))),
                 QStringLiteral("OpsBlenderFBXExport"));
        QCOMPARE(q(std::string(toString(OperationNames::OPS_UNKNOWN))), QStringLiteral("OpsUnknown"));
        QCOMPARE(q(std::string(toString(allOperationNames().back()))),
                 QStringLiteral("OpsOnlineBallTracking"));

        // The first group captures the number that belongs to a table: "VN_060_003_0999" gives
        // "003".
        const QRegularExpression form("^VN_060_(\\d{3})_\\d{4}$");
        QSet<QString> seenCodes, seenGroups;
        QCOMPARE(allOpsErrorTables().size(), size_t(47));
        for (size_t i = 0; i < allOpsErrorTables().size(); ++i) {
            const auto& table = *allOpsErrorTables()[i];
            // The name appears in the failure messages below, as a bare loop index would not tell
            // which table is wrong.
            const QString name = q(std::string(table.name()));
            QVERIFY(table.operation_name() == allOperationNames()[i]); // in declaration order
            // The text form must lead back to the same enumerator, or a lookup by text would end
            // at a different table than a lookup by enumerator.
            QVERIFY(operationNameFromString(toString(table.operation_name())) == table.operation_name());
            QVERIFY2(name.startsWith("Ops") && name.endsWith("ErrorCodes"), qPrintable(name));

            const auto& def = table.default_error_code();
            QVERIFY2(q(def.code).endsWith("_0999"), qPrintable(name));
            // Compares addresses, not contents: the default must be the very object among the
            // members, not an equal copy of it.
            QVERIFY(table.find(def.code) == &def);
            // A default code of the wrong form would give an empty group here. The loop over the
            // members still catches it, since the check above has shown that the default is one of
            // them.
            const QString group = form.match(q(def.code)).captured(1);
            QVERIFY2(!seenGroups.contains(group), qPrintable(name));
            seenGroups << group;
            // One to three specific entries; two tables also hold failures of the open engine: the
            // calibration's two (did not converge, identical views), the motion's "no person found".
            const size_t most = table.operation_name() == OperationNames::OPS_CALIBRATE ? 6
                                : table.operation_name() == OperationNames::OPS_ZOROZ   ? 5
                                                                                        : 4;
            // Both limits include the default entry: 2 means the default and one specific entry, 4
            // the default and three. The table for unknown operations is left out because it holds
            // its default alone, as checked after the loop.
            if (table.operation_name() != OperationNames::OPS_UNKNOWN)
                QVERIFY2(table.members().size() >= 2 && table.members().size() <= most, qPrintable(name));
            for (const auto* entry : table.members()) {
                const auto m = form.match(q(entry->code));
                // A code must carry its own table's number, so an entry copied from another table
                // without a new code is caught here.
                QVERIFY2(m.hasMatch() && m.captured(1) == group, entry->code.c_str());
                QVERIFY2(!seenCodes.contains(q(entry->code)), entry->code.c_str());
                seenCodes << q(entry->code);
                QVERIFY2(!entry->message.empty(), entry->code.c_str());
                // at() throws when the key is missing, which fails the test as well, though
                // without naming the code.
                const auto& suggestions = entry->info.at(SUGGESTIONS_LITERAL);
                QVERIFY2(suggestions.is_array() && !suggestions.empty(), entry->code.c_str());
            }
        }
        QCOMPARE(q(OpsUnknownOperationErrorCodes::instance().default_error_code().code),
                 QStringLiteral("VN_060_999_0999"));
        QCOMPARE(OpsUnknownOperationErrorCodes::instance().members().size(), size_t(1));
    }

    void applicationTables_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<QString>("message");
        const QString unknown = "This is an unknown error. Please contact support@vornia.app.";
        // A null suggestion stands for the shared "unknown error" sentence, which the two 0999
        // rows use.
        const char* rows[][3] = {
            {"VN_080_001_0001", "Please log in again", "The project is not logged in."},
            {"VN_080_001_0002",
             "Please try to re-run the action take, restart the application, or contact support",
             "Failed to prepare 3D animation for showing the viewport"},
            {"VN_080_001_0003", "Please try to re-install the application, or contact support",
             "Failed to find the qt balsam tool for 3D animation conversion"},
            {"VN_080_001_0004", "Please collect the take diagnostic data and contact support",
             "Failed to convert the 3D animation for showing the viewport"},
            {"VN_080_001_0005", "Please check your network connection and try again",
             "Authentication timeout. Failed to wait for authentication to refresh. It may be due to the "
             "network "
             "connection or the authentication server."},
            {"VN_080_001_0006", "Please clean update the disk space and try again", "Not enough disk space"},
            {"VN_080_001_0007", "Please finish calibration and try again", "Missing calibration"},
            {"VN_080_001_0008", "Please upgrade to the latest version",
             "Internal setting file generation error"},
            {"VN_080_010_0999", nullptr, "An unknown error occurred"},
            {"VN_080_002_0001", "Please reboot the computer and try again",
             "Failed to open the local port for authentication"},
            {"VN_080_002_0002", "Please reboot the computer and try again", "Failed to refresh access token"},
            {"VN_080_002_0003", "Please check your network connection and initRunData the job",
             "Failed to download output file"},
            {"VN_080_002_0004",
             "Please check your network connection or use the environment variable to "
             "VORN_PRO_DOWNLOAD_TIMEOUT_MINUTES to increase the timeout",
             "Failed to download output file. Timeout occurred"},
            {"VN_080_002_0005", "Please check your network connection or your account permission",
             "Failed to upload take videos"},
            {"VN_080_002_0999", nullptr, "An unknown error occurred"},
        };
        // addRow takes a printf-style format, so the code is passed as its argument and not as the
        // format itself.
        for (const auto& r : rows)
            QTest::addRow("%s", r[0]) << QString(r[0]) << (r[1] ? QString(r[1]) : unknown) << QString(r[2]);
    }

    void applicationTables() {
        QFETCH(QString, code);
        QFETCH(QString, suggestion);
        QFETCH(QString, message);
        std::vector<const BaseErrorCode*> all = VnDesktopErrorCode::members();
        // 9 and 6 add up to the 15 rows above. The rows alone would not notice an entry that was
        // added to a table, but these counts do.
        QCOMPARE(all.size(), size_t(9));
        QCOMPARE(VnCloudErrorCode::members().size(), size_t(6));
        // begin() and end() come from two separate calls, so members() has to return a reference
        // to one lasting vector. The desktop list was copied into a local one above so that it can
        // grow.
        all.insert(all.end(), VnCloudErrorCode::members().begin(), VnCloudErrorCode::members().end());
        const BaseErrorCode* entry = nullptr;
        for (const auto* e : all)
            if (q(e->code) == code)
                entry = e;
        // Stops the test when no table holds the code, so the lines below do not follow a null
        // pointer.
        QVERIFY(entry);
        QCOMPARE(j(entry->info), j(Info{{"suggestions", Info::array({suggestion.toStdString()})}}));
        QCOMPARE(q(entry->message), message);
        QVERIFY(entry->is_display);
    }

    // What the build wrote for the engine launcher is the registry, readable by Python's json.
    void exportedTables() {
        const QString path = binPath("engine/ops_error_tables.json");
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        // Text that is not valid JSON throws here and fails the test.
        const Info doc = Info::parse(f.readAll().toStdString());
        QCOMPARE(doc.size(), size_t(2));
        QCOMPARE(j(doc.at("unknown")), QStringLiteral("\"OpsUnknown\""));
        const Info& tables = doc.at("tables");
        QCOMPARE(tables.size(), size_t(47));
        size_t i = 0;
        // Walks the tables in the order of the file and expects the order in which the operations
        // are declared. This relies on Info keeping its keys in file order and not sorting them.
        for (const auto& [name, t] : tables.items()) {
            QCOMPARE(q(name), q(std::string(toString(allOperationNames()[i++]))));
            const auto& table = opsErrorCodesFor(name);
            QCOMPARE(j(t.at("operation")), j(Info(name)));
            QCOMPARE(j(t.at("default")), j(errorCodeJson(table.default_error_code())));
            // Only the number of entries is compared here; the default entry and the engine's text
            // are compared in full.
            QCOMPARE(t.at("entries").size(), table.members().size());
            QCOMPARE(j(t.at("engine_error_text")), j(Info(map_error_code_to_message(table))));
        }
        // A literal copy of one entry, because the loop compares the file with the library and
        // would not notice a change made to both. Parsing and dumping the literal removes its line
        // breaks and spaces, while the order of its keys still counts.
        QCOMPARE(tables.at("OpsCalibrate").at("default").dump(),
                 Info::parse(R"({"code": "VN_060_003_0999", "message": "Camera calibration failed",
                     "is_display": true, "suggestions": [
                     "Please record the calibration take again, moving the board slowly through the whole capture area",
                     "If the problem persists, please collect the take diagnostic data and contact support"]})")
                     .dump());

        QByteArray out, err;
        // Follows the path of a reader that knows only the file: the value under "unknown" is
        // itself a key in "tables", and leads to the default entry to use for an unfamiliar
        // operation.
        const int rc = runPython("import json, sys\n"
                                 "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                 "t = d['tables'][d['unknown']]\n"
                                 "print(len(d['tables']), t['default']['code'])\n",
                                 {path}, &out, &err);
        QVERIFY2(rc == 0, err.constData());
        QCOMPARE(out.trimmed(), QByteArray("47 VN_060_999_0999"));
    }

    // The export tool says why it failed and leaves no file behind.
    void exportToolFailure() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder "missing" does not exist, so the file cannot be created there.
        const QString target = dir.filePath("missing/ops_error_tables.json");
        QProcess p;
        p.start(binPath("vorn-errors-export"), {target});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(p.readAllStandardError().contains("cannot create"), "no reason given");
        // The list must be empty, so the tool may not create the parent folder either.
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

        // The same QProcess can be started again because the first run has finished. Calling
        // without a target has its own exit code, 2, which tells a wrong call from a failed
        // export, 1.
        p.start(binPath("vorn-errors-export"), {});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("usage"));
    }

private:
    // A member and not a local of initTestCase, because QTemporaryDir deletes its folder when
    // destroyed and the tests need it as their working folder until the end.
    QTemporaryDir m_cwd;
};

// Provides a main() with a core application only, so the tests run without a display. The
// generated moc file is included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
