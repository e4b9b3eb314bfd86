/*
 * Serves an operator console on a loopback port and gives tests an HTTP client for it plus direct
 * reads of the store behind it. Construction adds the operator, builds the console over the test
 * service's config, store, clock and game, binds the port and only then starts the serving thread;
 * destruction stops the server and joins that thread. Each request's result is flattened into a
 * WebAnswer, and the caller carries the cookie from one call to the next. A typical test logs in,
 * takes the CSRF token out of a page and posts an encoded form with both.
 */
#include "tests/server/ConsoleHarness.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "server/console/Operators.h"

namespace servicetest {

namespace {

// A listener may refuse a large form and close before the client has sent all of it: the client
// then sees EPIPE, not a signal that ends the test program.
[[maybe_unused]] const bool kSigpipeIgnored = [] {
    // The disposition is process-wide, so it also covers the server's own threads when they write
    // to a closed socket.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Image and detail derive from the other arguments: id 1 gives prize-1.png, and markup in a name
// ends up in the detail too.
Json::Value prize(int id, const std::string& name, int egg, int stock) {
    Json::Value p;
    p["id"] = id;
    p["name"] = name;
    p["image"] = "prize-" + std::to_string(id) + ".png";
    p["egg"] = egg;
    p["stock"] = stock;
    p["visible"] = true;
    p["detail"] = name + "的介绍";
    return p;
}

Json::Value goods(int id, int type, const std::string& name, int money) {
    Json::Value g;
    g["id"] = id;
    g["type"] = type;
    g["name"] = name;
    g["image"] = "goods-" + std::to_string(id) + ".png";
    g["money"] = money;
    g["prize"] = name + "一个";
    g["detail"] = name + "的说明";
    return g;
}

// A request that got no response leaves status 0, which no HTTP status equals, so a status check
// fails instead of reading a null result.
WebAnswer answerOf(const httplib::Result& res) {
    WebAnswer a;
    if (!res) return a;
    a.status = res->status;
    a.body = res->body;
    a.location = res->get_header_value("Location");
    a.setCookie = res->get_header_value("Set-Cookie");
    // Only the name=value pair goes back to the server. Without a semicolon, find gives npos and
    // substr keeps the whole header.
    const size_t semi = a.setCookie.find(';');
    const std::string pair = a.setCookie.substr(0, semi);
    // An empty value does not count as a cookie; setCookie still holds the raw header for tests
    // that look at it.
    if (pair.rfind("kv_console=", 0) == 0 && pair.size() > std::string("kv_console=").size()) a.cookie = pair;
    return a;
}

}  // namespace

Json::Value consoleConfig() {
    Json::Value c = testConfigJson();
    c["prizes"].append(prize(1, "电饭煲", 300, 10));
    c["prizes"].append(prize(2, "保温杯", 100, 2));
    c["prizes"].append(prize(5, "<img src=x onerror=alert(1)>耳机", 50, 5));
    c["goods"].append(goods(20, 2, "双倍卡", 50));
    c["goods"].append(goods(21, 1, "彩蛋礼包", 6));
    return c;
}

Json::Value consoleConfigWithShippedOdds() {
    std::ifstream in(KESTROVA_DEFAULT_CONFIG);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    // A file that cannot be opened ends here as well, since an empty stream holds no JSON value.
    if (!Json::parseFromStream(builder, in, &root, &errors))
        throw std::runtime_error("the shipped config: " + errors);
    Json::Value c = consoleConfig();
    // Only the odds are taken over; prizes, goods and matches stay the test's own, so the ids the
    // tests use still hold.
    c["odds"] = root["odds"];
    return c;
}

service::ConsoleOptions simulatingConsole(int64_t rounds) {
    service::ConsoleOptions o;
    // The lambda simulates as many rounds as its caller passes; the requested count travels
    // separately, in rtpRounds.
    o.simulate = [](const Json::Value& model, int64_t n, service::RtpCheck& check, std::string& error) {
        return service::simulateModelRtp(model, n, "", check, error);
    };
    o.rtpRounds = rounds;
    return o;
}

ConsoleService::ConsoleService(service::ConsoleOptions options)
    : ConsoleService(consoleConfig(), std::move(options)) {}

ConsoleService::ConsoleService(Json::Value config, service::ConsoleOptions options) : svc(std::move(config)) {
    service::addOperator(*svc.store, "alice", kOperatorPassword, svc.clock.now());
    svc.config.picturesDir = svc.dir.path() + "pictures/";
    std::filesystem::create_directories(svc.config.picturesDir);
    console = std::make_unique<service::Console>(svc.config, *svc.store, svc.clock, *svc.game, options);
    service::HttpOptions httpOptions;
    httpOptions.threads = 8;
    httpOptions.logRefusals = false;
    httpOptions.bodyLimit = service::kConsoleBodyLimit;
    http = std::make_unique<service::HttpService>(
        *svc.game, [this](const service::WebRequest& r) { return console->handle(r); }, httpOptions);
    // Port 0 lets the system choose a free port, so test programs running side by side do not
    // collide.
    port = http->bind("127.0.0.1", 0);
    // This must throw before thread_ starts: the destructor does not run after a failed
    // construction, and destroying a joinable thread terminates the program.
    if (port <= 0) throw std::runtime_error("cannot bind the console");
    thread_ = std::thread([this] { http->run(); });
}

ConsoleService::~ConsoleService() {
    // run() has to return before the join can finish, and the join must come before the members
    // that the handler uses are destroyed.
    http->stop();
    thread_.join();
}

WebAnswer ConsoleService::get(const std::string& path, const std::string& cookie) {
    httplib::Client cli("127.0.0.1", port);
    // A console that hangs costs at most 20 seconds of waiting per read and then shows up as
    // status 0.
    cli.set_read_timeout(20);
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return answerOf(cli.Get(path.c_str(), headers));
}

WebAnswer ConsoleService::postForm(const std::string& path, const std::string& form,
                                   const std::string& cookie) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(20);
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return answerOf(cli.Post(path.c_str(), headers, form, "application/x-www-form-urlencoded"));
}

WebAnswer ConsoleService::post(const std::string& path, const std::string& body,
                               const std::string& contentType, const std::string& cookie) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(20);
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return answerOf(cli.Post(path.c_str(), headers, body, contentType.c_str()));
}

std::string ConsoleService::login(const std::string& name, const std::string& password) {
    const WebAnswer a = postForm("/console/login", formOf({{"name", name}, {"password", password}}));
    // Success is the 303 redirect. The empty string of a refusal makes later calls send no Cookie
    // header at all.
    return a.status == 303 ? a.cookie : std::string();
}

int64_t ConsoleService::exchangeFor(const std::string& device, int prizeId, int64_t eggs) {
    // This request comes first because the write below dereferences the device's account. The
    // balance is then replaced, not added to.
    svc.post("GetVersionAndNotice", infoOf(device));
    svc.store->write([&](service::StoreTx& tx) {
        service::Account a = *tx.accountByDevice(device);
        a.eggs = eggs;
        tx.saveAccount(a);
    });
    Json::Value body = infoOf(device);
    body["prize_id"] = prizeId;
    const Answer a = svc.post("ExchangePrize", body);
    if (a.status != 200 || a.body()["result"].asInt() != 1) throw std::runtime_error("exchange refused");
    return a.body()["record_id"].asInt64();
}

int64_t ConsoleService::eggsOf(const std::string& device) {
    int64_t eggs = -1;
    svc.inspect([&](service::StoreTx& tx) { eggs = tx.accountByDevice(device)->eggs; });
    return eggs;
}

int64_t ConsoleService::exchangedOf(int prizeId) {
    int64_t n = 0;
    svc.inspect([&](service::StoreTx& tx) { n = tx.exchangesOfPrize(prizeId); });
    return n;
}

std::vector<service::AuditEntry> ConsoleService::audit() {
    // Newest rows come first, which the tests rely on when they take row 0 as the latest change.
    std::vector<service::AuditEntry> rows;
    svc.inspect([&](service::StoreTx& tx) { rows = tx.auditLog(1000); });
    return rows;
}

std::string csrfOf(const std::string& html) {
    // The match needs name and value side by side in exactly this spelling; the token runs from
    // there to the next quote.
    const std::string marker = "name=\"csrf\" value=\"";
    const size_t at = html.find(marker);
    if (at == std::string::npos) return std::string();
    const size_t start = at + marker.size();
    return html.substr(start, html.find('"', start) - start);
}

std::string formOf(std::initializer_list<std::pair<std::string, std::string>> fields) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        // Names go out unencoded, so they must be plain, as first_coin is.
        out += name + "=";
        // The byte has to be unsigned: a signed UTF-8 byte would be negative and index before the
        // start of hex. A space, 0x20, becomes %20 and a newline, 0x0A, becomes %0A.
        for (unsigned char c : value) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    return out;
}

}  // namespace servicetest
