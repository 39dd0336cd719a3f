#pragma once
// The loopback cloud over HTTPS for one test: a fresh test authority and server certificate in a
// temporary folder, the cloud on a free port, and the endpoint settings pointed at it.

#include "FakeCloud.h"
#include "McApiConfig.h"
#include "TestAuthority.h"

#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <string>

namespace vorn::test {

class CloudFixture {
public:
    explicit CloudFixture(const std::string& certKind = "authority", fakecloud::Options options = {});
    ~CloudFixture();

    fakecloud::FakeCloud& cloud() { return *m_cloud; }
    const fakecloud::CertFiles& certs() const { return m_certs; }
    // The test environment pointed at the loopback cloud, with the given callback ports.
    McApiConfig config(const QStringList& ports = {}) const;

private:
    QTemporaryDir m_dir;
    fakecloud::CertFiles m_certs;
    std::unique_ptr<fakecloud::FakeCloud> m_cloud;
};

// A free loopback port (bound and released: only the callback tests use it, where a port list is needed).
int freeLoopbackPort();

// A socket that holds a loopback port with SO_REUSEPORT set, as another program might.
class PortHolder {
public:
    PortHolder();
    ~PortHolder();
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Plays the browser: GETs the sign-in address (trusting the test authority), follows the redirect to
// the callback server and remembers what it saw.
struct FakeBrowser {
    std::string caFile;
    QUrl opened; // the last sign-in address
    std::string location;
    int callbackStatus = 0;
    std::string callbackBody;
    void visit(const QUrl& url);
};

} // namespace vorn::test
