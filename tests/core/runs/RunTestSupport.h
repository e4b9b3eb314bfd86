// A play table for the runs on the headless engine: a scene holding a stand-in play table layer (the
// real one does not exist yet; it records what the runs ask of it), a lamp ring with the 24 lit-lamp
// children tagged 24 to 47 and the dispatcher over it; a game state for account "7" in classic mode
// unless a test enters another; effects on and recorded; the event and coin sheets in the frame cache.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "core/PlayTableHost.h"
#include "core/RunLights.h"
#include "engine/audio/AudioEngine.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/UserDefaults.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "tests/support/Harness.h"

namespace runs_test {

// Stands in for the play table layer until it is built: remembers the win requests.
class FakePlayTable : public engine::Layer, public PlayTableHost {
public:
    void setJumpMenu(int menu) override { jumpMenus.push_back(menu); }
    void playCoinFalls(int amount) override { coinFalls.push_back(amount); }
    std::vector<int> jumpMenus;
    std::vector<int> coinFalls;
};

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::AudioEngine::getInstance()->setBackend(nullptr);
        engine::UserDefaults::getInstance().setBoolForKey("switch_effect", false);
        VisibleRect::sharedVisibleRect()->setIsOpenMusicEffict(true);
        SystemData::sharedSystemData()->setSysAccount("7");
        auto& frames = engine::SpriteFrameCache::getInstance();
        ASSERT_TRUE(frames.addSpriteFramesWithFile("plist/event/event.plist"));
        ASSERT_TRUE(frames.addSpriteFramesWithFile("plist/coin/coin.plist"));
    }
    void TearDown() override {
        Odds::purgeOdds();
        GameData::purgeGameData();
        table_.reset();
        ring_.reset();
        lights_.reset();
        gameScene_.reset();
        engine::AutoreleasePool::current().drain();
    }

    // The mode the runs read from the scene router; before the game state is first used.
    void enterMode(_MODETYPE mode) {
        gameScene_ = GameScene::create(mode, 1, false, "");
        engine::AutoreleasePool::current().drain();
    }

    // Stakes and ratio on a fresh game state, the table on the stage with the light resting on `start`.
    GameData* table(const std::vector<std::pair<_FRUIT, int>>& bets, int ratio, int start) {
        GameData* data = GameData::sharedGameData();
        data->setCoin(100000);
        data->setBetRatio(ratio);
        for (const auto& [fruit, units] : bets) data->setBetByFruit(fruit, units);
        Odds::sharedOdds();
        data->setGameStatus(GAMESTATUS_PLAYING);

        engine::Scene* scene = engine::Scene::create();
        table_ = engine::createAutoreleased<FakePlayTable>();
        ring_ = engine::Node::create();
        for (int lamp = 0; lamp < 24; ++lamp) {
            engine::Sprite* light = engine::Sprite::create();
            light->setVisible(false);
            ring_->addChild(light, 0, lamp + 24);
        }
        lights_ = RunLights::create(ring_.get(), table_.get());
        lights_->setRunIndex(start);
        table_->addChild(ring_.get());
        table_->addChild(lights_.get());
        scene->addChild(table_.get());
        h.runScene(scene);
        audio()->clear();
        h.clearLog();
        return data;
    }

    // Hands the round to the dispatcher; the run it made, or null.
    RunBase* play(_RUNTYPE type, const std::vector<int>& lamps) {
        lights_->run(RoundResult{type, lamps});
        const auto& children = lights_->getChildren();
        run_ = children.empty() ? nullptr : static_cast<RunBase*>(children.back());
        return run_.get();
    }
    // Frames until the run has removed itself (at most `limit`); the frames taken.
    int finish(int limit = 3000) {
        int n = 0;
        while (run_ && run_->getParent() && n < limit) {
            h.frames(1);
            ++n;
        }
        return n;
    }

    std::set<int> litLamps() const {
        std::set<int> lit;
        for (int lamp = 0; lamp < 24; ++lamp) {
            if (ring_->getChildByTag(lamp + 24)->isVisible()) lit.insert(lamp);
        }
        return lit;
    }

    engine::RecordingAudioBackend* audio() { return engine::AudioEngine::getInstance()->recording(); }
    // Effect numbers played since the last clear, from their file names.
    std::vector<int> effects() {
        std::vector<int> numbers;
        for (const auto& effect : audio()->effects()) numbers.push_back(effectNumber(effect.file));
        return numbers;
    }
    static int effectNumber(const std::string& file) {
        for (int n = 0; n < AUDIO_EFFECT_COUNT; ++n) {
            if (VisibleRect::getEffectFile(static_cast<_AUDIO_EFFECT>(n)) == file) return n;
        }
        return -1;
    }
    int gains() { return Odds::sharedOdds()->getCrtGainsValue(); }

    testing_support::Harness h;
    engine::RefPtr<GameScene> gameScene_;
    engine::RefPtr<FakePlayTable> table_;
    engine::RefPtr<engine::Node> ring_;
    engine::RefPtr<RunLights> lights_;
    engine::RefPtr<RunBase> run_;
};

}  // namespace runs_test
