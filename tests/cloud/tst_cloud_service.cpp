// The cloud service against the loopback cloud over HTTPS: sign-in through the callback, the silent
// sign-in of a cloud project, the network, the debug key, time-outs, renewal of an expired access token,
// API access and its error texts, and the project's cloud lists.

#include "CloudFixture.h"
#include "McCloudService.h"
#include "McProject.h"
#include "TestEnv.h"
#include "VnCloudErrorCode.h"
#include "VornError.h"
#include "VornUgc.h"

#include "../projects/ProjectFixture.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>

#include <future>

using json = nlohmann::json;
using namespace vorn;

namespace {

// API calls block: they run off the GUI thread, while the test's event loop serves the service.
template <typename F> auto offGui(F fn) {
    // A deferred launch would never report ready under the zero wait below, so the async policy is
    // required to get a real worker thread. Callers may capture their locals by reference because
    // this function does not return before the worker has finished.
    auto f = std::async(std::launch::async, std::move(fn));
    // The zero wait only polls. The 10 ms qWait between polls runs the event loop of the calling
    // thread, and blocking in get() here instead would stop the service from handling the events
    // the worker may be waiting for.
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(10);
    // get() hands over the result and also rethrows whatever the worker threw, so a caller that
    // expects a failure has to catch it inside the lambda or around this call.
    return f.get();
}

// Turns the outcome of one API call into a comparable string: the code text of a VornError, or "no
// failure" when the call succeeds. An exception of another type is not caught here and leaves
// through offGui.
QString apiFailureCode(McCloudService& service) {
    return offGui([&] {
        try {
            service.fetch_rigs();
            return QString("no failure");
        } catch (const errors::VornError& e) {
            return QString::fromStdString(e.codeText());
        }
    });
}

// Member order matters. The browser is built from the certificates of fx, and the service calls
// back into the browser through the captured this, so destruction in reverse order removes the
// service first. The captured this also means an instance must stay where it was built.
struct SignedIn {
    test::CloudFixture fx;
    test::FakeBrowser browser{fx.certs().caFile};
    std::unique_ptr<McCloudService> service;
    // With useDefault left true, the cfg passed in is replaced by one that points at fx with a
    // single free callback port. A caller that wants its own cfg has to pass false.
    SignedIn(const QString& creds, McApiConfig cfg = {}, bool useDefault = true) {
        if (useDefault)
            cfg = fx.config({QString::number(test::freeLoopbackPort())});
        service = std::make_unique<McCloudService>(cfg, creds, [this](const QUrl& u) { browser.visit(u); });
    }
};

} // namespace

// Each test slot builds its own environment, loopback cloud and service, so no sign-in state is
// handed from one slot to the next through members. Signals are awaited with the QTRY macros,
// which keep the event loop running, while plain checks mark what must already hold when the call
// returns.
class TestCloudService : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each slot. Test mode redirects the standard paths, so the user's
    // own settings and data locations stay untouched.
    void init() { QStandardPaths::setTestModeEnabled(true); }

    void signInThroughTheCallbackThenApiAndLogout() {
        test::TestEnv env;
        test::LogCapture log;
        test::CloudFixture fx;
        // The first configured callback port is occupied for the whole test, so the sign-in can
        // only work if the service moves on to the second one. The redirect address checked
        // further down proves that it did.
        test::PortHolder taken;
        const int second = test::freeLoopbackPort();
        test::FakeBrowser browser{fx.certs().caFile};
        McCloudService service(fx.config({QString::number(taken.port()), QString::number(second)}),
                               env.path("creds/credentials.json"), [&](const QUrl& u) { browser.visit(u); });
        QVERIFY(!service.getIsAuthorized());
        QCOMPARE(service.getMaxMultiCamCameras(), -1);
        QCOMPARE(apiFailureCode(service), QString("VN_080_002_0002")); // signed out

        QSignalSpy status(&service, &McCloudService::cloudServiceStatusChanged);
        QSignalSpy completed(&service, &McCloudService::authCompleted);
        QSignalSpy running(&service, &McCloudService::isRunningChanged);
        // The slot records the camera limit at the moment of the signal. Reading it after the
        // sign-in would not show whether the limits were loaded before or after the announcement.
        int camerasWhenAnnounced = 0;
        connect(&service, &McCloudService::cloudServiceStatusChanged, this,
                [&] { camerasWhenAnnounced = service.getMaxMultiCamCameras(); });
        service.startAuth(0);
        QVERIFY(service.getIsRunning());
        // Had this second call started another sign-in, the cloud would have counted two
        // authorizations instead of the one checked below.
        service.startAuth(0); // ignored while one runs
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 20000);
        QTRY_VERIFY(!service.getIsRunning());
        // One change to running and one back to idle. A third signal would mean the flag was
        // toggled without need or that a second sign-in had run.
        QCOMPARE(running.count(), 2);
        QCOMPARE(fx.cloud().counts().authorizations, 1);

        const QString redirect = QStringLiteral("http://localhost:%1/auth").arg(second);
        QCOMPARE(QUrlQuery(browser.opened).queryItemValue("redirect_uri", QUrl::FullyDecoded), redirect);
        QCOMPARE(fx.cloud().counts().codeExchanges, 1);
        QVERIFY(service.getIsAuthorized());
        QCOMPARE(service.getUserName(), QString("Loopback User"));
        QVERIFY(service.getIsMulticamPermission());
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toBool(), true);
        // The limits of the account's product were known when the state was announced.
        QCOMPARE(camerasWhenAnnounced, 8);
        QCOMPARE(service.getDefaultZorozMultiCamModel(), QString("M2"));
        QVERIFY(service.getCanChangeMultiCamZorozModel());
        // The limit is inclusive: with a maximum of 8 cameras, 8 is accepted and 9 refused. The
        // actor checks follow the same pattern around 2.
        QVERIFY(service.checkValidMaxMultiCamCameras(8));
        QVERIFY(!service.checkValidMaxMultiCamCameras(9));
        QVERIFY(service.checkValidMaxMultiCamActors(2));
        QVERIFY(!service.checkValidMaxMultiCamActors(3));
        // The client ID may arrive after authCompleted, so it is awaited rather than compared at
        // once.
        QTRY_COMPARE(service.clientId(), QString("client_loopback_1"));
        QVERIFY(log.contains("Cloud Client ID: client_loopback_1"));

        const QList<McZorozModel> models = offGui([&] { return service.list_zoroz_models(); });
        QCOMPARE(models.size(), 4);
        QCOMPARE(models.at(1).modelType, QString("M2"));
        QCOMPARE(models.at(1).readableName, QString("m2"));
        QCOMPARE(offGui([&] { return service.listCloudRigNames(); }),
                 QStringList({"Default Rig", "Studio Rig"}));

        // A server error with both limit suggestions: cameras first, then actors, then the server's own.
        fx.cloud().failCall("takesCreateMulticam",
                            {{"errorType", "ValidationError"},
                             {"message", "Invalid take"},
                             {"errorInfo",
                              {{"suggestions", {"Check the videos"}},
                               {"data",
                                {{"sources", "The number of sources must be less than or equal to 8"},
                                 {"numberOfActors", "Number of actors cannot exceed 2"}}}}}},
                            1);
        // The exception is turned into text inside the worker lambda, because getErrorMsg needs
        // the live exception and the comparison needs only the string.
        const QString text = offGui([&] {
            try {
                service.takes_create_multicam(json::array(), "t", json::object(), "", json::object());
                return QString();
            } catch (const std::exception& e) {
                return McCloudService::getErrorMsg(e);
            }
        });
        QCOMPARE(text,
                 QString("\nValidationError\nSuggestions:\n"
                         "Invalid number of cameras: The number of sources must be less than or equal to 8\n"
                         "Invalid number of actors: Number of actors cannot exceed 2\n"
                         "Check the videos\nMessage: \nInvalid take"));

        // Logging out takes effect before the call returns, so the checks below do not wait. The
        // limits fall back to their signed-out values, -1 cameras and model M1, and API calls fail
        // with the same code as before the sign-in.
        service.logout();
        QVERIFY(!service.getIsAuthorized());
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.at(1).at(0).toBool(), false);
        QCOMPARE(service.getMaxMultiCamCameras(), -1);
        QCOMPARE(service.getDefaultZorozMultiCamModel(), QString("M1"));
        QCOMPARE(apiFailureCode(service), QString("VN_080_002_0002"));
    }

    // A cloud project opened with a stored refresh token signs in without a browser; the network going
    // away resets the key at once, and coming back renews it.
    void storedRefreshTokenNetworkAndTimer() {
        test::TestEnv env;
        const QString creds = env.path("creds/credentials.json");
        // This first sign-in goes through the browser and leaves the refresh token in the
        // credentials file. Its fixture must live until the end of the test, since the second
        // service talks to the same cloud.
        SignedIn first(creds);
        first.service->startAuth(0);
        QTRY_VERIFY_WITH_TIMEOUT(first.service->getIsAuthorized(), 20000);
        QTRY_VERIFY(!first.service->getIsRunning());
        const McApiConfig cfg = first.fx.config({QString::number(test::freeLoopbackPort())});
        // The first service is gone before the second one opens the same credentials file, so only
        // what was stored there can carry the sign-in over.
        first.service.reset();

        // The callback notes a request for the authorize page but never visits it. If the stored
        // token were not used, the flag would be set and no sign-in could complete.
        bool browserOpened = false;
        McCloudService service(cfg, creds, [&](const QUrl& u) {
            if (u.path() == "/authorize")
                browserOpened = true;
        });
        QSignalSpy status(&service, &McCloudService::cloudServiceStatusChanged);
        service.activate();
        QVERIFY(service.hasRefreshTimer());
        QTRY_VERIFY_WITH_TIMEOUT(service.getIsAuthorized(), 20000);
        QVERIFY(!browserOpened);
        QCOMPARE(first.fx.cloud().counts().refreshes, 1);
        QTRY_VERIFY(!service.getIsRunning());

        // The handler is called directly, so the test does not depend on the real network state of
        // the machine. The second status signal, after the one for the silent sign-in, reports the
        // loss.
        service.onReachabilityChanged(QNetworkInformation::Reachability::Disconnected);
        QVERIFY(!service.getIsAuthorized()); // at once
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.last().at(0).toBool(), false);
        service.tryRefreshToken(); // offline: nothing starts
        QVERIFY(!service.getIsRunning());
        service.onReachabilityChanged(QNetworkInformation::Reachability::Online);
        // The renewal has started by the time the handler returns. The refresh count then goes
        // from 1 to 2, which shows that the key came from a new exchange and was not just put
        // back.
        QVERIFY(service.getIsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(service.getIsAuthorized(), 20000);
        QCOMPARE(first.fx.cloud().counts().refreshes, 2);
        QTRY_VERIFY(!service.getIsRunning());

        service.deactivate();
        QVERIFY(!service.hasRefreshTimer());
        QVERIFY(service.getIsAuthorized()); // closing the project keeps the sign-in
    }

    // With the access token counted as expired after 2 s, a call after that carries a renewed token
    // (the old one is refused by then), and the refresh timer's check renews a key the client still holds.
    void expiredAccessTokenIsRenewed() {
        test::TestEnv env;
        // The variable is set only while the service is built and removed right after, so services
        // created by later tests keep their normal expiry.
        qputenv("VORN_DEV_EXPIRE_DURATION_SECONDS", "2");
        SignedIn s(env.path("creds/credentials.json"));
        qunsetenv("VORN_DEV_EXPIRE_DURATION_SECONDS");
        // The cloud gets the same 2 s lifetime as the client. Otherwise the old token would still
        // be accepted after the client counts it as expired, and a call made without renewal would
        // pass unnoticed.
        s.fx.cloud().setAccessTokenLifetime(2);
        s.service->startAuth(0);
        QTRY_VERIFY_WITH_TIMEOUT(s.service->getIsAuthorized(), 20000);
        QTRY_VERIFY(!s.service->getIsRunning());
        const std::string oldKey = s.service->client().apiKey();
        QTRY_VERIFY_WITH_TIMEOUT(s.service->authenticator().is_access_token_expired(), 5000);
        // Wait until the cloud refuses the old token too.
        vorn::cloud::VornUgc oldClient(oldKey, s.service->client().endpointUrl());
        // QTRY evaluates the expression again until it is true, so each round sends a new request
        // with the old key on its own worker thread. Any exception counts as a refusal.
        QTRY_VERIFY_WITH_TIMEOUT(offGui([&] {
                                     try {
                                         oldClient.client_retrieve();
                                         return false;
                                     } catch (const std::exception&) {
                                         return true;
                                     }
                                 }),
                                 5000);

        const QStringList rigs = offGui([&] { return s.service->listCloudRigNames(); });
        QCOMPARE(rigs.size(), 2);
        QCOMPARE(s.fx.cloud().counts().refreshes, 1);
        QVERIFY(s.service->client().apiKey() != oldKey);
        // The next part checks that a renewal starts, so the one triggered by the API call has to
        // be over first.
        QTRY_VERIFY(!s.service->getIsRunning());

        // The renewed token also runs out after 2 s. This time no API call is made, so the next
        // refresh can only come from the timer's check.
        QTRY_VERIFY_WITH_TIMEOUT(s.service->authenticator().is_access_token_expired(), 5000);
        s.service->tryRegularRefreshTokenOnExpire();
        QVERIFY(s.service->getIsRunning());
        QTRY_COMPARE_WITH_TIMEOUT(s.fx.cloud().counts().refreshes, 2, 20000);
        QTRY_VERIFY(!s.service->getIsRunning());
        QVERIFY(s.service->getIsAuthorized());
    }

    // A stalled identity service: the token call times out, the sign-in ends in authError with the
    // running flag cleared, and an API call meanwhile gives up after its wait.
    void stalledIdentityServiceEndsInAuthError() {
        test::TestEnv env;
        test::CloudFixture fx;
        test::FakeBrowser browser{fx.certs().caFile};
        McApiConfig cfg = fx.config({QString::number(test::freeLoopbackPort())});
        // Both waits are cut to 1 s: this one ends the stalled token request, and
        // setApiWaitSeconds bounds how long an API call waits for a running sign-in.
        cfg.HTTP_TIMEOUT_SECONDS = 1;
        McCloudService service(cfg, env.path("c.json"), [&](const QUrl& u) { browser.visit(u); });
        service.setApiWaitSeconds(1);
        fx.cloud().addFault({fakecloud::Fault::Stall, "/oauth/token"});
        QSignalSpy error(&service, &McCloudService::authError);
        service.startAuth(0);
        // The API call below must meet a sign-in in progress, so the test first waits until the
        // cloud actually holds the token request.
        QTRY_COMPARE(fx.cloud().counts().stalled, 1);
        QCOMPARE(apiFailureCode(service), QString("VN_080_002_0002")); // waited while the sign-in ran
        QTRY_COMPARE_WITH_TIMEOUT(error.count(), 1, 20000);
        QTRY_VERIFY(!service.getIsRunning());
        QVERIFY(!service.getIsAuthorized());
        QVERIFY(!error.at(0).at(0).toString().isEmpty());
        fx.cloud().releaseStalls();
    }

    void logoutWhileSignInRunsDoesNothingAndCancelEndsIt() {
        test::TestEnv env;
        test::CloudFixture fx;
        McCloudService service(fx.config({QString::number(test::freeLoopbackPort())}), env.path("c.json"),
                               [](const QUrl&) {}); // the user never signs in
        QSignalSpy completed(&service, &McCloudService::authCompleted);
        service.startAuth(0);
        QVERIFY(service.getIsRunning());
        service.logout();
        // The sign-in survives the logout because its flag is still set. With a browser callback
        // that does nothing, only cancelAuth can end it here, and a cancelled sign-in still emits
        // authCompleted.
        QVERIFY(service.getIsRunning());
        service.cancelAuth();
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 20000);
        QTRY_VERIFY(!service.getIsRunning());
        QVERIFY(!service.getIsAuthorized());
    }

    void debugKeySignsInWithoutAUser() {
        test::TestEnv env;
        fakecloud::Options options;
        options.debugKey = "debug-key-for-tests";
        test::CloudFixture fx("authority", options);
        // The same key is given to the cloud's options and to the service's config; the two have
        // to match for the calls below to be accepted.
        McApiConfig cfg = fx.config();
        cfg.API_DEBUG_KEY = "debug-key-for-tests";
        // The capture has to exist before the service, because the line checked next is written
        // during construction.
        test::LogCapture log;
        McCloudService service(cfg, env.path("c.json"), [](const QUrl&) {});
        QVERIFY(log.contains("Initializing VornUgc with API_DEBUG_KEY"));
        QVERIFY(service.getIsAuthorized());
        QVERIFY(!service.getIsMulticamPermission());
        QSignalSpy started(&service, &McCloudService::authStarted);
        // Neither a refresh nor opening a project may start a sign-in when the debug key is in
        // use, so authStarted must stay silent after both calls.
        service.tryRefreshToken();
        service.activate();
        QCOMPARE(started.count(), 0);
        QTRY_COMPARE(service.clientId(), QString("client_loopback_1"));
        QCOMPARE(offGui([&] { return service.list_zoroz_models(); }).size(), 4);
        // All captured lines are joined and searched, so the key may not show up in any message
        // logged since before the service was built.
        QVERIFY(!log.lines().join('\n').contains("debug-key-for-tests"));
    }

    // The cloud branches of a project ask the service: models without S1/S2, rigs from the cloud.
    void cloudProjectListsComeFromTheService() {
        test::TestEnv env;
        fakecloud::Options options;
        options.debugKey = "debug-key-for-tests";
        test::CloudFixture fx("authority", options);
        McApiConfig cfg = fx.config();
        cfg.API_DEBUG_KEY = "debug-key-for-tests";
        McCloudService service(cfg, env.path("c.json"), [](const QUrl&) {});
        fx.cloud().setRigs({"zeta", "alpha"});

        const McProjectData d = test::projectData("project_1", 2, "Generic", "Cloud");
        const QString dir = vorn::getProjectDir("project_1");
        saveMeta(d, dir);
        McProjectServices services;
        // The project gets a plain pointer to the service, which is declared earlier and therefore
        // outlives it.
        services.cloudAccount = &service;
        McProject project(d, dir, services);
        // The spies are attached before the lists are requested, so a signal cannot be missed
        // however quickly the answer comes.
        QSignalSpy models(&project, &McProject::zorozModelsUpdated);
        QSignalSpy rigs(&project, &McProject::rigsUpdated);
        project.retrieveZorozModels(true);
        project.retrieveRigs(true);
        QTRY_COMPARE_WITH_TIMEOUT(models.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rigs.count(), 1, 20000);
        QStringList types;
        for (const QVariant& m : project.property("zorozModels").toList())
            types << m.toMap().value("modelType").toString();
        QCOMPARE(types, QStringList({"M1", "M2"}));
        QCOMPARE(project.rigs().size(), 2);
        // The cloud was given zeta before alpha, yet alpha comes first, so the project's list does
        // not keep the order of setRigs.
        QCOMPARE(project.rigs().at(0).name, QString("alpha"));
        QCOMPARE(project.rigs().at(0).isLocal, false);
        QCOMPARE(project.rigs().at(0).source, QString("default"));

        // A failing rig list is logged and empty.
        test::LogCapture log;
        fx.cloud().failCall("rigsList", {{"errorType", "ServerError"}, {"message", "down"}}, 1);
        project.retrieveRigs(true);
        // The signal is emitted for the failed request as well, bringing the count from 1 to 2.
        // The two rigs loaded before are dropped rather than kept as stale entries.
        QTRY_COMPARE_WITH_TIMEOUT(rigs.count(), 2, 20000);
        QVERIFY(project.rigs().isEmpty());
        QVERIFY(log.contains("Failed to fetch rigs from cloud: "));
    }
};

// The guiless main creates a QCoreApplication, which supplies the event loop the waits rely on
// without needing a display.
QTEST_GUILESS_MAIN(TestCloudService)
#include "tst_cloud_service.moc"
