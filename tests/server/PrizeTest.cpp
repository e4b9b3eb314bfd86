// Prizes: the catalogue, exchanges of eggs for prizes (eggs taken once, stock lowered, a record
// kept), the records and their owners, and money requests repeated under one client request id.
#include "tests/server/ServiceHarness.h"
#include "tests/server/ServiceProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace servicetest;

namespace {

// Builds one catalogue row for the config. The image name follows from the id (id 1 gives
// prize-1.png) and the description from the name; the picture URL and detail tests compare against
// both, so a change here must be carried over to them.
Json::Value prize(int id, const char* name, int egg, int stock, bool visible = true) {
    Json::Value p;
    p["id"] = id;
    p["name"] = name;
    p["image"] = "prize-" + std::to_string(id) + ".png";
    p["egg"] = egg;
    p["stock"] = stock;
    p["visible"] = visible;
    p["detail"] = std::string(name) + "的介绍";
    return p;
}

// Prize 1: 300 eggs, 10 in stock; 2: 100 eggs, 2 in stock; 3: hidden; 4: none left.
Json::Value prizeConfig() {
    // The order of the appends is the order of prize_list in the answers, so tests reach prize 1
    // as index 0 and the hidden prize 3 as index 2. The list test expects exactly four rows, so
    // the base config must bring no prizes of its own.
    Json::Value c = testConfigJson();
    c["prizes"].append(prize(1, "电饭煲", 300, 10));
    c["prizes"].append(prize(2, "保温杯", 100, 2));
    c["prizes"].append(prize(3, "神秘奖品", 10, 5, false));
    c["prizes"].append(prize(4, "已兑完", 10, 0));
    return c;
}

// Reads the balance straight from the store, so a test checks what was kept and not just what an
// answer claimed. The account is dereferenced unchecked: the device must already have one, for
// example through giveEggs.
int64_t eggsOf(TestService& svc, const std::string& device) {
    int64_t eggs = -1;
    svc.inspect([&](service::StoreTx& tx) { eggs = tx.accountByDevice(device)->eggs; });
    return eggs;
}

// Counts the kept exchanges of a prize over all accounts, not for one device.
int64_t exchangedOf(TestService& svc, int prizeId) {
    int64_t n = 0;
    svc.inspect([&](service::StoreTx& tx) { n = tx.exchangesOfPrize(prizeId); });
    return n;
}

// Builds the body of an ExchangePrize call. The name sent is a decoy: records must carry the
// catalogue's name. With an empty requestId the member is left out altogether, so two such calls
// count as two separate exchanges.
Json::Value exchange(const std::string& device, int prizeId, const std::string& requestId = "") {
    Json::Value b = infoOf(device);
    b["prize_id"] = prizeId;
    b["name"] = "ignored";
    if (!requestId.empty()) b["request_id"] = requestId;
    return b;
}

}  // namespace

TEST(Prize, ListShowsTheCatalogueTheEggsAndTheAccountButNoPassword) {
    TestService svc(prizeConfig());
    // Picture URLs are built from this base, so it has to be set before the list is asked for; the
    // port comes from the running service.
    svc.game->setListenBase(service::listenBaseOf("127.0.0.1", svc.port));
    giveEggs(svc, "p1", 450);
    const Answer a = svc.post("GetPrizeList", infoOf("p1"));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body()["egg"], "450");
    EXPECT_EQ(a.body()["user"]["account"].asString().substr(0, 2), "kv");
    EXPECT_FALSE(a.body()["user"].isMember("password"));
    const Json::Value& list = a.body()["prize_list"];
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]["id"], 1);
    EXPECT_EQ(list[0]["name"], "电饭煲");
    EXPECT_EQ(list[0]["need_egg"], "300彩蛋");
    EXPECT_EQ(list[0]["image_url"], "http://127.0.0.1:" + std::to_string(svc.port) + "/images/prize-1.png");
    EXPECT_EQ(list[0]["visible"], true);
    EXPECT_EQ(list[2]["visible"], false) << "hidden in the config";
    EXPECT_EQ(list[3]["visible"], false) << "nothing left in stock";
}

// Follows one account through two exchanges of prize 2, which costs 100: 250 eggs become 150, then
// 50. Those two also use up its stock of 2, which sets up the refusal for the second account.
TEST(Prize, ExchangeTakesTheEggsOnceLowersTheStockAndListsTheRecord) {
    TestService svc(prizeConfig());
    giveEggs(svc, "p1", 250);
    const Answer first = svc.post("ExchangePrize", exchange("p1", 2));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body()["result"], 1);
    EXPECT_EQ(first.body()["egg"], "150");
    EXPECT_EQ(eggsOf(svc, "p1"), 150);
    EXPECT_EQ(exchangedOf(svc, 2), 1);
    // Moves the test clock a minute on, so the records get the times 12:00:00 and 12:01:00 and
    // their order in the list can be told apart.
    svc.clock.advance(60);
    EXPECT_EQ(svc.post("ExchangePrize", exchange("p1", 2)).body()["result"], 1);
    EXPECT_EQ(eggsOf(svc, "p1"), 50);
    // Both in stock are gone: the prize is shown as not exchangeable, and a third exchange is refused.
    EXPECT_EQ(svc.post("GetPrizeList", infoOf("p1")).body()["prize_list"][1]["visible"], false);
    // With 1000 eggs against a price of 100, only the empty stock can be the reason for the
    // refusal. It also shows that stock is shared between accounts.
    giveEggs(svc, "p2", 1000);
    const Answer none = svc.post("ExchangePrize", exchange("p2", 2));
    EXPECT_EQ(none.body()["result"], 0);
    EXPECT_EQ(eggsOf(svc, "p2"), 1000);

    const Answer mine = svc.post("GetMyPrizeList", infoOf("p1"));
    ASSERT_EQ(mine.status, 200);
    EXPECT_EQ(mine.body()["egg"], "50");
    const Json::Value& records = mine.body()["my_prize_list"];
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["exchange_time"], "2030-06-01 12:01:00") << "newest first";
    EXPECT_EQ(records[1]["exchange_time"], "2030-06-01 12:00:00");
    EXPECT_EQ(records[0]["name"], "保温杯");
    EXPECT_EQ(records[0]["status"], "待发货");
    EXPECT_EQ(records[1]["record_id"], first.body()["record_id"]);

    // The record id from the exchange answer is the key to the detail, which must show the same
    // order number that the exchange gave.
    Json::Value ask = infoOf("p1");
    ask["record_id"] = first.body()["record_id"];
    const Answer detail = svc.post("ExchangePrizeDetail", ask);
    ASSERT_EQ(detail.status, 200);
    EXPECT_EQ(detail.body()["order"], first.body()["order"]);
    EXPECT_EQ(detail.body()["name"], "保温杯");
    EXPECT_EQ(detail.body()["status"], "待发货");
    EXPECT_EQ(detail.body()["exchange_time"], "2030-06-01 12:00:00");
    EXPECT_EQ(detail.body()["send_time"], "尚未发货");
    // Both records are for the same prize and account, so equal ids or order numbers would make
    // them impossible to tell apart.
    EXPECT_NE(records[0]["record_id"], records[1]["record_id"]);
    Json::Value askSecond = infoOf("p1");
    askSecond["record_id"] = records[0]["record_id"];
    EXPECT_NE(svc.post("ExchangePrizeDetail", askSecond).body()["order"], detail.body()["order"]);
}

// 299 eggs is one short of prize 1, yet plenty for the hidden and sold out prizes at 10 each, so
// those two are refused for their own reasons and not for the price.
TEST(Prize, ExchangesThatCannotBeMadeChangeNothing) {
    TestService svc(prizeConfig());
    giveEggs(svc, "p1", 299);
    // Counted after giveEggs, so the rows it adds are already included and any difference at the
    // end comes from the refused calls.
    const int64_t rows = svc.rows();
    // Two kinds of refusal: a well-formed request that the rules turn down answers 200 with result
    // 0, the unchanged balance and a text, while a malformed or wrongly keyed one answers 400 or
    // 403 without a Body. For the second kind, result is not looked at.
    struct Case {
        const char* what;
        Json::Value body;
        int status;
        int result;  // when 200
    } cases[] = {
        {"too few eggs", exchange("p1", 1), 200, 0},
        {"hidden prize", exchange("p1", 3), 200, 0},
        {"out of stock", exchange("p1", 4), 200, 0},
        {"unknown prize", exchange("p1", 99), 400, 0},
        {"prize id not a number", withMember(infoOf("p1"), "prize_id", "one"), 400, 0},
        {"bad request id", exchange("p1", 2, "has space"), 400, 0},
        {"request id too long", exchange("p1", 2, std::string(65, 'a')), 400, 0},
        {"wrong key", withMember(exchange("p1", 2), "info", infoOf("p1", "another-key-0123456789")["info"]),
         403, 0},
    };
    for (const Case& c : cases) {
        const Answer a = svc.post("ExchangePrize", c.body);
        EXPECT_EQ(a.status, c.status) << c.what;
        if (c.status == 200) {
            EXPECT_EQ(a.body()["result"], c.result) << c.what;
            EXPECT_EQ(a.body()["egg"], "299") << c.what;
            EXPECT_TRUE(a.body()["content"].isString()) << c.what;
        } else {
            EXPECT_FALSE(a.json.isMember("Body")) << c.what;
        }
    }
    // All cases ran against the same service, so one check of eggs and rows covers the whole
    // table.
    EXPECT_EQ(eggsOf(svc, "p1"), 299);
    EXPECT_EQ(svc.rows(), rows);
}

TEST(Prize, ARecordOfAnotherAccountIsRefusedLikeOneThatDoesNotExist) {
    TestService svc(prizeConfig());
    giveEggs(svc, "owner", 300);
    const Answer made = svc.post("ExchangePrize", exchange("owner", 1));
    ASSERT_EQ(made.body()["result"], 1);
    Json::Value other = infoOf("other");
    other["record_id"] = made.body()["record_id"];
    const Answer stolen = svc.post("ExchangePrizeDetail", other);
    // Only one exchange has been made on this service, so an id 1000 higher belongs to nobody.
    other["record_id"] = made.body()["record_id"].asInt() + 1000;
    const Answer missing = svc.post("ExchangePrizeDetail", other);
    EXPECT_EQ(stolen.status, 403);
    EXPECT_FALSE(stolen.json.isMember("Body"));
    // Comparing the whole answers matters: any difference would let a caller find out which record
    // ids exist.
    EXPECT_EQ(writeCompact(stolen.json), writeCompact(missing.json))
        << "the answer tells nothing about the id";
    EXPECT_TRUE(svc.post("GetMyPrizeList", infoOf("other")).body()["my_prize_list"].empty());
}

TEST(Prize, DetailAnswersThePrizeAndRefusesUnknownIds) {
    TestService svc(prizeConfig());
    const Answer a = svc.post("GetPrizeDetail", withMember(infoOf("p1"), "id", 1));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body()["name"], "电饭煲");
    EXPECT_EQ(a.body()["price"], "所需彩蛋：300");
    EXPECT_EQ(a.body()["detail"], "电饭煲的介绍");
    EXPECT_NE(a.body()["image_url"].asString().find("/images/prize-1.png"), std::string::npos);
    EXPECT_EQ(svc.post("GetPrizeDetail", withMember(infoOf("p1"), "id", 77)).status, 400);
    // The id must be a JSON number. The string "1" is refused although prize 1 exists.
    EXPECT_EQ(svc.post("GetPrizeDetail", withMember(infoOf("p1"), "id", "1")).status, 400);
}

// The request id belongs to the account and to what was asked. Prize 1 costs 300, so p1 goes from
// 1000 to 700, stays there on the retry and the 409, and ends at 400 after ex-2; p2 spends its 300
// under its own ex-1. That makes three exchanges in all.
TEST(Prize, ARetriedExchangeWithTheSameRequestIdChangesNothingTwice) {
    TestService svc(prizeConfig());
    giveEggs(svc, "p1", 1000);
    const Answer first = svc.post("ExchangePrize", exchange("p1", 1, "ex-1"));
    ASSERT_EQ(first.body()["result"], 1);
    // Taken after the first exchange, so the retry must add no row of any kind, not even a note
    // that it happened.
    const int64_t rows = svc.rows();
    svc.clock.advance(30);
    const Answer again = svc.post("ExchangePrize", exchange("p1", 1, "ex-1"));
    ASSERT_EQ(again.status, 200);
    // The whole body has to match, including the record id, order number and balance, even though
    // the clock has moved 30 seconds.
    EXPECT_EQ(writeCompact(again.body()), writeCompact(first.body()));
    EXPECT_EQ(eggsOf(svc, "p1"), 700);
    EXPECT_EQ(svc.rows(), rows);
    // The same id asking for another prize is a fault of the client, refused.
    EXPECT_EQ(svc.post("ExchangePrize", exchange("p1", 2, "ex-1")).status, 409);
    // A fresh id is a new exchange; the same id of another account is that account's own.
    EXPECT_EQ(svc.post("ExchangePrize", exchange("p1", 1, "ex-2")).body()["result"], 1);
    giveEggs(svc, "p2", 300);
    EXPECT_EQ(svc.post("ExchangePrize", exchange("p2", 1, "ex-1")).body()["result"], 1);
    EXPECT_EQ(eggsOf(svc, "p1"), 400);
    EXPECT_EQ(eggsOf(svc, "p2"), 0);
    EXPECT_EQ(exchangedOf(svc, 1), 3);
}

TEST(Prize, ARefusalIsRepeatedUnderItsRequestIdToo) {
    TestService svc(prizeConfig());
    giveEggs(svc, "p1", 100);
    const Answer refused = svc.post("ExchangePrize", exchange("p1", 1, "r-1"));
    ASSERT_EQ(refused.body()["result"], 0);
    // giveEggs sets the balance and does not add to it, hence 1000 and not 1100 below. The
    // exchange could now be paid for, so a repeated refusal can only come from the stored answer.
    giveEggs(svc, "p1", 1000);
    // The first answer stands for the id; the player's next press sends a fresh one.
    EXPECT_EQ(writeCompact(svc.post("ExchangePrize", exchange("p1", 1, "r-1")).body()),
              writeCompact(refused.body()));
    EXPECT_EQ(eggsOf(svc, "p1"), 1000);
    EXPECT_EQ(svc.post("ExchangePrize", exchange("p1", 1, "r-2")).body()["result"], 1);
}

// 3000 eggs would pay for ten exchanges and ten are in stock, so nothing but the shared request id
// holds the count at one: 3000 - 300 = 2700.
TEST(Prize, SixteenCopiesOfOneRequestArrivingAtOncePayOnce) {
    TestService svc(prizeConfig());
    giveEggs(svc, "p1", 3000);
    // Sized before the threads start: each one writes only its own element and the vector never
    // reallocates, so no lock is needed. The bodies are read only after every join.
    std::vector<std::string> bodies(16);
    std::vector<std::thread> presses;
    for (int i = 0; i < 16; ++i)
        presses.emplace_back([&, i] {
            bodies[i] = writeCompact(svc.post("ExchangePrize", exchange("p1", 1, "same")).body());
        });
    for (std::thread& t : presses) t.join();
    for (const std::string& b : bodies) EXPECT_EQ(b, bodies[0]);
    // Sixteen identical refusals would pass the comparison above, so the answer must also be a
    // success.
    EXPECT_NE(bodies[0].find("\"result\":1"), std::string::npos);
    EXPECT_EQ(eggsOf(svc, "p1"), 2700);
    EXPECT_EQ(exchangedOf(svc, 1), 1);
}

TEST(Prize, ConcurrentExchangesOfOneAccountNeverOverdrawEggsOrStock) {
    // The expected count is the smaller of what the eggs and the stock allow: 1500 / 300 = 5 with
    // ten in stock, 100000 eggs but only two in stock, and 300 / 300 = 1.
    struct Case {
        const char* what;
        int64_t eggs;
        int prize;
        int64_t paid;  // exchanges that must go through
    } cases[] = {
        {"eggs cover five of sixteen", 1500, 1, 5},
        {"eggs cover all, stock two", 100000, 2, 2},
        {"a double press when the eggs cover one", 300, 1, 1},
    };
    for (const Case& c : cases) {
        // A fresh service for each case, as stock and eggs used up by one would spoil the next.
        TestService svc(prizeConfig());
        giveEggs(svc, "p1", c.eggs);
        const int threads = c.paid == 1 ? 2 : 16;
        // Atomic because the threads raise them at the same time. Each press carries its own
        // request id, so no answer is a repeat and the limits on eggs and stock do the work alone.
        std::atomic<int> paid{0}, refused{0};
        std::vector<std::thread> presses;
        for (int i = 0; i < threads; ++i)
            presses.emplace_back([&, i] {
                const Answer a =
                    svc.post("ExchangePrize", exchange("p1", c.prize, "press-" + std::to_string(i)));
                (a.body()["result"] == 1 ? paid : refused)++;
            });
        for (std::thread& t : presses) t.join();
        EXPECT_EQ(paid.load(), c.paid) << c.what;
        // Every press must be answered one way or the other, for example 5 paid and 11 refused out
        // of 16.
        EXPECT_EQ(refused.load(), threads - c.paid) << c.what;
        EXPECT_EQ(exchangedOf(svc, c.prize), c.paid) << c.what;
        // Repeats the prices from prizeConfig and must be changed along with them.
        const int64_t price = c.prize == 1 ? 300 : 100;
        EXPECT_EQ(eggsOf(svc, "p1"), c.eggs - c.paid * price) << c.what;
        // A set drops duplicates, so its size equals the number paid only if no two exchanges
        // share an order number.
        std::set<std::string> orders;
        const Answer mine = svc.post("GetMyPrizeList", infoOf("p1"));
        for (const Json::Value& r : mine.body()["my_prize_list"]) {
            Json::Value ask = infoOf("p1");
            ask["record_id"] = r["record_id"];
            orders.insert(svc.post("ExchangePrizeDetail", ask).body()["order"].asString());
        }
        EXPECT_EQ(orders.size(), static_cast<size_t>(c.paid)) << c.what << ": every order number its own";
    }
}

TEST(Prize, ARetriedSandboxChargeCreditsOnce) {
    TestService svc;
    Json::Value b = infoOf("buyer");
    b["id"] = "601";
    b["kind"] = "3";
    b["money"] = "10";
    b["match_id"] = "0";
    b["request_id"] = "charge-1";
    const Answer first = svc.post("SandboxCharge", b);
    ASSERT_EQ(first.body()["ticket"], 1500);
    const Answer again = svc.post("SandboxCharge", b);
    EXPECT_EQ(writeCompact(again.body()), writeCompact(first.body()));
    // Checked before the second id is used: the retry must not have left a second record either.
    EXPECT_EQ(svc.post("RechargeRecord", infoOf("buyer")).body()["record_list"].size(), 1u);
    b["request_id"] = "charge-2";
    // A fresh id is credited again, from 1500 to 2500. Had the retry been credited too, the ticket
    // would be higher here.
    EXPECT_EQ(svc.post("SandboxCharge", b).body()["ticket"], 2500);
}

TEST(Prize, PicturesAreServedByPlainNameFromThePicturesDirectoryOnly) {
    TestService svc(prizeConfig());
    ScratchDir outside;
    const std::string dir = svc.dir.path() + "images/";
    std::filesystem::create_directories(dir + "sub");
    // Starts with the eight-byte PNG signature; the readable tail is the marker that refused
    // answers are searched for.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture bytes";
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the first request.
    std::ofstream(dir + "prize-1.png", std::ios::binary) << png;
    std::ofstream(dir + "sub/inner.png", std::ios::binary) << png;
    std::ofstream(dir + ".hidden.png", std::ios::binary) << png;
    std::ofstream(dir + "notes.txt", std::ios::binary) << "not a picture";
    // Opening the stream is enough to create a file of zero bytes, which must be refused like a
    // missing one.
    std::ofstream(dir + "empty.png", std::ios::binary);
    std::ofstream(svc.dir.path() + "outside.png", std::ios::binary) << png;
    // A link inside the directory that leads to the database outside it, so a check of the path
    // text alone would not notice where it ends.
    std::filesystem::create_symlink(svc.dir.path() + "service.db", dir + "db");
    // Changed while the service is already up; the first fetch succeeds only if the service sees
    // the new directory.
    svc.config.picturesDir = dir;

    httplib::Client cli("127.0.0.1", svc.port);
    const auto good = cli.Get("/images/prize-1.png");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    EXPECT_EQ(good->body, png);
    EXPECT_EQ(good->get_header_value("Content-Type"), "image/png");
    // The subdirectory, hidden, text, empty and linked names all exist on disk, so their 404 comes
    // from the rules for names and contents and not from absence. The others try to climb out,
    // plain or percent-encoded, or to bend the name with a zero byte or a trailing slash.
    for (const char* hostile :
         {"/images/../outside.png", "/images/..%2Foutside.png", "/images/%2e%2e/outside.png",
          "/images/sub/inner.png", "/images/.hidden.png", "/images/notes.txt", "/images/db", "/images/",
          "/images/empty.png", "/images/missing.png", "/images/prize-1.png%00.txt", "/images/prize-1.png/",
          "/images//etc/passwd", "/images/..", "/images/service.db"}) {
        const auto a = cli.Get(hostile);
        ASSERT_TRUE(a) << hostile;
        EXPECT_EQ(a->status, 404) << hostile;
        EXPECT_EQ(a->body.find("picture bytes"), std::string::npos) << hostile;
    }
    EXPECT_EQ(cli.Post("/images/prize-1.png", "", "text/plain")->status, 404)
        << "pictures are fetched, not posted";
}

TEST(Prize, TheShippedConfigPointsAtShippedPictures) {
    const service::ServiceConfig config = service::ServiceConfig::fromFile(KESTROVA_DEFAULT_CONFIG);
    ASSERT_FALSE(config.prizes.empty());
    EXPECT_NE(config.picturesDir.find("server/config/images/"), std::string::npos);
    for (const service::PrizeConfig& p : config.prizes) {
        ASSERT_FALSE(p.image.empty()) << p.name;
        std::ifstream in(config.picturesDir + p.image, std::ios::binary);
        // Zero-filled, so a missing or short file fails the comparison instead of leaving
        // uninitialised bytes in it.
        char magic[8] = {};
        in.read(magic, 8);
        EXPECT_EQ(std::string(magic, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << p.image;
    }
    // The URLs follow the address the service listens on, unless the config names one.
    EXPECT_EQ(service::listenBaseOf("0.0.0.0", 8460), "http://127.0.0.1:8460");
    // The port is written out even when it is 80, and an IPv6 host gets brackets so that its
    // colons are not mixed up with the one before the port.
    EXPECT_EQ(service::listenBaseOf("192.168.1.5", 80), "http://192.168.1.5:80");
    EXPECT_EQ(service::listenBaseOf("::1", 81), "http://[::1]:81");
    Json::Value c = prizeConfig();
    c["picture_base_url"] = "http://pictures.example.test:9000/";
    TestService svc(c);
    // A listen base that differs from the configured address, to show that the configured one
    // wins. Its trailing slash must not be doubled in the URL.
    svc.game->setListenBase("http://127.0.0.1:1");
    EXPECT_EQ(svc.post("GetPrizeList", infoOf("p1")).body()["prize_list"][0]["image_url"],
              "http://pictures.example.test:9000/images/prize-1.png");
    c["picture_base_url"] = "ftp://x";
    EXPECT_THROW(service::ServiceConfig::fromJson(c), service::ConfigError);
    // The bad address is removed first, so the second error can come only from the image name that
    // leaves the directory.
    c.removeMember("picture_base_url");
    c["prizes"][0]["image"] = "../db.png";
    EXPECT_THROW(service::ServiceConfig::fromJson(c), service::ConfigError);
}

TEST(Prize, TheServiceBinaryPointsPictureUrlsAtItselfAndServesThem) {
    ScratchDir dir;
    ServiceProcess service(dir.path() + "s.db");
    const std::string base = "http://127.0.0.1:" + std::to_string(service.port()) + "/images/";
    const Answer list = service.post("GetPrizeList", infoOf("bin"));
    ASSERT_EQ(list.status, 200);
    ASSERT_FALSE(list.body()["prize_list"].empty());
    httplib::Client cli("127.0.0.1", service.port());
    for (const Json::Value& row : list.body()["prize_list"]) {
        const std::string url = row["image_url"].asString();
        // rfind with position 0 matches only at the start, so this asks whether the URL begins
        // with the service's own address.
        ASSERT_EQ(url.rfind(base, 0), 0u) << url;
        // The client already holds host and port, so only the path is passed on.
        const auto picture = cli.Get(url.substr(url.find("/images/")).c_str());
        ASSERT_TRUE(picture) << url;
        EXPECT_EQ(picture->status, 200) << url;
        EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png") << url;
        EXPECT_EQ(picture->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << url;
    }
    EXPECT_EQ(cli.Get("/images/..%2Fdefault.json")->status, 404);
    // The process must also end with code 0 after serving.
    EXPECT_EQ(service.stop(), 0);
}
