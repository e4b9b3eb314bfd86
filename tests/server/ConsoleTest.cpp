// The operator console over real HTTP on loopback: login and its limit, sessions and logout, the
// CSRF token on every change, shipping and refunding exchanges (eggs and stock conserved, a second
// press paying nothing), the players page and the audit log of each change.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "server/console/Operators.h"
#include "server/game/Clock.h"
#include "tests/server/ConsoleHarness.h"
#include "tests/server/RawHttp.h"
#include "tests/server/ServiceProcess.h"

using namespace servicetest;

namespace {

// The status is not checked here, so a test that depends on a live session has to assert that
// itself. Most callers pass the result to csrfOf to get the session's token for a later form.
std::string pageWith(ConsoleService& c, const std::string& cookie,
                     const std::string& path = "/console/exchanges") {
    return c.get(path, cookie).body;
}

// Reads the record through the game's own method instead of the store, so status and send_time are
// the texts a player would see. The check inside is an EXPECT because gtest's ASSERT macros only
// work in functions that return void.
Json::Value recordDetail(ConsoleService& c, const std::string& device, int64_t recordId) {
    Json::Value body = infoOf(device);
    // jsoncpp has separate constructors for each integer width. Naming its own 64-bit type picks
    // one exactly, even on a platform where int64_t is a different type.
    body["record_id"] = static_cast<Json::Int64>(recordId);
    const Answer a = c.svc.post("ExchangePrizeDetail", body);
    EXPECT_EQ(a.status, 200);
    return a.body();
}

// Counts by action name, not by position, because logins, logouts and changes all write to the
// same log. Elsewhere c.audit()[0] is read as the newest row, which only works right after the
// change being checked.
size_t auditRowsOf(ConsoleService& c, const std::string& action) {
    size_t n = 0;
    for (const service::AuditEntry& e : c.audit())
        if (e.action == action) ++n;
    return n;
}

}  // namespace

// Checks the hash functions on their own first, then addOperator on a scratch store. The second
// half relies on refused calls writing nothing, since the audit log is expected to hold exactly
// the two accepted ones.
TEST(ConsoleOperators, PasswordsAreKeptAsArgon2idHashesAndBadNamesOrShortPasswordsAreRefused) {
    const std::string hash = service::hashPassword("correct horse battery");
    // rfind with position 0 can only match at the very start, so this is a starts-with test. The
    // other rfind(..., 0) checks in these tests work the same way.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    EXPECT_TRUE(service::passwordMatches(hash, "correct horse battery"));
    // Differs from the right password only in its last character, so a comparison that stopped
    // early or cut the input would show up here.
    EXPECT_FALSE(service::passwordMatches(hash, "correct horse batterx"));
    // A stored value that is not a hash has to give a plain false, not an exception, so a damaged
    // row is simply a refused login.
    EXPECT_FALSE(service::passwordMatches("not a hash", "correct horse battery"));
    EXPECT_NE(service::hashPassword("correct horse battery"), hash);  // salted

    ScratchDir dir;
    service::SqliteStore store(dir.path() + "s.db");
    // The name is refused for its space although its password would do. The next call has a good
    // name and a password of 9 characters, so each refusal has one cause.
    EXPECT_THROW(service::addOperator(store, "bad name", "long enough password", 1), std::invalid_argument);
    EXPECT_THROW(service::addOperator(store, "bob", "too short", 1), std::invalid_argument);
    service::addOperator(store, "bob", "long enough password", 1);
    service::addOperator(store, "bob", "another long password", 2);  // a new password, not a second bob
    // An ASSERT inside this lambda leaves only the lambda, not the test. That is enough here
    // because every line depending on op is inside it too.
    store.read([&](service::StoreTx& tx) {
        const auto op = tx.operatorByName("bob");
        ASSERT_TRUE(op);
        EXPECT_TRUE(service::passwordMatches(op->passwordHash, "another long password"));
        EXPECT_FALSE(service::passwordMatches(op->passwordHash, "long enough password"));
        const auto log = tx.auditLog(10);
        // Four calls were made and two threw, so two rows remain. They come newest first: the
        // password change is at 0 and the first add at 1.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].action, "operator.password");
        EXPECT_EQ(log[1].action, "operator.add");
        // Joining both texts covers a hash leaking into either side of the row, as the hash format
        // itself begins with the searched word.
        for (const auto& e : log) EXPECT_EQ((e.before + e.after).find("argon2"), std::string::npos);
    });
}

// Goes from no session, through refused logins, to an accepted one, then compares what the browser
// holds with what the store holds. Pages and changes answer differently without a session: a page
// redirects with 303, while a posted change gets 403.
TEST(ConsoleLogin, AWrongPasswordOrUnknownNameIsRefusedAndTheRightOneGivesAStrictHttpOnlyCookie) {
    ConsoleService c;
    // Without a session, pages send to the login and changes are refused.
    EXPECT_EQ(c.get("/console/exchanges").status, 303);
    EXPECT_EQ(c.get("/console/exchanges").location, "/console/login");
    EXPECT_EQ(c.postForm("/console/exchanges/ship", "id=1&csrf=x").status, 403);
    // This cookie has the right name and length, as checked further down, but no session belongs
    // to it. It must be treated just like no cookie.
    EXPECT_EQ(c.get("/console/exchanges", "kv_console=" + std::string(64, 'a')).status, 303);

    // Wrong password, empty password, unknown name with a password that is right for alice, and
    // both empty. All four must give the same status and text, so the answer does not reveal
    // whether a name exists.
    for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{
             {"alice", "wrong password!"}, {"alice", ""}, {"mallory", kOperatorPassword}, {"", ""}}) {
        const WebAnswer a = c.postForm("/console/login", formOf({{"name", name}, {"password", password}}));
        EXPECT_EQ(a.status, 401) << name;
        EXPECT_TRUE(a.setCookie.empty()) << name;
        EXPECT_NE(a.body.find("用户名或密码错误"), std::string::npos);
    }

    const WebAnswer ok =
        c.postForm("/console/login", formOf({{"name", "alice"}, {"password", kOperatorPassword}}));
    ASSERT_EQ(ok.status, 303);
    EXPECT_EQ(ok.location, "/console/dashboard");
    EXPECT_NE(ok.setCookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(ok.setCookie.find("SameSite=Strict"), std::string::npos);
    // The cookie field holds just the name and value, 11 + 64 = 75 characters, while setCookie
    // holds the whole header with its attributes. The test stops here on failure because the page
    // and store checks below need a usable cookie.
    ASSERT_EQ(ok.cookie.size(), std::string("kv_console=").size() + 64);
    const WebAnswer page = c.get("/console/exchanges", ok.cookie);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("待发货的兑换"), std::string::npos);
    EXPECT_NE(page.body.find("alice"), std::string::npos);
    // The store keeps the session id's hash, never the id the cookie carries.
    c.svc.inspect([&](service::StoreTx& tx) {
        const std::string id = ok.cookie.substr(ok.cookie.find('=') + 1);
        // Both lookups are needed: the raw id must find nothing and its SHA-256 must find the
        // session. Either one alone would not show which of the two is stored.
        EXPECT_FALSE(tx.sessionByIdHash(id));
        EXPECT_TRUE(tx.sessionByIdHash(service::sha256Hex(id)));
    });
    // Two logins are two sessions with their own tokens.
    const std::string second = c.login();
    // login() returns an empty string when it is refused, so without this check a failed second
    // login would pass the comparison below.
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, ok.cookie);
    // Also fails if neither page yields a token, since two empty strings are equal.
    EXPECT_NE(csrfOf(pageWith(c, second)), csrfOf(page.body));
}

// With the default options five failures are judged normally and the sixth attempt is held back.
// All timing runs on the test clock, so the delays are checked to the second without any waiting.
TEST(ConsoleLogin, FailuresDelayOnlyTheirOwnNameWithADelayThatDoubles) {
    ConsoleService c;
    service::addOperator(*c.svc.store, "bob", "bob's own password", c.svc.clock.now());
    auto attempt = [&](const char* name, const std::string& password) {
        return c.postForm("/console/login", formOf({{"name", name}, {"password", password}}));
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt("alice", "guess " + std::to_string(i)).status, 401);
    // Uses the right password on purpose: a 429 here can only come from the delay, not from the
    // password check.
    const WebAnswer blocked = attempt("alice", kOperatorPassword);
    EXPECT_EQ(blocked.status, 429);
    EXPECT_TRUE(blocked.setCookie.empty());
    EXPECT_NE(blocked.body.find("登录失败次数过多，请 1 秒后再试"), std::string::npos);
    // Another name from the same address (every operator shares the proxy's) is not held up.
    EXPECT_FALSE(c.login("bob", "bob's own password").empty());
    // Each further failure doubles alice's delay: 2, 4, 8 s.
    for (int wait : {1, 2, 4}) {
        // Moves on by exactly the delay in force, after which one attempt is judged again. With
        // wait = 1 the guess gets 401 and the new delay is 2 s, with 2 it becomes 4 s, and with 4
        // it becomes 8 s.
        c.svc.clock.advance(wait);
        EXPECT_EQ(attempt("alice", "another guess").status, 401) << wait;
        // This held-back attempt must not lengthen the delay itself. If it did, the next round,
        // which waits only the announced time, would get 429 where it expects 401.
        EXPECT_NE(
            attempt("alice", kOperatorPassword).body.find("请 " + std::to_string(2 * wait) + " 秒后再试"),
            std::string::npos)
            << wait;
    }
    // Seven of the eight seconds are still too few, and the eighth, added below, is enough.
    // Together the two logins pin the end of the delay to the second.
    c.svc.clock.advance(7);
    EXPECT_TRUE(c.login().empty());
    c.svc.clock.advance(1);
    EXPECT_FALSE(c.login().empty());  // and the count starts again
    EXPECT_EQ(attempt("alice", "one more guess").status, 401);
}

TEST(ConsoleLogin, ANameGuessedFromManyAddressesIsDelayedToo) {
    // The console here sees one address; with the per-address count out of reach, what holds is the
    // count per name.
    service::ConsoleOptions options;
    // A limit below the default five shows that the option is used: the fourth attempt is already
    // held back although its password is right, and one second later the same login passes.
    options.nameFailures = 3;
    options.loginFailures = 100;
    ConsoleService spread(consoleConfig(), options);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            spread.postForm("/console/login", formOf({{"name", "alice"}, {"password", "guess"}})).status,
            401);
    EXPECT_TRUE(spread.login().empty());
    spread.svc.clock.advance(1);
    EXPECT_FALSE(spread.login().empty());
}

// Both sessions belong to alice, so this separates ending one session from ending everything the
// operator has open.
TEST(ConsoleSession, ACookieIsRefusedAfterItsLogoutWhileAnotherLoginGoesOn) {
    ConsoleService c;
    const std::string first = c.login();
    const std::string second = c.login();
    const std::string firstCsrf = csrfOf(pageWith(c, first));
    // An empty token would get the logout refused, and the later checks would then fail for a
    // reason that has nothing to do with logout.
    ASSERT_FALSE(firstCsrf.empty());

    const WebAnswer out = c.postForm("/console/logout", formOf({{"csrf", firstCsrf}}), first);
    EXPECT_EQ(out.status, 303);
    // Max-Age=0 makes the browser drop the cookie. The requests below send it anyway, to show that
    // the session is gone on the server's side as well.
    EXPECT_NE(out.setCookie.find("Max-Age=0"), std::string::npos);

    EXPECT_EQ(c.get("/console/exchanges", first).status, 303);
    // A real waiting record, so that the 403 below comes from the ended session and not from an id
    // that does not exist.
    const int64_t record = c.exchangeFor("p1", 1, 500);
    EXPECT_EQ(c.postForm("/console/exchanges/ship",
                         formOf({{"csrf", firstCsrf}, {"id", std::to_string(record)}}), first)
                  .status,
              403);
    EXPECT_EQ(recordDetail(c, "p1", record)["status"], "待发货");
    EXPECT_EQ(c.get("/console/exchanges", second).status, 200);
    EXPECT_EQ(auditRowsOf(c, "operator.logout"), 1u);
}

// Covers two separate steps: the cookie stops working as soon as its time is up, while the stored
// row stays until a later login removes it.
TEST(ConsoleSession, ExpiresAfterItsLifetime) {
    service::ConsoleOptions options;
    options.sessionSeconds = 3600;
    ConsoleService c(options);
    const std::string cookie = c.login();
    EXPECT_EQ(c.get("/console/exchanges", cookie).status, 200);
    // Exactly the lifetime, not one second more: a session is already over at 3600 s, so the limit
    // itself is outside it.
    c.svc.clock.advance(3600);
    EXPECT_EQ(c.get("/console/exchanges", cookie).status, 303);
    // The next login clears the expired session out of the store.
    const std::string id = cookie.substr(cookie.find('=') + 1);
    // Looks the session up by the hash of its id, the form in which the store keeps it. The answer
    // is passed out through a captured local.
    auto stored = [&] {
        bool found = false;
        c.svc.inspect(
            [&](service::StoreTx& tx) { found = tx.sessionByIdHash(service::sha256Hex(id)).has_value(); });
        return found;
    };
    EXPECT_TRUE(stored());
    ASSERT_FALSE(c.login().empty());
    EXPECT_FALSE(stored());
}

// Tries every bad form against ship, refund and logout, 4 × 3 = 12 requests in all, with a cookie
// that is valid throughout. The checks after the loops then show that not one of them had an
// effect.
TEST(ConsoleCsrf, AChangeWithoutTheSessionsTokenIsRefusedAndChangesNothing) {
    ConsoleService c;
    const std::string cookie = c.login();
    const std::string other = c.login();
    const std::string otherCsrf = csrfOf(pageWith(c, other));
    const int64_t record = c.exchangeFor("p1", 1, 500);
    const std::string id = std::to_string(record);
    // Taken after the logins and the exchange, so that only rows written by the refused requests
    // could change the count.
    const size_t auditBefore = c.audit().size();
    // No token, an empty one, one of the right length that was never issued, and the token of
    // another live session. That last session is also alice's, so a token has to be tied to its
    // session and not merely to the operator.
    for (const std::string& form :
         {formOf({{"id", id}}), formOf({{"id", id}, {"csrf", ""}}),
          formOf({{"id", id}, {"csrf", std::string(64, '0')}}), formOf({{"id", id}, {"csrf", otherCsrf}})}) {
        for (const char* path : {"/console/exchanges/ship", "/console/exchanges/refund", "/console/logout"}) {
            const WebAnswer a = c.postForm(path, form, cookie);
            EXPECT_EQ(a.status, 403) << path << " " << form;
        }
    }
    EXPECT_EQ(recordDetail(c, "p1", record)["status"], "待发货");
    // The exchange took 300 of the 500 eggs. A refund that slipped through would show 500 here.
    EXPECT_EQ(c.eggsOf("p1"), 200);
    EXPECT_EQ(c.audit().size(), auditBefore);
    EXPECT_EQ(c.get("/console/exchanges", cookie).status, 200);  // the refused logout ended nothing
}

// The name of prize 5 contains markup, which makes it the test case for values that come from the
// configuration. The search text covers values that come from the request.
TEST(ConsoleExchanges, TheQueueListsWaitingRecordsWithThePlayerAndEscapesEveryValue) {
    ConsoleService c;
    const std::string cookie = c.login();
    const int64_t cooker = c.exchangeFor("p1", 1, 500);
    const int64_t marked = c.exchangeFor("p2", 5, 60);
    const std::string page = pageWith(c, cookie);
    EXPECT_NE(page.find("id=\"exchange-" + std::to_string(cooker) + "\""), std::string::npos);
    EXPECT_NE(page.find("电饭煲"), std::string::npos);
    EXPECT_NE(page.find("设备 p1"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;耳机"), std::string::npos);
    // Finding the escaped form is not enough, because the same name could also appear raw
    // elsewhere on the page. No raw img tag may occur anywhere.
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("id=\"ship-" + std::to_string(marked) + "\""), std::string::npos);
    // A looked-up text comes back escaped too.
    const std::string players = c.get("/console/players?q=%22%3E%3Cscript%3Ex%3C%2Fscript%3E", cookie).body;
    // The query decodes to a quote, a closing bracket and a script element, which would break out
    // of a quoted attribute if echoed unchanged. That is why the check below also expects the
    // quote itself to be escaped.
    EXPECT_EQ(players.find("<script>x"), std::string::npos);
    EXPECT_NE(players.find("&quot;&gt;&lt;script&gt;x"), std::string::npos);
}

// Ships once and then tries everything that must no longer work: shipping again, refunding, and
// shipping ids that name no record. Status, send time, eggs, stock and audit rows are compared
// after each stage.
TEST(ConsoleExchanges, ShippingSetsTheStatusAndSendTimeTheGameShowsAndTouchesNoEggsOrStock) {
    ConsoleService c;
    const std::string cookie = c.login();
    const int64_t record = c.exchangeFor("p1", 1, 500);
    const std::string csrf = csrfOf(pageWith(c, cookie));
    // An hour between exchange and shipping, so a send time wrongly taken from the moment of the
    // exchange would differ from the expected one.
    c.svc.clock.advance(3600);
    const int64_t shippedAt = c.svc.clock.now();

    const WebAnswer a = c.postForm("/console/exchanges/ship",
                                   formOf({{"csrf", csrf}, {"id", std::to_string(record)}}), cookie);
    EXPECT_EQ(a.status, 303);
    EXPECT_EQ(a.location, "/console/exchanges?done=ship");
    const Json::Value detail = recordDetail(c, "p1", record);
    EXPECT_EQ(detail["status"], "已发货");
    // The offset is in seconds: 8 × 3600 gives the time at UTC+8, while the stored time and the
    // audit row carry the plain clock value.
    EXPECT_EQ(detail["send_time"], service::formatDateTime(shippedAt, 8 * 3600));
    EXPECT_EQ(c.eggsOf("p1"), 200);
    EXPECT_EQ(c.exchangedOf(1), 1);
    EXPECT_EQ(pageWith(c, cookie).find("exchange-" + std::to_string(record)), std::string::npos);

    // Pressed again: refused, nothing moves, one audit row only.
    c.svc.clock.advance(60);
    // The clock has moved a minute since the first press, so if this one rewrote the send time,
    // the comparison after it would fail.
    EXPECT_EQ(c.postForm("/console/exchanges/ship", formOf({{"csrf", csrf}, {"id", std::to_string(record)}}),
                         cookie)
                  .status,
              409);
    EXPECT_EQ(recordDetail(c, "p1", record)["send_time"], service::formatDateTime(shippedAt, 8 * 3600));
    EXPECT_EQ(c.postForm("/console/exchanges/refund",
                         formOf({{"csrf", csrf}, {"id", std::to_string(record)}}), cookie)
                  .status,
              409);
    EXPECT_EQ(c.eggsOf("p1"), 200);
    const auto log = c.audit();
    ASSERT_EQ(auditRowsOf(c, "exchange.ship"), 1u);
    EXPECT_EQ(auditRowsOf(c, "exchange.refund"), 0u);
    // The refused ship and refund came later, so the first press still being the newest row shows
    // that refusals are not logged as changes.
    EXPECT_EQ(log[0].action, "exchange.ship");
    EXPECT_EQ(log[0].operatorName, "alice");
    EXPECT_EQ(log[0].at, shippedAt);
    EXPECT_EQ(log[0].target, "exchange:" + std::to_string(record));
    // Compared as a whole string, so an added or renamed field fails too. The keys are in
    // alphabetical order, as jsoncpp keeps object members sorted, and a sent_at of 0 goes with a
    // record that has not been shipped.
    EXPECT_EQ(log[0].before, "{\"sent_at\":0,\"status\":\"待发货\"}");
    EXPECT_EQ(log[0].after, "{\"sent_at\":" + std::to_string(shippedAt) + ",\"status\":\"已发货\"}");

    // Zero, negative, not a number, a number without a record, and empty. Whether an id counts as
    // malformed or as not found is left open, so 400 and 404 both pass.
    for (const char* bad : {"0", "-1", "abc", "99999", ""}) {
        const int status =
            c.postForm("/console/exchanges/ship", formOf({{"csrf", csrf}, {"id", bad}}), cookie).status;
        EXPECT_TRUE(status == 400 || status == 404) << bad << " " << status;
    }
    EXPECT_EQ(auditRowsOf(c, "exchange.ship"), 1u);
}

// Prize 2 costs 100 eggs, so p1 is left with 150 of 250 and p2 with 0 of 100. One refund has to
// bring p1 back to 250 and free one unit, which is then followed through the audit row, the prizes
// page and the game's prize list.
TEST(ConsoleExchanges, ARefundGivesTheEggsAndTheStockBackOnceHoweverOftenItIsPressed) {
    ConsoleService c;
    const std::string cookie = c.login();
    // Prize 2 has 2 in stock: both taken, the prize is gone from the list.
    const int64_t first = c.exchangeFor("p1", 2, 250);
    c.exchangeFor("p2", 2, 100);
    EXPECT_EQ(c.exchangedOf(2), 2);
    EXPECT_EQ(c.eggsOf("p1"), 150);
    const std::string csrf = csrfOf(pageWith(c, cookie));

    // Sixteen presses at once, over separate connections: one refund.
    std::vector<std::thread> presses;
    // The counters are shared by sixteen threads and so have to be atomic. The threads only count,
    // and the comparisons run on the main thread after the join.
    std::atomic<int> redirected{0}, refused{0};
    for (int i = 0; i < 16; ++i)
        presses.emplace_back([&] {
            const int status = c.postForm("/console/exchanges/refund",
                                          formOf({{"csrf", csrf}, {"id", std::to_string(first)}}), cookie)
                                   .status;
            // Any other status is counted in neither group, so a server error or a lost connection
            // makes the totals below fall short of 1 + 15.
            if (status == 303)
                ++redirected;
            else if (status == 409)
                ++refused;
        });
    // The threads capture the console, token, cookie and counters by reference, so they must all
    // have finished before the results are read or the locals go out of scope.
    for (auto& t : presses) t.join();
    EXPECT_EQ(redirected.load(), 1);
    EXPECT_EQ(refused.load(), 15);
    // 150 + 100 = 250. A second refund getting through would make it 350, and p2's balance shows
    // that only the record's own player is paid.
    EXPECT_EQ(c.eggsOf("p1"), 250);
    EXPECT_EQ(c.eggsOf("p2"), 0);
    EXPECT_EQ(c.exchangedOf(2), 1);
    EXPECT_EQ(recordDetail(c, "p1", first)["status"], "已退款");
    EXPECT_EQ(recordDetail(c, "p1", first)["send_time"], "尚未发货");
    EXPECT_EQ(auditRowsOf(c, "exchange.refund"), 1u);
    const service::AuditEntry row = c.audit()[0];
    // p1 was the first device to appear and so holds account kv00000001. Before and after must
    // describe one consistent step: eggs 150 to 250 together with stock left 0 to 1.
    EXPECT_EQ(
        row.before,
        "{\"account\":\"kv00000001\",\"eggs\":150,\"sent_at\":0,\"status\":\"待发货\",\"stock_left\":0}");
    EXPECT_EQ(
        row.after,
        "{\"account\":\"kv00000001\",\"eggs\":250,\"sent_at\":0,\"status\":\"已退款\",\"stock_left\":1}");

    // The prizes page counts what the refund gave back: 2 offered, 1 held, 1 left.
    const std::string prizes = c.get("/console/prizes", cookie).body;
    const size_t row2 = prizes.find("<tr id=\"prize-2\">");
    // Stops the test here because substr with npos as its start would throw instead of reporting a
    // missing row.
    ASSERT_NE(row2, std::string::npos);
    // Cut down to this one table row, so that the cells looked for cannot be matched in another
    // prize's row.
    const std::string row2Html = prizes.substr(row2, prizes.find("</tr>", row2) - row2);
    EXPECT_NE(row2Html.find("name=\"stock\" min=\"0\" max=\"1000000\" value=\"2\"></td><td>1</td><td>1</td>"),
              std::string::npos)
        << row2Html;
    // The unit is back: the prize is listed again and can be exchanged once more.
    const Answer list = c.svc.post("GetPrizeList", infoOf("p1"));
    // Stays false if the prize is absent from the list, so a prize left out and a prize marked
    // invisible both fail.
    bool visible = false;
    for (const Json::Value& p : list.body()["prize_list"])
        if (p["id"].asInt() == 2) visible = p["visible"].asBool();
    EXPECT_TRUE(visible);
    Json::Value again = infoOf("p1");
    again["prize_id"] = 2;
    EXPECT_EQ(c.svc.post("ExchangePrize", again).body()["result"], 1);
    // 250 − 100 = 150: the refunded eggs are really spendable, and the new exchange costs the same
    // as the first.
    EXPECT_EQ(c.eggsOf("p1"), 150);
}

// Starts from 420 eggs, of which prize 1 takes 300, leaving the 120 that the page shows. The same
// 120 is checked again at the end, because setting and clearing the flag must not touch the
// balance.
TEST(ConsolePlayers, LookUpByAccountOrDeviceAndSetOrClearCheatWithAReason) {
    ConsoleService c;
    const std::string cookie = c.login();
    c.exchangeFor("dev-77", 1, 420);
    const std::string byDevice = c.get("/console/players?q=dev-77", cookie).body;
    EXPECT_NE(byDevice.find("kv00000001"), std::string::npos);
    EXPECT_NE(byDevice.find("<th>彩蛋</th><td>120</td>"), std::string::npos);
    EXPECT_NE(byDevice.find("电饭煲"), std::string::npos);
    const std::string byAccount = c.get("/console/players?q=kv00000001", cookie).body;
    EXPECT_NE(byAccount.find("设备</th><td>dev-77"), std::string::npos);
    EXPECT_EQ(c.get("/console/players?q=nobody", cookie).status, 404);

    const std::string csrf = csrfOf(byAccount);
    int64_t id = 0;
    // The form takes the numeric account id, not the kv name that the page shows, so it is read
    // from the store.
    c.svc.inspect([&](service::StoreTx& tx) { id = tx.accountByDevice("dev-77")->id; });
    auto cheatOf = [&] {
        bool cheat = false;
        c.svc.inspect([&](service::StoreTx& tx) { cheat = tx.accountByDevice("dev-77")->cheat; });
        return cheat;
    };
    // No reason, or one too long: refused, nothing changed.
    EXPECT_EQ(
        c.postForm("/console/players/cheat",
                   formOf({{"csrf", csrf}, {"account", std::to_string(id)}, {"cheat", "1"}, {"reason", ""}}),
                   cookie)
            .status,
        400);
    // One long reason of 201 characters, refused just like an empty one. The flag is read after
    // both, as a status alone would not show that nothing was saved.
    EXPECT_EQ(c.postForm("/console/players/cheat",
                         formOf({{"csrf", csrf},
                                 {"account", std::to_string(id)},
                                 {"cheat", "1"},
                                 {"reason", std::string(201, 'x')}}),
                         cookie)
                  .status,
              400);
    EXPECT_FALSE(cheatOf());
    EXPECT_EQ(c.postForm("/console/players/cheat",
                         formOf({{"csrf", csrf},
                                 {"account", std::to_string(id)},
                                 {"cheat", "1"},
                                 {"reason", "连续异常高额赢分"}}),
                         cookie)
                  .location,
              "/console/players?q=kv00000001&done=cheat");
    EXPECT_TRUE(cheatOf());
    EXPECT_EQ(c.audit()[0].action, "player.cheat.set");
    EXPECT_EQ(c.audit()[0].before, "{\"cheat\":false}");
    // The reason is kept only on the after side of the row, next to the new flag. Setting and
    // clearing have different action names, so they can be told apart without reading the JSON.
    EXPECT_EQ(c.audit()[0].after, "{\"cheat\":true,\"reason\":\"连续异常高额赢分\"}");
    EXPECT_EQ(c.postForm("/console/players/cheat",
                         formOf({{"csrf", csrf},
                                 {"account", std::to_string(id)},
                                 {"cheat", "0"},
                                 {"reason", "核实为正常玩家"}}),
                         cookie)
                  .status,
              303);
    EXPECT_FALSE(cheatOf());
    EXPECT_EQ(c.audit()[0].action, "player.cheat.clear");
    EXPECT_EQ(c.eggsOf("dev-77"), 120);
    // The audit page shows the rows, escaped.
    const std::string auditPage = c.get("/console/audit", cookie).body;
    EXPECT_NE(auditPage.find("player.cheat.set"), std::string::npos);
    EXPECT_NE(auditPage.find("{&quot;cheat&quot;:true"), std::string::npos);
}

// Runs the real service program, so it covers what the in-process tests cannot: command line
// options, the printed address, two listeners side by side and the exit status.
TEST(ConsoleBinary, TheServiceServesTheConsoleOnItsOwnAddressOnlyWhenAsked) {
    ScratchDir dir;
    {
        // The operator first, from the command line with the password on stdin.
        const std::string cmd = "printf 'correct horse battery\\n' | " KESTROVA_SERVICE_BINARY
                                " --add-operator alice --db " +
                                dir.path() + "s.db >/dev/null";
        // std::system returns 0 only if the shell command succeeded. That matters as a
        // precondition, because alice's login further down needs this row in the database.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string weak = "printf 'short\\n' | " KESTROVA_SERVICE_BINARY " --add-operator bob --db " +
                                 dir.path() + "s.db 2>/dev/null";
        EXPECT_NE(std::system(weak.c_str()), 0);
    }
    ServiceProcess plain(dir.path() + "s.db");
    ASSERT_GT(plain.port(), 0);
    // Stopped before the next process starts, as both open the same database file.
    plain.stop();

    // A bare port is on the loopback address.
    ServiceProcess proc(dir.path() + "s.db", {"--console-listen", "0"});
    ASSERT_GT(proc.port(), 0);
    const std::string line = proc.nextLine();
    // Port 0 lets the system choose a free port, so this printed line is how the test learns the
    // number. The check also proves that a bare port does not listen on other interfaces.
    ASSERT_EQ(line.rfind("console on 127.0.0.1:", 0), 0u) << line;
    // Takes what follows the last colon. atoi gives 0 if no number is there, which the next line
    // catches.
    const int port = std::atoi(line.c_str() + line.rfind(':') + 1);
    ASSERT_GT(port, 0);
    httplib::Client cli("127.0.0.1", port);
    // In this encoding a plus sign stands for a space, so this is the password piped in above. The
    // login also shows that the line break ending that input did not become part of the password.
    auto res = cli.Post("/console/login", "name=alice&password=correct+horse+battery",
                        "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    // Keeps the part before the first semicolon: a client sends back the name and value, not the
    // attributes.
    const std::string cookie =
        res->get_header_value("Set-Cookie").substr(0, res->get_header_value("Set-Cookie").find(';'));
    auto page = cli.Get("/console/exchanges", {{"Cookie", cookie}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("运营后台"), std::string::npos);
    // The game's port does not serve the console, nor the console's the game.
    httplib::Client game("127.0.0.1", proc.port());
    auto onGame = game.Get("/console/login");
    ASSERT_TRUE(onGame);
    EXPECT_EQ(onGame->status, 404);
    auto method = cli.Post("/TestService.svc/GetVersionAndNotice", "{}", "application/json");
    ASSERT_TRUE(method);
    EXPECT_EQ(method->status, 404);
    // Pictures give the console's listener a larger body limit; the game's port keeps its own. (Without
    // the token the console refuses the upload, so nothing is written.)
    const std::string pad(200 * 1024, 'x');
    auto bigOnGame =
        game.Post("/TestService.svc/GetVersionAndNotice", "{\"pad\":\"" + pad + "\"}", "application/json");
    ASSERT_TRUE(bigOnGame);
    EXPECT_EQ(bigOnGame->status, 413);
    auto bigOnConsole =
        cli.Post("/console/pictures", {{"Cookie", cookie}},
                 "--b\r\nContent-Disposition: form-data; name=\"pad\"\r\n\r\n" + pad + "\r\n--b--\r\n",
                 "multipart/form-data; boundary=b");
    ASSERT_TRUE(bigOnConsole);
    // 403 rather than 413 is the point: the body of just over 200 KiB, which the game's port
    // turned away, was accepted by this listener and got as far as the token check.
    EXPECT_EQ(bigOnConsole->status, 403);
    EXPECT_EQ(proc.stop(), 0);
}

// The eggs add up by hand: p1 has 500 − 300 = 200, p2 gets its 100 back, and p3 has 250 − 100 =
// 150. Changes are made on two different days so that the daily rows can be told apart from the
// totals.
TEST(ConsoleDashboard, FiguresCountWhatTheStoreHoldsAndARefundedExchangeIsNotCounted) {
    ConsoleService c;
    const int64_t kept = c.exchangeFor("p1", 1, 500);  // 300 eggs, made on day 0
    c.svc.clock.advance(86400);
    const std::string cookie = c.login();
    const int64_t refunded = c.exchangeFor("p2", 2, 100);
    c.exchangeFor("p3", 2, 250);
    const std::string csrf = csrfOf(pageWith(c, cookie));
    ASSERT_EQ(c.postForm("/console/exchanges/refund",
                         formOf({{"csrf", csrf}, {"id", std::to_string(refunded)}}), cookie)
                  .status,
              303);
    ASSERT_EQ(
        c.postForm("/console/exchanges/ship", formOf({{"csrf", csrf}, {"id", std::to_string(kept)}}), cookie)
            .status,
        303);
    // Sets the flag directly in the store, since only the dashboard's count matters here. The
    // whole account is read, changed and saved within one write, so its other fields stay as they
    // were.
    c.svc.store->write([](service::StoreTx& tx) {
        service::Account a = *tx.accountByDevice("p3");
        a.cheat = true;
        tx.saveAccount(a);
    });

    const std::string page = c.get("/console/dashboard", cookie).body;
    // Returns the text between the element's opening tag and the next tag. An id that is not on
    // the page gives "missing", so the failed comparison names the problem instead of throwing.
    auto figure = [&](const std::string& id) {
        const std::string marker = "id=\"" + id + "\">";
        const size_t at = page.find(marker);
        return at == std::string::npos
                   ? std::string("missing")
                   : page.substr(at + marker.size(), page.find('<', at) - at - marker.size());
    };
    EXPECT_EQ(figure("accounts"), "3");
    EXPECT_EQ(figure("new-today"), "2");
    EXPECT_EQ(figure("flagged"), "1");
    EXPECT_EQ(figure("waiting"), "1");           // p3's; p1's shipped, p2's refunded
    EXPECT_EQ(figure("eggs-held"), "450");       // p1 200, p2 its 100 back, p3 150
    EXPECT_EQ(figure("eggs-exchanged"), "400");  // 300 + 100, the refund not counted
    EXPECT_EQ(figure("pool-eggs"), "1000");
    // The cells are the day, new accounts, exchanges and eggs exchanged. The second day has two
    // new accounts but one exchange of 100, because p2's refunded one is left out there as well.
    EXPECT_NE(page.find("<td>2030-06-01</td><td>1</td><td>1</td><td>300</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>2030-06-02</td><td>2</td><td>1</td><td>100</td>"), std::string::npos);
    EXPECT_NE(page.find("href=\"/console/players?q=kv00000003\""), std::string::npos);
    EXPECT_NE(page.find("<svg id=\"chart\""), std::string::npos);
    EXPECT_EQ(c.get("/console/", cookie).location, "/console/dashboard");
}

namespace {

// noticeId is the notice the device says it already holds. The answer contains a notice only when
// the current one is different, so tests pass an old or empty id to receive it.
Json::Value gameMain(ConsoleService& c, const std::string& device, const std::string& noticeId) {
    Json::Value body = classicReport(device, 1000);
    body["classic"]["notice_id"] = noticeId;
    const Answer a = c.svc.post("GetGameMain", body);
    EXPECT_EQ(a.status, 200);
    return a.body();
}

}  // namespace

// Follows one publication to each place it must reach: the sync answer, the start-up answer, the
// console page, the audit log and a service object built later on the same store.
TEST(ConsoleNotices, APublishedNoticeIsInTheNextSyncAnswerAndTheStartUpNotice) {
    ConsoleService c;
    const std::string cookie = c.login();
    c.svc.post("GetVersionAndNotice", infoOf("p1"));
    EXPECT_EQ(gameMain(c, "p1", "")["notice"]["id"], "t-1");
    const std::string page = c.get("/console/notices", cookie).body;
    EXPECT_NE(page.find("欢迎光临，祝您游戏愉快！"), std::string::npos);
    EXPECT_NE(page.find("fill=\"#00ff00\""), std::string::npos);

    const WebAnswer posted = c.postForm("/console/notices",
                                        formOf({{"csrf", csrfOf(page)},
                                                {"ticker", "#ff8000 新春活动<b>开始</b>\r\n\r\n恭喜发财\n"},
                                                {"show", "1"},
                                                {"content", "今晚维护"}}),
                                        cookie);
    ASSERT_EQ(posted.status, 303);
    const Json::Value notice = gameMain(c, "p1", "t-1")["notice"];
    ASSERT_TRUE(notice.isObject());
    EXPECT_NE(notice["id"].asString(), "t-1");
    // Two entries from the posted text: the empty line in the middle and the line break at the end
    // add none, and the carriage returns do not end up in the text.
    ASSERT_EQ(notice["detail"].size(), 2u);
    // The game gets the text exactly as typed, tags included. Escaping belongs to the console's
    // HTML page, which is checked further down.
    EXPECT_EQ(notice["detail"][0]["chars"], "新春活动<b>开始</b>");
    // #ff8000 splits into 0xff = 255, 0x80 = 128 and 0x00 = 0. The second line names no colour and
    // gets full green.
    EXPECT_EQ(notice["detail"][0]["color"]["r"], 255);
    EXPECT_EQ(notice["detail"][0]["color"]["g"], 128);
    EXPECT_EQ(notice["detail"][0]["color"]["b"], 0);
    EXPECT_EQ(notice["detail"][1]["chars"], "恭喜发财");
    EXPECT_EQ(notice["detail"][1]["color"]["g"], 255);
    // A device that holds it already is not sent it again.
    EXPECT_FALSE(gameMain(c, "p1", notice["id"].asString()).isMember("notice"));
    const Answer start = c.svc.post("GetVersionAndNotice", infoOf("p1"));
    EXPECT_EQ(start.body()["notice"]["show"], 1);
    EXPECT_EQ(start.body()["notice"]["content"], "今晚维护");

    const std::string shown = c.get("/console/notices", cookie).body;
    EXPECT_NE(shown.find("新春活动&lt;b&gt;开始&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(shown.find("<b>开始"), std::string::npos);
    EXPECT_NE(shown.find("fill=\"#ff8000\""), std::string::npos);
    const service::AuditEntry row = c.audit()[0];
    EXPECT_EQ(row.action, "notices.publish");
    EXPECT_NE(row.before.find("\"t-1\""), std::string::npos);
    EXPECT_NE(row.after.find(notice["id"].asString()), std::string::npos);

    // A restarted service shows what was published; an unreadable saved value leaves the config's.
    service::GameService again(c.svc.config, *c.svc.store, c.svc.clock);
    // A new GameService starts with the configured notice, and only restoreNotices puts the saved
    // one in its place. The check before that call shows that the restored id really came from the
    // store.
    EXPECT_EQ(again.notices()->ticker["id"], "t-1");
    service::restoreNotices(*c.svc.store, again);
    EXPECT_EQ(again.notices()->ticker["id"], notice["id"]);
    EXPECT_EQ(again.notices()->content, "今晚维护");
    // Cut off in the middle of the array, so it cannot be parsed. The restore must neither throw
    // nor leave a half-read notice behind.
    c.svc.store->write([](service::StoreTx& tx) { tx.saveSetting("notices", "{\"ticker\": [1, 2", 0); });
    service::GameService third(c.svc.config, *c.svc.store, c.svc.clock);
    service::restoreNotices(*c.svc.store, third);
    EXPECT_EQ(third.notices()->ticker["id"], "t-1");
}

TEST(ConsoleNotices, MalformedNoticesAreRefusedAndChangeNothing) {
    ConsoleService c;
    const std::string cookie = c.login();
    const std::string csrf = csrfOf(c.get("/console/notices", cookie).body);
    std::string many;
    for (int i = 0; i < 21; ++i) many += "第" + std::to_string(i) + "条\n";
    const size_t auditBefore = c.audit().size();
    // Each input breaks a single rule, and why is a piece of the message expected for it. This
    // ensures that the refusal happened for the intended reason and not for some other one.
    struct Case {
        std::string ticker, content, why;
    };
    for (const Case& k : std::vector<Case>{{"#ff00 短颜色", "", "颜色"},
                                           {"#gg0000 坏颜色", "", "颜色"},
                                           {"#ff0000没有空格", "", "颜色"},
                                           {many, "", "最多 20 条"},
                                           {std::string(101, 'x'), "", "最多 100 字"},
                                           {"带\x01控制字符", "", "控制字符"},
                                           {"正常", std::string(501, 'y'), "最多 500 字"}}) {
        const WebAnswer a =
            c.postForm("/console/notices",
                       formOf({{"csrf", csrf}, {"ticker", k.ticker}, {"content", k.content}}), cookie);
        EXPECT_EQ(a.status, 400) << k.why;
        EXPECT_NE(a.body.find(k.why), std::string::npos) << k.why;
    }
    EXPECT_EQ(c.svc.game->notices()->ticker["id"], "t-1");
    EXPECT_EQ(c.audit().size(), auditBefore);
    // 100 characters of Chinese are within the limit (characters, not bytes).
    std::string hundred;
    // Each of these characters takes 3 bytes in UTF-8, so the text is 300 bytes long and would be
    // refused by a limit counted in bytes.
    for (int i = 0; i < 100; ++i) hundred += "字";
    EXPECT_EQ(c.postForm("/console/notices", formOf({{"csrf", csrf}, {"ticker", hundred}}), cookie).status,
              303);
    EXPECT_EQ(c.svc.game->notices()->ticker["detail"][0]["chars"], hundred);
    // An empty ticker publishes none: the devices keep what they show.
    EXPECT_EQ(c.postForm("/console/notices", formOf({{"csrf", csrf}, {"ticker", ""}}), cookie).status, 303);
    // Null, not an empty list: the service then has no ticker to send, and even a device that
    // reports no notice id gets none.
    EXPECT_TRUE(c.svc.game->notices()->ticker.isNull());
    EXPECT_FALSE(gameMain(c, "p9", "")["notice"].isObject());
}

// m1 reports first and so gets account kv00000001, but m2 has the higher score. The expected
// ranking is therefore the reverse of the order of arrival, which a list without sorting would
// fail.
TEST(ConsoleMatches, ListsTheMatchesAroundNowWithTheirEntrantsAndARanking) {
    ConsoleService c;
    c.svc.clock.set(kNoon + 60);
    const std::string cookie = c.login();
    ASSERT_EQ(c.svc.post("GetGameTaskMatch", matchReport("m1", 7, 1000, 50)).status, 200);
    ASSERT_EQ(c.svc.post("GetGameTaskMatch", matchReport("m2", 7, 1000, 300)).status, 200);
    const std::string list = c.get("/console/matches", cookie).body;
    EXPECT_NE(
        list.find(
            "<td>7</td><td>练习赛</td><td>2030-06-01 12:00:00</td><td>2030-06-01 13:00:00</td><td>进行中</td>"
            "<td>2</td>"),
        std::string::npos);
    const std::string ranking = c.get("/console/matches?id=7", cookie).body;
    const size_t first = ranking.find("<td>1</td><td>kv00000002</td><td>300</td>");
    const size_t second = ranking.find("<td>2</td><td>kv00000001</td><td>50</td>");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    // Both positions are in the same page, so the smaller one is the row shown higher up. The two
    // checks above make sure that neither is npos.
    EXPECT_LT(first, second);
    EXPECT_EQ(c.get("/console/matches?id=999999", cookie).status, 404);
    // Exactly the end time: at 13:00:00 the match already counts as over, so its last open second
    // is 12:59:59.
    c.svc.clock.set(kNoon + 3600);
    EXPECT_NE(c.get("/console/matches", cookie).body.find("<td>2030-06-01 13:00:00</td><td>已结束</td>"),
              std::string::npos);
}

// Both oversized forms carry a valid token and a refundable record, so if either got through, the
// eggs and the audit log would show it.
TEST(ConsoleHttp, TheHttpLayersLimitsHoldOnTheConsolesPort) {
    ConsoleService c;
    const std::string cookie = c.login();
    const int64_t record = c.exchangeFor("p1", 1, 500);
    const std::string csrf = csrfOf(pageWith(c, cookie));
    // A form past the game port's body limit is refused (only a picture may be larger), and one past
    // the console listener's limit before the console sees it.
    const WebAnswer big = c.postForm(
        "/console/exchanges/refund",
        formOf({{"csrf", csrf}, {"id", std::to_string(record)}, {"pad", std::string(70 * 1024, 'x')}}),
        cookie);
    EXPECT_EQ(big.status, 413);
    const WebAnswer huge = c.postForm("/console/exchanges/refund",
                                      formOf({{"csrf", csrf},
                                              {"id", std::to_string(record)},
                                              {"pad", std::string(service::kConsoleBodyLimit, 'x')}}),
                                      cookie);
    // The padding alone equals the listener's limit, and the other fields push the body over it.
    EXPECT_EQ(huge.status, 413);
    EXPECT_EQ(c.eggsOf("p1"), 200);
    RawConnection raw(c.port);
    ASSERT_TRUE(raw.ok());
    // Written over a raw connection to control the exact bytes sent. The 9000-character header
    // line is refused with 431, the status for request header fields that are too large.
    raw.send("GET /console/login HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(9000, 'y') + "\r\n\r\n");
    EXPECT_EQ(statusOf(raw.readAnswer()), 431);
    EXPECT_EQ(auditRowsOf(c, "exchange.refund"), 0u);
}

// Both players go through the same steps and then part: one is cleared and may spend, the other
// loses the frozen eggs to the pool. Each has 450 − 50 = 400 eggs when the flag is set.
TEST(ConsolePlayers, PoolEggsOfAFlaggedAccountAreFrozenUntilReleasedOrVoided) {
    ConsoleService c;
    const std::string cookie = c.login();
    const std::string csrf = csrfOf(c.get("/console/players", cookie).body);
    // Two players each win 450 eggs in the pool (9 units on apple at ratio 10, a big apple) and
    // exchange a 50-egg prize; then both are flagged.
    const std::vector<int> apple = {9, 0, 0, 0, 0, 0, 0, 0};
    std::map<std::string, int64_t> ids;
    for (const char* device : {"keeper", "voided"}) {
        ASSERT_EQ(c.svc.post("LotteryPool", poolStart(device, apple, 10, {0})).body()["status"], 0);
        Json::Value ex = infoOf(device);
        ex["prize_id"] = 5;
        ASSERT_EQ(c.svc.post("ExchangePrize", ex).body()["result"], 1);
        c.svc.inspect([&](service::StoreTx& tx) { ids[device] = tx.accountByDevice(device)->id; });
        // The flag comes after the 50-egg exchange, not before. All of the player's eggs were won
        // in the pool, so a flagged account would have had this exchange refused too.
        ASSERT_EQ(c.postForm("/console/players/cheat",
                             formOf({{"csrf", csrf},
                                     {"account", std::to_string(ids[device])},
                                     {"cheat", "1"},
                                     {"reason", "奖池赢分异常"}}),
                             cookie)
                      .status,
                  303);
    }
    auto exchange = [&](const char* device, int prize) {
        Json::Value ex = infoOf(device);
        ex["prize_id"] = prize;
        return c.svc.post("ExchangePrize", ex).body();
    };
    // 400 eggs left, all won in the pool: frozen, so the 300-egg prize is refused.
    const Json::Value refused = exchange("keeper", 1);
    EXPECT_EQ(refused["result"], 0);
    EXPECT_EQ(refused["content"], "账号异常，部分彩蛋已冻结，无法兑换该奖品");
    EXPECT_EQ(c.eggsOf("keeper"), 400);
    // The queue and the player page show the flag and what is frozen.
    EXPECT_NE(c.get("/console/exchanges", cookie).body.find("作弊标记，冻结彩蛋 400"), std::string::npos);
    EXPECT_NE(c.get("/console/players?q=keeper", cookie).body.find("<span id=\"frozen\">400</span>"),
              std::string::npos);

    // Released: the flag cleared, the eggs can be spent.
    ASSERT_EQ(c.postForm("/console/players/cheat",
                         formOf({{"csrf", csrf},
                                 {"account", std::to_string(ids["keeper"])},
                                 {"cheat", "0"},
                                 {"reason", "核实为正常玩家"}}),
                         cookie)
                  .status,
              303);
    EXPECT_EQ(exchange("keeper", 1)["result"], 1);

    // Voided: the frozen eggs go back into the pool, once, with an audit row.
    int64_t poolBefore = 0;
    // Read right before voiding, since the rounds played above have already moved the pool. The
    // check below can then expect exactly 400 more.
    c.svc.inspect([&](service::StoreTx& tx) { poolBefore = tx.pool()->eggs; });
    const std::string voidForm =
        formOf({{"csrf", csrf}, {"account", std::to_string(ids["voided"])}, {"reason", "伪造的奖池局"}});
    EXPECT_EQ(c.postForm("/console/players/void",
                         formOf({{"csrf", csrf}, {"account", std::to_string(ids["voided"])}}), cookie)
                  .status,
              400);  // no reason
    EXPECT_EQ(c.postForm("/console/players/void", voidForm, cookie).status, 303);
    // The first void leaves nothing frozen, so repeating the same form gets 409 and the pool is
    // not paid twice.
    EXPECT_EQ(c.postForm("/console/players/void", voidForm, cookie).status, 409);
    EXPECT_EQ(c.eggsOf("voided"), 0);
    c.svc.inspect([&](service::StoreTx& tx) { EXPECT_EQ(tx.pool()->eggs, poolBefore + 400); });
    const service::AuditEntry row = c.audit()[0];
    EXPECT_EQ(row.action, "player.eggs.void");
    // pool_score is the full 450 won, while eggs is the 400 still there, because 50 were spent on
    // the prize. Only what is left can go back to the pool.
    EXPECT_EQ(row.before, "{\"eggs\":400,\"pool\":" + std::to_string(poolBefore) + ",\"pool_score\":450}");
    // A forged void of an honest account moves nothing.
    c.svc.post("GetVersionAndNotice", infoOf("honest"));
    int64_t honest = 0;
    c.svc.inspect([&](service::StoreTx& tx) { honest = tx.accountByDevice("honest")->id; });
    // This account has no flag and no pool winnings. The token and the reason are fine, so the
    // refusal comes from the state of the account.
    EXPECT_EQ(
        c.postForm("/console/players/void",
                   formOf({{"csrf", csrf}, {"account", std::to_string(honest)}, {"reason", "x"}}), cookie)
            .status,
        409);
}

TEST(ConsoleOperators, ANewPasswordOrRemovalEndsTheOperatorsSessions) {
    ConsoleService c;
    // bob gets the password that login() uses by default, so that c.login("bob") works without
    // passing one.
    service::addOperator(*c.svc.store, "bob", kOperatorPassword, c.svc.clock.now());
    const std::string before = c.login();
    const std::string other = c.login("bob");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(other.empty());
    // What --add-operator does for a name that exists: the password reset.
    service::addOperator(*c.svc.store, "alice", "a brand new password", c.svc.clock.now());
    EXPECT_EQ(c.get("/console/exchanges", before).status, 303);  // to the login page
    EXPECT_TRUE(c.login().empty());                              // the old password
    const std::string after = c.login("alice", "a brand new password");
    EXPECT_FALSE(after.empty());
    EXPECT_EQ(c.get("/console/exchanges", other).status, 200);  // bob's login is his own
    // Index 1, because the logins after the reset have put one newer row on top.
    EXPECT_EQ(c.audit()[1].action, "operator.password");

    // What --remove-operator does.
    EXPECT_TRUE(service::removeOperator(*c.svc.store, "bob", c.svc.clock.now()));
    // The second call finds no bob and returns false, so a caller can tell a removal from a name
    // that was not there.
    EXPECT_FALSE(service::removeOperator(*c.svc.store, "bob", c.svc.clock.now()));
    EXPECT_EQ(c.get("/console/exchanges", other).status, 303);
    EXPECT_TRUE(c.login("bob").empty());
    // Still the newest row, which shows that neither the second removal nor bob's refused login
    // wrote one.
    EXPECT_EQ(c.audit()[0].action, "operator.remove");
}

// Works from the HTML as an operator's browser would: it finds the row of the other session, sends
// that row's value back, and then checks which of the two cookies still works.
TEST(ConsoleOperators, TheSessionsPageListsLiveLoginsAndEndsOne) {
    ConsoleService c;
    const std::string mine = c.login();
    const std::string stolen = c.login();  // say, a laptop left logged in
    const std::string page = c.get("/console/sessions", mine).body;
    const std::string csrf = csrfOf(page);
    // Two rows of alice, one of them this login.
    size_t rows = 0;
    for (size_t at = page.find("<td>alice</td>"); at != std::string::npos;
         at = page.find("<td>alice</td>", at + 1))
        ++rows;
    EXPECT_EQ(rows, 2u);
    EXPECT_NE(page.find("当前登录"), std::string::npos);
    // End the other one: the row without the marker.
    std::string hash;
    for (size_t row = page.find("<tr><td>alice"); row != std::string::npos;
         row = page.find("<tr><td>alice", row + 1)) {
        const std::string html = page.substr(row, page.find("</tr>", row) - row);
        // The text searched for is 22 characters long, which is the offset used below to reach the
        // value. Changing this attribute text in the page means changing both.
        const size_t value = html.find("name=\"session\" value=\"");
        if (html.find("当前登录") == std::string::npos && value != std::string::npos)
            hash = html.substr(value + 22, 64);
    }
    // Without a complete value the posts below would name no session, and the test would fail far
    // from the cause.
    ASSERT_EQ(hash.size(), 64u);
    EXPECT_EQ(c.postForm("/console/sessions/end", formOf({{"csrf", csrf}, {"session", hash}}), mine).location,
              "/console/sessions");
    EXPECT_EQ(c.get("/console/exchanges", stolen).status, 303);
    EXPECT_EQ(c.get("/console/exchanges", mine).status, 200);
    // The session has already been ended, so the same valid form now gets 404 instead of reporting
    // success again.
    EXPECT_EQ(c.postForm("/console/sessions/end", formOf({{"csrf", csrf}, {"session", hash}}), mine).status,
              404);
    EXPECT_EQ(c.audit()[0].action, "operator.session.end");
    // Without the token nothing is ended.
    EXPECT_EQ(c.postForm("/console/sessions/end", formOf({{"session", hash}}), mine).status, 403);
}

// The exit status is what a script calling the program relies on: zero when the name was removed,
// anything else when there was none to remove.
TEST(ConsoleBinary, RemoveOperatorRemovesANameThatExistsAndSaysSoOtherwise) {
    ScratchDir dir;
    const std::string db = dir.path() + "s.db";
    ASSERT_EQ(std::system(("printf 'correct horse battery\\n' | " KESTROVA_SERVICE_BINARY
                           " --add-operator alice --db " +
                           db + " >/dev/null")
                              .c_str()),
              0);
    EXPECT_EQ(
        std::system((KESTROVA_SERVICE_BINARY " --remove-operator alice --db " + db + " >/dev/null").c_str()),
        0);
    // Exactly the same command as before, so the only difference is that alice is already gone.
    EXPECT_NE(
        std::system((KESTROVA_SERVICE_BINARY " --remove-operator alice --db " + db + " 2>/dev/null").c_str()),
        0);
}
