// The one validation of an odds model: each fault is refused with a message naming its key, text
// nested too deep is refused rather than thrown at, weights are summed in 64 bits, and a model's
// object is shared by the rounds, never copied.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <functional>
#include <string>
#include <vector>

#include "rules/OddsEngine.h"
#include "rules/OddsModel.h"

namespace {

// Parses the text anew on each call, so a test may change its copy without touching another's.
Json::Value builtIn() {
    Json::Value v;
    Json::Reader().parse(rules::builtInOddsText(), v);
    return v;
}

// Returns the built-in model with one change made. The rest stays valid, so a refusal can be put
// down to that change.
Json::Value with(const std::function<void(Json::Value&)>& change) {
    Json::Value v = builtIn();
    change(v);
    return v;
}

// Pins figures from several parts of the built-in model, so an index or a member read from the
// wrong place shows up. A change to the built-in text that touches them has to be made here too.
TEST(OddsModel, TheBuiltInModelReadsWithItsFigures) {
    rules::OddsModel m;
    std::string error;
    ASSERT_TRUE(rules::readOddsModel(builtIn(), m, error)) << error;
    EXPECT_FALSE(m.hasId);
    EXPECT_EQ(m.first, 100);
    EXPECT_EQ(m.normal, 200);
    EXPECT_EQ(m.types[1].total, 25);
    EXPECT_EQ(m.types[2].plane[6], 40);
    EXPECT_EQ(m.types[0].lowRatio, 30);
    EXPECT_EQ(m.types[0].highRatio, 15);
    EXPECT_EQ(m.types[2].min[14], 6);
    // Unread keys stay in the object that is stored.
    EXPECT_TRUE(m.json->isMember("lucky_light"));
}

// Most keys are given with their quotes, so the message must quote the key and not just happen to
// contain the word. The limits are tried just outside, as with 101 for a percentage and 65
// characters for an id.
TEST(OddsModel, EachFaultIsRefusedNamingItsKey) {
    const struct {
        const char* name;
        Json::Value model;
        const char* key;
    } cases[] = {
        {"not an object", Json::Value(Json::arrayValue), "JSON object"},
        {"id a number", with([](Json::Value& o) { o["id"] = 7; }), "\"id\""},
        {"id too long", with([](Json::Value& o) { o["id"] = std::string(65, 'x'); }), "\"id\""},
        {"gains a text", with([](Json::Value& o) { o["gains"]["more"] = "20"; }), "\"gains\""},
        {"gains less above 100", with([](Json::Value& o) { o["gains"]["less"] = 101; }), "\"gains\""},
        {"gains missing", with([](Json::Value& o) { o.removeMember("gains"); }), "\"gains\""},
        {"two entries", with([](Json::Value& o) { o["start"].resize(2); }), "\"start\""},
        {"four entries", with([](Json::Value& o) { o["end"].append(o["end"][0]); }), "\"end\""},
        {"count unbounded", with([](Json::Value& o) { o["model"][1]["max"][7] = 2000000000; }), "\"model\""},
        {"negative count", with([](Json::Value& o) { o["model"][0]["min"][2] = -1; }), "\"model\""},
        {"total zero", with([](Json::Value& o) { o["model"][2]["total"] = 0; }), "\"model\""},
        {"total missing", with([](Json::Value& o) { o["model"][2].removeMember("total"); }), "\"model\""},
        {"short weights", with([](Json::Value& o) { o["little_pic"][1].resize(6); }), "\"little_pic\""},
        {"negative weight", with([](Json::Value& o) { o["lucky_pic"][0][2] = -3; }), "\"lucky_pic\""},
        {"fractional weight", with([](Json::Value& o) { o["start"][0][1] = 2.5; }), "\"start\""},
        {"cat ratio negative", with([](Json::Value& o) { o["cat"][0]["ratio"] = -1000; }), "\"cat\""},
        {"cat ratio huge", with([](Json::Value& o) { o["cat"][2]["ratio"] = 1000000; }), "\"cat\""},
        {"plane ratio zero", with([](Json::Value& o) { o["plane"][1]["ratio"] = 0; }), "\"plane\""},
        {"plane without fruit", with([](Json::Value& o) { o["plane"][1].removeMember("fruit"); }),
         "\"plane\""},
        {"select high percent above 100", with([](Json::Value& o) { o["sel_high"][0]["low"] = 101; }),
         "\"sel_high\""},
        {"select low percent missing", with([](Json::Value& o) { o["sel_low"][2].removeMember("high"); }),
         "\"sel_low\""},
        {"an entry not an object", with([](Json::Value& o) { o["sel_low"][0] = 5; }), "\"sel_low\""},
        {"nested too deep", with([](Json::Value& o) {
             Json::Value deep(Json::arrayValue);
             // Twenty wraps around an empty array give 21 levels. They sit under a key the rules
             // do not read, which shows that the depth limit covers the whole object.
             for (int i = 0; i < 20; ++i) {
                 Json::Value outer(Json::arrayValue);
                 outer.append(deep);
                 deep = outer;
             }
             o["lucky_light"] = deep;
         }),
         "nests at most"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rules::OddsModel m;
        // A marker that must survive the refusal: readOddsModel may change its output only once
        // everything has been checked.
        m.first = 12345;
        std::string error;
        EXPECT_FALSE(rules::readOddsModel(c.model, m, error));
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
        EXPECT_EQ(m.first, 12345) << "nothing half-read";
    }
}

// Covers the way in from text, where the depth has to be refused while parsing, before there is an
// object to validate. Too deep and malformed text get different messages.
TEST(OddsModel, TextNestedThousandsDeepIsRefusedNotThrown) {
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    rules::OddsModel m;
    std::string error;
    EXPECT_FALSE(rules::readOddsModelText("{\"gains\":" + deep + "}", m, error));
    EXPECT_NE(error.find("nested"), std::string::npos) << error;
    EXPECT_FALSE(rules::readOddsModelText("{\"gains\": 1,,}", m, error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
    // The same model and error string are used again, so earlier refusals must not spoil a later
    // good read.
    EXPECT_TRUE(rules::readOddsModelText(rules::builtInOddsText(), m, error)) << error;
}

TEST(OddsModel, WeightsAreSummedWithoutOverflow) {
    // In an int the second weight wrapped the sum negative and left 1.8 % of draws unchosen.
    const std::array<int, 4> weights{50, 2147483647, 0, 0};
    // The running sums are 50 and 2147483697, and the second is already past the largest int,
    // 2147483647. Draws 1 to 50 choose index 0 and 51 to 100 choose index 1.
    for (int r = 1; r <= 100; ++r) EXPECT_EQ(rules::weightedIndex(weights, r), r <= 50 ? 0 : 1) << r;
    // The same weights must also pass validation, which adds them up on its own account.
    const Json::Value model = with([](Json::Value& o) {
        for (Json::Value& w : o["lucky_pic"]) {
            w[0] = 50;
            w[1] = 2147483647;
            w[2] = 0;
            w[3] = 0;
        }
    });
    rules::OddsModel m;
    std::string error;
    // Here the running sums are 10, 10 and 50, so a draw of 51 lies beyond the last and gives -1.
    EXPECT_TRUE(rules::readOddsModel(model, m, error)) << error;
    EXPECT_EQ(rules::weightedIndex(std::array<int, 3>{10, 0, 40}, 51), -1)
        << "a sum below 100 leaves no choice";
}

// Keeps where the model it was asked to store lies.
class RecordingBook final : public rules::CycleBook {
public:
    // The same number that gains_ starts with, so a new book reports its gains as absent until the
    // engine sets them.
    int absent() const override { return -1999999999; }
    int curRun() override { return curRun_; }
    void setCurRun(int run) override { curRun_ = run; }
    int gains() override { return gains_; }
    void setGains(int gains) override { gains_ = gains; }
    int gainsType() override { return type_; }
    void setGainsType(int type) override { type_ = type; }
    void setOddsId(const std::string& id) override { id_ = id; }
    // Keeps only the address and owns nothing. That is enough for comparing, but the pointers are
    // good only while the state still holds the model.
    void storeModel(const rules::OddsModel& model) override { stored.push_back(model.json.get()); }
    void saveLists(const rules::DrawList&, const rules::DrawList&, int) override {}
    int pendingItem() override { return -1; }
    int takeItem() override { return -1; }
    std::vector<const Json::Value*> stored;
    std::string id_;

private:
    int curRun_ = 0, gains_ = -1999999999, type_ = 0;
};

// The large member makes copies costly, yet the test measures no time: it compares the address of
// the JSON object at every store with the one the state holds.
TEST(OddsModel, AHugeUnusedMemberIsSharedNeverCopied) {
    Json::Value model = builtIn();
    model["id"] = "huge-1";
    Json::Value& huge = model["unused"];
    for (int i = 0; i < 300000; ++i) huge.append(i);
    rules::OddsModel read;
    std::string error;
    ASSERT_TRUE(rules::readOddsModel(model, read, error)) << error;
    rules::OddsState state;
    state.model = std::make_shared<const rules::OddsModel>(std::move(read));
    // Taken after the model was moved into the shared pointer, so it is the address that the
    // rounds work with.
    const Json::Value* object = state.model->json.get();
    RecordingBook book;
    rules::Rand48 random(5);
    const std::array<int, FRUIT_COUNT> bets{1, 1, 1, 1, 1, 1, 1, 1};
    rules::OddsContext ctx{book, random, bets, nullptr};
    rules::readModel(state, *state.model, ctx);
    for (int round = 0; round < 200; ++round) rules::decideRound(state, ctx);
    // Even if every cycle lasted 25 rounds, 200 rounds would hold 8 of them. The check also keeps
    // the loop below from passing on an empty list.
    ASSERT_GE(book.stored.size(), 8u) << "a cycle start every 20 or 25 rounds stores the model";
    for (const Json::Value* stored : book.stored) EXPECT_EQ(stored, object);
    EXPECT_EQ(book.id_, "huge-1");
}

}  // namespace
