// The service's answers to the play table as typed values: what each well-formed answer decodes to,
// what a malformed one leaves empty, and, on a live table, that a malformed answer of each kind
// changes no figure, no stake and no status.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <sstream>

#include "bridge/ServiceDownload.h"
#include "core/GameData.h"
#include "online/TableAnswers.h"
#include "tests/online/table/TableFixture.h"

namespace table_test {
namespace {

using namespace TableAnswers;

// An empty optional prints as "-", so an expectation can tell a missing figure from a real 0. The
// boolalpha flag matters for the one optional flag, won, which prints as won=true, while a number
// such as egg prints unchanged as egg=41.
template <class T>
std::string opt(const std::optional<T>& v) {
    if (!v) return "-";
    std::ostringstream out;
    out << std::boolalpha << *v;
    return out.str();
}

// A null value prints as "-". Anything else prints the first character of its JSON text, so the
// clock string "2026-12-23 20:00:00" is reduced to a single quote mark and an object to an opening
// brace.
std::string json(const Json::Value& v) {
    return v.isNull() ? "-" : v.toStyledString().substr(0, 1);  // the kind is enough: '{', '"', '5' ...
}

std::string notice(const NoticeAndOdds& n) {
    return "notice=" + json(n.notice) + " odds=" + json(n.odds);
}

// The text is printed along with the closed state, so a row also pins down the wording the player
// would get, including the default used when the service sends an empty msg.
std::string closed(const std::optional<PoolClosed>& c) {
    return c ? "closed=" + c->text : "open";
}

// One line per decoded value, every member in a fixed order, so a row's expectation is written out.
std::string describe(const std::string& kind, const Json::Value& answer) {
    // A kind that matches no branch leaves the stream empty, so a mistyped kind in a row fails
    // against its expectation instead of passing unnoticed.
    std::ostringstream out;
    if (kind == "classic") {
        const ClassicReport r = classicReport(answer);
        // The offered flag is printed apart from the restore itself because the two can differ: a
        // restore whose coin is the text "5" gives offered=1 and no restore part at all.
        out << (r.hasBody ? "body" : "nobody") << " egg=" << opt(r.egg) << " " << notice(r.noticeOdds)
            << " gen=" << opt(r.saveGen) << " offered=" << r.restoreOffered;
        // One element is sampled from each counter array, at a different index each time, so a
        // shifted or swapped array shows. In ClassicWithEverything, earn_coin 1 to 8 gives 8 at
        // index 7, bet_coin gives 9 at index 3, and the nub of 2 lands at index 6 of eventNub,
        // which makes 1196/8/9/2/5/12/2026-12-23.
        if (r.restore)
            out << " restore=" << r.restore->coin << "/" << r.restore->earnCoin[7] << "/"
                << r.restore->betCoin[3] << "/" << r.restore->eventNub[6] << "/" << r.restore->thanSizeCoin
                << "/" << r.restore->start << "/" << r.restore->clientTime;
        // Here cheat is streamed without boolalpha and prints as 0 or 1, unlike the flags that go
        // through opt. The rows expect a bonus of -3 and a cheat given as the number 1 to come out
        // as 0.
        out << " bonus=" << r.loginBonus << " cheat=" << r.cheat << " time=" << json(r.clientTime);
    } else if (kind == "match") {
        // Gold and score are optional because an answer with is_change false must hide them even
        // when it carries numbers: match_gold 9000 then prints as gold=-. A status of the wrong
        // kind reads as 0.
        const MatchReport r = matchReport(answer);
        out << (r.hasBody ? "body" : "nobody") << " " << notice(r.noticeOdds) << " gold=" << opt(r.matchGold)
            << " score=" << opt(r.score) << " cheat=" << r.cheat << " status=" << r.status
            << " time=" << json(r.clientTime);
    } else if (kind == "goods") {
        out << "claimable=" << goodsCheck(answer).claimable;
    } else if (kind == "init") {
        // Closed needs a power object whose status is false. A power of another kind, such as the
        // text "x", leaves the pool open, and so does an answer without one.
        const PoolInit r = poolInit(answer);
        out << (r.hasBody ? "body" : "nobody") << " " << notice(r.noticeOdds) << " cheat=" << r.cheat << " "
            << closed(r.closed) << " ticket=" << opt(r.ticket) << " egg=" << opt(r.egg)
            << " pool=" << opt(r.pool);
    } else if (kind == "start") {
        // Status falls back to 1 here, not to 0 as in the match report. The accepted start carries
        // 0, so a missing body or a status such as [0] must not be mistaken for an acceptance.
        const PoolStart r = poolStart(answer);
        out << (r.hasBody ? "body" : "nobody") << " " << notice(r.noticeOdds) << " " << closed(r.closed)
            << " ticket=" << opt(r.ticket) << " egg=" << opt(r.egg) << " pool=" << opt(r.pool)
            << " ratio=" << opt(r.ratio) << " status=" << r.status;
    } else if (kind == "guess") {
        // Won and nub are optional so that an unreadable guess is neither a win nor a loss. A
        // status given as the number 1 prints as won=-, not as won=true.
        const PoolGuess r = poolGuess(answer);
        out << (r.hasBody ? "body" : "nobody") << " egg=" << opt(r.egg) << " pool=" << opt(r.pool)
            << " ratio=" << opt(r.ratio) << " won=" << opt(r.won) << " nub=" << opt(r.nub);
    }
    return out.str();
}

// One row of the decoding table. The name becomes the test's suffix, so it must be unique and made
// of letters, digits or underscores. The kind picks the branch in describe, and expected must
// match that branch's output character for character, spaces included.
struct DecodeCase {
    const char* name;
    const char* kind;
    const char* text;
    const char* expected;
};

// This suite needs neither a table nor a service: it takes plain rows and calls the decoders
// directly.
class DecodedAnswer : public ::testing::TestWithParam<DecodeCase> {};

// Text that does not parse takes the same path as good text, so the decoders must cope with
// whatever parse hands back for it. The raw answer is added to the failure message because the
// printed line alone does not show what was sent.
TEST_P(DecodedAnswer, HoldsWhatTheAnswerSaysAndNothingElse) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(describe(c.kind, ServiceAnswer::parse(c.text)), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodedAnswer,
    ::testing::Values(
        // Answers as the service sends them.
        DecodeCase{
            "ClassicWithEverything", "classic",
            R"({"Body":{"egg":41,"notice":{"id":"3"},"odds":{"id":"7"},"save_gen":7,"restore":{"coin":1196,)"
            R"("earn_coin":[1,2,3,4,5,6,7,8],"bet_coin":[0,0,0,9,0,0,0,0],"start":12,"thansize":{"earn_coin":5},)"
            R"("evt":{"xiaomao":{"nub":2}},"client_time":"2026-12-23"},"login_bonus":200,"cheat":true},)"
            R"("ClientTime":"2026-12-23 20:00:00"})",
            "body egg=41 notice={ odds={ gen=7 offered=1 restore=1196/8/9/2/5/12/2026-12-23 bonus=200 "
            "cheat=1 time=\""},
        DecodeCase{"MatchChanged", "match",
                   R"({"Body":{"match":{"is_change":true,"match_gold":9000,"score":12},"status":2}})",
                   "body notice=- odds=- gold=9000 score=12 cheat=0 status=2 time=-"},
        DecodeCase{"MatchUnchangedKeepsItsFigures", "match",
                   R"({"Body":{"match":{"is_change":false,"match_gold":9000,"score":12},"status":1}})",
                   "body notice=- odds=- gold=- score=- cheat=0 status=1 time=-"},
        DecodeCase{"GoodsWaiting", "goods", R"({"Body":{"result":1}})", "claimable=1"},
        DecodeCase{"PoolInitOpen", "init",
                   R"({"Body":{"ticket":100,"egg":20,"pool":3000,"power":{"status":true},"cheat":false}})",
                   "body notice=- odds=- cheat=0 open ticket=100 egg=20 pool=3000"},
        DecodeCase{"PoolInitClosedWithItsText", "init",
                   R"({"Body":{"ticket":100,"power":{"status":false,"msg":"维护中"}}})",
                   "body notice=- odds=- cheat=0 closed=维护中 ticket=100 egg=- pool=-"},
        DecodeCase{"PoolStartAccepted", "start",
                   R"({"Body":{"status":0,"ticket":98,"egg":5,"pool":9,"ratio":1}})",
                   "body notice=- odds=- open ticket=98 egg=5 pool=9 ratio=1 status=0"},
        DecodeCase{"PoolStartClosedWithEmptyText", "start",
                   R"({"Body":{"power":{"status":false,"msg":""},"ratio":1}})",
                   "body notice=- odds=- closed=彩池模式暂未开放，请稍后再来！ ticket=- egg=- pool=- ratio=1 "
                   "status=1"},
        DecodeCase{"PoolGuessWon", "guess",
                   R"({"Body":{"egg":77,"pool":88,"guess":{"status":true,"nub":14}}})",
                   "body egg=77 pool=88 ratio=- won=true nub=14"},
        // Malformed answers: each member of another kind is left empty.
        DecodeCase{"UnparsableClassic", "classic", R"({"Body":{"egg":)",
                   "nobody egg=- notice=- odds=- gen=- offered=0 bonus=0 cheat=0 time=-"},
        DecodeCase{"ClassicBodyIsAnArray", "classic", R"({"Body":[1,2],"ClientTime":"2026-12-23 20:00:00"})",
                   "nobody egg=- notice=- odds=- gen=- offered=0 bonus=0 cheat=0 time=\""},
        DecodeCase{
            "ClassicMembersOfWrongKinds", "classic",
            R"({"Body":{"egg":"41","save_gen":"7","restore":{"coin":"5"},"login_bonus":-3,"cheat":1}})",
            "body egg=- notice=- odds=- gen=- offered=1 bonus=0 cheat=0 time=-"},
        // Counters of the wrong shape inside a good restore are zero; the coins still come back.
        DecodeCase{
            "RestoreWithCountersOfWrongShapes", "classic",
            R"({"Body":{"save_gen":9,"restore":{"coin":1196,"earn_coin":{"a":1},"bet_coin":[0,0,0,"9"],)"
            R"("evt":5,"thansize":[1],"start":"12","client_time":3}}})",
            "body egg=- notice=- odds=- gen=9 offered=1 restore=1196/0/0/0/0/0/ bonus=0 cheat=0 time=-"},
        DecodeCase{"MatchIsNotAnObject", "match", R"({"Body":{"match":5,"status":"2","cheat":"true"}})",
                   "body notice=- odds=- gold=- score=- cheat=0 status=0 time=-"},
        DecodeCase{"MatchChangeAsText", "match",
                   R"({"Body":{"match":{"is_change":"true","match_gold":9000}}})",
                   "body notice=- odds=- gold=- score=- cheat=0 status=0 time=-"},
        DecodeCase{"GoodsResultAsText", "goods", R"({"Body":{"result":"1"}})", "claimable=0"},
        DecodeCase{"GoodsAnswerIsAString", "goods", R"("Body")", "claimable=0"},
        DecodeCase{"PoolInitPowerIsText", "init",
                   R"({"Body":{"power":"x","ticket":"100","egg":[20],"pool":{}}})",
                   "body notice=- odds=- cheat=0 open ticket=- egg=- pool=-"},
        DecodeCase{"PoolStartStatusOfWrongKind", "start",
                   R"({"Body":{"status":[0],"ticket":"1000","ratio":"9"}})",
                   "body notice=- odds=- open ticket=- egg=- pool=- ratio=- status=1"},
        DecodeCase{"PoolStartWithoutBody", "start", R"({"Error":{"status":400}})",
                   "nobody notice=- odds=- open ticket=- egg=- pool=- ratio=- status=1"},
        DecodeCase{"PoolGuessIsNotAnObject", "guess", R"({"Body":{"guess":true,"egg":"77"}})",
                   "body egg=- pool=- ratio=- won=- nub=-"},
        DecodeCase{"PoolGuessStatusAsNumber", "guess", R"({"Body":{"guess":{"status":1,"nub":"4"}}})",
                   "body egg=- pool=- ratio=- won=- nub=-"}),
    [](const auto& param) { return std::string(param.param.name); });

// --- on a live table ----------------------------------------------------------------------------------

struct Figures {
    // The order matters: figures() fills the struct by position, and as these are all ints, two
    // swapped entries would still compile and would only mislabel the printed output.
    int coin, egg, tmpEgg, pool, tmpPool, poolRatio, bonus, than, allBet, status, saveGen;
    bool flash;
    // The defaulted comparison covers every member, so a new field is checked as soon as figures()
    // fills it. The printing operator below has to be extended by hand.
    bool operator==(const Figures&) const = default;
};

// gtest finds this operator through the type's namespace and uses it to print both snapshots when
// they differ. Without it a failure would show only raw bytes.
std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << "coin " << f.coin << " egg " << f.egg << "/" << f.tmpEgg << " pool " << f.pool << "/"
               << f.tmpPool << " ratio " << f.poolRatio << " bonus " << f.bonus << " than " << f.than
               << " bet " << f.allBet << " status " << f.status << " gen " << f.saveGen << " flash "
               << f.flash;
}

// The method is both the service name the answer is stored under and the key ask() uses to send
// the request, and the mode must be one whose table makes that request.
struct MalformedCase {
    const char* name;
    _MODETYPE mode;
    const char* method;
    const char* answer;
};

// TableTest is a plain fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second gtest Test base.
class MalformedAnswer : public TableTest, public ::testing::WithParamInterface<MalformedCase> {
protected:
    // Reads the current values from the game data and the flash flag from the table, so open()
    // must have succeeded first.
    Figures figures() {
        GameData* d = data();
        return {d->getCoin(),
                d->getEgg(),
                d->getTmpEgg(),
                d->getPool(),
                d->getTmpPool(),
                d->getPoolRatio(),
                d->getBonus(),
                d->getThan(),
                d->getAllBet(),
                d->getGameStatus(),
                d->readIntDataByKey("save_gen"),
                table->getFlash()};
    }
    // Sends the request the method answers, as the table sends it.
    void ask(const std::string& method) {
        // A name that matches none of these sends nothing, and the request count in the test then
        // fails. The start and the guess go through the button handlers, so the handlers' own
        // state changes are part of what is compared.
        if (method == "GetGameMain") table->netUpdateClassic(0);
        if (method == "GetGameTaskMatch") table->netUpdateMatch(0);
        if (method == "NoticeClaimGoods") table->netNotificationGetGoods(0);
        if (method == "LotteryPoolInit") table->netUpdatePoolInit();
        if (method == "LotteryPool") table->onStartClicked(nullptr);
        if (method == "LotteryPoolGuess") {
            // A bare node takes the place of the pressed button. The handler receives it as its
            // sender, with the tag to mark the choice of small.
            engine::Node* small = engine::Node::create();
            small->setTag(BETSIZE_SMALL);
            table->onThanClicked(small);
        }
    }
};

// The order of steps carries the test: open, let the opening requests finish, set known figures,
// take the snapshot, and only then install the malformed answer and send one request. Anything
// that differs afterwards comes from that exchange.
TEST_P(MalformedAnswer, ChangesNoFigureStakeOrStatus) {
    const MalformedCase& c = GetParam();
    ASSERT_NE(open(c.mode, c.mode == MODETYPE_MATCH ? 6 : 0), nullptr);
    // The table's opening requests get the default empty body. They must be finished here, or a
    // late one could overwrite the figures set below or upset the request count.
    ASSERT_TRUE(settle());
    GameData* d = data();
    // The values are not zero, so a figure wrongly reset to 0 shows as clearly as one wrongly
    // taken from the answer.
    d->setCoin(500);
    d->setEgg(4);
    d->setTmpEgg(4);
    d->setPool(7);
    d->setTmpPool(7);
    d->saveDataByKey("save_gen", 3);
    if (c.mode == MODETYPE_POOL) {
        // The stake is placed before the snapshot, so its effect on the coins and on the total bet
        // is already part of the expected figures. The test stops here if the bet is not taken.
        ASSERT_EQ(d->onBetClicked(FRUIT_LEMON, 2), 1);
    }
    if (std::string(c.method) == "LotteryPoolGuess") {
        // A guess is made on a win, so the case sets up a bonus of 40 and the win status by hand
        // instead of playing a round.
        d->setBonus(40);
        d->setGameStatus(GAMESTATUS_WIN);
    }
    const Figures before = figures();
    service->answer(c.method, c.answer);
    // The count is compared with its earlier value, not with 1, because opening the table may
    // already have sent the same request.
    const int asked = service->count(c.method);
    ask(c.method);
    ASSERT_TRUE(settle());
    // Without this check the case would pass if the request were never sent, since nothing would
    // change then either.
    ASSERT_EQ(service->count(c.method), asked + 1);
    // In ClassicWrongKinds the restore of coin 1 is readable but its save_gen is text, so the
    // coins must stay at 500 and the generation at 3. For a refused start, the equal bet and flash
    // show that the table came back with its stakes.
    EXPECT_EQ(figures(), before);
    // ClassicWrongKinds sends cheat as the text "1", which must not raise the popup.
    EXPECT_EQ(table->getChildByTag(ModeBaseLayer::kTagCheatPopup), nullptr);
    // A table left out of the idle state would still be waiting for an answer that has already
    // come.
    EXPECT_EQ(table->getNetStatus(), NETSTATUS_IDLE);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedAnswer,
    ::testing::Values(
        MalformedCase{"ClassicUnparsable", MODETYPE_CLASSIC, "GetGameMain", R"({"Body":{"egg":)"},
        MalformedCase{"ClassicEmpty", MODETYPE_CLASSIC, "GetGameMain", ""},
        MalformedCase{
            "ClassicWrongKinds", MODETYPE_CLASSIC, "GetGameMain",
            R"({"Body":{"egg":"41","save_gen":"9","restore":{"coin":1},"login_bonus":"5","cheat":"1"}})"},
        MalformedCase{"MatchBodyIsAnArray", MODETYPE_MATCH, "GetGameTaskMatch", R"({"Body":[{"match":{}}]})"},
        MalformedCase{"MatchWrongKinds", MODETYPE_MATCH, "GetGameTaskMatch",
                      R"({"Body":{"match":{"is_change":1,"match_gold":9000,"score":3},"status":"2"}})"},
        MalformedCase{"GoodsResultAsText", MODETYPE_CLASSIC, "NoticeClaimGoods",
                      R"({"Body":{"result":"1"}})"},
        MalformedCase{"GoodsTruncated", MODETYPE_CLASSIC, "NoticeClaimGoods", R"({"Body":{"res)"},
        MalformedCase{"PoolInitWrongKinds", MODETYPE_POOL, "LotteryPoolInit",
                      R"({"Body":{"ticket":"100","egg":[20],"pool":{},"power":5}})"},
        MalformedCase{"PoolInitIsAString", MODETYPE_POOL, "LotteryPoolInit", R"("Body")"},
        // A start nobody accepted gives the table back with its stakes still on it.
        MalformedCase{"PoolStartUnparsable", MODETYPE_POOL, "LotteryPool", R"({"Body":{"status":0,)"},
        MalformedCase{"PoolStartWrongKinds", MODETYPE_POOL, "LotteryPool",
                      R"({"Body":{"status":"0","ticket":"1000","egg":{},"pool":[1],"ratio":"9"}})"},
        MalformedCase{"PoolGuessUnparsable", MODETYPE_POOL, "LotteryPoolGuess", R"({"Body":{"guess":)"},
        MalformedCase{"PoolGuessWrongKinds", MODETYPE_POOL, "LotteryPoolGuess",
                      R"({"Body":{"egg":"1","pool":[2],"ratio":{},"guess":{"status":"true","nub":"4"}}})"}),
    [](const auto& param) { return std::string(param.param.name); });

// Uses the fixture without parameters, under a suite name of its own.
class RestoreAnswer : public TableTest {};

// A restore whose counters have the wrong shapes must not throw from inside the answer's callback.
TEST_F(RestoreAnswer, WithCountersOfWrongShapesSetsTheCoinsAndZeroCounters) {
    // The answer is installed before the table opens because the test sends no request itself: it
    // relies on the classic table asking for GetGameMain as it opens.
    service->answer(
        "GetGameMain",
        R"({"Body":{"save_gen":9,"restore":{"coin":1196,"evt":5,"thansize":[1],"earn_coin":7}}})");
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(data()->getCoin(), 1196);
    // The evt member is the number 5 instead of an object, so there is no event to look up and the
    // counter reads 0. The thansize array and the earn_coin number below are the same case for the
    // other counters.
    EXPECT_EQ(data()->getCount("evt_cat_nub"), 0);
    EXPECT_EQ(data()->getCountThanSizeCoin(), 0);
    EXPECT_EQ(data()->getCountTask("earn_coin", 0), 0);
    // The generation is stored together with the coins: bad counters do not make the restore count
    // as refused.
    EXPECT_EQ(data()->readIntDataByKey("save_gen"), 9);
}

}  // namespace
}  // namespace table_test
