/*
 * Brings up a loopback HTTPS cloud for a test and plays the browser and the port holder around it.
 * Construction goes in a fixed order: certificates, server options that name them, server start,
 * then the client's trusted authority. That last setting belongs to the process and not to the
 * fixture, so it outlives the fixture. The settings from config() carry the base address of the
 * running server, and FakeBrowser uses such an address to get from sign-in to callback.
 */
#include "CloudFixture.h"

#include "CloudHttp.h"

#include <httplib.h>

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn::test {

CloudFixture::CloudFixture(const std::string& certKind, fakecloud::Options options) {
    m_certs = fakecloud::makeCertificates(m_dir.path().toStdString(), certKind);
    options.certFile = m_certs.certFile;
    options.keyFile = m_certs.keyFile;
    m_cloud = std::make_unique<fakecloud::FakeCloud>(options);
    m_cloud->start();
    // HTTPS connections of the client trust this authority only (none: the system store).
    cloud::setTrustedAuthorityFile(QString::fromStdString(m_certs.caFile));
}

CloudFixture::~CloudFixture() {
    m_cloud->stop();
}

McApiConfig CloudFixture::config(const QStringList& ports) const {
    McApiConfig c =
        McApiConfig::pointedAt(McApiConfig::testEnvironment(), QString::fromStdString(m_cloud->baseUrl()));
    c.CA_CERT_FILE = QString::fromStdString(m_certs.caFile);
    if (!ports.isEmpty())
        c.AUTH0_PORTS = ports;
    return c;
}

// Port 0 lets the system pick a free port, which getsockname then reads back. The result is 0 if
// binding fails.
static int bindLoopback(int fd) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return 0;
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int port = bindLoopback(fd);
    ::close(fd);
    return port;
}

// The options are set before binding, since SO_REUSEPORT has no effect on a bind already made.
PortHolder::PortHolder() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    m_port = bindLoopback(m_fd);
    ::listen(m_fd, 4);
}

PortHolder::~PortHolder() {
    ::close(m_fd);
}

void FakeBrowser::visit(const QUrl& url) {
    if (url.path() != QLatin1String("/authorize"))
        return; // sign-out pages are not followed
    opened = url;
    httplib::Client idp("https://" + url.host().toStdString() + ":" + std::to_string(url.port()));
    idp.enable_server_certificate_verification(true);
    idp.set_ca_cert_path(caFile);
    const auto res = idp.Get((url.path() + "?" + url.query(QUrl::FullyEncoded)).toStdString());
    if (!res || res->status != 302)
        return;
    location = res->get_header_value("Location");
    const QUrl cb(QString::fromStdString(location));
    httplib::Client callback("http://127.0.0.1:" + std::to_string(cb.port()));
    const auto r2 = callback.Get((cb.path() + "?" + cb.query(QUrl::FullyEncoded)).toStdString());
    if (r2) {
        callbackStatus = r2->status;
        callbackBody = r2->body;
    }
}

} // namespace vorn::test
