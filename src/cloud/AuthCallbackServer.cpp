/*
 * Runs an HTTP server on its own thread and hands the sink the code from requests that carry one.
 * start() binds on the caller's thread, so a refused port is returned directly, and then waits
 * until the loop runs. start() and stop() take no lock, so calls to them must not overlap.
 */
#include "AuthCallbackServer.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vorn::cloud {

AuthCallbackServer::AuthCallbackServer(CodeSink sink)
    : m_sink(std::move(sink)) {}

AuthCallbackServer::~AuthCallbackServer() {
    stop();
}

bool AuthCallbackServer::start(int port, std::string* error) {
    // Ends an earlier run first: assigning to a std::thread that is still joinable terminates the
    // program.
    stop();
    auto server = std::make_unique<httplib::Server>();
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // The accept loop wakes every 0.1 s, so that stop() is seen promptly.
    server->set_idle_interval(0, 100000);
    // Matches GET requests for any path, so only the code parameter decides the answer.
    server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("code")) {
            m_sink(req.get_param_value("code", 0));
            res.status = 200;
            res.set_content(
                "Authentication successful! You can close this window and go back to the application.",
                "text/plain");
        } else {
            res.status = 400;
            res.set_content("Missing code parameter.", "text/plain");
        }
    });
    // Cleared so that a bind failure which sets no errno does not report an older error.
    errno = 0;
    if (port <= 0 || port > 65535 || !server->bind_to_port("127.0.0.1", port)) {
        if (error)
            *error = port <= 0 || port > 65535 ? "invalid port"
                                               : (errno ? std::strerror(errno) : "the port cannot be bound");
        return false;
    }
    m_server = std::move(server);
    m_port = port;
    // Shared with the thread so that the wait below also ends when listening returns at once and
    // is_running() is never seen true.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([s = m_server.get(), ended] {
        s->listen_after_bind();
        *ended = true;
    });
    // stop() is only heard once the loop runs.
    while (!m_server->is_running() && !*ended)
        std::this_thread::yield();
    return true;
}

void AuthCallbackServer::stop() {
    if (!m_server)
        return;
    // The thread works through a raw pointer to the server, so it is joined before the server is
    // freed.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
    m_port = 0;
}

} // namespace vorn::cloud
