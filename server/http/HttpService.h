// The HTTP face of the service on cpp-httplib: POST /TestService.svc/<Method> with a JSON body,
// answered with the envelope {"Body": {...}, "ClientTime": "..."}; GET /health. Refusals carry an
// error envelope {"Error": {"status", "message"}} and no "Body" (so the game changes nothing) and
// no "ClientTime" (so a refused report cannot start a new day on the device). Bodies above the
// limit are refused before they are read.
#pragma once

#include "server/game/GameService.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace service {

struct HttpOptions {
    size_t bodyLimit = 64 * 1024;
    // Each kept-alive connection holds one worker while it is open, so this bounds the clients
    // served at once.
    size_t threads = 32;
    bool logRefusals = true;  // one stderr line per 4xx/5xx: method, status, reason; never a body
};

class HttpService {
public:
    HttpService(GameService& game, HttpOptions options = {});
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds and listens; port 0 picks a free one. Returns the port, or -1 when binding failed.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when the server could not run.
    bool run();
    // Safe from any thread, also before run() has started serving.
    void stop();

private:
    GameService& game_;
    HttpOptions options_;
    std::unique_ptr<httplib::Server> server_;
};

// Envelope texts, compact JSON written by jsoncpp.
std::string answerEnvelope(const Json::Value& body, const std::string& clientTime);
std::string errorEnvelope(int status, const std::string& message);

}  // namespace service
