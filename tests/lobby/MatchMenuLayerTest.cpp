// The match list: one request on the first entry, the two tabs built from the answer, paging, the
// join decided and paid on the device, go-on, and the failure label.
#include <gtest/gtest.h>

#include "app/GameScene.h"
#include "engine/scene/Label.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"
#include "lobby/MainMenuLayer.h"
#include "lobby/MatchMenuLayer.h"
#include "tests/support/ScreenFixture.h"
#include "ui/LoadingSpinner.h"
#include "ui/ScrollDialog.h"

namespace {

// Screen points of the tabs and buttons. On the my-match tab the hidden join item gives way to
// go-on at the same spot, so kJoinX serves both and moving one button in the layout affects taps
// meant for the other.
constexpr float kTabMyX = 222, kTabY = 406;
constexpr float kJoinX = 250, kDetailX = 70, kButtonY = 112;

// The type decides the lists a match lands in: 1 goes to both tabs, 2 only to all matches, 3 only
// to my matches, and 7 to neither. The extra text is pasted in before the closing brace, so it has
// to bring its own leading comma, as in ",\"props\":false".
std::string matchJson(int id, int type, int coin, int firstCoin, const std::string& extra = "") {
    return "{\"id\":" + std::to_string(id) + ",\"type\":" + std::to_string(type) +
           ",\"coin\":" + std::to_string(coin) + ",\"first_coin\":" + std::to_string(firstCoin) +
           ",\"name\":\"赛" + std::to_string(id) +
           "\",\"start\":\"s\",\"end\":\"e\",\"cost\":\"c\",\"number\":\"n\",\"reward\":\"r\"," +
           "\"grades\":\"g\",\"pos\":\"p\",\"prompt\":\"报名需要金币，确定吗？\",\"show\":\"规则" +
           std::to_string(id) + "\"" + extra + "}";
}

std::string listAnswer(const std::vector<std::string>& matches) {
    std::string s = R"({"Body":{"match":[)";
    // The parentheses keep the separator apart from the match: without them the conditional would
    // take the match into its else branch, and each one after the first would add only a comma. An
    // empty vector leaves a valid empty array.
    for (std::size_t i = 0; i < matches.size(); ++i) s += (i ? "," : "") + matches[i];
    return s + "]}}";
}

class MatchMenuTest : public ScreenTest {
protected:
    // Points into the scene that open() found last and does not own it, so a test that opens the
    // menu again has to fetch views and markers anew.
    MatchMenuLayer* list = nullptr;

    // The answer must be set before this call, since entering the menu sends the request. A failed
    // assertion here leaves only this helper, not the calling test.
    void open() {
        MatchMenuLayer::gotoMatchMenu();
        settledScene();
        list = findOnStage<MatchMenuLayer>();
        ASSERT_NE(list, nullptr);
        framesUntil([&] { return list->getDownloadStatus() != DOWNLOAD_SENT; });
        // The status changes when the answer arrives, but the tabs are built by the screen's own
        // poll, so it needs a little more time before children can be looked up.
        h.frames(2);
    }
    // Null when that tab has built no cards, which several tests use as their check for an empty
    // list.
    MatchMenuScrollViewLayer* view(int tag) {
        return dynamic_cast<MatchMenuScrollViewLayer*>(list->getChildByTag(tag));
    }
    POPDialog* dialog() { return findChild<POPDialog>(list); }
    // Drags the cards by dx, with the finger's direction deciding the page counter.
    void dragCards(float dx) {
        h.drag(200, 250, 200 + dx, 252, 0.25f);
        // Lets the cards finish sliding to their page; an offset read earlier could be one from
        // the middle of the movement.
        h.advance(1.0f);
    }
};

TEST_F(MatchMenuTest, RequestsOnceWithTheRawBaseInfoAndFillsBothLists) {
    answer("GetMatchList", listAnswer({matchJson(1, 1, 0, 0), matchJson(2, 2, 50, 500), matchJson(3, 3, 0, 0),
                                       matchJson(4, 7, 0, 0)}));
    open();
    // Counted after the lists are built, so a second request sent while polling would show up
    // here.
    EXPECT_EQ(requestCount("GetMatchList"), 1);
    // Recorded requests have the form method|body. The comparison is on the raw text, so even
    // reordered keys in the body would fail it.
    EXPECT_EQ(requests[0], "GetMatchList|" + side->getBaseInfo());
    ASSERT_EQ(list->allMatches().size(), 2u);
    EXPECT_EQ(list->allMatches()[0].id, 1);
    EXPECT_EQ(list->allMatches()[1].id, 2);
    EXPECT_EQ(list->allMatches()[1].cost, "c");
    EXPECT_EQ(list->allMatches()[1].first_coin, 500);
    ASSERT_EQ(list->myMatches().size(), 2u);
    EXPECT_EQ(list->myMatches()[0].id, 1);
    EXPECT_EQ(list->myMatches()[1].id, 3);
    // The my-match cards show grades and position instead of cost and players.
    EXPECT_EQ(list->myMatches()[1].cost, "g");
    EXPECT_EQ(list->myMatches()[1].number, "p");
    EXPECT_EQ(list->myMatches()[1].first_coin, 0);
    ASSERT_NE(view(MatchMenuLayer::kAllViewTag), nullptr);
    EXPECT_EQ(view(MatchMenuLayer::kAllViewTag)->pageCount(), 2);
}

TEST_F(MatchMenuTest, OnlyFinishedMatchesLeaveTheAllTabEmptyAndJoinDoesNothing) {
    // Both matches have type 3, so they belong to the my-match tab alone and the all tab has
    // nothing to join.
    answer("GetMatchList", listAnswer({matchJson(7, 3, 0, 0), matchJson(8, 3, 0, 0)}));
    open();
    EXPECT_EQ(view(MatchMenuLayer::kAllViewTag), nullptr);
    auto* none = dynamic_cast<engine::Label*>(list->getChildByTag(MatchMenuLayer::kNoMatchTag));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getString(), "比赛未开始！");
    h.tap(kJoinX, kButtonY);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(findOnStage<GameScene>(), nullptr);

    h.tap(kTabMyX, kTabY);
    EXPECT_EQ(list->getMatchtype(), eMatchTypeMy);
    // The label belongs to the empty tab and has to go when a tab with cards is shown.
    EXPECT_EQ(list->getChildByTag(MatchMenuLayer::kNoMatchTag), nullptr);
    ASSERT_NE(view(MatchMenuLayer::kMyViewTag), nullptr);
    EXPECT_EQ(view(MatchMenuLayer::kMyViewTag)->pageCount(), 2);
    EXPECT_TRUE(list->getGoonItem()->isVisible());
    EXPECT_TRUE(list->getRankItem()->isVisible());
    EXPECT_FALSE(list->getJoinItem()->isVisible());
    // Go on with a finished match says it is over.
    h.tap(kJoinX, kButtonY);
    ASSERT_NE(dialog(), nullptr);
    // The default position marks a plain message; the join confirmation uses ePopPosJoinMatch, and
    // its OK pays.
    EXPECT_EQ(dialog()->getPOPPos(), ePopPosDefault);
}

TEST_F(MatchMenuTest, FeeEqualToTheCoinsAsksAndOkPaysEverythingAndEntersTheMatch) {
    // The fee of 300 equals the 300 coins held, the edge where joining is still allowed: 300 - 300
    // leaves 0.
    answer("GetMatchList", listAnswer({matchJson(42, 2, 300, 1000)}));
    setClassicCoins(300);
    open();
    h.tap(kJoinX, kButtonY);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->getPOPPos(), ePopPosJoinMatch);
    tapItem(dialog()->getOkItem());
    EXPECT_TRUE(h.hasLog("Match Show"));
    EXPECT_EQ(classicCoins(), 0);
    KVFile* match = KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("match"), 42);
    ASSERT_NE(match, nullptr);
    // The match table, entered at once, has already turned the grant into match coins.
    EXPECT_EQ(match->getCoin(), 1000);
    // The default of -1 tells a missing key from a stored zero: the grant must have been written
    // and then reset, so entering again cannot hand it out twice.
    EXPECT_EQ(match->getIntForKey("first_coin", -1), 0);
    KVFile::purgeKVFile();
    auto* scene = findChild<GameScene>(settledScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getModeType(), MODETYPE_MATCH);
    EXPECT_EQ(scene->getMatchID(), 42);
    EXPECT_EQ(scene->getStrRule(), "规则42");
}

TEST_F(MatchMenuTest, FewerCoinsThanTheFeeShowsTheNoCoinMessage) {
    // One coin short, 301 against 300. Together with the equal case above this pins the comparison
    // at the fee itself.
    answer("GetMatchList", listAnswer({matchJson(5, 2, 301, 10)}));
    setClassicCoins(300);
    open();
    h.tap(kJoinX, kButtonY);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->getPOPPos(), ePopPosDefault);
    tapItem(dialog()->getOkItem());
    EXPECT_EQ(classicCoins(), 300);
    EXPECT_EQ(findOnStage<GameScene>(), nullptr);
}

TEST_F(MatchMenuTest, CancelOfTheJoinConfirmationPaysNothing) {
    // The fee is affordable, so the dialog is the real confirmation and cancelling it is what
    // keeps the 300 coins.
    answer("GetMatchList", listAnswer({matchJson(5, 2, 100, 10)}));
    setClassicCoins(300);
    open();
    h.tap(kJoinX, kButtonY);
    ASSERT_NE(dialog(), nullptr);
    tapItem(dialog()->getCancelItem());
    EXPECT_EQ(classicCoins(), 300);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(MatchMenuTest, NegativeFirstCoinIsStoredAsZero) {
    answer("GetMatchList", listAnswer({matchJson(9, 2, 10, -50)}));
    setClassicCoins(10);
    open();
    h.tap(kJoinX, kButtonY);
    ASSERT_NE(dialog(), nullptr);
    tapItem(dialog()->getOkItem());
    KVFile* match = KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("match"), 9);
    ASSERT_NE(match, nullptr);
    // Stored as 0, so the table starts the match with 0 match coins rather than a debt.
    EXPECT_EQ(match->getCoin(), 0);
    KVFile::purgeKVFile();
    // OK has started a scene change; this completes it so the test does not end halfway through.
    settledScene();
}

TEST_F(MatchMenuTest, PropsAbsentOrNotABooleanAllowsItemsAndOnlyFalseForbidsThem) {
    // Four variants in order: no props key, a string, false and true. Only the JSON boolean false
    // forbids items, so a value of the wrong type falls back to allowed.
    answer("GetMatchList",
           listAnswer({matchJson(1, 1, 0, 0), matchJson(2, 1, 0, 0, ",\"props\":\"no\""),
                       matchJson(3, 1, 0, 0, ",\"props\":false"), matchJson(4, 1, 0, 0, ",\"props\":true")}));
    open();
    ASSERT_EQ(list->allMatches().size(), 4u);
    EXPECT_TRUE(list->allMatches()[0].props);
    EXPECT_TRUE(list->allMatches()[1].props);
    EXPECT_FALSE(list->allMatches()[2].props);
    EXPECT_TRUE(list->allMatches()[3].props);
    // The card says so: black for allowed, red for forbidden.
    engine::Node* container = view(MatchMenuLayer::kAllViewTag)->getScrollView()->getContainer();
    int allowed = 0, forbidden = 0;
    // The cards of all pages put their labels straight into this one container, so a single pass
    // sees the four matches, including those scrolled out of view: three allowed and one
    // forbidden.
    for (engine::Node* child : container->getChildren()) {
        auto* label = dynamic_cast<engine::Label*>(child);
        if (!label) continue;
        if (label->getString() == "可使用炸灯道具") {
            ++allowed;
            EXPECT_EQ(label->getColor(), (engine::Color3B{0, 0, 0}));
        }
        if (label->getString() == "不可使用炸灯道具") {
            ++forbidden;
            EXPECT_EQ(label->getColor(), (engine::Color3B{255, 0, 0}));
        }
    }
    EXPECT_EQ(allowed, 3);
    EXPECT_EQ(forbidden, 1);
}

TEST_F(MatchMenuTest, DirectMatchEntersWithItsPropsAndRules) {
    // Type 1 is joined without a confirmation, so a single tap leads into the game, unlike the
    // type 2 matches above.
    answer("GetMatchList", listAnswer({matchJson(11, 1, 0, 0, ",\"props\":false")}));
    open();
    h.tap(kJoinX, kButtonY);
    auto* scene = findChild<GameScene>(settledScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getMatchID(), 11);
    EXPECT_FALSE(scene->getProps());
}

TEST_F(MatchMenuTest, PagingFollowsTheFingerAndJoinUsesTheCardInView) {
    answer("GetMatchList", listAnswer({matchJson(1, 1, 0, 0), matchJson(2, 1, 0, 0), matchJson(3, 2, 5, 0)}));
    open();
    MatchMenuScrollViewLayer* cards = view(MatchMenuLayer::kAllViewTag);
    ASSERT_NE(cards, nullptr);
    // The marker area is as wide as one page, which lets the drags be given as fractions of a
    // page.
    const float page = list->getMatchPoint()->getContentSize().width;
    dragCards(-page * 0.3f);  // less than half a page: back to page 1
    EXPECT_EQ(cards->getCurPage(), 1);
    EXPECT_FLOAT_EQ(cards->getScrollView()->getContentOffset().x, 0);
    dragCards(-page * 0.7f);
    EXPECT_EQ(cards->getCurPage(), 2);
    // Page n rests at an offset of -(n - 1) pages: 0 for the first, one page width to the left for
    // the second, two for the third.
    EXPECT_FLOAT_EQ(cards->getScrollView()->getContentOffset().x, -page);
    dragCards(-page * 0.7f);
    EXPECT_EQ(cards->getCurPage(), 3);
    EXPECT_FLOAT_EQ(cards->getScrollView()->getContentOffset().x, -2 * page);
    // On the last page a short drag to the right goes back one page.
    dragCards(page * 0.2f);
    EXPECT_EQ(cards->getCurPage(), 2);
    EXPECT_FLOAT_EQ(cards->getScrollView()->getContentOffset().x, -page);
    h.tap(kDetailX, kButtonY);
    auto* rules = findChild<ScrollDialog>(h.runningScene());
    ASSERT_NE(rules, nullptr);
    // The rules text carries the match id, so this proves that the button follows the current
    // page, not the first card or the last one visited.
    EXPECT_EQ(rules->getStrTips(), "规则2");
}

TEST_F(MatchMenuTest, ThePageMarkerSitsInTheMiddleAndItsStopsAreCentredUnderTheCards) {
    // Stops 25 units apart, at most five; the marker's track is centred under the page.
    struct Case {
        int pages;
        // With n pages there are min(n, 5) stops, and the outer ones lie (stops - 1) * 25 / 2 from
        // the centre: 3 pages give 25, while 7 pages give 5 stops and thus 50.
        float firstFromCentre, lastFromCentre;
    } cases[] = {{1, 0, 0}, {3, -25, 25}, {7, -50, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        std::vector<std::string> matches;
        for (int i = 1; i <= c.pages; ++i) matches.push_back(matchJson(i, 1, 0, 0));
        answer("GetMatchList", listAnswer(matches));
        open();
        engine::Node* area = list->getMatchPoint();
        ASSERT_NE(area, nullptr);
        engine::Node* marker = area->getChildByTag(1);
        ASSERT_NE(marker, nullptr);
        const float centre = area->getContentSize().width / 2;
        EXPECT_FLOAT_EQ(marker->getPositionX(), centre + c.firstFromCentre);
        const float page = area->getContentSize().width;
        // The surplus drag checks that the marker stays on its last stop when there is no further
        // page.
        for (int i = 0; i < c.pages + 1; ++i) dragCards(-page * 0.7f);  // one more than there are pages
        EXPECT_FLOAT_EQ(marker->getPositionX(), centre + c.lastFromCentre);
        for (int i = 0; i < c.pages + 1; ++i) dragCards(page * 0.7f);
        EXPECT_FLOAT_EQ(marker->getPositionX(), centre + c.firstFromCentre);
    }
    // One page: the marker stands in the middle of the screen, under the card.
    answer("GetMatchList", listAnswer({matchJson(1, 1, 0, 0)}));
    open();
    engine::Node* marker = list->getMatchPoint()->getChildByTag(1);
    EXPECT_FLOAT_EQ(marker->convertToWorldSpace({marker->getContentSize().width / 2, 0}).x,
                    h.director().getWinSize().width / 2);
}

TEST_F(MatchMenuTest, TabsDoNothingWhileLoading) {
    answer("GetMatchList", listAnswer({matchJson(1, 1, 0, 0)}));
    MatchMenuLayer::gotoMatchMenu();
    h.frames(2);
    list = findChild<MatchMenuLayer>(h.director().getRunningScene());
    // After two frames the running scene may not hold the list yet; in that case the change is
    // allowed to finish first.
    if (!list) {
        settledScene();
        list = findOnStage<MatchMenuLayer>();
    }
    ASSERT_NE(list, nullptr);
    // The answer may already be in by now, so the loading state is set by hand to make the tab
    // click meet it.
    list->setDownloadStatus(DOWNLOAD_SENT);
    list->onMymatchClicked(nullptr);
    EXPECT_EQ(list->getMatchtype(), eMatchTypeAll);
    EXPECT_TRUE(list->getAllOnSprite()->isVisible());
    deliverAnswers();
}

TEST_F(MatchMenuTest, PollingPastFiftySecondsGivesUpWithAnEmptyScreen) {
    answer("GetMatchList", listAnswer({matchJson(1, 1, 0, 0)}));
    hold("GetMatchList");
    MatchMenuLayer::gotoMatchMenu();
    h.frames(40);  // through the fade
    list = findOnStage<MatchMenuLayer>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getDownloadStatus(), DOWNLOAD_SENT);
    // 51 * 60 frames are 51 seconds at 60 frames a second, just past the limit of fifty.
    h.frames(51 * 60);
    EXPECT_TRUE(h.hasLog("download timeout!!"));
    EXPECT_FALSE(list->getChildByTag(ServiceScreen::kLoadingTag)->isVisible());
    // A timeout leaves the screen blank, whereas a failed answer does show the no-match label.
    EXPECT_EQ(list->getChildByTag(MatchMenuLayer::kNoMatchTag), nullptr);
    // The answer still arrives and is kept, but the screen stays empty: the poll has stopped.
    releaseAll();
    deliverAnswers();
    h.frames(5);
    EXPECT_EQ(list->getDownloadStatus(), DOWNLOAD_RECEIVED);
    EXPECT_EQ(view(MatchMenuLayer::kAllViewTag), nullptr);
}

TEST_F(MatchMenuTest, FailedAnswerShowsNoMatchAndTheErrorCode) {
    answer("GetMatchList", "down", 503);
    open();
    EXPECT_EQ(list->getDownloadStatus(), DOWNLOAD_FAILED);
    EXPECT_NE(list->getChildByTag(MatchMenuLayer::kNoMatchTag), nullptr);
    EXPECT_TRUE(h.hasLog("download error! error code = 503"));
    EXPECT_FALSE(list->getChildByTag(ServiceScreen::kLoadingTag)->isVisible());
}

TEST_F(MatchMenuTest, MalformedAnswersGiveEmptyListsNotACrash) {
    // In turn: an object in place of the array, a Body that is an array, text that is no JSON, and
    // an array whose entries are not objects. Each must count as a list without matches.
    for (const char* body : {R"({"Body":{"match":{"id":1}}})", R"({"Body":[]})", "not json",
                             R"({"Body":{"match":[1,"x",null]}})"}) {
        SCOPED_TRACE(body);
        answer("GetMatchList", body);
        open();
        EXPECT_TRUE(list->allMatches().empty());
        EXPECT_NE(list->getChildByTag(MatchMenuLayer::kNoMatchTag), nullptr);
    }
}

TEST_F(MatchMenuTest, BackKeyTwiceOpensTheMainMenuOnceOnTheMatchPage) {
    answer("GetMatchList", listAnswer({}));
    open();
    h.back();
    h.back();
    auto* menu = findChild<MainMenuLayer>(settledScene());
    ASSERT_NE(menu, nullptr);
    // One screen width of 320 to the left, which brings the menu's match page into view.
    EXPECT_EQ(menu->getNodeMode()->getPositionX(), -320);
    EXPECT_EQ(h.countLog("MainMenuLayer"), 0);
}

}  // namespace

namespace {

TEST_F(MatchMenuTest, RankOfAMyMatchCardOpensThatMatchsRanking) {
    // Types 1 and 3 both appear among my matches, so match 9 is the second card there.
    answer("GetMatchList", listAnswer({matchJson(1, 1, 0, 0), matchJson(9, 3, 0, 0)}));
    answer("GetMatchRank", R"({"Body":{"rank":[]}})");
    open();
    h.tap(kTabMyX, kTabY);
    dragCards(-150);  // to the second card, match 9
    tapItem(list->getRankItem());
    settledScene();
    deliverAnswers();
    ASSERT_EQ(requestCount("GetMatchRank"), 1);
    EXPECT_NE(requests.back().find("\"id\":9"), std::string::npos) << requests.back();
    // The ranking is pushed on top of the match list, which stays below it to return to.
    EXPECT_EQ(h.director().getSceneCount(), 2u);
}

}  // namespace
