// Running the service: the metrics page read by a parser of Prometheus' text format and its
// counters moving with the requests made, the access log's lines, readiness, and SQLite backups
// taken while pool rounds are being played.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "server/ops/Backup.h"
#include "server/ops/Log.h"
#include "server/ops/Metrics.h"
#include "server/ops/OpsPages.h"
#include "tests/server/ConsoleHarness.h"
#include "tests/server/ServiceHarness.h"
#include "tests/server/ServiceProcess.h"

using namespace servicetest;

namespace {

// The text exposition format, read as Prometheus reads it; every rule broken is an ADD_FAILURE.
// Returns each series ("name{a="x",b="y"}", labels in the order written) with its value.
std::map<std::string, double> parseExposition(const std::string& text) {
    // Both patterns are used with regex_match, so the whole name must fit. They are static so that
    // they are compiled once, although the tests parse several pages.
    static const std::regex name("[a-zA-Z_:][a-zA-Z0-9_:]*");
    static const std::regex labelName("[a-zA-Z_][a-zA-Z0-9_]*");
    std::map<std::string, double> series;
    std::map<std::string, std::string> types;  // family -> type
    std::set<std::string> helped;
    std::istringstream in(text);
    std::string line;
    std::string lastFamily;
    while (std::getline(in, line)) {
        // Blank lines carry nothing and are skipped. Each other line must be a '#' line or a
        // sample.
        if (line.empty()) continue;
        if (line[0] == '#') {
            std::istringstream words(line);
            std::string hash, kind, family;
            words >> hash >> kind >> family;
            // This runs before the kind is looked at, so a free comment whose third word is not a
            // valid metric name fails too.
            EXPECT_TRUE(std::regex_match(family, name)) << line;
            if (kind == "TYPE") {
                std::string type;
                words >> type;
                EXPECT_TRUE(type == "counter" || type == "gauge" || type == "histogram" ||
                            type == "summary" || type == "untyped")
                    << line;
                EXPECT_TRUE(types.emplace(family, type).second) << "second TYPE for " << family;
                // Only TYPE moves the current family on, HELP does not. Samples are therefore
                // checked against the TYPE line above them, and a sample before the first TYPE
                // fails.
                lastFamily = family;
            } else if (kind == "HELP") {
                EXPECT_TRUE(helped.insert(family).second) << "second HELP for " << family;
            }
            continue;
        }
        // The metric name ends at the brace of a label set or, without labels, at the space before
        // the value.
        size_t i = 0;
        while (i < line.size() && line[i] != '{' && line[i] != ' ') ++i;
        const std::string metric = line.substr(0, i);
        EXPECT_TRUE(std::regex_match(metric, name)) << line;
        std::string key = metric;
        if (i < line.size() && line[i] == '{') {
            key += '{';
            ++i;
            bool first = true;
            // Each pass starts with i on a label's first character and leaves it past the closing
            // quote and one comma, so a comma after the last label is accepted.
            while (i < line.size() && line[i] != '}') {
                size_t eq = line.find('=', i);
                if (eq == std::string::npos) {
                    ADD_FAILURE() << "label without '=': " << line;
                    // Returning early keeps the series read so far. ADD_FAILURE has already marked
                    // the test failed, and going on from an unknown position would only report
                    // follow-on errors.
                    return series;
                }
                const std::string label = line.substr(i, eq - i);
                EXPECT_TRUE(std::regex_match(label, labelName)) << line;
                if (eq + 1 >= line.size() || line[eq + 1] != '"') {
                    ADD_FAILURE() << "unquoted label value: " << line;
                    return series;
                }
                std::string value;
                size_t j = eq + 2;
                // The end of the value is looked for character by character because a quote after
                // a backslash belongs to the value. A plain find for the next quote would cut it
                // short.
                for (; j < line.size() && line[j] != '"'; ++j) {
                    if (line[j] == '\\') {
                        ++j;
                        if (j >= line.size() || (line[j] != '\\' && line[j] != '"' && line[j] != 'n'))
                            ADD_FAILURE() << "bad escape in " << line;
                        // The value is stored decoded: backslash-n becomes a line feed, an escaped
                        // quote or backslash becomes the bare character.
                        value += line[j] == 'n' ? '\n' : line[j];
                    } else {
                        value += line[j];
                    }
                }
                if (j >= line.size()) {
                    ADD_FAILURE() << "unterminated label value: " << line;
                    return series;
                }
                // The key is rebuilt from decoded values without escaping them again, so a test
                // looks up {reason="a "quoted" ..."} with bare inner quotes. Labels keep their
                // written order, and that order is part of the key.
                key += (first ? "" : ",") + label + "=\"" + value + "\"";
                first = false;
                i = j + 1;
                if (i < line.size() && line[i] == ',') ++i;
            }
            key += '}';
            ++i;
        }
        // One space must separate the series from its value, and all that follows it is taken as
        // the value.
        EXPECT_TRUE(i < line.size() && line[i] == ' ') << line;
        const std::string valueText = line.substr(i + 1);
        double value = 0;
        if (valueText == "+Inf")
            value = HUGE_VAL;
        else if (valueText == "-Inf")
            value = -HUGE_VAL;
        else if (valueText == "NaN")
            value = NAN;
        else {
            size_t used = 0;
            value = std::stod(valueText, &used);
            // stod stops at the first character that is not part of the number, so the length used
            // shows trailing text: in "3 x" it reads 1 of 3 characters. Text with no number at all
            // makes stod throw, which also fails the test.
            EXPECT_EQ(used, valueText.size()) << line;
        }
        // A sample belongs to the family declared last: its own name, or a histogram's three parts.
        const std::string& type = types[lastFamily];
        const bool own = metric == lastFamily || (type == "histogram" && (metric == lastFamily + "_bucket" ||
                                                                          metric == lastFamily + "_sum" ||
                                                                          metric == lastFamily + "_count"));
        EXPECT_TRUE(own) << metric << " under the family " << lastFamily;
        // The key includes the labels, so one metric may appear many times with different label
        // values but only once with the same ones.
        EXPECT_TRUE(series.emplace(key, value).second) << "series twice: " << key;
    }
    return series;
}

// A series that is not on the page reads as 0. That lets a test subtract two pages when a counter
// first appears between them: absent before and 7 after is a rise of 7. A check for 0 therefore
// holds for an absent series as well.
double valueOf(const std::map<std::string, double>& series, const std::string& key) {
    const auto it = series.find(key);
    return it == series.end() ? 0 : it->second;
}

// A console-like listener with the metrics and readiness the binary gives its console.
struct MetricsListener {
    // The callbacks keep a reference to svc, and the HTTP service is built on its game, so the
    // TestService must outlive this object. The tests declare it first, so it is destroyed last.
    explicit MetricsListener(TestService& svc) {
        service::HttpOptions o;
        o.threads = 2;
        o.listener = "console";
        o.metrics = [&svc] { return service::ops::metricsPage(*svc.store, svc.clock.now()); };
        o.ready = [&svc] { return service::ops::storeAnswers(*svc.store); };
        http = std::make_unique<service::HttpService>(
            *svc.game,
            [](const service::WebRequest&) {
                return service::WebReply{404, "text/plain", {}, "no"};
            },
            o);
        // Port 0 lets the system pick a free port. Binding here, before the thread starts, means
        // the port is known as soon as the constructor returns.
        port = http->bind("127.0.0.1", 0);
        thread = std::thread([this] { http->run(); });
    }
    // Stop comes before join: run() occupies the thread until the service is stopped, so joining
    // first would wait forever, and destroying a thread that is still joinable ends the process.
    ~MetricsListener() {
        http->stop();
        thread.join();
    }
    // Scrapes the page over HTTP as a client would. When there is no answer the test is already
    // marked failed and the empty text parses to no series, so the caller can go on without a null
    // result.
    std::string page() {
        httplib::Client cli("127.0.0.1", port);
        auto res = cli.Get("/metrics");
        EXPECT_TRUE(res && res->status == 200);
        if (!res) return "";
        EXPECT_EQ(res->get_header_value("Content-Type"), service::ops::Exposition::kContentType);
        return res->body;
    }
    std::unique_ptr<service::HttpService> http;
    int port = 0;
    std::thread thread;
};

// key=value and key="quoted \" value" pairs of one logfmt line.
std::map<std::string, std::string> parseLogfmt(const std::string& line) {
    // Each pass reads one pair and leaves i on the next key. With a="x y" b=1 the quoted value
    // ends at index 6, j moves past the quote to the space at 7, and i becomes 8, where b starts.
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        const size_t eq = line.find('=', i);
        if (eq == std::string::npos) {
            ADD_FAILURE() << "no '=' in " << line.substr(i);
            break;
        }
        const std::string key = line.substr(i, eq - i);
        // A space in the key means a word without '=' stood before it: in "x=1 stray y=2" the
        // second key comes out as "stray y".
        EXPECT_EQ(key.find(' '), std::string::npos) << line;
        std::string value;
        size_t j = eq + 1;
        if (j < line.size() && line[j] == '"') {
            for (++j; j < line.size() && line[j] != '"'; ++j) {
                // The backslash is dropped and the character after it is taken as it stands, so an
                // escaped quote does not end the value.
                if (line[j] == '\\') ++j;
                value += line[j];
            }
            ++j;
        } else {
            while (j < line.size() && line[j] != ' ') value += line[j++];
        }
        EXPECT_TRUE(out.emplace(key, value).second) << "key twice: " << key;
        i = j + 1;
    }
    return out;
}

// A file that cannot be opened gives no lines rather than an error. The SIGHUP test relies on this
// while it polls for a log that may not exist yet.
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(Ops, TheExpositionWriterEscapesWhatTheFormatEscapes) {
    // Writes a page with the characters that need escaping and reads it back with the parser
    // above, so writer and parser must agree on the format. Formatting of single numbers is
    // checked separately at the end.
    service::ops::Exposition out;
    out.family("kv_things_total", "counter", "Things, with a \\ and a\nline feed.");
    out.sample("kv_things_total", {{"reason", "a \"quoted\" \\ reason\nover two lines"}}, 3);
    out.sample("kv_things_total", {{"reason", ""}}, 0.25);
    out.family("kv_wait_seconds", "histogram", "Waits.");
    service::ops::Histogram h({0.5, 1});
    // With bounds 0.5 and 1, the values 0.1 and 0.5 fall in the first bucket, 0.7 in the second
    // and 3.0 above both. Added up that gives 2, 3 and 4, and the sum is 4.3.
    for (double v : {0.1, 0.5, 0.7, 3.0}) h.observe(v);
    out.histogram("kv_wait_seconds", {{"method", "A"}}, h);
    const std::map<std::string, double> s = parseExposition(out.text());
    EXPECT_EQ(valueOf(s, "kv_things_total{reason=\"a \"quoted\" \\ reason\nover two lines\"}"), 3);
    EXPECT_EQ(valueOf(s, "kv_things_total{reason=\"\"}"), 0.25);
    // Cumulative buckets; le="0.5" takes the 0.5 itself.
    EXPECT_EQ(valueOf(s, "kv_wait_seconds_bucket{method=\"A\",le=\"0.5\"}"), 2);
    EXPECT_EQ(valueOf(s, "kv_wait_seconds_bucket{method=\"A\",le=\"1\"}"), 3);
    EXPECT_EQ(valueOf(s, "kv_wait_seconds_bucket{method=\"A\",le=\"+Inf\"}"), 4);
    EXPECT_EQ(valueOf(s, "kv_wait_seconds_count{method=\"A\"}"), 4);
    EXPECT_DOUBLE_EQ(valueOf(s, "kv_wait_seconds_sum{method=\"A\"}"), 4.3);
    // The parser ignores the help text, so its escaping is checked on the raw page: the backslash
    // is doubled and the line feed is written as backslash-n, keeping the comment on one line.
    EXPECT_NE(out.text().find("# HELP kv_things_total Things, with a \\\\ and a\\nline feed.\n"),
              std::string::npos);
    for (const auto& [v, text] : std::vector<std::pair<double, std::string>>{
             {0.0005, "0.0005"}, {2.5, "2.5"}, {1e18, "1e+18"}, {-3, "-3"}, {HUGE_VAL, "+Inf"}})
        EXPECT_EQ(service::ops::formatValue(v), text);
}

TEST(Ops, AMethodsCountersRiseByExactlyTheRequestsSent) {
    TestService svc;
    MetricsListener m(svc);
    // The counters belong to the process and not to this service, so earlier tests may have raised
    // them. Only the difference between two pages is compared.
    const std::map<std::string, double> before = parseExposition(m.page());
    for (int i = 0; i < 7; ++i) ASSERT_EQ(svc.post("GetGameMain", classicReport("m-1", 1000)).status, 200);
    // A body that does not parse still counts under its method, which is why the duration count
    // below rises by 8: seven answers of 200 and this 400.
    ASSERT_EQ(svc.postText("GetGameMain", "{not json").status, 400);
    ASSERT_EQ(svc.postText("NoSuchMethod", "{}").status, 404);
    const std::map<std::string, double> after = parseExposition(m.page());
    auto rise = [&](const std::string& key) { return valueOf(after, key) - valueOf(before, key); };
    EXPECT_EQ(rise("kestrova_requests_total{method=\"GetGameMain\",status=\"200\"}"), 7);
    EXPECT_EQ(rise("kestrova_requests_total{method=\"GetGameMain\",status=\"400\"}"), 1);
    EXPECT_EQ(rise("kestrova_request_duration_seconds_count{method=\"GetGameMain\"}"), 8);
    EXPECT_EQ(rise("kestrova_request_duration_seconds_bucket{method=\"GetGameMain\",le=\"+Inf\"}"), 8);
    // An unknown method names no series of its own.
    EXPECT_EQ(rise("kestrova_requests_total{method=\"other\",status=\"404\"}"), 1);
    // If names taken from the URL became labels, each made-up method would add a series. They are
    // gathered under "other", and the sent name must not appear in any key.
    for (const auto& [key, value] : after) EXPECT_EQ(key.find("NoSuchMethod"), std::string::npos) << key;
    // The store's figures: the test config seeds the pool with 1,000 eggs.
    EXPECT_EQ(valueOf(after, "kestrova_store_up"), 1);
    // Unlike the counters, these figures are read from this test's own store, so they are compared
    // as they are. The seven reports name one device and leave one account.
    EXPECT_EQ(valueOf(after, "kestrova_pool_eggs"), 1000);
    EXPECT_EQ(valueOf(after, "kestrova_accounts"), 1);
    EXPECT_GE(valueOf(after, "kestrova_connections_open{listener=\"console\"}"), 1);  // this scrape's
    EXPECT_GE(valueOf(after, "kestrova_store_commit_seconds_count"), 1);

    // Never on the game's port.
    httplib::Client game("127.0.0.1", svc.port);
    auto res = game.Get("/metrics");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST(Ops, ConsoleLoginsAreCountedByOutcome) {
    ConsoleService c;
    // Reads the process-wide metrics directly, without a listener. They outlive a single test, so
    // here too only the rise counts.
    auto page = [] {
        service::ops::Exposition e;
        service::ops::metrics().write(e);
        return parseExposition(e.text());
    };
    const std::map<std::string, double> before = page();
    // login() returns an empty string when it is refused. A wrong password and an unknown name
    // both count as "failed", giving 2, and two failures are not enough for "blocked".
    EXPECT_EQ(c.login("alice", "not the password"), "");
    EXPECT_EQ(c.login("nobody", "not the password"), "");
    EXPECT_NE(c.login(), "");
    const std::map<std::string, double> after = page();
    auto rise = [&](const std::string& outcome) {
        const std::string key = "kestrova_console_logins_total{outcome=\"" + outcome + "\"}";
        return valueOf(after, key) - valueOf(before, key);
    };
    EXPECT_EQ(rise("failed"), 2);
    EXPECT_EQ(rise("ok"), 1);
    EXPECT_EQ(rise("blocked"), 0);
}

TEST(Ops, TheAccessLogHasOneLinePerRequestAndNoSecret) {
    Json::Value config = testConfigJson();
    // The proxy list has to be in the config before the service is built. With the client's
    // address on it, the X-Forwarded-For value is what the log must show as the client.
    config["trusted_proxies"].append("127.0.0.1");  // the test's client plays nginx
    TestService svc(config);
    const std::string path = svc.dir.path() + "access.log";
    service::ops::log().open(path, service::ops::LogLevel::info);
    // What each request's log line must show, in the order sent. The id and the status are taken
    // from the answer itself, so the log is compared with what the client really received.
    struct Sent {
        std::string id, forwarded, device;
        int status;
    };
    std::vector<Sent> sent;
    httplib::Client cli("127.0.0.1", svc.port);
    // The third body has a device id with a space and a line feed. It is refused with 400, and its
    // log line must carry no device field, hence the empty expected device.
    for (const auto& [device, forwarded, body] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"log-1", "198.51.100.7", writeCompact(classicReport("log-1", 1000))},
             {"log-2", "198.51.100.8", writeCompact(infoOf("log-2"))},
             {"", "198.51.100.9", "{\"info\":{\"device_id\":\"a b\\n\",\"device_key\":\"k\"}}"},
         }) {
        auto res = cli.Post(
            device == "log-2" ? "/TestService.svc/GetVersionAndNotice" : "/TestService.svc/GetGameMain",
            {{"X-Forwarded-For", forwarded}}, body, "application/json");
        ASSERT_TRUE(res);
        sent.push_back({res->get_header_value("X-Request-Id"), forwarded, device, res->status});
    }
    // A proxy's own request id is kept.
    auto res = cli.Get("/health", {{"X-Request-Id", "nginx-abc123"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("X-Request-Id"), "nginx-abc123");
    sent.push_back({"nginx-abc123", "", "", 200});
    // SIGHUP's reopen after logrotate moved the file: the next line goes to a new file at the path.
    std::rename(path.c_str(), (path + ".1").c_str());
    ASSERT_TRUE(service::ops::log().reopen());
    ASSERT_TRUE(cli.Get("/health"));
    // The log is shared by the whole process, so it is turned away from the test's file before the
    // lines are read.
    service::ops::log().open("", service::ops::LogLevel::warn);

    const std::vector<std::string> lines = linesOf(path + ".1");
    // Three posts and one health request must give four lines. One client sends them one after
    // another, so line i belongs to sent[i].
    ASSERT_EQ(lines.size(), sent.size());
    std::set<std::string> ids;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Fields are read with at(), which throws when a field is missing, so an absent field
        // fails the test instead of comparing as empty.
        const std::map<std::string, std::string> f = parseLogfmt(lines[i]);
        EXPECT_TRUE(std::regex_match(f.at("time"),
                                     std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z")));
        EXPECT_EQ(f.at("level"), "info");
        EXPECT_EQ(f.at("request_id"), sent[i].id);
        EXPECT_FALSE(sent[i].id.empty());
        ids.insert(sent[i].id);
        EXPECT_EQ(f.at("client"), sent[i].forwarded.empty() ? "127.0.0.1" : sent[i].forwarded);
        EXPECT_EQ(f.at("status"), std::to_string(sent[i].status));
        EXPECT_EQ(f.count("device") ? f.at("device") : "", sent[i].device);  // left out when there is none
        EXPECT_EQ(f.at("listener"), "game");
        EXPECT_GT(std::stoll(f.at("bytes")), 0);
        EXPECT_GE(std::stod(f.at("duration_ms")), 0);
        // No key, in any form, and nothing of a body.
        EXPECT_EQ(lines[i].find("key"), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].find(infoOf("log-1")["info"]["device_key"].asString()), std::string::npos);
    }
    // Equal sizes mean no two requests shared an id, the ones made by the service and the proxy's
    // own included.
    EXPECT_EQ(ids.size(), sent.size());
    EXPECT_EQ(parseLogfmt(lines[0]).at("method"), "GetGameMain");
    EXPECT_EQ(parseLogfmt(lines[2]).at("status"), "400");
    // Only the health request made after reopen() may be in the new file.
    EXPECT_EQ(linesOf(path).size(), 1u);
}

TEST(Ops, ReadyAnswersWhileTheStoreDoes) {
    TestService svc;
    MetricsListener m(svc);
    httplib::Client cli("127.0.0.1", m.port);
    auto res = cli.Get("/ready");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// Pool rounds and guesses from eight devices while backups are taken: every backup restores to
// books that balance, and the last one holds rounds.
TEST(Ops, ABackupTakenUnderWriteLoadRestoresToBooksThatBalance) {
    if (onPostgres()) GTEST_SKIP() << "SQLite's backup; PostgreSQL's is pg_dump (service_pg_tests)";
    TestService svc;
    std::atomic<bool> stop{false};
    std::atomic<int> played{0};
    std::vector<std::thread> players;
    for (int p = 0; p < 8; ++p)
        players.emplace_back([&, p] {
            const std::string device = "bk-" + std::to_string(p);
            // Even rounds stake 20 on the first of eight places with an empty result list, odd
            // rounds stake 4 with the result {0}. An odd round answered with status 0 is followed
            // by a guess, so both kinds of write run during the backups.
            std::vector<int> lose = {20, 0, 0, 0, 0, 0, 0, 0}, win = {4, 0, 0, 0, 0, 0, 0, 0};
            for (int round = 0; !stop && round < 40; ++round) {
                const Answer a =
                    svc.post("LotteryPool", poolStart(device, round % 2 ? win : lose, 1,
                                                      round % 2 ? std::vector<int>{0} : std::vector<int>{}));
                // Only rounds answered with 200 count towards the 200 that end the backup loop.
                // Eight devices with 40 rounds each can reach at most 320.
                if (a.status != 200) continue;
                ++played;
                if (round % 2 && a.body()["status"].asInt() == 0)
                    svc.post("LotteryPoolGuess", poolGuess(device, 1, 20));
            }
        });
    std::vector<std::string> backups;
    // Backups are taken back to back while the players write. The limit of 20 also ends the loop
    // if too few rounds succeed to reach 200.
    while (played < 200 && backups.size() < 20) {
        const std::string out = svc.dir.path() + "backup-" + std::to_string(backups.size()) + ".db";
        const service::ops::Books b = service::ops::backupSqlite(svc.database.location(), out);
        EXPECT_TRUE(b.balance()) << b.describe();
        backups.push_back(out);
    }
    // The threads are joined before the next ASSERT, because an ASSERT returns from the test and
    // destroying a running std::thread would end the process. They also hold references to the
    // locals above.
    stop = true;
    for (auto& t : players) t.join();
    ASSERT_GE(backups.size(), 2u);

    // While the service holds its database, a restore into it is refused.
    EXPECT_THROW(service::ops::restoreSqlite(backups.back(), svc.database.location()), std::runtime_error);
    // Overwritten for each backup in turn, so after the loop it holds the count from the last one,
    // the only one that must contain rounds.
    int64_t lastRounds = 0;
    for (const std::string& b : backups) {
        const std::string restored = b + ".restored";
        service::ops::restoreSqlite(b, restored);
        // Read back through the service's own store, as a restarted service would.
        service::SqliteStore store(restored);
        store.read([&](service::StoreTx& tx) {
            const service::PoolState pool = *tx.pool();
            // Eggs only move between accounts and the pool, so together they equal the seed plus
            // what was fed in. With a seed of 1000, 40 fed and 60 in accounts, the pool must hold
            // 980. A backup that caught half a round would break this.
            EXPECT_EQ(tx.sumOfEggs() + pool.eggs, pool.seed + pool.fed) << b;
            EXPECT_EQ(pool.seed, 1000);
            EXPECT_GE(tx.minTickets(), 0);
            lastRounds = tx.dashboard(0, 1 << 30, 0).poolRounds;
        });
    }
    EXPECT_GT(lastRounds, 0);
}

TEST(Ops, ABackupOfSomethingElseIsRefusedAndLeavesNothing) {
    ScratchDir dir;
    const std::string junk = dir.path() + "junk.db";
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the backup opens it.
    std::ofstream(junk) << "not a database";
    EXPECT_THROW(service::ops::backupSqlite(junk, dir.path() + "out.db"), std::runtime_error);
    EXPECT_FALSE(std::ifstream(dir.path() + "out.db").good());
    // A failed backup must not leave its working file behind either, nor an output that could be
    // taken for a good backup.
    EXPECT_FALSE(std::ifstream(dir.path() + "out.db.partial").good());
    EXPECT_THROW(service::ops::restoreSqlite(junk, dir.path() + "target.db"), std::runtime_error);
}

// The binary as the unit runs it: access lines in its log file, a new file after SIGHUP, and a
// backup by a second process while it serves.
TEST(Ops, TheBinaryReopensItsLogOnSighupAndIsBackedUpWhileItRuns) {
    if (onPostgres()) GTEST_SKIP() << "the SQLite file's backup";
    ScratchDir dir;
    const std::string log = dir.path() + "service.log", db = dir.path() + "service.db";
    ServiceProcess service(db, {"--log", log, "--log-level", "info"});
    ASSERT_GT(service.port(), 0) << service.readyLine();
    // Puts a line for bin-1 in the log before it is moved, so the two files can be told apart by
    // device.
    EXPECT_EQ(service.post("GetVersionAndNotice", infoOf("bin-1")).status, 200);
    // The rename must come before the signal, or the service would reopen the file that is about
    // to be moved.
    std::rename(log.c_str(), (log + ".1").c_str());
    kill(service.pid(), SIGHUP);
    // The reopen happens on the service's signal thread; the next lines go to the new file.
    for (int i = 0; i < 100 && linesOf(log).empty(); ++i) {
        EXPECT_EQ(service.post("GetVersionAndNotice", infoOf("bin-2")).status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(linesOf(log).empty());
    EXPECT_EQ(parseLogfmt(linesOf(log + ".1").at(0)).at("device"), "bin-1");
    EXPECT_EQ(parseLogfmt(linesOf(log).at(0)).at("device"), "bin-2");
    // SIGHUP ends a process that does not handle it, so the service must still be running here.
    EXPECT_TRUE(service.running());

    const std::string out = dir.path() + "nightly.db";
    const std::string command = std::string(KESTROVA_SERVICE_BINARY) + " --db " + db + " --backup " + out;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {};
    const bool printed = std::fgets(line, sizeof line, p) != nullptr;
    // pclose waits for the second process and returns its wait status, from which the exit code is
    // taken. It runs before the ASSERT on the output, so the pipe is closed even if nothing was
    // printed.
    EXPECT_EQ(WEXITSTATUS(pclose(p)), 0);
    ASSERT_TRUE(printed);
    // rfind with position 0 can only match at the start, so this checks that the line begins with
    // the text; the figures after the bracket are left open.
    EXPECT_EQ(std::string(line).rfind("backup " + out + ": books balance (", 0), 0u) << line;
    const std::string restore =
        std::string(KESTROVA_SERVICE_BINARY) + " --db " + db + " --restore " + out + " 2>/dev/null";
    EXPECT_NE(std::system(restore.c_str()), 0);  // the service holds it
    EXPECT_EQ(service.stop(), 0);
    // The same command that failed above now succeeds: the only thing that changed is that the
    // service has stopped and released the database.
    EXPECT_EQ(std::system(restore.c_str()), 0);
}
