// First contact, the device key binding, the version check and what happens to hostile bodies.
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>

using namespace servicetest;

// Runs requests against a TestService and judges each Answer by its HTTP status and its JSON
// envelope, where a success carries Body and a refusal carries Error. Several refusal tests also
// read svc.rows() before and after, so that a refused request is shown to leave nothing stored.
// Order matters within a test: the first accepted request for a device makes its account and binds
// its key, and later requests build on that. Two tests load configurations without a server, and
// the last three drive the limit on new accounts through the test clock, direct calls and a
// forwarded header.
TEST(Accounts, FirstContactGrantsTheCoinsOnceAndKeepsTheAccountName) {
    TestService svc;
    const Answer first = svc.post("GetVersionAndNotice", infoOf("phone-a"));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body()["coin"].asInt(), 1000);
    const std::string name = first.body()["user"]["sys_account"].asString();
    EXPECT_FALSE(name.empty());
    // The type is checked apart from the value because asString() also converts numbers, so the
    // next line alone would not notice ClientTime turning from text into a number.
    EXPECT_TRUE(first.json["ClientTime"].isString());
    EXPECT_EQ(first.json["ClientTime"].asString(), "2030-06-01 12:00:00");

    const Answer second = svc.post("GetVersionAndNotice", infoOf("phone-a"));
    ASSERT_EQ(second.status, 200);
    // Membership is tested rather than the amount: a missing member reads as 0 through asInt(), so
    // only isMember() tells "no grant in this answer" from "a grant of 0".
    EXPECT_FALSE(second.body().isMember("coin"));
    EXPECT_EQ(second.body()["user"]["sys_account"].asString(), name);

    // A second device shows that the grant and the name belong to the device's account: phone-b
    // gets its own 1000 coins although phone-a was already paid.
    const Answer other = svc.post("GetVersionAndNotice", infoOf("phone-b"));
    EXPECT_EQ(other.body()["coin"].asInt(), 1000);
    EXPECT_NE(other.body()["user"]["sys_account"].asString(), name);
}

TEST(Accounts, MismatchingDeviceKeyIsRefusedAndChangesNothing) {
    TestService svc;
    ASSERT_EQ(svc.post("GetVersionAndNotice", infoOf("phone-a")).status, 200);
    const int64_t before = svc.rows();
    // The same device with another well-formed key. It has to pass the format checks, since a key
    // that is too short is answered 400, and this test is about the 403 for a key that does not
    // match the bound one.
    const Json::Value stolen = infoOf("phone-a", "some-other-key-0000000");
    for (const char* method : {"GetVersionAndNotice", "GetMatchList", "RechargeRecord", "NoticeClaimGoods"}) {
        const Answer a = svc.post(method, stolen);
        EXPECT_EQ(a.status, 403) << method;
        EXPECT_FALSE(a.json.isMember("Body")) << method;
        EXPECT_TRUE(a.json["Error"]["message"].isString()) << method;
    }
    // GetGameMain takes a classic section as well, so one is borrowed from a report made for
    // another device. The info part is still the stolen one, which leaves the key as the reason
    // for the refusal.
    EXPECT_EQ(svc.post("GetGameMain", withMember(stolen, "classic", classicReport("x", 0)["classic"])).status,
              403);
    EXPECT_EQ(svc.rows(), before);
    // The right key still works.
    EXPECT_EQ(svc.post("GetVersionAndNotice", infoOf("phone-a")).status, 200);
}

// Parts are compared as numbers, from the left. 1.10.0 gives 0 like 1.2.0 because 10 is more than
// 2, though as text it would sort below it; 1.1.10 stays at 1 because its second part already
// decides. A version with fewer parts, such as "2", is accepted too.
TEST(Accounts, VersionIsComparedWithTheAppVersionInInfo) {
    struct Case {
        const char* app;
        int force;
    } cases[] = {{"1.0.9", 2},
                 {"1.1.0", 1},
                 {"1.1.10", 1},
                 {"1.2.0", 0},
                 {"1.10.0", 0},
                 {"2", 0},
                 // Parts longer than any integer (found by fuzzing: they overflowed), leading zeros.
                 {"1.99999999999999999999999", 0},
                 {"0.99999999999999999999999", 2},
                 {"1.1.000000000000000000000000001", 1},
                 {"2340123456789456789abcdef5ab", 0}};
    TestService svc;
    for (const Case& c : cases) {
        Json::Value body = infoOf("phone-v");
        // All cases use the same device and key, so just the first makes an account; the later
        // ones show that the answer follows the version sent now, not one seen earlier.
        body["info"]["app_version"] = c.app;
        const Answer a = svc.post("GetVersionAndNotice", body);
        ASSERT_EQ(a.status, 200) << c.app;
        EXPECT_EQ(a.body()["version"]["force"].asInt(), c.force) << c.app;
        // The url goes with a nonzero force only: 1.1.0 gets one, 1.2.0 must have no such member
        // at all.
        EXPECT_EQ(a.body()["version"].isMember("url"), c.force != 0) << c.app;
        EXPECT_EQ(a.body()["notice"]["show"].asInt(), 1);
        EXPECT_EQ(a.body()["notice"]["content"].asString(), "开服公告");
    }
}

namespace {

// Swaps the first match only and returns the text unchanged when there is none. The patterns below
// therefore depend on the compact form without spaces: if writeCompact spaced its output, the body
// would stay valid and its case would fail for want of a 400.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Most bodies are one valid report with a single defect, so the 400 can be traced to that defect.
// They name a device without an account: had one been accepted, it would have made the account and
// changed the row count compared at the end.
TEST(Accounts, HostileBodiesAreRefusedWithFourHundredAndWriteNothing) {
    TestService svc;
    ASSERT_EQ(svc.post("GetVersionAndNotice", infoOf("known")).status, 200);
    const int64_t before = svc.rows();
    const std::string good = writeCompact(classicReport("newcomer", 0));
    Json::Value wrongType = classicReport("newcomer", 0);
    wrongType["classic"]["coin"] = "1000";
    Json::Value shortArray = classicReport("newcomer", 0);
    shortArray["classic"]["earn_coin"].resize(7);
    Json::Value negative = classicReport("newcomer", 0);
    negative["classic"]["bet_coin"][3] = -5;
    // A device id with quotes and spaces is refused outright, while the same kind of text in
    // notice_id is accepted and stored as it is, as the next test shows.
    Json::Value sqlId = classicReport("x'); DROP TABLE accounts; --", 0);
    Json::Value infoNotObject = classicReport("newcomer", 0);
    infoNotObject["info"] = "device";
    Json::Value noKey = classicReport("newcomer", 0);
    noKey["info"].removeMember("device_key");
    Json::Value shortKey = classicReport("newcomer", 0);
    shortKey["info"]["device_key"] = "short";
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"truncated JSON", good.substr(0, good.size() / 2)},
        {"trailing garbage", good + "}"},
        {"not an object", "[1,2,3]"},
        {"missing info", "{\"classic\":{}}"},
        {"info not an object", writeCompact(infoNotObject)},
        {"no device key", writeCompact(noKey)},
        {"device key too short", writeCompact(shortKey)},
        {"coin as a string", writeCompact(wrongType)},
        {"seven counters", writeCompact(shortArray)},
        {"negative stake counter", writeCompact(negative)},
        {"SQL in the device id", writeCompact(sqlId)},
        {"duplicate keys", "{\"info\":{\"device_id\":\"a\",\"device_id\":\"b\"}}"},
        {"deep nesting", std::string(200, '[') + std::string(200, ']')},
        {"a byte-order mark", "\xef\xbb\xbf" + good},
        {"a line comment", "// report\n" + good},
        {"a block comment", "{/* c */" + good.substr(1)},
        {"a real where an integer goes", replaced(good, "\"coin\":0", "\"coin\":0.0")},
        {"an exponent where an integer goes", replaced(good, "\"coin\":0", "\"coin\":0e0")},
        {"a real among the counters", replaced(good, "\"bet_coin\":[0", "\"bet_coin\":[1.0")},
        {"a raw byte that is not UTF-8", replaced(good, "\"notice_id\":\"", "\"notice_id\":\"\xff")},
        {"an overlong UTF-8 slash", replaced(good, "\"notice_id\":\"", "\"notice_id\":\"\xc0\xaf")},
        {"an encoded surrogate", replaced(good, "\"notice_id\":\"", "\"notice_id\":\"\xed\xa0\x80")},
        {"a lone escaped low surrogate", replaced(good, "\"notice_id\":\"", "\"notice_id\":\"\\udc00")},
        {"a key that is not UTF-8", "{\"\xfe\":1," + good.substr(1)},
    };
    for (const Case& c : cases) {
        // Sent as raw text, because a Json::Value cannot hold most of these defects: broken
        // syntax, comments, a byte-order mark or the spelling 0e0 exist only in the bytes.
        const Answer a = svc.postText("GetGameMain", c.body);
        EXPECT_EQ(a.status, 400) << c.what;
        EXPECT_FALSE(a.json.isMember("Body")) << c.what;
        EXPECT_FALSE(a.json.isMember("ClientTime")) << c.what;
    }
    EXPECT_EQ(svc.rows(), before);
}

TEST(Accounts, SqlMetaCharactersInAcceptedTextsAreStoredAsText) {
    TestService svc;
    Json::Value body = classicReport("phone-q", 0);
    body["classic"]["notice_id"] = "'; DELETE FROM accounts; --";
    ASSERT_EQ(svc.post("GetGameMain", body).status, 200);
    // Stays 0 unless the lookup succeeds. A failed ASSERT inside the lambda leaves only the
    // lambda, so the check after inspect() is what ties the result to an account still being
    // there.
    int64_t accounts = 0;
    std::string stored;
    svc.inspect([&](service::StoreTx& tx) {
        const auto a = tx.accountByDevice("phone-q");
        ASSERT_TRUE(a);
        accounts = 1;
        stored = tx.classicState(a->id)->report;
    });
    EXPECT_EQ(accounts, 1);
    // Finding the statement inside the stored report shows that it was kept as data, and the
    // account found above shows that it was not run.
    EXPECT_NE(stored.find("DELETE FROM accounts"), std::string::npos);
}

TEST(Accounts, TextsInAnyScriptAndEscapedPairsAreTaken) {
    TestService svc;
    // The second and third texts are the same character, once as four UTF-8 bytes and once as an
    // escaped surrogate pair. Only a lone half of such a pair is refused, in the hostile bodies
    // above.
    for (const char* notice : {"公告 ✓", "\xf0\x9f\x98\x80", "\\ud83d\\ude00", "\\u00e9t\\u00e9"}) {
        std::string body = writeCompact(classicReport("phone-utf8", 0));
        const std::string from = "\"notice_id\":\"";
        body.insert(body.find(from) + from.size(), notice);
        EXPECT_EQ(svc.postText("GetGameMain", body).status, 200) << notice;
    }
}

TEST(Accounts, BodiesOverTheLimitAreRefusedUnread) {
    TestService svc;
    const int64_t before = svc.rows();
    std::string huge = writeCompact(infoOf("big-body"));
    // size() - 1 is the place before the closing brace, so the body stays valid JSON with one
    // extra member of 1,048,576 characters. Its size is then the sole reason for the 413.
    huge.insert(huge.size() - 1, ",\"pad\":\"" + std::string(1 << 20, 'x') + "\"");
    const Answer a = svc.postText("GetVersionAndNotice", huge);
    EXPECT_EQ(a.status, 413);
    EXPECT_EQ(svc.rows(), before);
    // Just under the limit is still read.
    std::string fits = writeCompact(infoOf("big-body"));
    fits.insert(fits.size() - 1, ",\"pad\":\"" + std::string(60 * 1024, 'x') + "\"");
    EXPECT_EQ(svc.postText("GetVersionAndNotice", fits).status, 200);
}

TEST(Accounts, UnknownMethodsAndPathsAnswerNotFoundEnvelopes) {
    TestService svc;
    const Answer a = svc.post("GetSomethingElse", infoOf("phone-a"));
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.json["Error"]["status"].asInt(), 404);
    httplib::Client cli("127.0.0.1", svc.port);
    auto health = cli.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    auto other = cli.Post("/elsewhere", "{}", "application/json");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    // Zero, not merely unchanged: the unknown method was sent with a complete info, and even that
    // must not make an account.
    EXPECT_EQ(svc.rows(), 0);
}

TEST(Accounts, ShippedDefaultConfigLoads) {
    // The at() calls below throw for a missing shop kind, which fails the test, where operator[]
    // could not be used on a const map.
    const service::ServiceConfig c = service::ServiceConfig::fromFile(KESTROVA_DEFAULT_CONFIG);
    EXPECT_EQ(c.shop.at(1).size(), 7u);
    EXPECT_EQ(c.shop.at(3).size(), 7u);
    EXPECT_EQ(c.shop.at(6).size(), 3u);
    EXPECT_EQ(c.pool.feedPercent, 95);
    EXPECT_EQ(c.odds.count("pool"), 1u);
    EXPECT_FALSE(c.matches.empty());
}

// Each case spoils a fresh copy of the working test configuration and expects a ConfigError whose
// text contains the path of the bad field, such as matches[0].end. An exception of another type is
// not caught here and fails the test.
TEST(Accounts, BadConfigsNameTheirFault) {
    struct Case {
        const char* what;
        std::function<void(Json::Value&)> spoil;
        const char* mentions;
    } cases[] = {
        {"no shop", [](Json::Value& c) { c.removeMember("shop"); }, "shop"},
        {"bad match time", [](Json::Value& c) { c["matches"][0]["end"] = "tomorrow"; }, "matches[0].end"},
        {"closed pool without text",
         [](Json::Value& c) {
             c["pool"]["open"] = false;
             c["pool"]["msg"] = "";
         },
         "pool.msg"},
        {"odds without id", [](Json::Value& c) { c["odds"]["pool"].removeMember("id"); }, "odds.pool"},
    };
    for (const Case& c : cases) {
        Json::Value cfg = testConfigJson();
        c.spoil(cfg);
        try {
            service::ServiceConfig::fromJson(cfg);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const service::ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

// With a limit of 3 in 3600 seconds, farm-1 is made at 0 and farm-2 and farm-3 at 100. farm-4 is
// refused at 100 and at 3599 and accepted at 3600, when farm-1 drops out. Had its refusals been
// counted, they would still fill the window then. Its own account now makes three again, so farm-5
// is refused.
TEST(Accounts, NewAccountsPerAddressAreLimitedWithinTheirWindow) {
    TestService svc;
    svc.game->setNewAccountLimit(3, 3600);
    // A first report makes its account after a read-only look that found none: counted once.
    ASSERT_EQ(svc.post("GetGameMain", classicReport("farm-1", 0)).status, 200);
    svc.clock.advance(100);
    for (const char* device : {"farm-2", "farm-3"})
        ASSERT_EQ(svc.post("GetVersionAndNotice", infoOf(device)).status, 200) << device;
    const int64_t before = svc.rows();
    const Answer refused = svc.post("GetVersionAndNotice", infoOf("farm-4"));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json["Error"]["message"].asString(), "too many new accounts from this address");
    EXPECT_FALSE(refused.json.isMember("Body"));
    EXPECT_EQ(svc.rows(), before);
    // Accounts that exist are served as ever; only creating one more waits.
    EXPECT_EQ(svc.post("GetGameMain", classicReport("farm-2", 0)).status, 200);
    svc.clock.advance(3499);
    EXPECT_EQ(svc.post("GetVersionAndNotice", infoOf("farm-4")).status, 429);
    svc.clock.advance(1);  // an hour after farm-1: it leaves the window, farm-2 and farm-3 stay
    EXPECT_EQ(svc.post("GetVersionAndNotice", infoOf("farm-4")).status, 200);
    EXPECT_EQ(svc.post("GetVersionAndNotice", infoOf("farm-5")).status, 429);
    // Called without an address (in-process callers), nothing is limited.
    EXPECT_EQ(svc.game->handle("GetVersionAndNotice", writeCompact(infoOf("farm-6"))).status, 200);
}

TEST(Accounts, TheNewAccountLimitCountsAnIpv6ClientByItsSlash64) {
    struct Case {
        const char* address;
        const char* key;
    } cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:DB8:1:3::1", "2001:db8:1:3::/64"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
    };
    // An IPv6 address is cut to its first four groups and written in lower case, so
    // 2001:DB8:1:3::1 becomes 2001:db8:1:3::/64. An IPv4 address mapped into IPv6 counts as the
    // plain IPv4 one, so a client has one limit by either form.
    for (const Case& c : cases) EXPECT_EQ(service::limitKey(c.address), c.key) << c.address;

    TestService svc;
    svc.game->setNewAccountLimit(2, 3600);
    // Calls the game directly with a made-up peer, since connections over loopback could not come
    // from these addresses.
    auto create = [&](const std::string& device, const std::string& peer) {
        return svc.game->handle("GetVersionAndNotice", writeCompact(infoOf(device)), peer).status;
    };
    // One subscriber's network: every address its own, one limit.
    EXPECT_EQ(create("v6-1", "2001:db8:1:2::1"), 200);
    EXPECT_EQ(create("v6-2", "2001:db8:1:2::2"), 200);
    EXPECT_EQ(create("v6-3", "2001:db8:1:2:abcd::3"), 429);
    EXPECT_EQ(create("v6-4", "2001:db8:1:3::1"), 200);  // the next /64 is another client
}

TEST(Accounts, BehindATrustedProxyTheLimitCountsTheForwardedAddress) {
    struct Case {
        const char* what;
        const char* peer;
        const char* forwarded;
        const char* client;
    } cases[] = {
        {"not a proxy: the header is the client's own words", "198.51.100.9", "203.0.113.1", "198.51.100.9"},
        {"a trusted proxy", "127.0.0.1", "203.0.113.1", "203.0.113.1"},
        {"a forged hop before the proxy's", "127.0.0.1", "10.9.9.9, 203.0.113.1", "203.0.113.1"},
        {"two trusted hops", "127.0.0.1", "203.0.113.1, 192.0.2.10", "203.0.113.1"},
        {"no header", "127.0.0.1", "", "127.0.0.1"},
        {"garbage", "127.0.0.1", "not-an-address", "127.0.0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(service::clientAddress(c.peer, c.forwarded, {"127.0.0.1", "192.0.2.10"}), c.client)
            << c.what;

    // Over loopback, the service behind a proxy at 127.0.0.1: each forwarded client has its own limit.
    Json::Value config = testConfigJson();
    config["trusted_proxies"].append("127.0.0.1");
    TestService svc(config);
    svc.game->setNewAccountLimit(2, 3600);
    auto create = [&](const std::string& device, const std::string& client) {
        httplib::Client cli("127.0.0.1", svc.port);
        httplib::Headers headers;
        if (!client.empty()) headers.emplace("X-Forwarded-For", client);
        auto res = cli.Post("/TestService.svc/GetVersionAndNotice", headers, writeCompact(infoOf(device)),
                            "application/json");
        // 0 stands for no answer at all, which matches none of the expected statuses and so fails
        // the check instead of reading an empty result.
        return res ? res->status : 0;
    };
    EXPECT_EQ(create("a-1", "203.0.113.1"), 200);
    EXPECT_EQ(create("a-2", "203.0.113.1"), 200);
    EXPECT_EQ(create("a-3", "203.0.113.1"), 429);
    EXPECT_EQ(create("a-4", "10.0.0.1, 203.0.113.1"), 429);  // a forged first hop changes nothing
    EXPECT_EQ(create("b-1", "203.0.113.2"), 200);            // another player behind the same proxy

    Json::Value bad = testConfigJson();
    // Proxies are given as addresses; a host name is refused when the configuration is loaded,
    // rather than being kept as an entry that no peer address would match.
    bad["trusted_proxies"].append("nginx.internal");
    EXPECT_THROW(service::ServiceConfig::fromJson(bad), service::ConfigError);
}
