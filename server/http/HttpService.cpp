#include "server/http/HttpService.h"

#include "server/game/NewAccountLimit.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/game/Request.h"
#include "server/ops/Log.h"
#include "server/ops/Metrics.h"

namespace service {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

const char* const kJson = "application/json; charset=utf-8";
constexpr std::string_view kMethodPrefix = "/TestService.svc/";
constexpr std::string_view kPicturePrefix = "/images/";
constexpr std::string_view kPagePrefix = "/play/";

// A file of the browser build: a plain name (no path, no leading dot) of a known type, directly in
// root; status 404 otherwise.
Picture pageFile(const std::string& root, std::string_view name) {
    Picture file;
    file.status = 404;
    static const std::pair<std::string_view, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
    };
    if (name.empty() || name.size() > 64 || name.front() == '.') return file;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return file;
    for (const auto& [ext, type] : kTypes) {
        if (name.size() <= ext.size() || name.substr(name.size() - ext.size()) != ext) continue;
        std::error_code ec;
        const std::filesystem::path path = std::filesystem::path(root) / std::string(name);
        if (!std::filesystem::is_regular_file(path, ec)) return file;
        file.size = static_cast<size_t>(std::filesystem::file_size(path, ec));
        if (ec) return file;
        file.status = 200;
        file.contentType = type;
        file.path = path.string();
        return file;
    }
    return file;
}
// After a refusal the rest of what the client sends is drained, not read: at most this much for at
// most this long, so that closing does not reset the connection before the client has the answer.
constexpr size_t kLingerBytes = 256 * 1024;
constexpr std::chrono::milliseconds kLingerTime{1000};
// Connections over the cap that are being told 503 at once; beyond that they are closed at once.
constexpr size_t kMaxRefusing = 64;
// What a picture holds of its file at a time while it is sent (the file body's read buffer).
constexpr size_t kFilePiece = 4096;

// Why a connection is refused as soon as it is accepted.
enum class Refusal { none, cap, address };

// Request ids: a random prefix per process and a count, so ids of several instances do not meet.
std::string newRequestId() {
    static const uint32_t prefix = std::random_device{}();
    static std::atomic<uint64_t> next{0};
    // Eight hex digits of the prefix, then the count in at least eight (as "%08x%08llx" writes them).
    const uint64_t n = next.fetch_add(1, std::memory_order_relaxed);
    static const char* const hex = "0123456789abcdef";
    char buf[24];
    size_t len = 0;
    for (int shift = 28; shift >= 0; shift -= 4) buf[len++] = hex[(prefix >> shift) & 15];
    int top = 28;
    while (top < 60 && (n >> (top + 4)) != 0) top += 4;
    for (int shift = top; shift >= 0; shift -= 4) buf[len++] = hex[(n >> shift) & 15];
    return std::string(buf, len);
}

// A proxy's request id is kept when it is one a log can carry as it is.
bool plainRequestId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

bool isMethodName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

}  // namespace

std::string answerEnvelope(const Json::Value& body, const std::string& clientTime) {
    // Written piecewise rather than copying the body into an envelope value; the text is the same
    // ("Body" sorts before "ClientTime", as jsoncpp orders members).
    std::string out = "{\"Body\":";
    out += compactJson(body);
    out += ",\"ClientTime\":";
    appendJsonString(clientTime, out);
    out += '}';
    return out;
}

std::string errorEnvelope(int status, const std::string& message) {
    Json::Value env(Json::objectValue);
    env["Error"]["status"] = status;
    env["Error"]["message"] = message;
    return compactJson(env);
}

class Connection;

struct HttpService::Impl {
    Impl(GameService& g, HttpOptions o, WebHandler w = {})
        : game(g), web(std::move(w)), options(o), contexts(makeContexts(o.threads)), ioc(*contexts.front()) {
        for (auto& c : contexts) keepRunning.emplace_back(c->get_executor());
    }

    static std::vector<std::unique_ptr<net::io_context>> makeContexts(size_t threads) {
        std::vector<std::unique_ptr<net::io_context>> out;
        for (size_t i = 0; i <= std::max<size_t>(threads, 1); ++i)
            out.push_back(std::make_unique<net::io_context>(1));
        return out;
    }

    GameService& game;
    const WebHandler web;
    const HttpOptions options;

    // Declared before the io_context: connections still queued in it when it is destroyed
    // unregister themselves here.
    std::mutex mutex;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;
    std::atomic<size_t> open{0};
    std::atomic<size_t> refusing{0};
    std::unordered_map<std::string, size_t> perAddress;  // open connections by client address (under mutex)
    std::atomic<size_t> pendingBytes{0};                 // answer bytes waiting for slow readers
    std::atomic<bool> stopping{false};
    std::atomic<bool> finished{false};   // run() has returned: the io_context takes no more calls
    std::atomic<bool> abandoned{false};  // the drain's bound passed: answers still to come are dropped
    bool bound = false;

    // One event loop per serving thread, each connection on one of them for its life: no strand,
    // no lock shared by every thread, no hand-over between threads. The first loop only accepts and
    // keeps the shutdown's deadline, so a method waiting on the store never holds those up.
    using Work = net::executor_work_guard<net::io_context::executor_type>;
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::vector<Work> keepRunning;
    net::io_context& ioc;
    tcp::acceptor acceptor{ioc};
    net::steady_timer acceptRetry{ioc};
    net::steady_timer drainTimer{ioc};
    size_t nextContext = 0;  // the accept loop's round robin

    // Serving threads; one still inside a method when serving ends finishes it, and is joined last.
    std::vector<std::thread> serving;
    std::mutex endedMutex;
    std::condition_variable endedWake;
    bool ended = false;

    void accept();
    void beginStop();
    void endServing() {
        flushRefusalCount();
        for (auto& c : contexts) c->stop();
        {
            std::lock_guard<std::mutex> lock(endedMutex);
            ended = true;
        }
        endedWake.notify_all();
    }
    void connectionGone();
    // Counted against the address's share; false when it already holds its share.
    bool takeAddress(const std::string& address) {
        if (address.empty()) return true;
        std::lock_guard<std::mutex> lock(mutex);
        size_t& n = perAddress[address];
        if (n >= options.maxPerAddress) {
            if (n == 0) perAddress.erase(address);
            return false;
        }
        ++n;
        return true;
    }
    void giveBackAddress(const std::string& address) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }
    // A flood of refusals would be a flood of lines: past the per-second allowance they are only
    // counted, and the count is written with the next line a new second lets through.
    void logRefusal(std::string_view what, int status, std::string_view reason) {
        if (!options.logRefusals) return;
        size_t quiet = 0;
        bool write = false;
        {
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard<std::mutex> lock(logMutex);
            if (now - logWindow >= std::chrono::seconds(1)) {
                logWindow = now;
                logLines = 0;
                quiet = std::exchange(logQuiet, 0);
            }
            write = logLines < options.refusalLinesPerSecond;
            if (write)
                ++logLines;
            else
                ++logQuiet;
        }
        if (quiet > 0) ops::logf(ops::LogLevel::warn, "refused %zu more, not logged one by one", quiet);
        if (write)
            ops::logf(ops::LogLevel::warn, "refused %s: %d %s", logText(what).c_str(), status,
                      logText(reason).c_str());
    }
    void flushRefusalCount() {
        std::lock_guard<std::mutex> lock(logMutex);
        if (logQuiet > 0) ops::logf(ops::LogLevel::warn, "refused %zu more, not logged one by one", logQuiet);
        logQuiet = 0;
    }
    std::mutex logMutex;
    std::chrono::steady_clock::time_point logWindow{};
    size_t logLines = 0;
    size_t logQuiet = 0;
};

// One client connection, on its serving thread's loop. It goes idle -> header -> body -> handled -> written,
// and back to idle when kept alive; each phase has its deadline.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // peer: the client's address; counted: it holds one of that address's connections.
    Connection(HttpService::Impl& impl, tcp::socket socket, Refusal refusal, std::string peer, bool counted)
        : impl_(impl),
          stream_(std::move(socket)),
          refusal_(refusal),
          overCap_(refusal != Refusal::none),
          peer_(std::move(peer)),
          counted_(counted) {
        beast::error_code ec;
        stream_.socket().set_option(tcp::no_delay(true), ec);
        stream_.socket().non_blocking(true, ec);  // answers are first written without waiting
        ++impl_.open;
        ops::metrics().connectionOpened(impl_.options.listener);
    }
    ~Connection() {
        {
            std::lock_guard<std::mutex> lock(impl_.mutex);
            impl_.connections.erase(this);
        }
        if (overCap_) --impl_.refusing;
        if (counted_) impl_.giveBackAddress(peer_);
        release();
        ops::metrics().connectionClosed(impl_.options.listener);
        impl_.connectionGone();
    }

    void start() {
        {
            std::lock_guard<std::mutex> lock(impl_.mutex);
            impl_.connections.emplace(this, weak_from_this());
        }
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (self->refusal_ == Refusal::cap) {
                self->refuse(503, "too many connections");
            } else if (self->refusal_ == Refusal::address) {
                self->refuse(503, "too many connections from this address");
            } else {
                self->waitForRequest();
            }
        });
    }

    // On its loop: stopping; a request in flight finishes, anything else closes now.
    void onStop() {
        if (phase_ == Phase::idle || phase_ == Phase::reading || phase_ == Phase::closing) close();
    }

    net::any_io_executor executor() { return stream_.get_executor(); }

private:
    enum class Phase { idle, reading, handling, writing, closing, closed };

    void waitForRequest() {
        if (impl_.stopping) return close();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(impl_.options.headerLimit));
        parser_->body_limit(impl_.options.bodyLimit);
        if (buffer_.size() > 0) return readHeader();  // the next request already came with the last
        buffer_.shrink_to_fit();  // idle, a connection holds only what its next read takes
        phase_ = Phase::idle;
        stream_.expires_after(impl_.options.idleTimeout);
        stream_.async_read_some(buffer_.prepare(1024),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (self->phase_ == Phase::closed) return;
                                    if (ec) return self->close();
                                    self->buffer_.commit(n);
                                    self->readHeader();
                                });
    }

    void readHeader() {
        phase_ = Phase::reading;
        stream_.expires_after(impl_.options.headerTimeout);  // for the whole header, however it trickles
        parseHeader();
    }

    // Beast parses a header only once it is whole, so until then the buffer holds it from its
    // first byte, and a folded line can be seen before the parser joins it into one value (which
    // a proxy in front may not do).
    void parseHeader() {
        const std::string_view data(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        const size_t end = data.find("\r\n\r\n");
        if (end != std::string_view::npos) {
            const std::string_view header = data.substr(0, end + 2);
            if (header.find("\r\n ") != std::string_view::npos ||
                header.find("\r\n\t") != std::string_view::npos)
                return refuse(400, "folded header line");
        }
        beast::error_code ec;
        const size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec && ec != http::error::need_more) return onReadError(ec);
        if (parser_->is_header_done()) return onHeader({});
        if (!ec && used > 0 && buffer_.size() > 0) return parseHeader();
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code readEc, size_t n) {
                                    if (self->phase_ == Phase::closed) return;
                                    if (readEc) return self->onReadError(readEc);
                                    self->buffer_.commit(n);
                                    self->parseHeader();
                                });
    }

    void onHeader(beast::error_code ec) {
        if (phase_ == Phase::closed) return;
        if (ec) return onReadError(ec);
        const auto& req = parser_->get();
        head_ = req.method() == http::verb::head;
        size_t fields = 0, lengths = 0, codings = 0;
        bool encoded = false;
        for (const auto& f : req) {
            ++fields;
            // Bodies are read as they come: one in another coding would be taken for what it is not.
            if (f.name() == http::field::content_encoding && !beast::iequals(f.value(), "identity"))
                encoded = true;
            if (f.name() == http::field::content_length) {
                ++lengths;
                if (f.value().find(',') != beast::string_view::npos) ++lengths;  // "5, 5" is two
            } else if (f.name() == http::field::transfer_encoding) {
                ++codings;
                if (!beast::iequals(f.value(), "chunked")) ++codings;  // only plain chunked is understood
            }
        }
        if (fields > impl_.options.headerFields) return refuse(431, "too many header fields");
        // Two lengths, or a length and a coding, are read one way here and another by a proxy in
        // front: refused rather than guessed.
        if (lengths > 1) return refuse(400, "more than one Content-Length");
        if (codings > 1) return refuse(400, "unsupported Transfer-Encoding");
        if (encoded) return refuse(415, "unsupported Content-Encoding");
        if (beast::iequals(req[http::field::expect], "100-continue") && !parser_->is_done()) {
            // Clients that ask wait about a second for this before sending the body.
            continue_.emplace(http::status::continue_, req.version());
            stream_.expires_after(impl_.options.writeTimeout);
            return http::async_write(stream_, *continue_,
                                     [self = shared_from_this()](beast::error_code writeEc, size_t) {
                                         if (self->phase_ == Phase::closed) return;
                                         if (writeEc) return self->close();
                                         self->readBody();
                                     });
        }
        readBody();
    }

    void readBody() {
        if (parser_->is_done()) return dispatchRequest();
        stream_.expires_after(impl_.options.bodyTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (self->phase_ == Phase::closed) return;
                             if (ec) return self->onReadError(ec);
                             self->dispatchRequest();
                         });
    }

    void onReadError(beast::error_code ec) {
        if (ec == http::error::header_limit) return refuse(431, "header larger than the limit");
        if (ec == http::error::body_limit) return refuse(413, "body larger than the limit");
        if (ec == http::error::bad_content_length) return refuse(400, "bad or conflicting Content-Length");
        if (ec == http::error::bad_transfer_encoding) return refuse(400, "unsupported Transfer-Encoding");
        // Deadlines, a client gone, a shutdown: nothing to answer to.
        if (ec == beast::error::timeout || ec == net::error::operation_aborted ||
            ec == http::error::end_of_stream || ec == http::error::partial_message || ec == net::error::eof ||
            ec == net::error::connection_reset)
            return close();
        refuse(400, "malformed request");
    }

    void dispatchRequest() {
        phase_ = Phase::handling;
        stream_.expires_never();
        http::request<http::string_body> req = parser_->release();
        // Pipelined requests wait in the buffer while this one is answered, maybe slowly: kept at their size.
        if (buffer_.capacity() > 2 * buffer_.size() + 1024) buffer_.shrink_to_fit();
        parser_.reset();
        keepAlive_ = req.keep_alive();
        version_ = req.version();
        std::string_view target(req.target().data(), req.target().size());
        target = target.substr(0, target.find('?'));
        beginAccess(req);

        // A HEAD answer has no body, so one written as to a GET would be read as the next answer.
        if (req.method() == http::verb::head) {
            extraHeaders_.emplace_back("Allow", "GET, POST");
            impl_.logRefusal(target, 405, "HEAD is not served");
            return answer(405, std::string());
        }
        const bool get = req.method() == http::verb::get;
        if (get && target == "/ready" && impl_.options.ready) {
            access_.route = "ready";
            if (impl_.options.ready()) return answer(200, "{\"status\":\"ready\"}");
            return answer(503, errorEnvelope(503, "the store does not answer"));
        }
        if (get && target == "/metrics" && impl_.options.metrics) {
            access_.route = "metrics";
            return answer(200, impl_.options.metrics(), ops::Exposition::kContentType);
        }
        if (impl_.web) return runWeb(std::move(req));
        if (get && target == "/health") {
            access_.route = "health";
            return answer(200, "{\"status\":\"ok\"}");
        }
        if (req.method() == http::verb::post && target.substr(0, kMethodPrefix.size()) == kMethodPrefix &&
            isMethodName(target.substr(kMethodPrefix.size()))) {
            return runMethod(std::string(target.substr(kMethodPrefix.size())), req.body(), access_.client);
        }
        if (req.method() == http::verb::get && target.substr(0, kPicturePrefix.size()) == kPicturePrefix) {
            access_.route = "images";
            // The name is checked by the game service.
            const Picture picture = impl_.game.picture(std::string(target.substr(kPicturePrefix.size())));
            if (picture.status == 200 && answerFile(picture)) return;
            return answer(404, errorEnvelope(404, "no such picture"));
        }
        if (get && !impl_.options.webRoot.empty() && target.substr(0, kPagePrefix.size()) == kPagePrefix) {
            access_.route = "page";
            const Picture file = pageFile(impl_.options.webRoot, target.substr(kPagePrefix.size()));
            if (file.status == 200 && answerFile(file)) return;
            impl_.logRefusal(target, 404, "no such page file");
            return answer(404, errorEnvelope(404, "no such page file"));
        }
        const bool underPrefix = target.substr(0, kMethodPrefix.size()) == kMethodPrefix;
        const std::string message = underPrefix ? "unknown method" : "no such method";
        impl_.logRefusal(target, 404, message);
        answer(404, errorEnvelope(404, message));
    }

    // Right here on the connection's loop: handing the request to another thread and the answer
    // back cost more than the method itself. A method waiting on the store holds up only the
    // connections of its own loop, and most answers come from the store's readers, which never wait.
    void runMethod(const std::string& method, const std::string& body, const std::string& client) {
        int status = 500;
        std::string text;
        try {
            const Reply reply = impl_.game.handle(method, body, client);
            // Only methods the game knows name a route: a client cannot add names to the metrics.
            if (reply.status != 404 || impl_.game.knows(method)) access_.route = method;
            access_.device = reply.device;
            status = reply.status;
            if (reply.status == 200) {
                text = answerEnvelope(reply.body, impl_.game.clientTime());
            } else {
                text = errorEnvelope(reply.status, reply.error);
                impl_.logRefusal(method, reply.status, reply.error);
            }
        } catch (const std::exception&) {
            // An exception out of a handler would end the serving thread; the client gets a 500.
            status = 500;
            text = errorEnvelope(500, "internal error");
            impl_.logRefusal(method, 500, "internal error");
        }
        answer(status, std::move(text));
    }

    void runWeb(http::request<http::string_body> req) {
        WebRequest web;
        web.method = std::string(req.method_string());
        web.target = std::string(req.target());
        web.cookie = std::string(req[http::field::cookie]);
        web.contentType = std::string(req[http::field::content_type]);
        web.body = std::move(req.body());
        web.peer = peer_;
        web.requestId = access_.requestId;
        access_.route = "console";
        WebReply reply;
        try {
            reply = impl_.web(web);
        } catch (const std::exception&) {
            reply = WebReply{};
            reply.status = 500;
            reply.contentType = "text/plain; charset=utf-8";
            reply.body = "internal error";
            impl_.logRefusal(web.target, 500, "internal error");
        }
        extraHeaders_ = std::move(reply.headers);
        answer(reply.status, std::move(reply.body), reply.contentType);
    }

    void answer(int status, std::string text, const std::string& contentType = kJson) {
        if (impl_.abandoned) return close();
        res_ =
            std::make_unique<http::response<http::string_body>>(static_cast<http::status>(status), version_);
        res_->set(http::field::content_type, contentType);
        if (access_.active) res_->set("X-Request-Id", access_.requestId);
        for (const auto& [name, value] : extraHeaders_) res_->insert(name, value);
        extraHeaders_.clear();
        if (!head_) res_->body() = std::move(text);
        res_->keep_alive(keepAlive_ && !impl_.stopping);
        res_->prepare_payload();
        keptAlive_ = res_->keep_alive();
        endAccess(status, res_->body().size());
        sr_ = std::make_unique<http::serializer<false, http::string_body>>(*res_);
        send(*sr_, res_->body().size());
    }

    // A picture straight from its file, a piece at a time; false when the file cannot be opened.
    bool answerFile(const Picture& picture) {
        if (impl_.abandoned) {
            close();
            return true;
        }
        http::file_body::value_type file;
        beast::error_code ec;
        file.open(picture.path.c_str(), beast::file_mode::scan, ec);
        if (ec) return false;
        fileRes_ = std::make_unique<http::response<http::file_body>>(http::status::ok, version_);
        fileRes_->set(http::field::content_type, picture.contentType);
        // Served as what its name says, never as what a browser might sniff in it.
        fileRes_->set("X-Content-Type-Options", "nosniff");
        fileRes_->body() = std::move(file);
        fileRes_->keep_alive(keepAlive_ && !impl_.stopping);
        fileRes_->prepare_payload();
        keptAlive_ = fileRes_->keep_alive();
        endAccess(200, picture.size);
        fileSr_ = std::make_unique<http::serializer<false, http::file_body>>(*fileRes_);
        send(*fileSr_, kFilePiece);
        return true;
    }

    // Most answers fit the socket's send buffer: written at once, with no deadline to arm and
    // cancel. Whatever does not fit goes out asynchronously under the write deadline, its bytes
    // (held charges the most it holds) counted in the service's budget for slow readers.
    template <class Serializer>
    void send(Serializer& sr, size_t held) {
        phase_ = Phase::writing;
        beast::error_code ec;
        http::write(stream_.socket(), sr, ec);
        if (!ec && sr.is_done()) {
            // Posted, not called: pipelined requests already in the buffer must not recurse.
            return net::post(executor(), [self = shared_from_this()] { self->written({}); });
        }
        if (ec && ec != net::error::would_block) return close();
        const size_t before = impl_.pendingBytes.fetch_add(held);
        charged_ = held;
        if (before + held > impl_.options.pendingAnswerBytes) {
            impl_.logRefusal("answer", 503, "slow readers hold the answer budget");
            return close();
        }
        stream_.expires_after(impl_.options.writeTimeout);
        waiting_ = static_cast<int64_t>(held);
        ops::metrics().bytesWaiting.fetch_add(waiting_, std::memory_order_relaxed);
        http::async_write(stream_, sr, [self = shared_from_this()](beast::error_code writeEc, size_t) {
            ops::metrics().bytesWaiting.fetch_sub(self->waiting_, std::memory_order_relaxed);
            self->waiting_ = 0;
            self->written(writeEc);
        });
    }

    // A whole request has come: its id, who sent it and when, for the metrics and the access line.
    void beginAccess(const http::request<http::string_body>& req) {
        const std::vector<std::string>& trusted = impl_.options.trustedProxies;
        access_ = Access{};
        access_.active = true;
        access_.start = std::chrono::steady_clock::now();
        access_.method = std::string(req.method_string());
        const auto view = [&req](const char* name) {
            const auto v = req[name];
            return std::string_view(v.data(), v.size());
        };
        access_.client = clientAddress(peer_, std::string(view("X-Forwarded-For")), trusted);
        const std::string_view proxyId = view("X-Request-Id");
        const bool fromProxy = std::find(trusted.begin(), trusted.end(), peer_) != trusted.end();
        access_.requestId = fromProxy && plainRequestId(proxyId) ? std::string(proxyId) : newRequestId();
    }

    void endAccess(int status, size_t bytes) {
        if (!access_.active) return;
        access_.active = false;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - access_.start).count();
        ops::metrics().request(access_.route, status, seconds);
        ops::Log& log = ops::log();
        if (!log.enabled(ops::LogLevel::info)) return;
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.3f", seconds * 1000);
        const std::string statusText = std::to_string(status), bytesText = std::to_string(bytes);
        std::vector<std::pair<std::string_view, std::string_view>> pairs = {
            {"request_id", access_.requestId},
            {"client", access_.client},
            {"listener", impl_.options.listener},
            {"method", access_.route},
            {"http", access_.method},
            {"status", statusText},
            {"bytes", bytesText},
            {"duration_ms", duration}};
        if (!access_.device.empty()) pairs.emplace_back("device", access_.device);
        log.fields(ops::LogLevel::info, pairs);
    }

    void release() { impl_.pendingBytes -= std::exchange(charged_, 0); }

    void written(beast::error_code ec) {
        release();
        if (phase_ == Phase::closed) return;
        if (ec) return close();
        const bool again = keptAlive_ && !impl_.stopping;
        sr_.reset();
        res_.reset();
        fileSr_.reset();
        fileRes_.reset();
        head_ = false;
        if (again) return waitForRequest();
        linger();
    }

    // Refusals end the connection: what is left of the request is never read.
    void refuse(int status, const std::string& reason) {
        std::string what = overCap_ ? "connection" : "request";
        if (parser_ && parser_->is_header_done()) {
            const auto& req = parser_->get();
            what = std::string(req.target().data(), req.target().size());
            version_ = req.version() == 10 ? 10 : 11;
            head_ = req.method() == http::verb::head;
        }
        impl_.logRefusal(what, status, reason);
        ops::metrics().refused(reason);
        keepAlive_ = false;
        parser_.reset();
        answer(status, errorEnvelope(status, reason));
    }

    // Half-closes, then drains what the client still sends for a moment, so the kernel does not
    // answer unread bytes with a reset that could destroy the answer before the client reads it.
    void linger() {
        phase_ = Phase::closing;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec || impl_.stopping) return close();  // stopping: the answer is out, nothing is owed
        buffer_.clear();
        stream_.expires_after(kLingerTime);
        drainSome();
    }

    void drainSome() {
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (self->phase_ == Phase::closed) return;
                                    self->drained_ += n;
                                    if (ec || self->drained_ >= kLingerBytes) return self->close();
                                    self->buffer_.clear();
                                    self->drainSome();
                                });
    }

    void close() {
        release();
        if (phase_ == Phase::closed) return;
        phase_ = Phase::closed;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    HttpService::Impl& impl_;
    beast::tcp_stream stream_;
    const Refusal refusal_;
    const bool overCap_;
    const std::string peer_;
    const bool counted_;  // peer_ holds one of its address's connections
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::empty_body>> continue_;
    std::unique_ptr<http::response<http::string_body>> res_;
    // Made for each answer and let go once it is written, so a connection waiting for a request
    // holds none of them (a picture's serializer carries its read buffer).
    std::unique_ptr<http::serializer<false, http::string_body>> sr_;  // of res_
    std::unique_ptr<http::response<http::file_body>> fileRes_;        // a picture, read as it is sent
    std::unique_ptr<http::serializer<false, http::file_body>> fileSr_;
    bool keptAlive_ = false;  // the answer being written keeps the connection
    bool head_ = false;       // the request was a HEAD: its answer has no body
    size_t charged_ = 0;      // bytes this connection holds of the budget for slow readers
    std::vector<std::pair<std::string, std::string>> extraHeaders_;  // of the next answer
    Phase phase_ = Phase::idle;
    bool keepAlive_ = true;
    unsigned version_ = 11;
    size_t drained_ = 0;
    int64_t waiting_ = 0;  // answer bytes counted in the metrics' bytesWaiting
    struct Access {
        bool active = false;  // a request is being answered
        std::chrono::steady_clock::time_point start;
        std::string route = "other";  // the metrics' name of what was asked
        std::string method;           // the HTTP method
        std::string client;
        std::string requestId;
        std::string device;
    } access_;
};

void HttpService::Impl::accept() {
    net::io_context& home = *contexts[1 + nextContext++ % (contexts.size() - 1)];
    acceptor.async_accept(home, [this](beast::error_code ec, tcp::socket socket) {
        if (stopping) return;
        if (ec) {
            if (ec == net::error::operation_aborted) return;
            // Out of descriptors, most likely: wait for some to close rather than spin.
            acceptRetry.expires_after(std::chrono::milliseconds(50));
            acceptRetry.async_wait([this](beast::error_code waitEc) {
                if (!waitEc && !stopping) accept();
            });
            return;
        }
        beast::error_code peerEc;
        const tcp::endpoint remote = socket.remote_endpoint(peerEc);
        std::string peer = peerEc ? std::string() : remote.address().to_string();
        const bool underCap = open.load() < options.maxConnections;
        const bool counted = underCap && takeAddress(peer);
        const Refusal refusal = !underCap ? Refusal::cap : !counted ? Refusal::address : Refusal::none;
        if (refusal == Refusal::none) {
            std::make_shared<Connection>(*this, std::move(socket), refusal, std::move(peer), true)->start();
        } else if (refusing.fetch_add(1) < kMaxRefusing) {
            std::make_shared<Connection>(*this, std::move(socket), refusal, std::move(peer), false)->start();
        } else {
            --refusing;
            logRefusal("connection", 503, "too many connections, closed unanswered");
            ops::metrics().refused("too many connections, closed unanswered");
        }
        accept();
    });
}

void HttpService::Impl::beginStop() {
    stopping = true;
    beast::error_code ec;
    acceptor.close(ec);
    acceptRetry.cancel();
    std::vector<std::shared_ptr<Connection>> live;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& [raw, weak] : connections)
            if (auto c = weak.lock()) live.push_back(std::move(c));
    }
    for (auto& c : live) net::post(c->executor(), [c] { c->onStop(); });
    live.clear();
    drainTimer.expires_after(options.drainTimeout);
    drainTimer.async_wait([this](beast::error_code waitEc) {
        if (waitEc) return;
        abandoned = true;  // requests still in flight are abandoned: the bound is kept
        endServing();
    });
    if (open.load() == 0) endServing();
}

void HttpService::Impl::connectionGone() {
    if (--open == 0 && stopping && !finished) endServing();
}

HttpService::HttpService(GameService& game, HttpOptions options)
    : impl_(std::make_unique<Impl>(game, options)) {}

HttpService::HttpService(GameService& game, WebHandler web, HttpOptions options)
    : impl_(std::make_unique<Impl>(game, options, std::move(web))) {}

HttpService::~HttpService() {
    stop();
    for (std::thread& t : impl_->serving) t.join();
}

int HttpService::bind(const std::string& host, int port) {
    beast::error_code ec;
    tcp::endpoint endpoint;
    const net::ip::address address = net::ip::make_address(host, ec);
    if (!ec) {
        endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
    } else {
        // A host name: its first address.
        tcp::resolver resolver(impl_->ioc);
        const auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
        if (ec || found.empty()) return -1;
        endpoint = found.begin()->endpoint();
    }
    tcp::acceptor& a = impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        a.close(ec);
        return -1;
    }
    impl_->bound = true;
    return a.local_endpoint().port();
}

bool HttpService::run() {
    Impl& impl = *impl_;
    if (!impl.bound) return false;
    if (!impl.stopping) impl.accept();
    for (auto& c : impl.contexts) impl.serving.emplace_back([&c] { c->run(); });
    // Returns when serving has ended, also while a request abandoned at the drain's bound is still
    // in its method: that one is waited for by the destructor, which must not cut its transaction.
    std::unique_lock<std::mutex> lock(impl.endedMutex);
    impl.endedWake.wait(lock, [&impl] { return impl.ended; });
    impl.finished = true;
    return true;
}

void HttpService::stop() {
    Impl& impl = *impl_;
    if (impl.stopping.exchange(true)) return;
    net::post(impl.ioc, [&impl] { impl.beginStop(); });
}

size_t HttpService::openConnections() const {
    return impl_->open.load();
}

}  // namespace service
