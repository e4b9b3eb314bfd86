// The ranking: which ranking is asked for (match id, then mode; classic asks for none), the title of
// the mode, rows in answer order with the player's own in red, and answers of the wrong shape.
#include <gtest/gtest.h>

#include "engine/scene/Label.h"
#include "lobby/MenuRankScene.h"
#include "tests/lobby/ListScreenFixture.h"

namespace {

// Plants canned answers, sets the mode and match id, opens the ranking scene and then reads back
// what was sent and what was built. The order is fixed: the scene asks for its ranking as it is
// shown, so answers and mode must be in place before that. The helpers go from the running scene
// to the layer, its table and single labels by tag. They give null where a step finds nothing,
// which the tests also use to prove that no table was built.
const char* const kRanks =
    R"({"Body":{"rank":[{"num":"1","name":"甲","fraction":"900","myself":0},)"
    R"({"num":"2","name":"我","fraction":"500","myself":1},{"num":"3","name":"丙","fraction":"100","myself":0}]}})";

class MenuRankTest : public ListScreenTest {
protected:
    MenuRankLayer* ranking() {
        engine::Node* wrapper = h.runningScene() ? h.runningScene()->getChildren().front() : nullptr;
        return wrapper ? dynamic_cast<MenuRankLayer*>(wrapper->getChildByTag(MenuRankScene::kLayerTag))
                       : nullptr;
    }
    // Null when the layer has no table child, which is what the tests expect when no ranking was
    // asked for or no row was usable.
    MenuRankTableViewLayer* table() {
        return ranking()
                   ? dynamic_cast<MenuRankTableViewLayer*>(ranking()->getChildByTag(MenuRankLayer::kTableTag))
                   : nullptr;
    }
    // Goes through table() unchecked, so a test must first know that the table exists. A row
    // without a cell gives null.
    engine::Label* label(unsigned row, int tag) {
        engine::TableViewCell* cell = table()->getTableView()->cellAtIndex(row);
        return cell ? dynamic_cast<engine::Label*>(cell->getChildByTag(tag)) : nullptr;
    }
    // Both methods get the same rows, so only the recorded request tells which ranking was chosen.
    // The assertion leaves this helper alone, not the calling test.
    void open(_MODETYPE mode, int sceneMatch, int given) {
        answer("GetMatchRank", kRanks);
        answer("LotteryPoolRank", kRanks);
        inMode(mode, sceneMatch);
        show(MenuRankScene::scene(given));
        ASSERT_NE(ranking(), nullptr);
    }
};

// A given id wins even in pool mode: 77 goes out as GetMatchRank with id 77. With none given,
// match mode falls back to the scene's 55, and pool mode asks for LotteryPoolRank without an id.
TEST_F(MenuRankTest, TheMatchIdThenTheModeDecideTheRequest) {
    struct Case {
        _MODETYPE mode;
        int sceneMatch, given;
        const char* method;  // none: nothing is sent
        int id;              // 0: no "id" member
    } cases[] = {
        {MODETYPE_CLASSIC, 0, 77, "GetMatchRank", 77}, {MODETYPE_POOL, 0, 77, "GetMatchRank", 77},
        {MODETYPE_MATCH, 55, 0, "GetMatchRank", 55},   {MODETYPE_POOL, 0, 0, "LotteryPoolRank", 0},
        {MODETYPE_CLASSIC, 0, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", given " << c.given);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Requests pile up across the cases. Emptied here, a size of 1 below means this case's
            // request and no second one of either kind.
            requests.clear();
        }
        open(c.mode, c.sceneMatch, c.given);
        if (!c.method) {
            EXPECT_EQ(requestCount("GetMatchRank") + requestCount("LotteryPoolRank"), 0);
            EXPECT_EQ(table(), nullptr);
            EXPECT_FALSE(ranking()->isScheduled(MenuRankLayer::kPollKey));
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        const Json::Value body = lastBody(c.method);
        EXPECT_EQ(body["info"], baseInfo());
        if (c.id)
            EXPECT_EQ(body["id"], c.id);
        else
            EXPECT_FALSE(body.isMember("id"));
        ASSERT_NE(table(), nullptr);
        EXPECT_EQ(ranking()->rows().size(), 3u);
    }
}

// The match id is 5 in each case, so the title can only depend on the mode: pool keeps its own
// title despite the id.
TEST_F(MenuRankTest, TitleFollowsTheMode) {
    struct Case {
        _MODETYPE mode;
        bool matchTitle, poolTitle;
    } cases[] = {
        {MODETYPE_MATCH, true, false}, {MODETYPE_POOL, false, true}, {MODETYPE_CLASSIC, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        open(c.mode, 5, 0);
        EXPECT_EQ(ranking()->getRankNode()->getChildByTag(2)->isVisible(), c.matchTitle);
        EXPECT_EQ(ranking()->getRankNode()->getChildByTag(3)->isVisible(), c.poolTitle);
    }
}

TEST_F(MenuRankTest, RowsInAnswerOrderWithTheOwnRowInRed) {
    open(MODETYPE_POOL, 0, 0);
    ASSERT_NE(table(), nullptr);
    const engine::Color3B red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0};
    struct Row {
        const char *num, *name, *score;
        engine::Color3B numColour, nameColour, scoreColour;
    } rows[] = {{"1", "甲", "900", blue, black, blue},
                {"2", "我", "500", red, red, red},
                {"3", "丙", "100", blue, black, blue}};
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(label(i, MenuRankTableViewLayer::kNumTag), nullptr);
        EXPECT_EQ(label(i, MenuRankTableViewLayer::kNumTag)->getString(), rows[i].num);
        EXPECT_EQ(label(i, MenuRankTableViewLayer::kNameTag)->getString(), rows[i].name);
        EXPECT_EQ(label(i, MenuRankTableViewLayer::kScoreTag)->getString(), rows[i].score);
        EXPECT_EQ(label(i, MenuRankTableViewLayer::kNumTag)->getColor(), rows[i].numColour);
        EXPECT_EQ(label(i, MenuRankTableViewLayer::kNameTag)->getColor(), rows[i].nameColour);
        EXPECT_EQ(label(i, MenuRankTableViewLayer::kScoreTag)->getColor(), rows[i].scoreColour);
    }
}

// A rank that is no array gives no rows. In the last case [] and 5 are skipped and the object
// alone becomes a row, hence 1.
TEST_F(MenuRankTest, WrongShapesBuildNoRowsOrPlaceholders) {
    struct Case {
        const char* answer;
        std::size_t rows;
    } cases[] = {
        {R"({"Body":{"rank":{"num":"1"}}})", 0},
        {R"({"Body":{"rank":7}})", 0},
        {R"({"Body":"rank"})", 0},
        {R"({"Body":{"rank":[[],5,{"num":1,"name":null,"fraction":2,"myself":"1"}]}})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer("LotteryPoolRank", c.answer);
        inMode(MODETYPE_POOL);
        show(MenuRankScene::scene(0));
        ASSERT_NE(ranking(), nullptr);
        ASSERT_EQ(ranking()->rows().size(), c.rows);
        EXPECT_EQ(table() != nullptr, c.rows > 0);
        if (c.rows == 0) continue;
        EXPECT_EQ(ranking()->rows()[0].myself, 0) << "a text \"1\" is not the int 1";
        // The number came as the int 1, not as text, so the label shows the placeholder.
        EXPECT_EQ(label(0, MenuRankTableViewLayer::kNumTag)->getString(), "Tit Name NULL!!");
        EXPECT_EQ(label(0, MenuRankTableViewLayer::kNameTag)->getColor(), (engine::Color3B{0, 0, 0}));
    }
}

}  // namespace
