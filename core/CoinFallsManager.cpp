/*
 * Turns a win amount into a set of falling coins, all made and started in init. Each landing coin
 * leaves through removeChild, and when the last one goes the manager schedules its own removal for
 * a later tick. onEnter makes the same check, which covers a manager that reaches the stage
 * already empty.
 */
#include "core/CoinFallsManager.h"

#include <algorithm>
#include <cstdlib>

#include "app/VisibleRect.h"
#include "core/CoinFalls.h"

namespace {
constexpr const char* kDropTimer = "dropWhenEmpty";
}

CoinFallsManager* CoinFallsManager::create(int amount) {
    return engine::createAutoreleased<CoinFallsManager>(amount);
}

double CoinFallsManager::random01() {
    return static_cast<double>(lrand48()) / 2147483648.0;
}

bool CoinFallsManager::init(int amount) {
    if (!engine::Node::init()) return false;
    if (amount <= 0) {
        coinCount_ = 1;
    } else if (amount <= 10) {
        // random01 stays below 1, so the cast gives 3 or 4; the next tier gives 10 to 19 in the
        // same way.
        coinCount_ = static_cast<int>(3 + 2 * random01());
        VisibleRect::playEffect(AUDIO_EFFECT_COINFALLS_1);
    } else if (amount <= 100) {
        coinCount_ = static_cast<int>(10 + 10 * random01());
        VisibleRect::playEffect(AUDIO_EFFECT_COINFALLS_2);
    } else if (amount <= 1000) {
        coinCount_ = static_cast<int>(100 + 50 * random01());
        VisibleRect::playEffect(AUDIO_EFFECT_COINFALLS_3);
    } else {
        coinCount_ = static_cast<int>(200 + 50 * random01());
        VisibleRect::playEffect(AUDIO_EFFECT_COINFALLS_4);
    }

    float y = 470;
    float duration = 1.0f;
    int created = 0;
    while (created < coinCount_) {
        // The last batch is cut to what is left: of 10 coins, two batches of 4 leave 2.
        const int batch = std::min(static_cast<int>(3 + 2 * random01()), coinCount_ - created);
        for (int i = 0; i < batch; ++i) {
            const float x = VisibleRect::offsetWidth(static_cast<float>(50 + 200 * random01()));
            CoinFalls* coin = CoinFalls::create(engine::Vec2{x, VisibleRect::offsetHeight(y)});
            duration += 0.01f;
            if (!coin) continue;
            coin->startAction(engine::Vec2{x, VisibleRect::offsetHeight(130)}, duration);
            addChild(coin);
            ++createdCount_;
        }
        // Later batches start 30 higher, so they come into view after the earlier ones.
        y += 30;
        created += batch;
    }
    return true;
}

void CoinFallsManager::removeChild(engine::Node* child, bool cleanup) {
    engine::Node::removeChild(child, cleanup);
    if (getChildrenCount() == 0 && isRunning()) dropWhenEmpty();
}

void CoinFallsManager::onEnter() {
    engine::Node::onEnter();
    // Without any coin, no removeChild call would come to trigger the drop.
    if (getChildrenCount() == 0) dropWhenEmpty();
}

void CoinFallsManager::onExit() {
    engine::Node::onExit();
    // Coins paused off the stage would otherwise stay for as long as the table keeps the manager.
    removeAllChildrenWithCleanup(true);
}

void CoinFallsManager::dropWhenEmpty() {
    // Not at once: this runs inside a coin's own callback, and the parent may be mid-iteration.
    scheduleOnce([this](float) { removeFromParentAndCleanup(true); }, kDropTimer);
}
