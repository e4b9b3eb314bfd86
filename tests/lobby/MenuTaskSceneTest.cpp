// The egg tasks: the counters reported, the rows the answer gives, which rows collect, what a collect
// answer does to the egg total and the list, and answers that must not repeat an earlier success.
#include <gtest/gtest.h>

#include "core/GameData.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "lobby/MenuTaskScene.h"
#include "online/Guide.h"
#include "tests/lobby/ListScreenFixture.h"
#include "tests/support/Boxes.h"
#include "ui/LoadingSpinner.h"

namespace {

// One task row of the service's answer, with texts that carry the id so that rows can be told
// apart. In these tests state 1 is collected, 2 is not yet reached and 3 is ready to collect. An
// empty type leaves the key out altogether instead of sending an empty string.
std::string task(int id, int state, const std::string& type = "bell") {
    std::string s = R"({"id":)" + std::to_string(id) + R"(,"state":)" + std::to_string(state);
    if (!type.empty()) s += R"(,"type":")" + type + R"(")";
    return s + R"(,"egg":"彩蛋x)" + std::to_string(id) + R"(","tit":"任务)" + std::to_string(id) +
           R"(","condition":"今天押中铃铛三次","present":"每日一次"})";
}

std::string tasks(const std::vector<std::string>& rows) {
    std::string s = R"({"Body":{"task":[)";
    // The comma goes in front of each row but the first, so one row gives no stray comma and no
    // rows give an empty array.
    for (std::size_t i = 0; i < rows.size(); ++i) s += (i ? "," : "") + rows[i];
    return s + "]}}";
}

class MenuTaskTest : public ListScreenTest {
protected:
    void TearDown() override {
        // The egg total and the task counters live in the shared game data, so it is dropped
        // before the next test reads them.
        GameData::purgeGameData();
        ListScreenTest::TearDown();
    }
    // Finds the layer by its tag under the running scene's first child, and gives null if
    // something else stands there.
    MenuTaskLayer* screen() {
        engine::Node* wrapper = h.runningScene() ? h.runningScene()->getChildren().front() : nullptr;
        return wrapper ? dynamic_cast<MenuTaskLayer*>(wrapper->getChildByTag(MenuTaskScene::kLayerTag))
                       : nullptr;
    }
    // Looked up afresh on each call. A collect that succeeds builds a new list, so a pointer kept
    // from before it must not be used afterwards.
    MenuTaskTableViewLayer* table() {
        return screen()
                   ? dynamic_cast<MenuTaskTableViewLayer*>(screen()->getChildByTag(MenuTaskLayer::kTableTag))
                   : nullptr;
    }
    engine::TableView* view() { return table() ? table()->getTableView() : nullptr; }
    void open(const std::string& answerText) {
        // The answer has to be in place before the screen is shown, because the screen asks for
        // its list on opening.
        answer("GetCaidanTask", answerText);
        inMode(MODETYPE_CLASSIC);
        show(MenuTaskScene::scene());
        ASSERT_NE(screen(), nullptr);
    }
    // Null for a row that is scrolled out of view, so a test that needs the cell has to check for
    // that.
    engine::TableViewCell* cell(unsigned row) { return view() ? view()->cellAtIndex(row) : nullptr; }
    // A tap on the row's left part, away from its button.
    void tapRow(unsigned row) {
        engine::TableViewCell* c = cell(row);
        ASSERT_NE(c, nullptr);
        // The point is taken in the cell's own coordinates and converted, so the tap hits the row
        // wherever the list is scrolled to.
        const engine::Vec2 p = c->convertToWorldSpace(engine::Vec2(20, 20));
        h.tap(p.x, p.y);
        // If the tap started a collect, its answer and the list asked for after it are handled
        // here, and the frames give the new list time to be built.
        deliverAnswers();
        h.frames(3);
    }
    // A ready row has a menu at the state tag, with the button as its first child. Other rows have
    // a plain mark or nothing there, and then the result is null.
    engine::MenuItem* collectButton(unsigned row) {
        engine::TableViewCell* c = cell(row);
        auto* menu =
            c ? dynamic_cast<engine::Menu*>(c->getChildByTag(MenuTaskTableViewLayer::kStateTag)) : nullptr;
        return menu && !menu->getChildren().empty() ? dynamic_cast<engine::MenuItem*>(menu->getChildren()[0])
                                                    : nullptr;
    }
    static bool showsFrame(engine::Node* node, const char* frame) {
        auto* sprite = dynamic_cast<engine::Sprite*>(node);
        // The sprite's frame is tested for null first; otherwise a sprite without a frame would
        // match a name that the cache does not know.
        return sprite && sprite->getSpriteFrame() &&
               sprite->getSpriteFrame() ==
                   engine::SpriteFrameCache::getInstance().getSpriteFrameByName(frame);
    }
    // Gathers the labels of all dialogs on the screen, so comparing with a single text also proves
    // that there is one popup and not two.
    std::vector<std::string> popupTexts() {
        std::vector<std::string> texts;
        for (engine::Node* child : screen()->getChildren())
            if (auto* dialog = dynamic_cast<POPDialog*>(child))
                for (engine::Node* part : dialog->getChildren())
                    if (auto* label = dynamic_cast<engine::Label*>(part)) texts.push_back(label->getString());
        return texts;
    }
};

TEST_F(MenuTaskTest, ANewPlayerReportsZerosEverywhere) {
    open(tasks({task(1, 2)}));
    const Json::Value body = lastBody("GetCaidanTask");
    EXPECT_EQ(body["info"], baseInfo());
    for (const char* counter : {"earn_coin", "bet_coin", "win_times"}) {
        // The size is asserted before the loop, since a missing counter would give the loop
        // nothing to check and it would pass.
        ASSERT_EQ(body["task"][counter].size(), 8u) << counter;
        for (const Json::Value& v : body["task"][counter]) EXPECT_EQ(v, 0) << counter;
    }
    const Json::Value& game = body["game"];
    EXPECT_EQ(game["start"], 0);
    EXPECT_EQ(game["cur_gains"], 0);
    EXPECT_EQ(game["cur_run"], 0);
    for (const char* event :
         {"xiaosanyuan", "xiaosixi", "dasanyuan", "dasixi", "kaihuoche", "dahuoche", "xiaomao"}) {
        EXPECT_EQ(game["evt"][event]["nub"], 0) << event;
        EXPECT_EQ(game["evt"][event]["coin"], 0) << event;
    }
    EXPECT_EQ(game["thansize"]["earn_coin"], 0);
    EXPECT_EQ(game["thansize"]["win_times"], 0);
}

TEST_F(MenuTaskTest, TheCountersAreReportedAsTheyStandInTheSaveFile) {
    inMode(MODETYPE_CLASSIC);
    GameData* data = GameData::sharedGameData();
    // The counters must be set before the screen is shown, as the request is built on opening. The
    // values all differ where it matters, so a number that lands in the wrong field or slot is
    // noticed.
    data->setCountTask("earn_coin", 3, 400);
    data->setCountTask("bet_coin", 7, 90);
    data->setCountTask("win_times", 0, 5);
    data->setCountStart(12);
    // A loss is reported with its sign and is not cut off at 0.
    data->saveDataByKey("cur_gains", -250);
    data->saveDataByKey("cur_run", 33);
    // The save file and the report use different names for one event: the "evt_cat" counters go
    // out as "xiaomao", and "evt_da_sixi" as "dasixi".
    data->setCount("evt_cat_nub", 2);
    data->setCount("evt_cat_coin", 160);
    data->setCount("evt_da_sixi_nub", 1);
    data->setCountThanSizeCoin(70);
    data->setCountThanSizeNub(4);
    answer("GetCaidanTask", tasks({task(1, 2)}));
    show(MenuTaskScene::scene());
    const Json::Value body = lastBody("GetCaidanTask");
    EXPECT_EQ(body["task"]["earn_coin"][3], 400);
    EXPECT_EQ(body["task"]["bet_coin"][7], 90);
    EXPECT_EQ(body["task"]["win_times"][0], 5);
    // Slot 1 was not set and stays 0, so a value does not spill over into its neighbour.
    EXPECT_EQ(body["task"]["win_times"][1], 0);
    EXPECT_EQ(body["game"]["start"], 12);
    EXPECT_EQ(body["game"]["cur_gains"], -250);
    EXPECT_EQ(body["game"]["cur_run"], 33);
    EXPECT_EQ(body["game"]["evt"]["xiaomao"]["nub"], 2);
    EXPECT_EQ(body["game"]["evt"]["xiaomao"]["coin"], 160);
    EXPECT_EQ(body["game"]["evt"]["dasixi"]["nub"], 1);
    // The two double-up counters go out under the same names as the task counters, but inside
    // "thansize": 70 coins as "earn_coin" and 4 wins as "win_times".
    EXPECT_EQ(body["game"]["thansize"]["earn_coin"], 70);
    EXPECT_EQ(body["game"]["thansize"]["win_times"], 4);
}

TEST_F(MenuTaskTest, EachStateShowsItsMarkAndOnlyReadyRowsCarryAButton) {
    // One row for each state, and a fourth with state 5, which has no mark of its own and must
    // show none. The ready row also lacks a type.
    open(tasks({task(11, 1), task(12, 2), task(13, 3, ""), task(14, 5)}));
    ASSERT_NE(table(), nullptr);
    ASSERT_EQ(screen()->tasks().size(), 4u);
    EXPECT_EQ(table()->getTopID(), 11);
    EXPECT_TRUE(showsFrame(cell(0)->getChildByTag(MenuTaskTableViewLayer::kStateTag), "label_done.png"));
    EXPECT_TRUE(showsFrame(cell(1)->getChildByTag(MenuTaskTableViewLayer::kStateTag), "label_undo.png"));
    EXPECT_EQ(cell(3)->getChildByTag(MenuTaskTableViewLayer::kStateTag), nullptr);
    ASSERT_NE(collectButton(2), nullptr);
    // The task's id travels as the tag of the button and of the cell, so a tap on either one knows
    // what to collect. The other rows carry -1, which stands for nothing to collect.
    EXPECT_EQ(collectButton(2)->getTag(), 13);
    EXPECT_EQ(cell(2)->getTag(), 13);
    for (unsigned row : {0u, 1u, 3u}) EXPECT_EQ(cell(row)->getTag(), -1) << row;
    // No type: the seven's icon.
    EXPECT_TRUE(showsFrame(cell(2)->getChildByTag(MenuTaskTableViewLayer::kIconTag), "icon_task_77.png"));
    EXPECT_TRUE(showsFrame(cell(0)->getChildByTag(MenuTaskTableViewLayer::kIconTag), "icon_task_bell.png"));
    auto text = [&](unsigned row, int tag) {
        return dynamic_cast<engine::Label*>(cell(row)->getChildByTag(tag))->getString();
    };
    EXPECT_EQ(text(0, MenuTaskTableViewLayer::kEggTag), "彩蛋x11");
    EXPECT_EQ(text(0, MenuTaskTableViewLayer::kTitleTag), "任务11");
    EXPECT_EQ(text(0, MenuTaskTableViewLayer::kConditionTag), "今天押中铃铛三次");
    EXPECT_EQ(text(0, MenuTaskTableViewLayer::kPresentTag), "每日一次");
    EXPECT_EQ(eventLog().find("彩蛋任务") != std::string::npos, true);
}

TEST_F(MenuTaskTest, EachMarkAndButtonStandsInsideItsFrameAndCoversNoText) {
    using namespace testing_support;
    // The shipped tasks' texts: a five-character title, conditions of one and two lines, three-digit
    // eggs.
    auto row = [](int id, int state, const char* tit, const char* condition, const char* egg) {
        return R"({"id":)" + std::to_string(id) + R"(,"state":)" + std::to_string(state) +
               R"(,"type":"bell","tit":")" + tit + R"(","condition":")" + condition +
               R"(","present":"每日一次","egg":")" + egg + R"("})";
    };
    open(tasks({row(1, 1, "铃铛三连", "今天在铃铛上赢3次", "50彩蛋"),
                row(2, 2, "搭上大火车", "今天看见一次大火车", "100彩蛋"),
                row(3, 3, "豪气下注", "今天累计下注500金币", "30彩蛋")}));
    ASSERT_NE(table(), nullptr);
    for (unsigned r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        engine::TableViewCell* c = cell(r);
        ASSERT_NE(c, nullptr);
        // For the ready row the button itself is measured, because the child at the state tag is
        // the menu around it and not the picture the player sees.
        engine::Node* mark = r == 2 ? collectButton(r) : c->getChildByTag(MenuTaskTableViewLayer::kStateTag);
        ASSERT_NE(mark, nullptr);
        engine::Node* frame = c->getChildByTag(MenuTaskTableViewLayer::kFrameTag);
        ASSERT_NE(frame, nullptr);
        const engine::Rect box = worldBox(mark);
        EXPECT_TRUE(insideOf(box, worldBox(frame), kFrameRim))
            << describe(box) << " in " << describe(worldBox(frame));
        for (int tag : {MenuTaskTableViewLayer::kIconTag, MenuTaskTableViewLayer::kEggTag,
                        MenuTaskTableViewLayer::kTitleTag, MenuTaskTableViewLayer::kConditionTag,
                        MenuTaskTableViewLayer::kPresentTag}) {
            engine::Node* other = c->getChildByTag(tag);
            ASSERT_NE(other, nullptr) << tag;
            // The icon and the four texts are each compared with the mark, so a longer title or
            // condition that runs under the button fails here.
            EXPECT_FALSE(overlap(box, worldBox(other))) << tag << ": " << describe(worldBox(other));
        }
    }
}

TEST_F(MenuTaskTest, EmptyTextsShowTheirPlaceholders) {
    // The number and the string in the array are no task objects and are skipped without spoiling
    // the row next to them. That row has just an id and a state, so its texts fall back to
    // placeholders.
    open(R"({"Body":{"task":[{"id":1,"state":2},7,"x"]}})");
    ASSERT_EQ(screen()->tasks().size(), 1u);
    auto text = [&](int tag) {
        return dynamic_cast<engine::Label*>(cell(0)->getChildByTag(tag))->getString();
    };
    EXPECT_EQ(text(MenuTaskTableViewLayer::kEggTag), "egg is null");
    EXPECT_EQ(text(MenuTaskTableViewLayer::kTitleTag), "egg is null");
    EXPECT_EQ(text(MenuTaskTableViewLayer::kConditionTag), "condition is null");
    EXPECT_EQ(text(MenuTaskTableViewLayer::kPresentTag), "Present is null");
}

TEST_F(MenuTaskTest, AReadyRowCollectsByItsButtonOrARowTapOtherRowsDoNot) {
    answer("ReceiveCaidanTask", R"({"Body":{"result":1,"egg":120}})");
    open(tasks({task(21, 1), task(22, 3), task(23, 2)}));
    // Row 0 is already collected and row 2 not yet reached, so neither tap may send anything.
    tapRow(0);
    tapRow(2);
    EXPECT_EQ(requestCount("ReceiveCaidanTask"), 0);
    tapRow(1);
    ASSERT_EQ(requestCount("ReceiveCaidanTask"), 1);
    // The index sent is the task's id, 22, and not the row's position, 1.
    EXPECT_EQ(lastBody("ReceiveCaidanTask")["index"], 22);
    EXPECT_EQ(lastBody("ReceiveCaidanTask")["info"], baseInfo());
    // The first list request came from opening the screen, the second from the successful collect.
    EXPECT_EQ(requestCount("GetCaidanTask"), 2);
    ASSERT_NE(table(), nullptr);
    // The service still answers with the same three tasks, so row 1 of the new list is ready again
    // and the button can be tried after the row tap.
    tapItem(collectButton(1));
    deliverAnswers();
    EXPECT_EQ(requestCount("ReceiveCaidanTask"), 2);
    EXPECT_NE(eventLog().find("获得彩蛋"), std::string::npos);
}

TEST_F(MenuTaskTest, AReusedCellOfAReadyRowCollectsNothingForADoneRow) {
    answer("ReceiveCaidanTask", R"({"Body":{"result":1,"egg":120}})");
    // Eleven collected rows follow the ready one, enough to push it out of view when the list is
    // scrolled to its end.
    std::vector<std::string> rows = {task(31, 3)};
    for (int i = 0; i < 11; ++i) rows.push_back(task(40 + i, 1));
    open(tasks(rows));
    engine::TableViewCell* ready = cell(0);
    ASSERT_NE(ready, nullptr);
    // Scrolled to the end: the ready row's cell goes back to the table and comes again for a done row.
    view()->setContentOffset(engine::Vec2(0, 0));
    h.frames(2);
    ASSERT_EQ(cell(0), nullptr);
    bool reused = false;
    // Makes sure the cell really came back for another row. If it did not, the checks below would
    // find nothing to test and pass.
    for (unsigned row = 1; row < 12; ++row) reused = reused || cell(row) == ready;
    ASSERT_TRUE(reused);
    for (unsigned row = 1; row < 12; ++row)
        if (cell(row) == ready) {
            // A cell keeps its tag when it is reused, so it has to be set back to -1. With the old
            // 31 left on it, a tap on this row would collect the wrong task.
            EXPECT_EQ(ready->getTag(), -1);
            tapRow(row);
        }
    EXPECT_EQ(requestCount("ReceiveCaidanTask"), 0);
}

TEST_F(MenuTaskTest, AfterCollectingTheNewListOpensAtTheSameScrollPosition) {
    answer("ReceiveCaidanTask", R"({"Body":{"result":1,"egg":120}})");
    std::vector<std::string> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(task(50 + i, i == 4 ? 3 : 2));
    open(tasks(rows));
    const float top = view()->getContentOffset().y;
    // A larger offset moves the list towards its end. The offset is read back after two frames,
    // since the value the view settles on is the one that has to be restored.
    view()->setContentOffset(engine::Vec2(0, top + 270));
    h.frames(2);
    const float scrolled = view()->getContentOffset().y;
    ASSERT_NE(scrolled, top);
    // Calls the handler with the id of the one ready task, i = 4, so it does not matter whether
    // its row is in view after the scroll.
    table()->onGetEggClicked(54);
    deliverAnswers();
    h.frames(3);
    ASSERT_EQ(requestCount("GetCaidanTask"), 2);
    ASSERT_NE(table(), nullptr);
    EXPECT_TRUE(table()->isVisible());
    // The position is remembered as a whole number and its fraction is dropped: an offset of
    // -430.5 would come back as -430. The new list is therefore compared with the truncated value.
    EXPECT_EQ(screen()->getPrevPosY(), static_cast<int>(scrolled));
    EXPECT_FLOAT_EQ(view()->getContentOffset().y, static_cast<float>(static_cast<int>(scrolled)));
}

TEST_F(MenuTaskTest, ACollectAnswerSetsTheEggTotalOrSaysItFailed) {
    // Success takes the number 1 as result: the text "1", a missing result and an unreadable
    // answer all fail, and the 999 eggs sent with a failure are ignored. On success an egg total
    // of 0 or none at all leaves the 100 standing, but the list is still asked for again.
    struct Case {
        const char* answer;
        int egg;            // the egg count after it (100 before)
        bool listAgain;     // the list is asked for again
        const char* popup;  // "" for none
    } cases[] = {
        {R"({"Body":{"result":1,"egg":250}})", 250, true, ""},
        {R"({"Body":{"result":1,"egg":0}})", 100, true, ""},
        {R"({"Body":{"result":1}})", 100, true, ""},
        {R"({"Body":{"result":0,"egg":999}})", 100, false, "领取失败！"},
        {R"({"Body":{"result":"1","egg":999}})", 100, false, "领取失败！"},
        {R"({"Body":{}})", 100, false, "领取失败！"},
        {"garbage", 100, false, "领取失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer("ReceiveCaidanTask", c.answer);
        open(tasks({task(61, 3)}));
        GameData::sharedGameData()->setEgg(100);
        // Requests add up over the cases, so what is checked is the difference from this count.
        const int lists = requestCount("GetCaidanTask");
        table()->onGetEggClicked(61);
        deliverAnswers();
        h.frames(3);
        EXPECT_EQ(GameData::sharedGameData()->getEgg(), c.egg);
        EXPECT_EQ(requestCount("GetCaidanTask"), lists + (c.listAgain ? 1 : 0));
        const std::vector<std::string> texts = popupTexts();
        if (*c.popup) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], c.popup);
            // After a failure the table stays hidden under the popup. The loading sign is gone in
            // both outcomes, or the screen would seem to be still waiting.
            EXPECT_FALSE(table()->isVisible());
        } else {
            EXPECT_TRUE(texts.empty());
        }
        EXPECT_FALSE(screen()->getChildByTag(ServiceScreen::kLoadingTag)->isVisible());
    }
}

TEST_F(MenuTaskTest, AnAnswerWithoutResultAfterASuccessIsAFailure) {
    answer("ReceiveCaidanTask", R"({"Body":{"result":1,"egg":300}})");
    open(tasks({task(71, 3), task(72, 3)}));
    table()->onGetEggClicked(71);
    deliverAnswers();
    h.frames(3);
    ASSERT_EQ(GameData::sharedGameData()->getEgg(), 300);
    ASSERT_EQ(screen()->getDownloadEgg(), 1);
    answer("ReceiveCaidanTask", R"({"Body":{"note":"busy"}})");
    // Moves the total away from the 300 of the first answer. If values left over from that answer
    // were applied again, the total would fall back to 300 and the check below would catch it.
    GameData::sharedGameData()->setEgg(305);
    table()->onGetEggClicked(72);
    deliverAnswers();
    h.frames(3);
    // Both fields are set back to 0 for an answer that does not mention them.
    EXPECT_EQ(screen()->getDownloadEgg(), 0);
    EXPECT_EQ(screen()->getDownloadEggNum(), 0);
    EXPECT_EQ(GameData::sharedGameData()->getEgg(), 305);
    EXPECT_EQ(popupTexts(), std::vector<std::string>{"领取失败！"});
    // One request from opening and one from the first collect; the failed one asks for no list.
    EXPECT_EQ(requestCount("GetCaidanTask"), 2);
}

TEST_F(MenuTaskTest, ASecondCollectWhileOneIsOnTheWireIsNotSent) {
    answer("ReceiveCaidanTask", R"({"Body":{"result":1,"egg":300}})");
    open(tasks({task(81, 3), task(82, 3)}));
    // Held answers keep the first collect open, so the calls below arrive while it is still on the
    // wire.
    hold("ReceiveCaidanTask");
    MenuTaskTableViewLayer* first = table();
    first->onGetEggClicked(81);
    first->onGetEggClicked(82);
    // The screen's own entry is tried as well as the table's handler, so the guard has to hold for
    // both ways in.
    screen()->loadTaskEgg(82, 0);
    EXPECT_TRUE(screen()->isCollecting());
    h.frames(5);
    releaseAll();
    deliverAnswers();
    h.frames(3);
    EXPECT_EQ(requestCount("ReceiveCaidanTask"), 1);
    // The request that went out is the first one; the collect for 82 was dropped and not queued
    // behind it.
    EXPECT_EQ(lastBody("ReceiveCaidanTask")["index"], 81);
    EXPECT_FALSE(screen()->isCollecting());
    // Once the answer is in, the next collect goes out.
    table()->onGetEggClicked(82);
    deliverAnswers();
    EXPECT_EQ(requestCount("ReceiveCaidanTask"), 2);
}

TEST_F(MenuTaskTest, ACollectAnsweredAfterTheScreenClosedSetsTheEggsAndAsksForNoList) {
    answer("ReceiveCaidanTask", R"({"Body":{"result":1,"egg":410}})");
    answer("GetCaidanTask", tasks({task(85, 3)}));
    inMode(MODETYPE_CLASSIC);
    h.runScene(engine::Scene::create());
    ASSERT_TRUE(Router::pushNamedScene("egg tasks"));
    settledScene();
    deliverAnswers();
    h.frames(3);
    // The reference keeps the layer alive after the pop, so the late answer meets a screen that
    // has closed but still exists.
    engine::RefPtr<MenuTaskLayer> tasksScreen(findOnStage<MenuTaskLayer>());
    ASSERT_NE(tasksScreen, nullptr);
    auto* list = dynamic_cast<MenuTaskTableViewLayer*>(tasksScreen->getChildByTag(MenuTaskLayer::kTableTag));
    ASSERT_NE(list, nullptr);
    hold("ReceiveCaidanTask");
    list->onGetEggClicked(85);
    h.back();
    settledScene();
    ASSERT_EQ(h.director().getSceneCount(), 1u);
    releaseAll();
    deliverAnswers();
    h.frames(3);
    EXPECT_EQ(GameData::sharedGameData()->getEgg(), 410);
    // Just the request from opening: a closed screen has no use for a new list.
    EXPECT_EQ(requestCount("GetCaidanTask"), 1);
}

TEST_F(MenuTaskTest, AFailedCollectShowsTheNetworkMessageAndKeepsTheTableHidden) {
    // A failed request gets the message about the network, while an answer that arrives without a
    // good result gets "领取失败！" in the tests above.
    answer("ReceiveCaidanTask", "{}", 500);
    open(tasks({task(91, 3)}));
    table()->onGetEggClicked(91);
    deliverAnswers();
    h.frames(3);
    EXPECT_EQ(popupTexts(), std::vector<std::string>{"下载失败，请检查网络！"});
    EXPECT_FALSE(table()->isVisible());
    EXPECT_EQ(requestCount("GetCaidanTask"), 1);
    EXPECT_EQ(screen()->getDownloadStatus(), DOWNLOAD_FAILED);
}

TEST_F(MenuTaskTest, GuideStepFourComesWithTheFirstListOnly) {
    answer("ReceiveCaidanTask", R"({"Body":{"result":1,"egg":300}})");
    answer("GetCaidanTask", tasks({task(95, 3)}));
    inMode(MODETYPE_CLASSIC);
    // The guide has to be switched on before the screen opens, because the first list is what
    // brings step 4 up.
    GameData::sharedGameData()->setGuide(true);
    show(MenuTaskScene::scene());
    ASSERT_NE(screen(), nullptr);
    // Gathers all the guides and not just the first, so that a step shown twice is noticed.
    auto guides = [&] {
        std::vector<Guide*> found;
        for (engine::Node* child : screen()->getChildren())
            if (auto* guide = dynamic_cast<Guide*>(child)) found.push_back(guide);
        return found;
    };
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_EQ(guides()[0]->getShowID(), 4);
    EXPECT_TRUE(screen()->getFirstGuide());
    // Touched away, then a collect rebuilds the list: no second step 4.
    h.tap(160, 240);
    EXPECT_TRUE(guides().empty());
    table()->onGetEggClicked(95);
    deliverAnswers();
    h.frames(3);
    // The second list request proves that the list was built again, which gives the missing guide
    // its meaning.
    EXPECT_EQ(requestCount("GetCaidanTask"), 2);
    EXPECT_TRUE(guides().empty());
}

TEST_F(MenuTaskTest, BackTwiceQuicklyPopsOnce) {
    answer("GetCaidanTask", tasks({task(1, 2)}));
    inMode(MODETYPE_CLASSIC);
    h.runScene(engine::Scene::create());
    ASSERT_TRUE(Router::pushNamedScene("egg tasks"));
    settledScene();
    ASSERT_EQ(h.director().getSceneCount(), 2u);
    h.director().dispatchBackKey();
    h.director().dispatchBackKey();
    settledScene();
    EXPECT_EQ(h.director().getSceneCount(), 1u);
}

}  // namespace
