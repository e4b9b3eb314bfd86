// A real HTTP server on 127.0.0.1 (any free port) running in its own thread, for canned and hostile
// answers. Handlers are set before start().
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

class LoopbackServer {
public:
    httplib::Server server;

    void start() {
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // Bound already, so early connections wait in the backlog; this only avoids a stop() race. A
        // server that never runs is given up on after ten seconds: its requests then fail.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server.is_running() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stops listening and returns once every handler has finished (the server joins its workers), so
    // what the handlers read may go after it. Also done by the destructor.
    void stop() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    ~LoopbackServer() { stop(); }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    int port_ = 0;
    std::thread thread_;
};

// Delivers answers until none is outstanding (at most about five seconds of waiting).
void deliverAllAnswers();
