// What the prize-centre tests share: canned list answers, the screen and its tables found on the
// stage, and the row menu opened by a tap on a row.
#pragma once

#include <string>

#include "goods/DetailLayer.h"
#include "goods/DetailScene.h"
#include "goods/MaskMenu.h"
#include "goods/PrizeScene.h"
#include "goods/PrizeTables.h"
#include "goods/ScrollViewLayer.h"
#include "tests/lobby/ListScreenFixture.h"

// n prizes, ids 1..n, "need_egg" "10*id"; every third one (id 3, 6, ...) cannot be exchanged now.
inline std::string prizeAnswer(int n, const std::string& eggs = "120") {
    // The text stays raw, so the image address keeps its escaped slashes and the parser has to
    // undo them.
    std::string s =
        R"({"Body":{"egg":")" + eggs + R"(","user":{"account":"kv42","password":"s3cret-pw"},"prize_list":[)";
    for (int i = 1; i <= n; ++i)
        s += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
             R"(,"image_url":"http:\/\/127.0.0.1:1\/images\/p)" + std::to_string(i) +
             R"(.png","name":"奖品)" + std::to_string(i) + R"(","need_egg":")" + std::to_string(10 * i) +
             R"(","visible":)" + (i % 3 == 0 ? "false" : "true") + "}";
    return s + "]}}";
}

// Record ids start at 501, and the egg count of 90 differs from the 120 in prizeAnswer, so a label
// shows which answer set it last.
inline std::string recordAnswer(int n) {
    std::string s = R"({"Body":{"egg":"90","my_prize_list":[)";
    for (int i = 1; i <= n; ++i)
        s += (i > 1 ? "," : "") + std::string(R"({"record_id":)") + std::to_string(500 + i) +
             R"(,"image_url":"","name":"奖品)" + std::to_string(i) +
             R"(","status":"待发货","exchange_time":"2026-12-2)" + std::to_string(i % 10) + R"("})";
    return s + "]}}";
}

// The accessors search the running scene on each call and keep no pointer, so they stay usable
// after a scene change.
class PrizeTest : public ListScreenTest {
protected:
    // Returns null while another scene runs, which lets tests use it to check that they are back
    // on the prize screen.
    PrizeLayer* centre() {
        engine::Scene* scene = h.runningScene();
        engine::Node* wrapper =
            scene && !scene->getChildren().empty() ? scene->getChildren().front() : nullptr;
        return wrapper ? dynamic_cast<PrizeLayer*>(wrapper->getChildByTag(PrizeScene::kLayerTag)) : nullptr;
    }
    template <class T>
    T* tab(int tag) {
        return centre() ? dynamic_cast<T*>(centre()->getChildByTag(tag)) : nullptr;
    }
    TableViewPrizeLayer* prizes() { return tab<TableViewPrizeLayer>(PrizeLayer::kPrizeTableTag); }
    // Needs a running prize screen, as centre() is not checked here. The tests use tags 2 to 4 for
    // titles, 5 to 7 for bars, 8 for the egg count and 9 for the error label.
    engine::Node* prizeNode(int tag) { return centre()->getPrizeNode()->getChildByTag(tag); }
    engine::Node* mark(int tab) {
        return centre()->getPrizeNode()->getChildByTag(CentreTabsLayer::kMarksTag)->getChildByTag(11 + tab);
    }

    // Both answers are set before the scene is shown, because showing it already sends the first
    // request.
    void open(int prizeCount = 3) {
        answer("GetPrizeList", prizeAnswer(prizeCount));
        answer("GetMyPrizeList", recordAnswer(2));
        show(PrizeScene::scene());
        ASSERT_NE(centre(), nullptr);
    }
    void agreeStatement() {
        ASSERT_TRUE(KVFile::change("guide", [](KVFile& f) { f.setIntForKey("statement", 1); }));
    }
    // A result of -1 means the callback did not run, while 0 means nothing was stored yet.
    int statement() {
        int value = -1;
        KVFile::change("guide", [&](KVFile& f) { value = f.getIntForKey("statement", 0); });
        return value;
    }
    // Taps the middle of a prize row.
    void tapRow(unsigned row) {
        engine::TableViewCell* cell = prizes()->getTableView()->cellAtIndex(row);
        ASSERT_NE(cell, nullptr);
        // Rows are 66 high (three fill 198), so 33 is the vertical middle.
        const engine::Vec2 p = cell->convertToWorldSpace(engine::Vec2(140, 33));
        h.tap(p.x, p.y);
        h.frames(1);
    }
    MaskMenu* rowMenu() { return findOnStage<MaskMenu>(); }
    // Opens row's menu and lets its bar finish sliding out.
    MaskMenu* openMenu(unsigned row) {
        tapRow(row);
        // Null comes back when the tap brought up the statement dialog instead, so call
        // agreeStatement() first.
        h.advance(MaskMenu::kSlideSeconds + 0.05f);
        return rowMenu();
    }
};
