// What one account or one address can make the service hold: list answers and rankings a page
// long, reads that never wait behind the writer, answers kept for request ids only for their time,
// a share of the connections per address, a budget of bytes for slow readers, and the HTTP edges
// (HEAD, encoded bodies) refused before they can confuse framing or parsing.
#include "tests/server/RawHttp.h"
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

using namespace servicetest;
using namespace std::chrono_literals;

namespace {

Json::Value boundedConfig() {
    Json::Value c = testConfigJson();
    c["list_limit"] = 3;
    c["rank_limit"] = 3;
    Json::Value p;
    p["id"] = 1;
    p["name"] = "保温杯";
    p["image"] = "";
    p["egg"] = 100;
    p["stock"] = 1000;
    p["detail"] = "杯";
    c["prizes"].append(p);
    return c;
}

service::Account accountNamed(TestService& svc, const std::string& device) {
    svc.post("GetVersionAndNotice", infoOf(device));
    return accountOf(svc, device);
}

Json::Value exchange(const std::string& device, int prizeId, const std::string& requestId) {
    Json::Value b = infoOf(device);
    b["prize_id"] = prizeId;
    b["request_id"] = requestId;
    return b;
}

std::vector<std::string> column(const Json::Value& rows, const char* key) {
    std::vector<std::string> out;
    for (const Json::Value& r : rows) out.push_back(r[key].asString());
    return out;
}

// Another HTTP front on the same game, with options TestService does not give (refusals logged).
struct Front {
    Front(service::GameService& game, service::HttpOptions o, service::WebHandler web = {})
        : http(web ? std::make_unique<service::HttpService>(game, std::move(web), o)
                   : std::make_unique<service::HttpService>(game, o)) {
        port = http->bind("127.0.0.1", 0);
        thread = std::thread([this] { http->run(); });
    }
    ~Front() { stop(); }
    void stop() {
        if (!thread.joinable()) return;
        http->stop();
        thread.join();
    }
    std::unique_ptr<service::HttpService> http;
    int port = 0;
    std::thread thread;
};

std::string getRequest(const std::string& path, const char* verb = "GET", const std::string& extra = "") {
    return std::string(verb) + " " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

}  // namespace

TEST(Bounds, EveryListAnswerHoldsTheNewestRowsUpToTheConfiguredLimit) {
    TestService svc(boundedConfig());
    const service::Account a = accountNamed(svc, "lister");
    svc.store->write([&](service::StoreTx& tx) {
        for (int i = 0; i < 5; ++i) {
            const std::string n = std::to_string(i);
            tx.addPurchase(service::Purchase{a.id, 601, 3, 0, 10, 1000, "buy" + n, "sandbox", kNoon + i});
            service::Exchange e;
            e.accountId = a.id;
            e.prizeId = 1;
            e.orderNo = "order" + n;
            e.name = "prize" + n;
            e.status = "待发货";
            e.at = kNoon + i;
            tx.addExchange(e);
            service::Grant g;
            g.accountId = a.id;
            g.source = "gift:" + n;
            g.name = "grant" + n;
            g.amount = 1;
            tx.addGrant(g);
        }
    });
    struct Case {
        const char* method;
        const char* list;
        const char* key;
        std::vector<std::string> rows;
    } cases[] = {
        {"RechargeRecord", "record_list", "name", {"buy4", "buy3", "buy2"}},
        {"GetMyPrizeList", "my_prize_list", "name", {"prize4", "prize3", "prize2"}},
        {"GetClaimGoodsList", "get_item_list", "name", {"grant4", "grant3", "grant2"}},
    };
    for (const Case& c : cases) {
        const Answer answer = svc.post(c.method, infoOf("lister"));
        ASSERT_EQ(answer.status, 200) << c.method;
        EXPECT_EQ(column(answer.body()[c.list], c.key), c.rows) << c.method;
    }
}

// Read afresh for every request, and from a snapshot of the score index (as shipped): the same rows.
class PoolRanking : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Bounds, PoolRanking, testing::Values(0, 60000));

TEST_P(PoolRanking, ListsScoresThatMovedAndPlacesTheCallerWhereItStands) {
    Json::Value config = boundedConfig();
    config["pool_rank_refresh_ms"] = GetParam();
    TestService svc(config);
    const std::map<std::string, int64_t> scores{{"a", 50}, {"f", 40}, {"b", 30}, {"g", 10},
                                                {"c", -5}, {"d", 0},  {"e", 0}};
    std::map<std::string, std::string> name;
    for (const auto& [device, score] : scores) {
        service::Account a = accountNamed(svc, device);
        name[device] = a.sysAccount;
        a.poolScore = score;
        svc.store->write([&](service::StoreTx& tx) { tx.saveAccount(a); });
    }
    struct Case {
        const char* caller;
        std::vector<std::pair<std::string, std::string>> rows;  // num, device
    } cases[] = {
        {"a", {{"1", "a"}, {"2", "f"}, {"3", "b"}}},
        {"g", {{"1", "a"}, {"2", "f"}, {"3", "b"}, {"4", "g"}}},
        {"d", {{"1", "a"}, {"2", "f"}, {"3", "b"}, {"5", "d"}}},  // below the four gains, above the loss
        {"c", {{"1", "a"}, {"2", "f"}, {"3", "b"}, {"5", "c"}}},  // the zeros are not ranked
    };
    for (const Case& c : cases) {
        const Answer answer = svc.post("LotteryPoolRank", infoOf(c.caller));
        ASSERT_EQ(answer.status, 200);
        const Json::Value& rank = answer.body()["rank"];
        ASSERT_EQ(rank.size(), c.rows.size()) << c.caller;
        for (Json::ArrayIndex i = 0; i < rank.size(); ++i) {
            EXPECT_EQ(rank[i]["num"], c.rows[i].first) << c.caller << " row " << i;
            EXPECT_EQ(rank[i]["name"], name[c.rows[i].second]) << c.caller << " row " << i;
            EXPECT_EQ(rank[i]["myself"], c.rows[i].second == c.caller ? 1 : 0) << c.caller << " row " << i;
        }
    }
    // With only the caller at 0 among few, it stands between the gains and the loss.
    TestService few(config);
    for (const auto& [device, score] : std::map<std::string, int64_t>{{"x", 7}, {"y", -1}, {"z", 0}}) {
        service::Account a = accountNamed(few, device);
        a.poolScore = score;
        few.store->write([&](service::StoreTx& tx) { tx.saveAccount(a); });
    }
    const Json::Value rank = few.post("LotteryPoolRank", infoOf("z")).body()["rank"];
    EXPECT_EQ(column(rank, "num"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(column(rank, "myself"), (std::vector<std::string>{"0", "1", "0"}));
}

TEST(Bounds, AMatchRankingAndTheMatchCardGiveTheTruePositionBeyondTheLimit) {
    TestService svc(boundedConfig());
    for (int i = 0; i < 6; ++i) {
        const service::Account a = accountNamed(svc, "m" + std::to_string(i));
        svc.store->write([&](service::StoreTx& tx) {
            tx.saveMatchEntry(service::MatchEntry{7, a.id, 1000, 100 * (6 - i), 0, kNoon + i, kNoon + i});
        });
    }
    const Json::Value rank = svc.post("GetMatchRank", withMember(infoOf("m5"), "id", 7)).body()["rank"];
    EXPECT_EQ(column(rank, "num"), (std::vector<std::string>{"1", "2", "3", "6"}));
    EXPECT_EQ(column(rank, "fraction"), (std::vector<std::string>{"600", "500", "400", "100"}));
    EXPECT_EQ(rank[3]["myself"], 1);
    const Json::Value cards = svc.post("GetMatchList", infoOf("m4")).body()["match"];
    bool seen = false;
    for (const Json::Value& card : cards)
        if (card["id"] == 7) {
            seen = true;
            EXPECT_EQ(card["pos"], "我的排名：第5名");
        }
    EXPECT_TRUE(seen);
}

// A write holding the account's and the pool's rows (on SQLite: the one writer) for seconds must
// not hold up any read-only method.
TEST(Bounds, ReadOnlyMethodsAnswerWhileAWriteHoldsTheAccountAndThePool) {
    TestService svc(boundedConfig());
    const char* const methods[] = {
        "LotteryPoolRank", "LotteryPoolInit",   "GetMatchRank",     "GetMatchList", "RechargeRecord",
        "GetMyPrizeList",  "GetClaimGoodsList", "GetShopGoodsList", "GetPrizeList", "GetGoodsList",
        "GetMyGoodsList",  "NoticeClaimGoods",  "GetPrizeDetail"};
    auto body = [](const std::string& method) {
        Json::Value b = withMember(infoOf("reader"), "id", method == "GetPrizeDetail" ? 1 : 7);
        b["type"] = 1;
        b["common"]["odds_id"] = "";
        b["common"]["notice_id"] = "";
        return b;
    };
    const service::Account reader = accountNamed(svc, "reader");
    svc.store->write([&](service::StoreTx& tx) {
        tx.saveMatchEntry(service::MatchEntry{7, reader.id, 1000, 10, 0, kNoon, kNoon});
    });
    for (const char* m : methods)
        ASSERT_EQ(svc.post(m, body(m)).status, 200) << m;  // first contact, settling

    std::promise<void> release;
    std::promise<void> holding;
    std::thread writer([&] {
        svc.store->write([&](service::StoreTx& tx) {
            service::Account a = *tx.accountByDevice("reader");
            tx.saveAccount(a);
            tx.savePool(*tx.pool());
            holding.set_value();
            release.get_future().wait_for(20s);
        });
    });
    holding.get_future().wait();
    for (const char* m : methods) {
        auto answer = std::async(std::launch::async, [&] { return svc.post(m, body(m)).status; });
        if (answer.wait_for(3s) != std::future_status::ready) {
            ADD_FAILURE() << m << " waited behind the write";
            break;
        }
        EXPECT_EQ(answer.get(), 200) << m;
    }
    release.set_value();
    writer.join();
}

TEST(Bounds, KeptAnswersGoWhenTheirTimeIsOverAndRefusalsSoonest) {
    Json::Value config = boundedConfig();
    config["answer_keep_hours"] = 1;
    config["refusal_keep_seconds"] = 600;
    TestService svc(config);
    giveEggs(svc, "keeper", 150);
    const Answer paid = svc.post("ExchangePrize", exchange("keeper", 1, "paid-1"));
    ASSERT_EQ(paid.body()["result"], 1);
    const Answer refused = svc.post("ExchangePrize", exchange("keeper", 1, "refused-1"));
    ASSERT_EQ(refused.body()["result"], 0) << "50 eggs left";
    const int64_t rows = svc.rows();
    EXPECT_EQ(svc.game->purgeStoredAnswers(), 0);

    svc.clock.set(kNoon + 601);
    EXPECT_EQ(svc.game->purgeStoredAnswers(), 1) << "the refusal";
    EXPECT_EQ(svc.rows(), rows - 1);
    // The paid one still answers its retry as before, paying nothing again.
    const Answer again = svc.post("ExchangePrize", exchange("keeper", 1, "paid-1"));
    EXPECT_EQ(again.body(), paid.body());
    EXPECT_EQ(accountOf(svc, "keeper").eggs, 50);
    // The refused one, its time over, is judged afresh.
    giveEggs(svc, "keeper", 100);
    EXPECT_EQ(svc.post("ExchangePrize", exchange("keeper", 1, "refused-1")).body()["result"], 1);

    svc.clock.set(kNoon + 3601);
    EXPECT_EQ(svc.game->purgeStoredAnswers(), 1) << "the first exchange's answer";
    svc.clock.set(kNoon + 2 * 3600 + 1);
    EXPECT_EQ(svc.game->purgeStoredAnswers(), 1) << "the second exchange's answer";
    EXPECT_EQ(svc.rows(), rows - 1) << "the second exchange's record stays, its answer went";
}

TEST(Bounds, AnAccountRefusedOverAndOverIsToldToSlowDownAndKeepsNoMore) {
    Json::Value config = boundedConfig();
    config["refusals_per_minute"] = 5;
    TestService svc(config);
    giveEggs(svc, "pest", 0);
    const int64_t rows = svc.rows();
    std::vector<int> statuses;
    for (int i = 0; i < 8; ++i)
        statuses.push_back(svc.post("ExchangePrize", exchange("pest", 1, "r" + std::to_string(i))).status);
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 200, 429, 429, 429}));
    EXPECT_EQ(svc.rows(), rows + 5);
    // A retry of a kept refusal is still answered; an account that waits is heard again.
    const Answer kept = svc.post("ExchangePrize", exchange("pest", 1, "r0"));
    EXPECT_EQ(kept.status, 200);
    EXPECT_EQ(kept.body()["result"], 0);
    svc.clock.set(kNoon + 61);
    EXPECT_EQ(svc.post("ExchangePrize", exchange("pest", 1, "r9")).status, 200);
    // What pays is never limited this way.
    giveEggs(svc, "pest", 100);
    EXPECT_EQ(svc.post("ExchangePrize", exchange("pest", 1, "r10")).body()["result"], 1);
}

// HEAD answers carry no body, so a body would be read as the next answer; an encoded body would be
// read as plain. Both are refused, on the game port and on a web handler's port alike, and the
// connection's next request is still answered in order.
TEST(Bounds, HeadAndEncodedBodiesAreRefusedOnBothPorts) {
    TestService svc(boundedConfig());
    Front web(*svc.game, service::HttpOptions{}, [](const service::WebRequest&) {
        service::WebReply r;
        r.body = "<p>page</p>";
        return r;
    });
    const int64_t rows = svc.rows();
    for (int port : {svc.port, web.port}) {
        const bool game = port == svc.port;
        for (const char* path : {"/health", "/TestService.svc/GetVersionAndNotice", "/images/x.png"}) {
            RawConnection c(port);
            ASSERT_TRUE(c.send(getRequest(path, "HEAD") + getRequest("/health")));
            const std::string head = c.readAnswer();
            EXPECT_EQ(statusOf(head), 405) << port << path;
            EXPECT_NE(head.find("Content-Length: 0\r\n"), std::string::npos) << head;
            EXPECT_EQ(bodyOf(head), "");
            const std::string next = c.readAnswer();
            EXPECT_EQ(statusOf(next), 200) << "the answer after the HEAD's, on " << port;
            EXPECT_EQ(bodyOf(next), game ? "{\"status\":\"ok\"}" : "<p>page</p>");
        }
        const std::string body = writeCompact(infoOf("encoded"));
        for (const char* coding : {"gzip", "deflate", "br", "identity, gzip"}) {
            RawConnection c(port);
            ASSERT_TRUE(c.send(postRequest("GetVersionAndNotice", body,
                                           std::string("Content-Encoding: ") + coding + "\r\n")));
            EXPECT_EQ(statusOf(c.readAnswer()), 415) << coding;
        }
        RawConnection plain(port);
        ASSERT_TRUE(plain.send(postRequest("GetVersionAndNotice", body, "Content-Encoding: identity\r\n")));
        EXPECT_EQ(statusOf(plain.readAnswer()), 200);
    }
    EXPECT_EQ(svc.rows(), rows + 1) << "only the plain request made an account";
}

TEST(Bounds, OneAddressHoldsAtMostItsShareOfConnectionsAndRefusalsAreCountedNotEachLogged) {
    TestService svc(boundedConfig());
    service::HttpOptions o;
    o.maxPerAddress = 8;
    o.refusalLinesPerSecond = 3;
    testing::internal::CaptureStderr();
    const auto began = std::chrono::steady_clock::now();
    Front front(*svc.game, o);
    std::vector<RawConnection> held;
    for (int i = 0; i < 8; ++i) held.emplace_back(front.port, "127.0.0.1");
    for (RawConnection& c : held) ASSERT_TRUE(c.send("G"));  // begun, so each is surely accepted
    std::this_thread::sleep_for(100ms);
    int refusedHere = 0;
    for (int i = 0; i < 40; ++i) {
        RawConnection more(front.port, "127.0.0.1");
        const std::string answer = more.readAnswer(2000ms);
        if (statusOf(answer) == 503 &&
            answer.find("too many connections from this address") != std::string::npos)
            ++refusedHere;
    }
    EXPECT_EQ(refusedHere, 40);
    // Another address is served as ever.
    RawConnection other(front.port, "127.0.0.2");
    ASSERT_TRUE(other.send(getRequest("/health")));
    EXPECT_EQ(statusOf(other.readAnswer()), 200);
    // A closed connection gives its share back.
    held.pop_back();
    bool servedAgain = false;
    size_t refusedAgain = 0;
    for (int i = 0; i < 50 && !servedAgain; ++i) {
        RawConnection again(front.port, "127.0.0.1");
        again.send(getRequest("/health"));
        const int status = statusOf(again.readAnswer(2000ms));
        servedAgain = status == 200;
        if (status == 503) ++refusedAgain;
        if (!servedAgain) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(servedAgain);
    held.clear();
    front.stop();  // writes the count still owed
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0, counted = 0;
    for (size_t at = 0; (at = log.find("refused ", at)) != std::string::npos; ++at) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        if (line.find("more, not logged one by one") != std::string::npos)
            counted += std::stoul(line.substr(8));
        else
            ++lines;
    }
    // Every refusal is in the log, as a line or in a count; a few lines a second at most.
    EXPECT_EQ(lines + counted, static_cast<size_t>(refusedHere) + refusedAgain) << log;
    EXPECT_LE(static_cast<double>(lines), 3 * (seconds + 1)) << log;
    EXPECT_GT(counted, 0u) << log;
}

TEST(Bounds, SlowReadersShareOneBudgetOfWaitingAnswerBytesAndPicturesComeWholeFromTheirFile) {
    Json::Value config = boundedConfig();
    config["list_limit"] = 1000;
    TestService svc(config);
    const service::Account a = accountNamed(svc, "big");
    // About 4 MB of records: more than loopback sockets take from a client that reads nothing.
    svc.store->write([&](service::StoreTx& tx) {
        for (int i = 0; i < 1000; ++i)
            tx.addPurchase(
                service::Purchase{a.id, 601, 3, 0, 10, 1000, std::string(4000, 'n'), "sandbox", kNoon});
    });
    svc.config.picturesDir = svc.dir.path() + "pictures/";
    std::filesystem::create_directories(svc.config.picturesDir);
    std::string picture(4 << 20, '\0');
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7 + i / 4096);
    std::ofstream(svc.config.picturesDir + "big.png", std::ios::binary) << picture;

    service::HttpOptions o;
    o.pendingAnswerBytes = 6u << 20;  // one such answer waits, a second would pass the budget
    o.writeTimeout = 10000ms;
    Front front(*svc.game, o);
    const std::string ask = postRequest("RechargeRecord", writeCompact(infoOf("big")));
    std::vector<RawConnection> slow;
    for (int i = 0; i < 4; ++i) {
        slow.emplace_back(front.port);
        ASSERT_TRUE(slow.back().send(ask));
    }
    std::this_thread::sleep_for(2500ms);  // every answer made and as much of it written as the sockets take
    // The one answer the budget holds comes whole once it is read; the others were dropped.
    int dropped = 0, whole = 0;
    for (RawConnection& c : slow) {
        std::string got;
        const bool closed = c.readUntilClosed(1500ms, &got);
        if (closed && got.size() < 4000000u) ++dropped;
        if (!closed && got.size() > 4000000u) ++whole;
    }
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(whole, 1);
    // Pictures hold a piece of their file at a time, so slow readers of them take no budget.
    std::vector<RawConnection> pictureReaders;
    for (int i = 0; i < 8; ++i) {
        pictureReaders.emplace_back(front.port);
        ASSERT_TRUE(pictureReaders.back().send(getRequest("/images/big.png")));
    }
    httplib::Client reader("127.0.0.1", front.port);
    const auto served = reader.Get("/images/big.png");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_TRUE(served->body == picture) << "the picture arrives whole and unchanged";
    EXPECT_EQ(served->get_header_value("X-Content-Type-Options"), "nosniff");
    slow.clear();
    // With the waiting answer gone, the budget takes the next one.
    const auto records =
        reader.Post("/TestService.svc/RechargeRecord", writeCompact(infoOf("big")), "application/json");
    ASSERT_TRUE(records);
    EXPECT_EQ(records->status, 200);
    EXPECT_GT(records->body.size(), 4000000u);
}
