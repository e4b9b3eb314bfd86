// Whole rounds against the real game service binary on loopback: a classic round played to its end
// and reported, a pool round the service prices and accepts, and one cut short by a kill.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/GameScene.h"
#include "app/SaveFile.h"
#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "engine/scene/Scene.h"
#include "engine/scene/TableView.h"
#include "lobby/MenuCoinScene.h"
#include "lobby/MenuTaskScene.h"
#include "platform/desktop/DesktopJavaSide.h"
#include "tests/online/table/TableFixture.h"
#include "tests/support/TempDir.h"
#include "ui/POPDialog.h"

namespace table_test {
namespace {

// The service started with a fresh database; stopped (SIGTERM) when the test ends.
class ServiceProcess {
public:
    explicit ServiceProcess(const std::string& dbPath) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(KESTROVA_SERVICE_BINARY, KESTROVA_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--db",
                  dbPath.c_str(), "--config", KESTROVA_DEFAULT_CONFIG, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[256] = {};
        if (in && std::fgets(line, sizeof line, in)) ready_ = line;
        if (in) std::fclose(in);
        const std::string prefix = "listening on ";
        if (ready_.rfind(prefix, 0) == 0) {
            std::string address = ready_.substr(prefix.size());
            while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
            url_ = "http://" + address + "/TestService.svc/";
        }
    }
    ~ServiceProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    // Empty when the service did not come up.
    const std::string& url() const { return url_; }
    const std::string& readyLine() const { return ready_; }

private:
    pid_t pid_ = -1;
    std::string ready_;
    std::string url_;
};

class ServiceRound : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        process = std::make_unique<ServiceProcess>(db.path() + "service.db");
        ASSERT_FALSE(process->url().empty()) << process->readyLine();
        ServiceClient::setBaseUrl(process->url());
    }
    void TearDown() override {
        TableTest::TearDown();
        process.reset();
    }
    void tapBet(int fruit, int times) {
        for (int i = 0; i < times; ++i) tapNode(betButton(fruit));
    }
    void tapStart() { tapNode(table->getMenuBet()->getChildByTag(2)); }
    bool roundOver(double seconds = 60) {
        return pumpUntil([&] { return data()->getGameStatus() != GAMESTATUS_PLAYING; }, seconds);
    }

    // The game killed now (the save file as last written, nothing released), then the pool table opened
    // again; the file as the kill left it.
    Json::Value killAndReopenPool() {
        const std::filesystem::path file = std::filesystem::path(h.dataDir()) / "a9pool";
        std::ifstream in(file, std::ios::binary);
        const std::string image((std::istreambuf_iterator<char>(in)), {});
        in.close();
        h.runScene(engine::Scene::create());
        h.frames(2);
        GameData::purgeGameData();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << image;
        Json::Value stored;
        EXPECT_TRUE(SaveFile::decode(image, stored)) << "the kill left a file that does not decode";
        h.clearLog();
        table = open(MODETYPE_POOL);
        EXPECT_TRUE(settle());
        return stored;
    }

    testing_support::TempDir db;
    std::unique_ptr<ServiceProcess> process;
};

TEST_F(ServiceRound, ClassicRoundPlaysToItsEndAndIsReported) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(h.hasLog("classic\t{\"Body\""));
    // The day's first report brings the login bonus and its dialog, which holds every touch until
    // it is confirmed.
    auto* bonus = dynamic_cast<POPDialog*>(table->getChildByTag(ModeBaseLayer::kTagClosePopup));
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(data()->getCoin(), 200);
    tapNode(bonus->getOkItem());
    ASSERT_EQ(table->getChildByTag(ModeBaseLayer::kTagClosePopup), nullptr);
    data()->setCoin(1000);
    tapBet(FRUIT_APPLE, 3);
    tapBet(FRUIT_BAR, 2);
    ASSERT_EQ(data()->getAllBet(), 5);
    ASSERT_EQ(data()->getCoin(), 995);
    tapStart();
    EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_PLAYING);
    ASSERT_TRUE(roundOver());
    GameData* state = data();
    // Stakes were paid when placed; a win waits in the bonus until collected.
    EXPECT_EQ(state->getCoin(), 995);
    if (state->getGameStatus() == GAMESTATUS_WIN) {
        EXPECT_GT(state->getBonus(), 0);
    } else {
        EXPECT_EQ(state->getBonus(), 0);
    }
    EXPECT_EQ(state->getCountStart(), 1);
    EXPECT_EQ(state->getCountTask("bet_coin", FRUIT_APPLE), 3);
    EXPECT_EQ(state->getCountTask("bet_coin", FRUIT_BAR), 2);
    const int won = state->getBonus();

    // The next start collects the win and charges the same stakes again.
    tapStart();
    EXPECT_EQ(state->getCoin(), 995 + won - 5);
    ASSERT_TRUE(roundOver());

    // The service takes the report of both rounds.
    h.clearLog();
    table->netUpdateClassic(0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(h.hasLog("classic\t{\"Body\""));
    EXPECT_FALSE(h.hasLog("response failed"));
}

TEST_F(ServiceRound, PoolRoundIsAcceptedAndPricedByTheService) {
    ASSERT_NE(open(MODETYPE_POOL), nullptr);
    ASSERT_TRUE(settle());
    // A new account starts with the configured tickets and sees the shared pool.
    ASSERT_EQ(data()->getCoin(), 100);
    EXPECT_GT(data()->getPool(), 0);
    tapBet(FRUIT_ORANGE, 2);
    ASSERT_EQ(data()->getCoin(), 98);
    tapStart();
    // Loopback may answer within the tap's own frames; until the answer, the table waits for it.
    EXPECT_TRUE(h.hasLog("post pool start"));
    if (!h.hasLog("get pool start")) {
        EXPECT_EQ(table->getNetStatus(), NETSTATUS_SENT);
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(table->getNetStatus(), NETSTATUS_IDLE);
    EXPECT_TRUE(h.hasLog("get pool start ---> {\"Body\""));
    // The service charged the stake once: its ticket figure matches the table's.
    EXPECT_EQ(data()->getCoin(), 98);
    ASSERT_TRUE(roundOver());
    if (data()->getGameStatus() == GAMESTATUS_WIN) {
        EXPECT_GT(data()->getBonus(), 0);
    }
}

// Killed while an accepted round's lamps run. The service charged the stake and paid the win in eggs
// when it accepted the round, and the file keeps nothing of it, so the next start opens an idle table
// with no stake and no pending win and shows the service's tickets and eggs: the stake is not given
// back, the win not paid again, and the next round is charged once.
TEST_F(ServiceRound, PoolRoundKilledWhileItsLampsRunIsTheServicesAtTheNextStart) {
    ASSERT_NE(open(MODETYPE_POOL), nullptr);
    ASSERT_TRUE(settle());
    ASSERT_EQ(data()->getCoin(), 100);
    tapBet(FRUIT_ORANGE, 2);
    tapStart();
    ASSERT_TRUE(settle());
    ASSERT_EQ(data()->getGameStatus(), GAMESTATUS_PLAYING) << "the service did not accept the round";
    ASSERT_EQ(data()->getCoin(), 98);
    const int eggs = data()->getTmpEgg();  // the account's eggs, the win included

    const Json::Value stored = killAndReopenPool();
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(stored.isMember("table")) << "a pool round left stakes or an open round in the file";
    EXPECT_TRUE(h.hasLog("get pool init ---> {\"Body\""));
    EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
    EXPECT_EQ(data()->getAllBet(), 0);
    EXPECT_EQ(data()->getBonus(), 0);
    EXPECT_EQ(data()->getCoin(), 98);
    EXPECT_EQ(data()->getEgg(), eggs);
    EXPECT_EQ(data()->getTmpEgg(), eggs);
    EXPECT_TRUE(popupTexts(ModeBaseLayer::kTagClosePopup).empty());
    // The cut round's win cannot be doubled: it is no longer pending on the table.
    engine::Node* small = engine::Node::create();
    small->setTag(BETSIZE_SMALL);
    table->onThanClicked(small);
    EXPECT_TRUE(h.hasLog("wrong game status"));
    EXPECT_FALSE(h.hasLog("post pool guess"));

    tapBet(FRUIT_ORANGE, 1);
    ASSERT_EQ(data()->getCoin(), 97);
    tapStart();
    ASSERT_TRUE(settle());
    EXPECT_EQ(data()->getCoin(), 97);
}

// Killed with stakes placed and no round sent: the device took them off its ticket figure, the
// service never charged them, so the next start shows every ticket again and no stake.
TEST_F(ServiceRound, PoolStakesKilledBeforeTheStartComeBackAtTheNextStart) {
    ASSERT_NE(open(MODETYPE_POOL), nullptr);
    ASSERT_TRUE(settle());
    ASSERT_EQ(data()->getCoin(), 100);
    tapBet(FRUIT_ORANGE, 3);
    ASSERT_EQ(data()->getCoin(), 97);
    const int eggs = data()->getEgg();

    const Json::Value stored = killAndReopenPool();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(stored.isMember("table")) << "the stakes were not in the file at the kill";
    EXPECT_EQ(data()->getAllBet(), 0);
    EXPECT_EQ(data()->getCoin(), 100);
    EXPECT_EQ(data()->getEgg(), eggs);
}

// The desktop host buys in the service's sandbox: the package's coins are on the table on return.
TEST_F(ServiceRound, CoinShopPackageBoughtInTheSandboxIsOnTheTableOnReturn) {
    DesktopJavaSide::Options options;
    options.dataDir = h.dataDir();
    SystemData::setJavaSide(std::make_shared<DesktopJavaSide>(options));
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_TRUE(settle());
    if (auto* bonus = dynamic_cast<POPDialog*>(table->getChildByTag(ModeBaseLayer::kTagClosePopup)))
        tapNode(bonus->getOkItem());
    const int before = data()->getCoin();
    const std::size_t scenes = h.director().getSceneCount();
    table->onGetCoinClicked(nullptr);
    MenuCoinTableViewLayer* packages = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        engine::Scene* top = h.director().getTopScene();
        engine::Node* wrapper = top && !top->getChildren().empty() ? top->getChildren().front() : nullptr;
        engine::Node* shop = wrapper ? wrapper->getChildByTag(MenuCoinScene::kLayerTag) : nullptr;
        packages = shop ? dynamic_cast<MenuCoinTableViewLayer*>(shop->getChildByTag(MenuCoinLayer::kTableTag))
                        : nullptr;
        return packages != nullptr && !h.director().isInTransition();
    }));
    // The configured first coin package: id 101, 1000 coins.
    engine::TableViewCell* first = packages->getTableView()->cellAtIndex(0);
    ASSERT_NE(first, nullptr);
    tapNode(first->getChildByTag(MenuCoinTableViewLayer::kIconTag));
    ASSERT_TRUE(pumpUntil([&] { return h.hasLog("desktop: sandbox charge done"); }));
    h.director().dispatchBackKey();
    ASSERT_TRUE(
        pumpUntil([&] { return h.director().getSceneCount() == scenes && !h.director().isInTransition(); }));
    EXPECT_EQ(data()->getCoin(), before + 1000);
}

// The configured task 2 asks for 500 coins staked today; its eggs are 30.
TEST_F(ServiceRound, ATaskDoneByRealRoundsCollectsOnceADay) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_TRUE(settle());
    if (auto* bonus = dynamic_cast<POPDialog*>(table->getChildByTag(ModeBaseLayer::kTagClosePopup)))
        tapNode(bonus->getOkItem());
    data()->setCoin(1000);
    data()->setBetRatio(100);
    tapBet(FRUIT_APPLE, 5);
    ASSERT_EQ(data()->getAllBet(), 5);
    tapStart();
    ASSERT_TRUE(roundOver());
    ASSERT_TRUE(settle());

    auto screen = [&]() -> MenuTaskLayer* {
        engine::Scene* top = h.director().getTopScene();
        engine::Node* wrapper = top && !top->getChildren().empty() ? top->getChildren().front() : nullptr;
        return wrapper ? dynamic_cast<MenuTaskLayer*>(wrapper->getChildByTag(MenuTaskScene::kLayerTag))
                       : nullptr;
    };
    auto list = [&]() -> MenuTaskTableViewLayer* {
        MenuTaskLayer* tasks = screen();
        auto* t = tasks
                      ? dynamic_cast<MenuTaskTableViewLayer*>(tasks->getChildByTag(MenuTaskLayer::kTableTag))
                      : nullptr;
        return t && t->isVisible() && !h.director().isInTransition() && !tasks->isCollecting() ? t : nullptr;
    };
    auto rowOf = [&](int id) {
        const std::vector<_TaskList>& rows = screen()->tasks();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) return static_cast<int>(i);
        return -1;
    };
    table->onGetEggClicked(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return list() != nullptr; }));
    const int row = rowOf(2);
    ASSERT_GE(row, 0);
    ASSERT_EQ(screen()->tasks()[row].state, 3);
    const int eggs = data()->getEgg();

    engine::TableViewCell* cell = list()->getTableView()->cellAtIndex(static_cast<unsigned>(row));
    ASSERT_NE(cell, nullptr);
    auto* menu = cell->getChildByTag(MenuTaskTableViewLayer::kStateTag);
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->getChildren().empty());
    tapNode(menu->getChildren()[0]);
    ASSERT_TRUE(pumpUntil([&] { return list() != nullptr && screen()->getDownloadEgg() == 1; }));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(pumpUntil([&] { return list() != nullptr; }));
    EXPECT_EQ(data()->getEgg(), eggs + 30);
    EXPECT_EQ(screen()->getDownloadEggNum(), eggs + 30);
    ASSERT_EQ(screen()->tasks()[rowOf(2)].state, 1);

    // The same task again the same day pays nothing.
    screen()->loadTaskEgg(2, 0);
    ASSERT_TRUE(pumpUntil([&] { return !screen()->isCollecting(); }));
    EXPECT_EQ(screen()->getDownloadEgg(), 0);
    EXPECT_EQ(data()->getEgg(), eggs + 30);
    POPDialog* refused = nullptr;
    for (engine::Node* child : screen()->getChildren())
        if (auto* d = dynamic_cast<POPDialog*>(child)) refused = d;
    EXPECT_NE(refused, nullptr);
}

// Every way a player's classic save can go ends with the coins of the last report the service took
// (or of the last write, when a previous generation is left), no account flag, and a word on the table;
// a previous generation that decodes is never replaced by an empty state.
TEST_F(ServiceRound, ALostDamagedOrOlderSaveComesBackWithTheRightCoinsAndNoFlag) {
    namespace fs = std::filesystem;
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_TRUE(settle());
    if (auto* bonus = dynamic_cast<POPDialog*>(table->getChildByTag(ModeBaseLayer::kTagClosePopup)))
        tapNode(bonus->getOkItem());
    const std::string path = h.dataDir() + SystemData::sharedSystemData()->getUserProfile("classic");
    const std::string prev = SaveFile::previousPath(path);
    // A round played, its win collected, and reported: the coins the service then holds.
    const auto playAndReport = [&] {
        const int started = data()->getCountStart();
        tapBet(FRUIT_APPLE, 2);
        tapStart();
        EXPECT_TRUE(roundOver());
        EXPECT_EQ(data()->getCountStart(), started + 1) << "no round was played";
        data()->revertBetCoinBonus();
        table->netUpdateClassic(0);
        EXPECT_TRUE(settle());
        return data()->getCoin();
    };
    const auto reopen = [&](const std::function<void()>& damage) {
        GameData::purgeGameData();
        damage();
        h.clearLog();
        EXPECT_NE(open(MODETYPE_CLASSIC), nullptr);
        EXPECT_TRUE(settle());
    };
    const auto flipOneCharacter = [&] {
        std::string bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'A' ? 'B' : 'A';
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    const auto prevDecodes = [&] {
        std::ifstream in(prev, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        Json::Value store;
        return SaveFile::decode(bytes, store);
    };
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* told;  // the pop-up's text, or null for the restore's own
    } cases[] = {
        {"the file deleted, its previous generation kept", [&] { fs::remove(path); },
         VisibleRect::getSaveRecovered()},
        {"one character changed", flipOneCharacter, VisibleRect::getSaveRecovered()},
        {"both generations deleted", [&] { testing_support::removeSave(path); }, nullptr},
        {"both generations damaged",
         [&] {
             std::ofstream(path, std::ios::trunc) << "garbage";
             std::ofstream(prev, std::ios::trunc) << "garbage";
         },
         VisibleRect::getSaveLost()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int coins = playAndReport();
        reopen(c.damage);
        EXPECT_EQ(data()->getCoin(), coins);
        EXPECT_FALSE(GameScene::sharedGameScene()->getUserCheat());
        if (c.told) {
            EXPECT_EQ(popupTexts(-1), std::vector<std::string>{c.told});
        } else {
            EXPECT_EQ(popupTexts(ModeBaseLayer::kTagClosePopup),
                      std::vector<std::string>{VisibleRect::getSaveRestored(coins)});
        }
        for (;;) {
            POPDialog* popup = nullptr;
            for (engine::Node* child : table->getChildren())
                if (auto* dialog = dynamic_cast<POPDialog*>(child)) popup = dialog;
            if (!popup) break;
            tapNode(popup->getOkItem());
        }
        h.frames(60);
        EXPECT_EQ(popupTexts(-1), std::vector<std::string>{});
        EXPECT_EQ(popupTexts(ModeBaseLayer::kTagClosePopup), std::vector<std::string>{});
        EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
        EXPECT_TRUE(h.director().getTopScene() && !h.director().isInTransition());
        EXPECT_TRUE(prevDecodes());
        // Play goes on and the service takes it.
        EXPECT_GT(playAndReport(), 0);
        EXPECT_FALSE(GameScene::sharedGameScene()->getUserCheat());
    }

    // A data dir put back from before the last report: the older save gets the newer state back.
    testing_support::TempDir copy;
    for (const fs::path& file : {fs::path(path), fs::path(prev)})
        fs::copy_file(file, copy.path() + file.filename().string());
    const int coins = playAndReport();
    reopen([&] {
        for (const fs::path& file : {fs::path(path), fs::path(prev)})
            fs::copy_file(copy.path() + file.filename().string(), file, fs::copy_options::overwrite_existing);
    });
    EXPECT_EQ(data()->getCoin(), coins);
    EXPECT_FALSE(GameScene::sharedGameScene()->getUserCheat());
    EXPECT_EQ(popupTexts(ModeBaseLayer::kTagClosePopup),
              std::vector<std::string>{VisibleRect::getSaveRestored(coins)});
}

}  // namespace
}  // namespace table_test
