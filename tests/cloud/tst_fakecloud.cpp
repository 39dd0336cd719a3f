// The loopback cloud as tests and demonstrations use it, and the setting that points the test
// environment at it.

#include "AppSettings.h"
#include "CloudFixture.h"
#include "CloudHttp.h"
#include "McApiConfig.h"
#include "TestEnv.h"
#include "VornUgc.h"

#include <httplib.h>

#include <QProcess>
#include <QtTest>

#include <future>

using namespace vorn;
using namespace vorn::cloud;
using json = nlohmann::json;

// Runs the loopback cloud both as a separate program over TLS and as a fixture inside the test
// process, and checks how the settings redirect the test environment to it. Each test builds its
// own cloud or temporary directory, but the trusted authority file and McApiConfig::instance() are
// shared by the whole process, so what one test leaves there is still set in the next. For that
// reason the settings test ends by clearing the authority and putting the production configuration
// back.
class TstFakeCloud : public QObject {
    Q_OBJECT

private slots:
    void programServesTls() {
        QTemporaryDir dir;
        QProcess p;
        p.start(test::binPath("vornia-fakecloud"), {"--tls", dir.path()});
        QVERIFY(p.waitForStarted());
        QString base, authority;
        // The lambda is evaluated again and again while events are processed, so output that
        // arrives in pieces is collected over several passes. canReadLine() leaves a half-written
        // line for a later pass.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                while (p.canReadLine()) {
                    const QString line = QString::fromUtf8(p.readLine()).trimmed();
                    if (line.startsWith("base: "))
                        base = line.mid(6);
                    if (line.startsWith("authority: "))
                        authority = line.mid(11);
                }
                return !base.isEmpty();
            }(),
            30000);
        QVERIFY(base.startsWith("https://localhost:"));
        // Set before the client is made, so that its HTTPS connection can be checked against the
        // authority the program printed.
        setTrustedAuthorityFile(authority);
        const HttpTarget t = parseHttpUrl((base + "/.well-known/jwks.json").toStdString());
        auto c = makeHttpClient(t);
        const auto r = c->Get(t.path);
        QVERIFY(r && r->status == 200);
        QCOMPARE(json::parse(r->body)["keys"][0]["alg"].get<std::string>(), std::string("RS256"));
        // terminate() only asks the program to end; exit code 0 shows that it took this as an
        // ordinary shutdown.
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
    }

    void runStatesAndCounts() {
        fakecloud::Options opt;
        opt.debugKey = "k";
        test::CloudFixture fx("authority", opt);
        fakecloud::FakeCloud& cloud = fx.cloud();
        // The key must equal opt.debugKey, which lets the calls through without a sign-in.
        VornUgc api("k", cloud.apiUrl());
        const json f = api.files_create("mp4", "cam01.mp4");
        const json sources =
            json::array({{{"device_label", "cam01"}, {"file_id", f["id"]}, {"format", "mp4"}}});
        // Sources must be uploaded first.
        QVERIFY_THROWS_EXCEPTION(
            VornUgcQueryError,
            api.volumes_create_human_volume({}, sources, "calib_t", 1.8, "NORMAL", nullptr, nullptr));
        const HttpTarget put = parseHttpUrl(f["presigned_url"]);
        // This PUT turns the file record into an uploaded file: the create call refused above is
        // repeated unchanged and now succeeds.
        QVERIFY(makeHttpClient(put)->Put(put.path, std::string("v"), "video/mp4"));

        cloud.setRunDuration(std::chrono::hours(1));
        const json v =
            api.volumes_create_human_volume({}, sources, "calib_t", 1.8, "NORMAL", nullptr, nullptr);
        QCOMPARE(api.volumes_retrieve_human_volume(v["id"])["state"].get<std::string>(),
                 std::string("RUNNING"));
        // The volume made under the one-hour duration finishes at once, so the duration is applied
        // when the state is asked for, not fixed at creation.
        cloud.setRunDuration(std::chrono::milliseconds(0));
        const json done = api.volumes_retrieve_human_volume(v["id"], json::array({"outputs"}));
        QCOMPARE(done["state"].get<std::string>(), std::string("FINISHED"));
        QCOMPARE(done["outputs"].size(), size_t(3)); // one calibration per camera, the report, the timing

        cloud.setJobsFail(true);
        const json take = api.takes_create_multicam(sources, "take_1", {}, v["id"], nullptr);
        const json job =
            api.jobs_create_multicam(take["id"], 1, "take_1", {}, nullptr, {}, nullptr, json::array());
        QCOMPARE(api.jobs_retrieve(job["id"])["state"].get<std::string>(), std::string("FAILED"));
        const fakecloud::Counts n = cloud.counts();
        QCOMPARE(n.files, 1);
        // The refused create call is not counted, so this is 1 although two were made.
        QCOMPARE(n.volumes, 1);
        QCOMPARE(n.takes, 1);
        QCOMPARE(n.jobs, 1);
        QCOMPARE(n.uploads, 1);
    }

    void stalledAnswersWaitForRelease() {
        test::CloudFixture fx;
        fx.cloud().addFault({fakecloud::Fault::Stall, "/.well-known", 0, -1});
        const HttpTarget t = parseHttpUrl(fx.cloud().baseUrl() + "/.well-known/jwks.json");
        // Get() blocks until the stall is released, so it needs its own thread while this one does
        // the releasing.
        auto pending = std::async(std::launch::async, [&] {
            auto c = makeHttpClient(t);
            auto r = c->Get(t.path);
            return r ? r->status : -1;
        });
        QTRY_COMPARE(fx.cloud().counts().stalled, 1);
        // A wait of zero seconds only polls. As the cloud has already counted the stalled request,
        // a time-out here means it is held, not that it has yet to start.
        QVERIFY(pending.wait_for(std::chrono::seconds(0)) == std::future_status::timeout);
        fx.cloud().releaseStalls();
        QCOMPARE(pending.get(), 200);
    }

    void testCloudSetting() {
        test::TestEnv env;
        QSettings s(env.path("s.ini"), QSettings::IniFormat);
        s.setValue("cloud/testCloudUrl", "https://localhost:43121/");
        s.setValue("cloud/testCloudAuthority", "/tmp/ca.pem");
        McApiConfig& c = McApiConfig::instance();
        // c refers to the shared instance, so this assignment replaces the configuration that
        // applyTestCloudSettings() goes on to change.
        c = McApiConfig::production();
        applyTestCloudSettings(s); // production ignores it
        QCOMPARE(c.API_URL, McApiConfig::production().API_URL);
        c = McApiConfig::testEnvironment();
        applyTestCloudSettings(s);
        // The trailing slash of the setting is dropped before the path is added, so no double
        // slash appears.
        QCOMPARE(c.API_URL, QStringLiteral("https://localhost:43121/ugc/graphql"));
        QCOMPARE(c.BASE_BILLING_URL, QStringLiteral("https://localhost:43121/v1"));
        // The domain keeps the port but loses the scheme.
        QCOMPARE(c.AUTH0_DOMAIN, QStringLiteral("localhost:43121"));
        QCOMPARE(c.AUTH0_CLIENT_ID, McApiConfig::testEnvironment().AUTH0_CLIENT_ID);
        QCOMPARE(trustedAuthorityFile(), QStringLiteral("/tmp/ca.pem"));
        // An address with another scheme is ignored and the test environment keeps its own.
        s.setValue("cloud/testCloudUrl", "ftp://x");
        c = McApiConfig::testEnvironment();
        applyTestCloudSettings(s);
        QCOMPARE(c.API_URL, McApiConfig::testEnvironment().API_URL);

        // Through the settings file, as the start-up copies it into the store (keys in lower case there).
        QVERIFY(test::writeTextFile(env.path("settings.ini"),
                                    "[cloud]\ntestCloudUrl = https://localhost:43122\n"
                                    "testCloudAuthority = /tmp/ca2.pem\n"));
        QSettings store(env.path("store.ini"), QSettings::IniFormat);
        QVERIFY(vorn::copySettingsFileToStore(env.path("settings.ini"), store).entriesCopied == 2);
        c = McApiConfig::testEnvironment();
        applyTestCloudSettings(store);
        QCOMPARE(c.AUTH0_DOMAIN, QStringLiteral("localhost:43122"));
        QCOMPARE(trustedAuthorityFile(), QStringLiteral("/tmp/ca2.pem"));
        setTrustedAuthorityFile(QString());
        c = McApiConfig::production();
    }
};

QTEST_GUILESS_MAIN(TstFakeCloud)
#include "tst_fakecloud.moc"
