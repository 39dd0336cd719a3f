#pragma once
// The sign-in callback: a small HTTP server on the loopback interface that takes the authorisation
// code from the browser's redirect.

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace vorn::cloud {

class AuthCallbackServer {
public:
    // Called on a request thread with the first value of the query's `code`.
    using CodeSink = std::function<void(const std::string& code)>;

    explicit AuthCallbackServer(CodeSink sink);
    ~AuthCallbackServer();

    // Binds 127.0.0.1:port with SO_REUSEADDR only, so that a port another socket holds is refused
    // (SO_REUSEPORT, httplib's default, would share it silently). False with the reason in `error`.
    bool start(int port, std::string* error);
    void stop();
    int port() const { return m_port; }

private:
    CodeSink m_sink;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace vorn::cloud
