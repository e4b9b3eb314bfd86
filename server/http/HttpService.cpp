#include "server/http/HttpService.h"

#include "server/game/Request.h"

#include <httplib.h>

#include <cstdio>

namespace service {

namespace {

const char* const kJson = "application/json; charset=utf-8";
const char* const kMethodPrefix = "/TestService.svc/";

}  // namespace

std::string answerEnvelope(const Json::Value& body, const std::string& clientTime) {
    // Written piecewise rather than copying the body into an envelope value; the text is the same
    // ("Body" sorts before "ClientTime", as jsoncpp orders members).
    std::string out = "{\"Body\":";
    out += compactJson(body);
    out += ",\"ClientTime\":";
    out += compactJson(Json::Value(clientTime));
    out += '}';
    return out;
}

std::string errorEnvelope(int status, const std::string& message) {
    Json::Value env(Json::objectValue);
    env["Error"]["status"] = status;
    env["Error"]["message"] = message;
    return compactJson(env);
}

HttpService::HttpService(GameService& game, HttpOptions options)
    : game_(game), options_(options), server_(std::make_unique<httplib::Server>()) {
    httplib::Server& s = *server_;
    const size_t threads = options_.threads;
    s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    s.set_payload_max_length(options_.bodyLimit);
    s.set_keep_alive_max_count(100000);
    // Headers and body go out in separate writes; without this, delayed ACKs add ~40 ms a request.
    s.set_tcp_nodelay(true);
    s.set_keep_alive_timeout(5);
    s.set_read_timeout(10);
    s.set_write_timeout(10);

    s.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"status\":\"ok\"}", kJson);
    });

    s.Post(R"(/TestService\.svc/([A-Za-z]{1,64}))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string method = req.matches[1];
        const Reply reply = game_.handle(method, req.body);
        res.status = reply.status;
        if (reply.status == 200) {
            res.set_content(answerEnvelope(reply.body, game_.clientTime()), kJson);
        } else {
            res.set_content(errorEnvelope(reply.status, reply.error), kJson);
            if (options_.logRefusals)
                std::fprintf(stderr, "refused %s: %d %s\n", method.c_str(), reply.status, reply.error.c_str());
        }
    });

    // Whatever httplib refuses itself (unknown paths, a body over the limit, a bad request line)
    // still gets an error envelope.
    s.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return;
        std::string message = res.status == 404   ? "no such method"
                              : res.status == 413 ? "body larger than the limit"
                                                  : "refused";
        if (res.status == 404 && req.path.rfind(kMethodPrefix, 0) == 0) message = "unknown method";
        res.set_content(errorEnvelope(res.status, message), kJson);
        if (options_.logRefusals) std::fprintf(stderr, "refused %s: %d %s\n", req.path.substr(0, 80).c_str(),
                                               res.status, message.c_str());
    });

    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(errorEnvelope(500, "internal error"), kJson);
    });
}

HttpService::~HttpService() { stop(); }

int HttpService::bind(const std::string& host, int port) {
    if (port == 0) return server_->bind_to_any_port(host);
    return server_->bind_to_port(host, port) ? port : -1;
}

bool HttpService::run() { return server_->listen_after_bind(); }

void HttpService::stop() { server_->stop(); }

}  // namespace service
