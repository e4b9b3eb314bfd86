// The HTTP face of the service on Boost.Beast: POST /TestService.svc/<Method> with a JSON body,
// answered with the envelope {"Body": {...}, "ClientTime": "..."}; GET /health. Refusals carry an
// error envelope {"Error": {"status", "message"}} and no "Body" (so the game changes nothing) and
// no "ClientTime" (so a refused report cannot start a new day on the device).
//
// Event-driven: a fixed pool of threads moves the bytes of any number of connections and runs the
// game's methods on complete requests only, so a slow or idle client holds a socket and a small
// buffer, never a thread. Every phase of a connection has its own deadline; every limit is refused
// the moment it is passed, without reading the rest.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/game/GameService.h"
#include "server/store/LogText.h"  // any path or reason a client chose is logged through logText

namespace service {

struct HttpOptions {
    size_t bodyLimit = 64 * 1024;   // declared or received (chunked included): 413 beyond
    size_t headerLimit = 8 * 1024;  // request line and header fields together: 431 beyond
    size_t headerFields = 64;       // 431 beyond
    size_t threads = 16;            // serving threads: every connection's bytes and methods
    size_t maxConnections = 4096;   // open connections; one more is answered 503 and closed
    // Open connections from one client address; one more is answered 503 and closed. Far above
    // what one device opens, so only a flood from one address meets it.
    size_t maxPerAddress = 256;
    // Bytes of answers, service-wide, that slow readers have not taken yet; an answer that would
    // pass it is dropped with its connection. Pictures are sent from their file in pieces and
    // count only what is read of them at a time.
    size_t pendingAnswerBytes = 16u << 20;
    std::chrono::milliseconds idleTimeout{5000};    // kept-alive connection waiting for a request
    std::chrono::milliseconds headerTimeout{5000};  // from a request's first byte to its last header
    std::chrono::milliseconds bodyTimeout{10000};   // from the header to the body's last byte
    std::chrono::milliseconds writeTimeout{10000};  // to hand the answer over
    std::chrono::milliseconds drainTimeout{5000};   // stop(): how long requests in flight may finish
    // A stderr line per 4xx/5xx (method or path, status, reason; never a body), at most
    // refusalLinesPerSecond of them; the rest are counted in one line per second.
    bool logRefusals = true;
    size_t refusalLinesPerSecond = 20;
    // Peers whose X-Forwarded-For names the client (a balancer in front); see clientAddress. Their
    // X-Request-Id is kept too.
    std::vector<std::string> trustedProxies;
    std::string listener = "game";  // names this listener in metrics and access lines
    // GET /ready answers 200 while this holds, else 503; no /ready when unset.
    std::function<bool()> ready;
    // The browser build's files (kestrova.html, .js, .wasm, .data), served at /play/NAME from this
    // directory alone; the page then calls the service from its own origin, so no cross-origin
    // answer is ever allowed. Nothing under /play when empty.
    std::string webRoot;
    // GET /metrics answers this text (Prometheus' format); no /metrics when unset.
    std::function<std::string()> metrics;
};

// A whole request for a web handler (the operator console), read under the same limits and deadlines.
struct WebRequest {
    std::string method;  // "GET", "POST", ...
    std::string target;  // path and query as sent
    std::string cookie;  // the Cookie header, "" when none
    std::string contentType;
    std::string body;
    std::string peer;       // the client's address
    std::string requestId;  // as echoed in X-Request-Id
};

struct WebReply {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;  // e.g. Set-Cookie, Location
    std::string body;
};

// Runs on a serving thread; an exception is answered 500.
using WebHandler = std::function<WebReply(const WebRequest&)>;

class HttpService {
public:
    // The game must outlive this.
    HttpService(GameService& game, HttpOptions options = {});
    // Every request goes to the handler instead of the game's methods.
    HttpService(GameService& game, WebHandler web, HttpOptions options = {});
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds and listens; port 0 picks a free one. Returns the port, or -1 when binding failed.
    int bind(const std::string& host, int port);
    // Serves on the calling thread and threads - 1 more until stop() has drained; false when
    // nothing was bound.
    bool run();
    // Stops accepting, closes connections that are not in the middle of a request and lets the
    // others finish within drainTimeout; run() then returns. Safe from any thread, also before
    // run() has started serving.
    void stop();

    // Connections open right now (for tests and the bench).
    size_t openConnections() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Envelope texts, compact JSON written by jsoncpp.
std::string answerEnvelope(const Json::Value& body, const std::string& clientTime);
std::string errorEnvelope(int status, const std::string& message);

}  // namespace service
