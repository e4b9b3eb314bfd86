// The desktop host against the real game service, started in-process on loopback.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <memory>
#include <thread>

#include "app/KVFile.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/net/HttpClient.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/scene/Label.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "platform/desktop/DesktopForm.h"
#include "platform/desktop/DesktopJavaSide.h"
#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackService.h"

namespace {

// Each test acts through side and checks both ends: coin files, forms, log and message boxes on
// the desktop, and accounts, goods and exchanges in the service's store.
class DesktopServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a port there is no service to talk to; a fatal failure here keeps the test body
        // from running, though TearDown still runs.
        ASSERT_GT(port, 0);
        SystemData::setJavaSide(side);
        // A shipping address is known: an exchange goes straight to the service.
        engine::UserDefaults::getInstance().setStringForKey("address", "北京市海淀区1号");
    }
    void TearDown() override {
        engine::HttpClient::destroyInstance();
        // A test may have stopped the service already, as the feedback test does, so stop() has to
        // bear a second call.
        svc.stop();
        SystemData::purgeSystemData();
        SystemData::setJavaSide(nullptr);
        ServiceClient::setBaseUrl("http://127.0.0.1:8460/TestService.svc/");
    }
    DesktopJavaSide::Options options() const {
        DesktopJavaSide::Options o;
        o.dataDir = harness.dataDir();
        return o;
    }
    // The file name is asked for on each call, so it follows the current account. The purge after
    // reading lets the next call see coins credited in between.
    int classicCoins() {
        const int coins =
            KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("classic"))->getCoin();
        KVFile::purgeKVFile();
        return coins;
    }

    // The device's account at the service, made on first contact, holding that many eggs.
    int64_t accountWithEggs(int64_t eggs) { return svc.accountWithEggs(side->getBaseInfo(), eggs); }
    service::Account account(int64_t id) { return svc.account(id); }
    int64_t exchangesOf(int prizeId) { return svc.exchangesOf(prizeId); }
    // Counts "refresh_prize_list" while the test runs.
    struct RefreshCounter {
        // The callback holds this, so the counter must stay where it was built. The observer field
        // is declared further down, but its initializer runs before this body.
        RefreshCounter() {
            engine::NotificationCenter::getInstance().addObserver(
                observer, [this](engine::Ref*) { ++count; }, "refresh_prize_list");
        }
        // Being in the destructor, the removal also happens when an ASSERT leaves the test early.
        ~RefreshCounter() { engine::NotificationCenter::getInstance().removeAllObservers(observer); }
        engine::Node* observer = engine::Node::create();
        int count = 0;
    };

    testing_support::Harness harness;
    testing_support::LoopbackService svc;
    // The two references and the port are taken from svc, so they have to stay declared below it.
    service::SqliteStore& store = svc.store;
    service::GameService& game = svc.game;
    const int port = svc.port;
    std::shared_ptr<DesktopJavaSide> side = std::make_shared<DesktopJavaSide>(options());
};

TEST_F(DesktopServiceTest, ACoinPackageBoughtInTheSandboxLandsInTheClassicFile) {
    ASSERT_TRUE(side->networkIsOk());
    const int before = classicCoins();
    // Package 101 of the default shop: 1000 coins for 1.
    side->enterCharge("101", "1", "0", "1");
    deliverAllAnswers();
    // The price paid was 1, so a rise of 1000 shows that the package's coins are credited and not
    // the money.
    EXPECT_EQ(classicCoins(), before + 1000);
    EXPECT_TRUE(harness.hasLog("desktop: sandbox charge done"));
}

TEST_F(DesktopServiceTest, AWrongPriceIsRefusedAndCreditsNothing) {
    const int before = classicCoins();
    // Package 101 costs 1. The desktop passes on the 2 it was given, and the service turns it
    // down.
    side->enterCharge("101", "1", "0", "2");
    deliverAllAnswers();
    EXPECT_EQ(classicCoins(), before);
    EXPECT_TRUE(harness.hasLog("desktop: sandbox charge refused"));
}

TEST_F(DesktopServiceTest, TheServiceBindsTheKeyToTheDevice) {
    // The first contact ties this device id to its key at the service; the second purchase is
    // judged against that.
    side->enterCharge("101", "1", "0", "1");
    deliverAllAnswers();
    const int afterFirst = classicCoins();
    // Same device id, another key: a copied identity file with a forged key is refused.
    Json::Value identity;
    Json::Reader reader;
    std::ifstream in(side->identityPath());
    ASSERT_TRUE(reader.parse(in, identity));
    in.close();
    identity["device_key"] = "forged-key-forged-key-0000";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the next instance reads it.
    std::ofstream(side->identityPath(), std::ios::trunc) << identity.toStyledString();
    // A new instance with the same options finds the same identity file, now with the old device
    // id and the changed key.
    auto forger = std::make_shared<DesktopJavaSide>(options());
    SystemData::setJavaSide(forger);
    // Package and price are the ones accepted before, so the key is what the refusal can rest on.
    forger->enterCharge("101", "1", "0", "1");
    deliverAllAnswers();
    EXPECT_EQ(classicCoins(), afterFirst);
    EXPECT_TRUE(harness.hasLog("HTTP Status Code: 403"));
}

// Goods 2101 of the default config: an event item sold for 6 (in the sandbox).
TEST_F(DesktopServiceTest, GoodsBoughtInTheSandboxAreTheAccountsAtTheService) {
    // Creating the account up front gives the id needed to look into the store after the purchase.
    const int64_t id = accountWithEggs(0);
    const int before = classicCoins();
    side->enterCharge("2101", "4", "0", "6");
    deliverAllAnswers();
    EXPECT_TRUE(harness.hasLog("desktop: sandbox charge done"));
    int64_t owned = 0;
    // The value is copied out to a local, as the transaction is available inside the callback.
    store.read([&](service::StoreTx& tx) { owned = tx.ownedGoods(id, 2101); });
    EXPECT_EQ(owned, 1);
    EXPECT_EQ(classicCoins(), before) << "goods credit no coins";
    // Asked directly of the game object, without HTTP. The request holds just the device's base
    // info, so the account is found from that.
    const service::Reply mine = game.handle("GetMyGoodsList", side->getBaseInfo());
    ASSERT_EQ(mine.body["my_item_list"].size(), 1u);
    EXPECT_EQ(mine.body["my_item_list"][0]["id"], 2101);
}

// Prize 1002 of the default config: a cup for 5000 eggs.
TEST_F(DesktopServiceTest, AnExchangeTakesTheEggsAndRefreshesThePrizeList) {
    const int64_t id = accountWithEggs(7000);
    RefreshCounter refresh;
    side->entryLogin("保温杯", 1002);
    EXPECT_EQ(refresh.count, 0) << "not before the service answered";
    deliverAllAnswers();
    EXPECT_EQ(refresh.count, 1);
    // 7000 eggs less the 5000 of the cup.
    EXPECT_EQ(account(id).eggs, 2000);
    EXPECT_EQ(exchangesOf(1002), 1);
    EXPECT_TRUE(harness.hasLog("desktop: prize exchange done"));
    // 2000 eggs do not cover a second cup: the player is told, nothing changes, nothing reloads.
    side->entryLogin("保温杯", 1002);
    deliverAllAnswers();
    EXPECT_EQ(refresh.count, 1);
    EXPECT_EQ(account(id).eggs, 2000);
    EXPECT_EQ(exchangesOf(1002), 1);
    // back() on an empty list is undefined, hence the fatal check before it.
    ASSERT_FALSE(harness.messageBoxes().empty());
    EXPECT_NE(harness.messageBoxes().back().find("彩蛋不足"), std::string::npos);
    // The record is the account's.
    const service::Reply mine = game.handle("GetMyPrizeList", side->getBaseInfo());
    ASSERT_EQ(mine.body["my_prize_list"].size(), 1u);
    EXPECT_EQ(mine.body["my_prize_list"][0]["name"], "保温杯");
}

TEST_F(DesktopServiceTest, AnExchangeWhoseAnswerWasLostIsMadeOnce) {
    // Enough for two cups on purpose: if the repeat counted as a new exchange, the account would
    // end at 2000 instead of 7000.
    const int64_t id = accountWithEggs(12000);
    // A relay to the service that loses the first answer after the service has done the work.
    LoopbackServer relay;
    int relayed = 0;
    relay.server.Post(
        "/TestService.svc/ExchangePrize", [&](const httplib::Request& req, httplib::Response& res) {
            httplib::Client service("127.0.0.1", port);
            auto answer = service.Post("/TestService.svc/ExchangePrize", req.body, "application/json");
            // The first time round the service has already answered, so the eggs are gone when the
            // desktop sees the 502. The check for a missing answer also guards the dereferences
            // below.
            if (++relayed == 1 || !answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            res.set_content(answer->body, "application/json");
        });
    relay.start();
    // From here the desktop talks to the relay, while the relay reaches the service through its
    // port.
    ServiceClient::setBaseUrl(relay.url("/TestService.svc/"));
    RefreshCounter refresh;
    side->entryLogin("保温杯", 1002);
    deliverAllAnswers();
    EXPECT_EQ(relayed, 2);
    EXPECT_EQ(refresh.count, 1) << "the repeat got the first answer: it went through";
    EXPECT_EQ(account(id).eggs, 7000) << "the eggs were taken once";
    EXPECT_EQ(exchangesOf(1002), 1);
}

// Typed as the player types: into the field that has the keyboard, Return moving on.
void type(const std::string& text) {
    // A "\n" inside the text acts as Return, so one string can fill several boxes.
    engine::Director::getInstance().onTextInput(text);
}

TEST_F(DesktopServiceTest, FeedbackTypedInTheFormReachesTheServiceAndTheFormSaysWhatTheServiceSaid) {
    harness.runScene(engine::Scene::create());
    side->entryFeedback();
    DesktopForm* form = DesktopForm::current();
    ASSERT_NE(form, nullptr);
    // The dimming behind the panel tints nothing on it: every text shows in its own colour.
    for (engine::Node* child : form->getChildren())
        if (dynamic_cast<engine::Label*>(child)) {
            EXPECT_EQ(child->getDisplayedColor(), child->getColor());
            EXPECT_EQ(child->getDisplayedOpacity(), child->getOpacity());
        }
    // Nothing typed: the service's reason, and the form stays for another try.
    form->submit();
    deliverAllAnswers();
    // The empty text did go to the service, which refused it; a refusal leaves the form unfinished
    // and open.
    EXPECT_EQ(form->messageText(), "请填写反馈内容");
    EXPECT_FALSE(form->finished());
    type("转盘");
    type("\n");  // a line break in the text: the field has six lines
    type("太快了啊");
    // Erasing takes off a whole character, here 啊, which is three bytes in UTF-8, and not a single
    // byte.
    engine::Director::getInstance().onTextErase();
    EXPECT_EQ(form->values().at("text"), "转盘\n太快了");
    form->submit();
    deliverAllAnswers();
    EXPECT_TRUE(form->finished());
    EXPECT_EQ(form->messageText(), "感谢您的反馈！");
    std::vector<service::Feedback> kept;
    store.read([&](service::StoreTx& tx) { kept = tx.feedbackList(5); });
    // The form was submitted twice, but the refused empty text must not have been stored.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "转盘\n太快了");
    // A finished form stays current until it is closed. The pointer is not used again before it is
    // set to the next form.
    form->close();
    EXPECT_EQ(DesktopForm::current(), nullptr);
    EXPECT_FALSE(engine::Director::getInstance().wantsText()) << "the keyboard is free again";

    // The service down: the player is told, the text stays in the form.
    side->entryFeedback();
    form = DesktopForm::current();
    type("再来一条");
    // Stopped after the form is open and filled, so it is the submission itself that fails.
    svc.stop();
    form->submit();
    deliverAllAnswers();
    EXPECT_EQ(form->messageText(), "网络不给力，请稍后再试");
    EXPECT_EQ(form->values().at("text"), "再来一条");
}

TEST_F(DesktopServiceTest, DetailsEnteredInTheFormAreKeptAtTheServiceAndWhereTheUserPageReadsThem) {
    harness.runScene(engine::Scene::create());
    const int64_t id = accountWithEggs(0);
    engine::UserDefaults::getInstance().setStringForKey("name", "旧名");
    auto* observer = engine::Node::create();
    int redrawn = 0;
    engine::NotificationCenter::getInstance().addObserver(
        observer, [&](engine::Ref*) { ++redrawn; }, "refresh_user_info");
    side->entryUserInfo();
    DesktopForm* form = DesktopForm::current();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->values().at("name"), "旧名") << "what is kept is offered for editing";
    // One erase for each character of the old name, which leaves the name box empty.
    for (int i = 0; i < 2; ++i) engine::Director::getInstance().onTextErase();
    // The text fills the name, then the phone with a stray x, passes over the third box and ends
    // in the fourth. There it is added to the address stored in SetUp, which the form offers for
    // editing.
    type("张三\n13800000000x\n\n广州市天河区");
    // Boxes are numbered from 0: three Returns lead from box 0 to box 3.
    EXPECT_EQ(form->focused(), 3u);
    form->submit();
    deliverAllAnswers();
    EXPECT_EQ(form->messageText(), "手机号码只能填写数字");
    // The refused submission must neither announce a change nor store a part of the details.
    EXPECT_EQ(redrawn, 0);
    EXPECT_EQ(engine::UserDefaults::getInstance().getStringForKey("mphone", ""), "") << "nothing kept";
    form->onTouchBegan(engine::Touch{0, {15, 240}, {15, 240}, {15, 240}});  // a tap beside the boxes
    EXPECT_EQ(form->focused(), 3u);
    // Back to the phone box through Return, then its last character erased.
    type("\n");
    // Return in the last box wraps round to box 0, and this second one reaches box 1, the phone,
    // where the erase then removes the x.
    type("\n");
    engine::Director::getInstance().onTextErase();
    form->submit();
    deliverAllAnswers();
    EXPECT_TRUE(form->finished());
    EXPECT_EQ(form->messageText(), "资料已保存");
    // Two submissions but one redraw, from the one that was accepted.
    EXPECT_EQ(redrawn, 1);
    engine::UserDefaults& kept = engine::UserDefaults::getInstance();
    EXPECT_EQ(kept.getStringForKey("name", ""), "张三");
    EXPECT_EQ(kept.getStringForKey("mphone", ""), "13800000000");
    EXPECT_EQ(kept.getStringForKey("address", ""), "北京市海淀区1号广州市天河区");
    std::optional<service::PlayerDetails> d;
    store.read([&](service::StoreTx& tx) { d = tx.playerDetails(id); });
    // The account may have no details, so this is checked before the value is used.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "张三");
    EXPECT_EQ(d->phone, "13800000000");
    EXPECT_EQ(d->address, "北京市海淀区1号广州市天河区");
    engine::NotificationCenter::getInstance().removeAllObservers(observer);
}

TEST_F(DesktopServiceTest, AnExchangeWithoutAnAddressAsksForItFirstAndThenGoesThrough) {
    harness.runScene(engine::Scene::create());
    // Undoes the address from SetUp; with it in place no form would come up.
    engine::UserDefaults::getInstance().setStringForKey("address", "");
    const int64_t id = accountWithEggs(7000);
    side->entryLogin("保温杯", 1002);
    deliverAllAnswers();
    EXPECT_EQ(account(id).eggs, 7000) << "nothing exchanged before the address is known";
    DesktopForm* form = DesktopForm::current();
    ASSERT_NE(form, nullptr);
    type("李四\n13900000000\n\n上海市浦东新区2号");
    form->submit();
    deliverAllAnswers();
    // Saving the details let the waiting exchange go on without a second request from the player:
    // 7000 less 5000.
    EXPECT_EQ(account(id).eggs, 2000);
    EXPECT_EQ(exchangesOf(1002), 1);
    // Cancelled instead: no exchange.
    engine::UserDefaults::getInstance().setStringForKey("address", "");
    // The submitted form had stored an address, so it was emptied again just above to bring the
    // form up once more.
    side->entryLogin("保温杯", 1002);
    DesktopForm::current()->close();
    deliverAllAnswers();
    EXPECT_EQ(exchangesOf(1002), 1);
}

}  // namespace
