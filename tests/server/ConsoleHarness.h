// The operator console in-process beside the game service: its own loopback port on the HTTP
// layer, the game's store and clock, an operator "alice", a prize catalogue, and a client that
// keeps what the console sets (no redirects followed, cookies passed by hand).
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "server/console/Console.h"
#include "tests/server/ServiceHarness.h"

namespace servicetest {

constexpr const char* kOperatorPassword = "correct horse battery";

// Prize 1: 300 eggs, 10 in stock; 2: 100 eggs, 2 in stock; 5: a name with markup in it. Goods 20:
// 50 eggs; 21: 6 yuan. Pictures go to the scratch directory's "pictures/" (empty at start).
Json::Value consoleConfig();

// consoleConfig() with the shipped odds models and their RTP bands.
Json::Value consoleConfigWithShippedOdds();
// The odds lab in this process (no cache), each figure over that many rounds.
service::ConsoleOptions simulatingConsole(int64_t rounds);

struct WebAnswer {
    int status = 0;
    std::string body;
    std::string location;
    std::string setCookie;  // the whole Set-Cookie header
    std::string cookie;     // "kv_console=..." as a browser would send it back, "" when none was set
};

class ConsoleService {
public:
    explicit ConsoleService(service::ConsoleOptions options = {});
    ConsoleService(Json::Value config, service::ConsoleOptions options);
    ~ConsoleService();

    WebAnswer get(const std::string& path, const std::string& cookie = "");
    WebAnswer postForm(const std::string& path, const std::string& form, const std::string& cookie = "");
    WebAnswer post(const std::string& path, const std::string& body, const std::string& contentType,
                   const std::string& cookie = "");
    // Logged in as alice (or another operator): the cookie to send back; "" when refused.
    std::string login(const std::string& name = "alice", const std::string& password = kOperatorPassword);

    // The player's eggs set and one exchange of the prize made through the game; its record id.
    int64_t exchangeFor(const std::string& device, int prizeId, int64_t eggs);
    int64_t eggsOf(const std::string& device);
    int64_t exchangedOf(int prizeId);
    std::vector<service::AuditEntry> audit();

    TestService svc;
    std::unique_ptr<service::Console> console;
    std::unique_ptr<service::HttpService> http;
    int port = 0;

private:
    std::thread thread_;
};

// The value of the first hidden "csrf" field of a page; "" when it has none.
std::string csrfOf(const std::string& html);
// a=b&c=d with each value percent-encoded.
std::string formOf(std::initializer_list<std::pair<std::string, std::string>> fields);

}  // namespace servicetest
