// Sign-in, tokens and the API client against the loopback cloud over HTTPS.

#include "AccountLimits.h"
#include "AuthCallbackServer.h"
#include "Authenticator.h"
#include "CloudErrorText.h"
#include "CloudFixture.h"
#include "CloudHttp.h"
#include "IdTokenVerifier.h"
#include "Pkce.h"
#include "TestEnv.h"
#include "VornError.h"
#include "VornUgc.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

#include <future>

using namespace vorn;
using namespace vorn::cloud;
using json = nlohmann::json;

namespace {

// Base64 with the URL alphabet and without the trailing equals signs, which is how the parts of a
// JWT are written.
std::string b64url(const std::string& s) {
    return QByteArray::fromStdString(s)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// Builds a signed token by hand: encoded header, dot, encoded claims, dot, encoded HMAC-SHA256 of
// everything before the last dot. The key is taken as raw bytes, so the text of a public key
// serves as well as a real shared secret.
std::string hs256(const std::string& key, const json& header, const json& claims) {
    const std::string input = b64url(header.dump()) + "." + b64url(claims.dump());
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(input.data()),
         input.size(), mac, &n);
    return input + "." + b64url(std::string(reinterpret_cast<char*>(mac), n));
}

// The mask drops the file type and keeps the permission bits. If the file does not exist, st stays
// zeroed and the result is 0, which matches none of the modes the tests expect.
int fileMode(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

// Turns the outcome of a call into text that QCOMPARE can show. Exceptions of other types are not
// caught here and fail the test by themselves.
std::string errorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const errors::VornError& e) {
        return e.codeText();
    }
    return "no error";
}

} // namespace

// The tests keep no members; environment, cloud, browser and authenticator are locals. Their order
// matters: the authenticator's opener refers to the browser or to flags, so those are declared
// before it and outlive it.
class TstCloudAuth : public QObject {
    Q_OBJECT

private slots:
    // Qt calls init before each test function and each data row, so the setting holds for
    // whichever test is run alone.
    void init() { QStandardPaths::setTestModeEnabled(true); }

    void pkceMatchesTheRfcVector() {
        // A fixed pair of verifier and challenge: the challenge is the SHA-256 of the verifier's
        // text in unpadded URL-safe base64. A round trip through our own code alone would not
        // notice a wrong encoding.
        QCOMPARE(Pkce::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                 QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        const Pkce a = Pkce::generate(), b = Pkce::generate();
        // 32 bytes are 256 bits, and at 6 bits a character that makes 43 characters without
        // padding.
        QCOMPARE(a.verifier.size(), 43);
        QCOMPARE(a.challenge, Pkce::challengeFor(a.verifier));
        QVERIFY(a.verifier != b.verifier);
    }

    // The first row is the one token that must pass. Each other row spoils it in one way, so a
    // check that is dropped from the verifier turns up as the failure of its own row.
    void idTokenChecks_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("valid") << "valid" << true;
        QTest::addRow("alg none") << "none" << false;
        QTest::addRow("HS256 keyed with the public key") << "hs256" << false;
        QTest::addRow("RS256 of another key") << "otherkey" << false;
        QTest::addRow("tampered claims") << "tampered" << false;
        QTest::addRow("wrong issuer") << "issuer" << false;
        QTest::addRow("wrong audience") << "audience" << false;
        QTest::addRow("expired") << "expired" << false;
        QTest::addRow("issued in the future") << "future" << false;
        QTest::addRow("not yet valid (nbf)") << "nbf" << false;
        QTest::addRow("no expiry") << "noexp" << false;
        QTest::addRow("not a token") << "garbage" << false;
    }
    void idTokenChecks() {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        // Static, so all rows use the same two key pairs. The second cloud is there to sign with a
        // key that the first one's key set does not hold.
        static fakecloud::FakeCloud cloud; // keys only; never started
        static fakecloud::FakeCloud other;
        const long long now = QDateTime::currentSecsSinceEpoch();
        // Claims that pass every check: issued ten seconds ago and valid for another hour. The
        // rows below change a copy of this state, built anew for each row.
        json claims = {{"iss", cloud.issuer()},
                       {"aud", cloud.options().clientId},
                       {"iat", now - 10},
                       {"exp", now + 3600},
                       {"name", "Ann"}};
        // The token signed with the other key carries this same kid. Looking the key up by its id
        // therefore succeeds, and the signature itself has to give the token away.
        const json rs = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", "loopback-key-1"}};
        std::string token;
        if (kind == "valid")
            token = cloud.signRs256(rs, claims);
        else if (kind == "none")
            token = b64url(json{{"alg", "none"}}.dump()) + "." + b64url(claims.dump()) + ".";
        else if (kind == "hs256")
            token = hs256(cloud.publicKeyPem(), {{"alg", "HS256"}, {"typ", "JWT"}}, claims);
        else if (kind == "otherkey")
            token = other.signRs256(rs, claims);
        else if (kind == "tampered") {
            // Takes a good token apart at its first and last dot and puts new claims between the
            // old header and the old signature. In a.b.c only b is replaced, so the signature no
            // longer fits.
            const std::string good = cloud.signRs256(rs, claims);
            claims["name"] = "Mallory";
            const size_t a = good.find('.'), b = good.rfind('.');
            token = good.substr(0, a) + "." + b64url(claims.dump()) + good.substr(b);
        } else {
            // These changes are made before signing. The signature is right in each of these rows,
            // and the refusal has to come from the claim.
            if (kind == "issuer")
                claims["iss"] = "https://elsewhere.invalid/";
            else if (kind == "audience")
                claims["aud"] = "SomeOtherClient0000000000000000000";
            else if (kind == "expired")
                claims["exp"] = now - 3600;
            else if (kind == "future")
                claims["iat"] = now + 3600;
            else if (kind == "nbf")
                claims["nbf"] = now + 3600;
            else if (kind == "noexp")
                claims.erase("exp");
            // The garbage text has one dot and so two parts, where a token has three.
            token = kind == "garbage" ? "not.a-token" : cloud.signRs256(rs, claims);
        }
        // The verifier gets the same moment the claims were built from, so a slow run cannot move
        // a token across its limits.
        IdTokenExpectations expect{cloud.issuer(), cloud.options().clientId, now};
        std::string why;
        QCOMPARE(verifyIdToken(token, cloud.jwks(), expect, &why), accepted);
        // The reason is filled exactly when the token is refused: a refusal without a reason fails
        // here, and so does a reason beside an accepted token.
        QCOMPARE(why.empty(), accepted);
    }

    // The token counts as usable for 85 percent of its life: 4600 - 1000 = 3600 seconds, and 0.85
    // of that is 3060. With exp equal to iat the product is 0, but the expected duration is 1.
    void accessTokenExpiry_data() {
        QTest::addColumn<int>("iat");
        QTest::addColumn<int>("exp");
        QTest::addColumn<int>("duration");
        QTest::addRow("85 percent") << 1000 << 4600 << 3060;
        QTest::addRow("exp equals iat") << 1000 << 1000 << 1;
    }
    void accessTokenExpiry() {
        QFETCH(int, iat);
        QFETCH(int, exp);
        QFETCH(int, duration);
        test::TestEnv env;
        fakecloud::FakeCloud keys;
        Auth0Authenticator auth(McApiConfig::testEnvironment(), env.path("creds/credentials.json"));
        QVERIFY(auth.is_access_token_expired()); // nothing loaded yet
        // The permissions claim is present but null. Loading must accept that and treat it as no
        // permission.
        const std::string token =
            keys.signRs256({{"alg", "RS256"}}, {{"iat", iat}, {"exp", exp}, {"permissions", nullptr}});
        QVERIFY(auth.loadUserInfo(QString::fromStdString(token)));
        QCOMPARE(auth.expireDuration(), duration);
        QVERIFY(!auth.is_create_multicam_job_permission());
        // A token that cannot be read makes the load fail and leaves the duration of the earlier
        // token in place.
        QVERIFY(!auth.loadUserInfo("garbage"));
        QCOMPARE(auth.expireDuration(), duration);
    }

    // The full sign-in with the first callback port held by another socket (with SO_REUSEPORT, which
    // would let a careless server share it), then refresh and sign-out; no secret reaches the log.
    void signInRefreshLogout() {
        test::TestEnv env;
        test::LogCapture log;
        test::CloudFixture fx;
        test::PortHolder taken;
        const int second = test::freeLoopbackPort();
        // The held port comes first in the list, so the sign-in has to fail on it and go on to the
        // second one.
        const McApiConfig cfg = fx.config({QString::number(taken.port()), QString::number(second)});
        test::FakeBrowser browser{fx.certs().caFile};
        std::vector<QUrl> opened;
        const QString creds = env.path("data/creds/credentials.json");
        // The opener makes the whole trip through sign-in page and callback before it returns. The
        // callback server must therefore be listening before the opener is called.
        Auth0Authenticator auth(cfg, creds, [&](const QUrl& u) {
            opened.push_back(u);
            browser.visit(u);
        });
        QVERIFY(log.contains("Credentials file not found."));

        // The argument is the count-down in seconds before the browser opens; 0 opens it at once.
        const auto access = auth.login(0);
        QVERIFY(access.has_value());
        QVERIFY(log.contains(QStringLiteral("Error starting local server: ")));
        // The redirect must name the second port, which shows that the address was built after a
        // port had been opened and not from the first entry of the list.
        const QString redirect = QStringLiteral("http://localhost:%1/auth").arg(second);
        QVERIFY(QUrlQuery(browser.opened).queryItemValue("redirect_uri", QUrl::FullyDecoded) == redirect);
        QVERIFY(QString::fromStdString(browser.location).startsWith(redirect + "?code="));
        QCOMPARE(browser.callbackStatus, 200);
        QCOMPARE(QString::fromStdString(browser.callbackBody),
                 "Authentication successful! You can close this window and go back to the application.");
        QCOMPARE(fx.cloud().counts().codeExchanges, 1); // the exchange named the same redirect and verifier
        QVERIFY(auth.validate_token());
        QCOMPARE(auth.get_user(), QStringLiteral("Loopback User"));
        QVERIFY(auth.is_create_multicam_job_permission());
        QCOMPARE(auth.get_product_id(), QStringLiteral("vornia-pro"));
        QVERIFY(!auth.is_access_token_expired());
        // The cloud's access token lives for a day, and 0.85 of 86400 seconds is 73440.
        QCOMPARE(auth.expireDuration(), int(0.85 * 86400));
        // The file holds the refresh token, so it and its folder are open to their owner and to
        // nobody else.
        QCOMPARE(fileMode(creds), 0600);
        QCOMPARE(fileMode(QFileInfo(creds).absolutePath()), 0700);
        const json file = json::parse(test::readFile(creds).toStdString());
        QVERIFY(file["refresh_token"].is_string() && file["id_token"].is_string());
        // Copied now because logging out replaces it with null in the file, while the checks after
        // that still need the value.
        const std::string refreshToken = file["refresh_token"];

        // The API takes the access token as a bearer key.
        VornUgc api(VornUgc::noKey(), cfg.API_URL.toStdString());
        // The word Bearer is part of the key handed over. The debug key in apiClient() goes in
        // without it.
        api.setApiKey("Bearer " + access->toStdString());
        QCOMPARE(api.client_retrieve()["id"].get<std::string>(), std::string("client_loopback_1"));

        const auto renewed = auth.refresh();
        // A refresh brings a different access token and keeps the refresh token, which the next
        // line compares with the one read from the file.
        QVERIFY(renewed && *renewed != *access);
        QCOMPARE(auth.get_refresh_token()->toStdString(), refreshToken);
        QCOMPARE(fx.cloud().counts().refreshes, 1);

        auth.logout();
        // The fake browser returns early for any path other than /authorize. The log-out address
        // was opened but not fetched, so the cloud has counted nothing.
        QCOMPARE(fx.cloud().counts().logouts, 0); // the browser was sent there, nothing else
        // At least the sign-in, the log-out page and the platform page, in that order. The checks
        // below count from the end, so they do not depend on what was opened earlier.
        QVERIFY(opened.size() >= 3);
        QCOMPARE(opened[opened.size() - 2].path(), QStringLiteral("/v2/logout"));
        QCOMPARE(opened.back(), QUrl(cfg.PLATFORM_URL));
        QVERIFY(!auth.is_valid_refresh_token());
        const json after = json::parse(test::readFile(creds).toStdString());
        // Signing out keeps the file and writes null for both tokens; the next line checks that
        // rewriting it did not loosen its mode.
        QVERIFY(after["refresh_token"].is_null() && after["id_token"].is_null());
        QCOMPARE(fileMode(creds), 0600);
        QVERIFY(log.contains("Logged out and cleared credentials."));

        const QString code = QUrlQuery(QUrl(QString::fromStdString(browser.location))).queryItemValue("code");
        const QString challenge = QUrlQuery(browser.opened).queryItemValue("code_challenge");
        const QString text = log.lines().join('\n');
        // An empty entry fails as well, since it would mean that the value was not captured and
        // nothing had been searched for. The one-time code and the challenge count as secrets here
        // beside the tokens.
        for (const QString& secret :
             {*access, *renewed, QString::fromStdString(refreshToken),
              QString::fromStdString(file["id_token"].get<std::string>()), code, challenge})
            QVERIFY2(!secret.isEmpty() && !text.contains(secret),
                     qPrintable("a secret reached the log: " + secret));
    }

    void accountLimits() {
        test::TestEnv env;
        test::LogCapture log;
        test::CloudFixture fx;
        const McApiConfig cfg = fx.config({QString::number(test::freeLoopbackPort())});
        test::FakeBrowser browser{fx.certs().caFile};
        Auth0Authenticator auth(cfg, env.path("c.json"), [&](const QUrl& u) { browser.visit(u); });
        // A failed sign-in becomes an empty string, which the next line catches before the token
        // is used for billing.
        const QString token = auth.login(0).value_or(QString());
        QVERIFY(!token.isEmpty());
        const AccountLimits l = fetchAccountLimits(cfg.BASE_BILLING_URL, auth.get_product_id(), token);
        QCOMPARE(l.defaultModel, std::string("M2"));
        QVERIFY(l.canChangeModel);
        // The limits include their own value: 8 cameras and 2 actors are accepted, one more of
        // either is not.
        QVERIFY(l.acceptsCameras(8) && !l.acceptsCameras(9));
        QVERIFY(l.acceptsActors(2) && !l.acceptsActors(3));
        // Limits that were not fetched do not restrict anything. The -1 checked below for
        // maxCameras is that state.
        QVERIFY(AccountLimits().acceptsCameras(1000));
        // Unknown product, a path in the claim, a bad token: the defaults, and a log line.
        for (const auto& [product, key] :
             {std::pair{"basic", token}, std::pair{"../product/vornia-pro", token},
              std::pair{"vornia-pro", QStringLiteral("nope")}}) {
            // Cleared in each round, so the message found below belongs to this round and not to
            // the one before.
            log.clear();
            const AccountLimits d = fetchAccountLimits(cfg.BASE_BILLING_URL, product, key);
            QCOMPARE(d.defaultModel, std::string("M1"));
            QCOMPARE(d.maxCameras, -1);
            // The text stops after "40" on purpose, so that any status from 400 to 409 fits, as
            // the three causes need not give the same one.
            QVERIFY(log.contains("Failed to retrieve default mocap model: 40"));
        }
        QVERIFY(!log.lines().join('\n').contains(token));
    }

    void storedRefreshTokenSurvivesARestart() {
        test::TestEnv env;
        test::CloudFixture fx;
        const McApiConfig cfg = fx.config({QString::number(test::freeLoopbackPort())});
        test::FakeBrowser browser{fx.certs().caFile};
        const QString creds = env.path("creds.json");
        {
            // This authenticator is gone before the next one is made, so the credentials file is
            // the one thing that passes between them.
            Auth0Authenticator auth(cfg, creds, [&](const QUrl& u) { browser.visit(u); });
            QVERIFY(auth.login(0));
        }
        test::LogCapture log;
        // A refresh needs no user, so an opener that is called at all fails the test.
        Auth0Authenticator again(cfg, creds, [](const QUrl&) { QFAIL("no browser for a refresh"); });
        QVERIFY(log.contains("Credentials loaded."));
        QVERIFY(again.is_valid_refresh_token());
        // The refresh token comes back from the file, but the access token does not. A restarted
        // program has to refresh before its first call.
        QVERIFY(again.is_access_token_expired());
        QVERIFY(again.refresh().has_value());
        QVERIFY(!again.is_access_token_expired());
    }

    void debugExpireDuration() {
        test::TestEnv env;
        // The variable is set just for the construction below and removed right after it. The
        // authenticator must therefore read it in its constructor, and the tests that follow do
        // not see it.
        qputenv("VORN_DEV_EXPIRE_DURATION_SECONDS", "1");
        test::LogCapture log;
        fakecloud::FakeCloud keys;
        Auth0Authenticator auth(McApiConfig::testEnvironment(), env.path("c.json"));
        qunsetenv("VORN_DEV_EXPIRE_DURATION_SECONDS");
        QVERIFY(log.contains("Debug expired duration seconds is used: 1"));
        const long long now = QDateTime::currentSecsSinceEpoch();
        // By its claims this token would count as usable for 73440 seconds. The override has to
        // win and give 1.
        QVERIFY(auth.loadUserInfo(QString::fromStdString(
            keys.signRs256({{"alg", "RS256"}}, {{"iat", now}, {"exp", now + 86400}}))));
        QCOMPARE(auth.expireDuration(), 1);
        // Real time passes here: about a second is needed, and the limit of 20 leaves room for a
        // busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(auth.is_access_token_expired(), 20000);
    }

    void loginFailures() {
        test::TestEnv env;
        test::CloudFixture fx;
        test::PortHolder taken;
        // No callback port opens: the sign-in fails with its code.
        {
            // The first port is held by another socket and the second entry is not a number, so
            // the list is used up without a server.
            Auth0Authenticator auth(fx.config({QString::number(taken.port()), "notaport"}),
                                    env.path("a.json"), [](const QUrl&) {});
            QCOMPARE(errorCode([&] { auth.login(0); }), std::string("VN_080_002_0001"));
            // With no refresh token stored, refreshing fails with a code of its own, different
            // from the one for the callback ports.
            QCOMPARE(errorCode([&] { auth.refresh(); }), std::string("VN_080_002_0002"));
        }
        // Cancelled during the count-down: no browser.
        {
            bool browserOpened = false;
            const int port = test::freeLoopbackPort();
            Auth0Authenticator auth(fx.config({QString::number(port)}), env.path("b.json"),
                                    [&](const QUrl&) { browserOpened = true; });
            // The call blocks during its count-down, so it runs on a second thread. Sixty seconds
            // is far more than the test needs, which ensures that the cancel arrives while it is
            // still counting.
            auto running = std::async(std::launch::async, [&] { return auth.login(60); });
            // The count-down begins once the callback server listens.
            QTRY_VERIFY(httplib::Client("127.0.0.1", port).Get("/"));
            auth.cancel();
            // Waiting for the result also joins the thread, so the flag checked next is no longer
            // being written.
            QVERIFY(!running.get().has_value());
            QVERIFY(!browserOpened);
        }
        // A token answer without tokens: nothing verifies, the file holds nulls.
        {
            // The sign-in page and the callback still work; just the token exchange answers
            // without tokens. This reaches the step after the browser, which the two cases above
            // do not.
            fx.cloud().setTokenAnswerEmpty(true);
            test::FakeBrowser browser{fx.certs().caFile};
            Auth0Authenticator auth(fx.config({QString::number(test::freeLoopbackPort())}),
                                    env.path("c.json"), [&](const QUrl& u) { browser.visit(u); });
            QVERIFY(!auth.login(0).has_value());
            // The credentials file is written even though the sign-in failed, with null for both
            // tokens.
            const json file = json::parse(test::readFile(env.path("c.json")).toStdString());
            QVERIFY(file["refresh_token"].is_null() && file["id_token"].is_null());
            fx.cloud().setTokenAnswerEmpty(false);
        }
    }

    void callbackServerAnswers() {
        std::string got;
        // The handler receives the code from the redirect. It writes to a local declared before
        // the server, which therefore outlives it.
        AuthCallbackServer server([&](const std::string& c) { got = c; });
        test::PortHolder taken;
        std::string error;
        QVERIFY(!server.start(taken.port(), &error)); // really refused, though the holder allows sharing
        QVERIFY(!error.empty());
        const int port = test::freeLoopbackPort();
        // The same object is started again after its failed start, as the sign-in does when it
        // goes through a list of ports.
        QVERIFY(server.start(port, &error));
        httplib::Client c("127.0.0.1", port);
        auto r = c.Get("/anything");
        QVERIFY(r);
        // A request without a code gets an answer and leaves the server running, so the real
        // redirect can still arrive afterwards.
        QCOMPARE(r->status, 400);
        QCOMPARE(r->body, std::string("Missing code parameter."));
        // Of two code parameters the first is taken. The handler must have run by the time the
        // answer is here, because got is read right after it.
        r = c.Get("/auth?code=abc&code=def");
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        QCOMPARE(got, std::string("abc"));
    }

    void unreadableCredentialsAreKept() {
        test::TestEnv env;
        const QString creds = env.path("creds/credentials.json");
        // Text that is not JSON. The constructor has to survive it and carry on without a refresh
        // token.
        QVERIFY(test::writeTextFile(creds, "{ not json"));
        test::LogCapture log;
        Auth0Authenticator auth(McApiConfig::testEnvironment(), creds);
        QVERIFY(log.contains("Error loading credentials: "));
        QVERIFY(!auth.get_refresh_token());
        // Once saving is done, the old text must lie beside the new file under a numbered name, so
        // writing fresh credentials does not destroy what could not be read.
        auth.save_credentials();
        QCOMPARE(test::readFile(creds + ".unreadable-1"), QByteArray("{ not json"));
        QCOMPARE(fileMode(creds), 0600);
    }

    // The API client: documents with variables, query errors, the key, HTTP failures.
    void apiClient() {
        fakecloud::Options opt;
        // The cloud accepts this fixed key, which spares the test a sign-in.
        opt.debugKey = "debug-key-123";
        test::CloudFixture fx("authority", opt);
        fakecloud::FakeCloud& cloud = fx.cloud();
        VornUgc api(VornUgc::noKey(), cloud.apiUrl());
        try {
            api.rigs_list();
            // QFAIL returns from the test function and by default throws nothing, so the handler
            // below sees the client's exception alone.
            QFAIL("a call without key must fail");
        } catch (const VornUgcQueryError& e) {
            QCOMPARE(e.errors()[0]["errorType"].get<std::string>(), std::string("UnauthorizedException"));
        }
        api.setApiKey("debug-key-123");
        QCOMPARE(api.rigs_list()["items"][0]["name"].get<std::string>(), std::string("Default Rig"));

        const json file = api.files_create("mp4", "cam01.mp4");
        // The cloud's answer holds a full address. It is split into the server to connect to and
        // the path to send, and the upload goes there directly, without the API client and its
        // key.
        const HttpTarget put = parseHttpUrl(file["presigned_url"]);
        auto http = makeHttpClient(put);
        auto r = http->Put(put.path, std::string("video bytes"), "application/octet-stream");
        QVERIFY(r && r->status == 200);
        QCOMPARE(cloud.storedFile(file["id"]), std::string("video bytes"));

        // A name full of GraphQL syntax travels as a value.
        const std::string name = "take\" } mutation { x(id: \"1\") } #";
        // One source for each camera, tied to the uploaded file by its id.
        const json sources = json::array({{{"device_label", "cam01"},
                                           {"file_id", file["id"]},
                                           {"format", "mp4"},
                                           {"camera_settings", {{"lens", "GoPro"}}}}});
        const json take =
            api.takes_create_multicam(sources, name, {{"source", "VornDesktop"}}, "volume_0", nullptr);
        QCOMPARE(take["name"].get<std::string>(), name);
        const json job =
            api.jobs_create_multicam(take["id"], 1, "take_1", {{"zorozModel", "M1"}}, nullptr, json::object(),
                                     nullptr, json::array({"ALL_FBX", "SYNC_DATA"}));
        // The loopback job is finished at the first question, so no polling is needed. The second
        // argument names the extra fields wanted in the answer.
        const json done = api.jobs_retrieve(job["id"], json::array({"outputs"}));
        QCOMPARE(done["state"].get<std::string>(), std::string("FINISHED"));
        QCOMPARE(done["outputs"].size(), size_t(2));
        // The outputs come in the order in which they were asked for, so index 1 is SYNC_DATA, and
        // the body checked below says so.
        const HttpTarget get = parseHttpUrl(done["outputs"][1]["file"]["presigned_url"]);
        r = makeHttpClient(get)->Get(get.path);
        QVERIFY(r && r->status == 200 && r->body == "loopback output sync_data");
        // One of each so far. The job count is the base for the check after the injected error.
        const fakecloud::Counts n = cloud.counts();
        QCOMPARE(n.files, 1);
        QCOMPARE(n.takes, 1);
        QCOMPARE(n.jobs, 1);

        // A GraphQL error on a named call carries the answer's errors list.
        cloud.failCall(
            "jobsCreateMulticam",
            {{"errorType", "ValidationError"},
             {"message", "Bad job"},
             {"errorInfo", {{"suggestions", {"Use fewer actors"}}, {"data", {{"numberOfActors", "x"}}}}}},
            1);
        try {
            api.jobs_create_multicam(take["id"], 9, "n", nullptr, nullptr, nullptr, nullptr, json::array());
            QFAIL("the injected error must fail the call");
        } catch (const VornUgcQueryError& e) {
            QCOMPARE(e.errors()[0]["errorInfo"]["suggestions"][0].get<std::string>(),
                     std::string("Use fewer actors"));
        }
        // Still one: the failed call created no job.
        QCOMPARE(cloud.counts().jobs, 1);

        // An expired pre-signed address is refused.
        cloud.setPresignedLifetime(-10);
        // A lifetime of -10 seconds makes the address expired when it is issued. Creating the file
        // record still works, and the refusal comes with the upload.
        const json late = api.files_create("mp4", "cam02.mp4");
        const HttpTarget latePut = parseHttpUrl(late["presigned_url"]);
        r = makeHttpClient(latePut)->Put(latePut.path, std::string("x"), "application/octet-stream");
        QVERIFY(r && r->status == 403);

        // Injected HTTP status and a dropped connection reach the caller as transport errors.
        cloud.addFault({fakecloud::Fault::HttpStatus, "/ugc", 503, 1});
        // The fault is set for one request. Were the client to try again by itself, the second
        // attempt would succeed and no exception would arrive here.
        try {
            api.rigs_list();
            QFAIL("503 must fail");
        } catch (const VornUgcTransportError& e) {
            QCOMPARE(e.status(), 503);
        }
        cloud.addFault({fakecloud::Fault::Drop, "/ugc", 0, 1});
        QVERIFY_THROWS_EXCEPTION(VornUgcTransportError, api.rigs_list());
        // Both faults are used up, and the same client works again after a dropped connection.
        QCOMPARE(api.rigs_list()["items"].size(), size_t(2));
    }

    void errorText_data() {
        QTest::addColumn<QByteArray>("errors");
        QTest::addColumn<QString>("text");
        // The data names the actors first, but the text must put the cameras first. It also shows
        // both forms of a value: a list is printed as JSON with its brackets and quotes, a plain
        // string without quotes.
        QTest::addRow("both limits, cameras first")
            << QByteArray(R"([{"errorType":"ValidationError","message":"Too much","errorInfo":{
                   "suggestions":["Ask support"],"data":{
                   "numberOfActors":"Number of actors cannot exceed 2",
                   "sources":["The number of sources must be less than or equal to 8"]}}}])")
            << "\nValidationError\nSuggestions:\n"
               "Invalid number of cameras: [\"The number of sources must be less than or equal to 8\"]\n"
               "Invalid number of actors: Number of actors cannot exceed 2\nAsk support\nMessage: \nToo much";
        // Null counts as empty: the headings stay and nothing follows them.
        QTest::addRow("null info and message")
            << QByteArray(R"([{"errorType":"ServerError","message":null,"errorInfo":null}])")
            << "\nServerError\nSuggestions:\nMessage: \n";
        // Without an errorType there is nothing to head the text with, so the message stands
        // alone.
        QTest::addRow("no error type") << QByteArray(R"([{"message":"plain"}])") << "plain";
    }
    void errorText() {
        QFETCH(QByteArray, errors);
        QFETCH(QString, text);
        // The exception is built directly from the JSON, so the text is tested without a server.
        const VornUgcQueryError e(json::parse(errors.toStdString()));
        QCOMPARE(QString::fromStdString(cloudErrorText(e)), text);
        // An exception that is not a query error gives its own what() text unchanged.
        QCOMPARE(cloudErrorText(std::runtime_error("boom")), std::string("boom"));
    }

    // Checks the loopback cloud itself. The sign-in test takes a counted code exchange as proof of
    // a matching verifier, and that holds only if the cloud refuses a wrong one.
    void pkceIsVerifiedByTheLoopbackCloud() {
        test::CloudFixture fx;
        const Pkce pkce = Pkce::generate();
        httplib::Client idp(fx.cloud().baseUrl());
        idp.set_ca_cert_path(fx.certs().caFile);
        idp.enable_server_certificate_verification(true);
        const std::string redirect = "http://localhost:1/auth";
        // The sign-in request is written out by hand. The HTTP client does not follow redirects by
        // default, so the 302 and its Location header can be read here.
        const auto a = idp.Get("/authorize?client_id=" + fx.cloud().options().clientId +
                               "&code_challenge=" + pkce.challenge.toStdString() +
                               "&code_challenge_method=S256&redirect_uri=" + redirect +
                               "&response_type=code&scope=openid&audience=" + fx.cloud().options().audience);
        QVERIFY(a && a->status == 302);
        const std::string code = QUrlQuery(QUrl(QString::fromStdString(a->get_header_value("Location"))))
                                     .queryItemValue("code")
                                     .toStdString();
        // Everything is right except the verifier, which comes from a newly generated pair and
        // does not belong to the challenge sent above.
        httplib::Params wrong{{"grant_type", "authorization_code"},
                              {"client_id", fx.cloud().options().clientId},
                              {"code_verifier", Pkce::generate().verifier.toStdString()},
                              {"code", code},
                              {"redirect_uri", redirect}};
        const auto t = idp.Post("/oauth/token", wrong);
        QVERIFY(t && t->status == 403);
        QCOMPARE(fx.cloud().counts().codeExchanges, 0);
    }

    // Each row gives a kind of certificate and the part of the message that tells the user what is
    // wrong with it.
    void certificatesAreVerified_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addRow("self-signed") << "self-signed"
                                     << "self-signed certificate";
        QTest::addRow("another host") << "wrong-host"
                                      << "does not name this host";
        QTest::addRow("authority not trusted") << "untrusted"
                                               << "unable to get local issuer certificate";
    }
    void certificatesAreVerified() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // "untrusted" is not a kind of certificate. That row uses the ordinary one and then takes
        // the trust away, which has to come after the fixture is built because its constructor
        // sets the authority.
        test::CloudFixture fx(kind == "untrusted" ? "authority" : kind.toStdString());
        if (kind == "untrusted")
            setTrustedAuthorityFile(QString()); // the system store, which does not know the test authority
        // The key does not matter, since the connection fails before a request is sent.
        VornUgc api("k", fx.cloud().apiUrl());
        try {
            api.rigs_list();
            QFAIL("the certificate must be refused");
        } catch (const std::exception& e) {
            const QString what = QString::fromUtf8(e.what());
            // The message has to name the host and the cause, not just report a failed connection.
            QVERIFY2(what.startsWith("Certificate verification failed for localhost: "), e.what());
            QVERIFY2(what.contains(reason), e.what());
        }
        QCOMPARE(fx.cloud().counts().billing, 0);
    }
};

// No window system is needed, as the browser in these tests is a function handed to the
// authenticator.
QTEST_GUILESS_MAIN(TstCloudAuth)
#include "tst_cloud_auth.moc"
