#include "online/Guide.h"

#include <string>

#include "app/GameScene.h"
#include "app/KVFile.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/Sprite.h"

namespace {

// Height of each step's picture, in percent of the window height (the centre where none is given).
constexpr float kPictureHeight[] = {35, 50, 50, 55, 70, 40, 35};

std::string keyOf(int step) {
    return std::to_string(step);
}

}  // namespace

Guide* Guide::create(int step, GuideActions actions) {
    auto* guide = new Guide(step, std::move(actions));
    engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(kSheet);
    if (!guide->init()) {
        guide->release();
        return nullptr;
    }
    guide->autorelease();
    return guide;
}

Guide::~Guide() {
    engine::SpriteFrameCache::getInstance().removeSpriteFramesFromFile(kSheet);
}

bool Guide::init() {
    if (!Layer::init()) return false;
    setTouchEnabled(true);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setKeypadEnabled(true);
    return showStep();
}

// Back dismisses the hint without its action (no stake, no round, no screen). The close waits for
// the next frame: the table below gets this same key press and must still see a hint on screen.
void Guide::keyBackClicked() {
    if (showID_ < 1 || showID_ > 7 || closing_) return;
    closing_ = true;
    setGuideID();
    setVisible(false);
    scheduleOnce([this](float) { close(); }, "guide back");
}

bool Guide::showStep() {
    // The switch lives in the game state; without one there is no new player to guide.
    if (!GameData::isSharedGameData() || !GameData::sharedGameData()->getGuide()) return false;
    GameScene* scene = GameScene::sharedGameScene();
    if (!scene || scene->getModeType() != MODETYPE_CLASSIC) return false;
    if (showID_ < 1 || showID_ > 7) return false;
    if (getGuideID() != 0) return false;

    const engine::Size window = VisibleRect::getScreenSize();
    removeChildByTag(kMaskTag, true);
    auto* mask = engine::Sprite::createWithSpriteFrameName("mask.png");
    if (!mask) return false;
    mask->setPosition(window.width / 2, window.height / 2);
    addChild(mask, 0, kMaskTag);

    removeChildByTag(kPictureTag, true);
    auto* picture = engine::Sprite::createWithSpriteFrameName("xinshou_txt_" + keyOf(showID_) + ".png");
    if (!picture) return false;
    picture->setPosition(window.width / 2, VisibleRect::percentagePosY(kPictureHeight[showID_ - 1]));
    addChild(picture, 0, kPictureTag);

    GameData::sharedGameData()->setShowGuide(true);
    return true;
}

int Guide::getGuideID() const {
    // KVFile hands out whichever file is open: with another one open ours cannot be read, and a step
    // that cannot be told apart from a shown one is not shown.
    RETURN_IF(KVFile::isSharedKVFile(), 1, "guide: another save file is open");
    KVFile* file = KVFile::sharedKVFile(kFile);
    const int shown = file ? file->getIntForKey(keyOf(showID_), 0) : 1;
    KVFile::purgeKVFile();
    return shown;
}

void Guide::setGuideID() {
    const std::string key = keyOf(showID_);
    if (!KVFile::change(kFile, [&key](KVFile& file) { file.setIntForKey(key, 1); }))
        engine::log("guide: step %d not stored", showID_);
}

bool Guide::onTouchBegan(const engine::Touch&) {
    return true;
}

void Guide::onTouchEnded(const engine::Touch&) {
    // Closing removes this guide from its parent, which may hold the last reference.
    engine::RefPtr<Guide> self(this);
    if (showID_ < 1 || showID_ > 7 || closing_) return;
    setGuideID();
    switch (showID_) {
        case 1:
            // A refused stake (too few coins) has opened the coin shop: a round must not follow it.
            if (!placeFirstStakes()) {
                close();
                return;
            }
            GameData::sharedGameData()->setShowGuide(false);
            showID_ = 2;
            showStep();
            return;
        case 2:
            if (actions_.startRound) actions_.startRound();
            close();
            return;
        case 3:
            if (actions_.openEggTasks) actions_.openEggTasks();
            close();
            return;
        case 5:
            Router::pushNamedScene(SceneName::PrizeCentre);
            close();
            return;
        default:
            close();
            return;
    }
}

bool Guide::placeFirstStakes() {
    if (!GameData::isSharedGameData()) return false;
    GameData* data = GameData::sharedGameData();
    for (int f = 0; f < FRUIT_COUNT; ++f)
        if (data->onBetClicked(static_cast<_FRUIT>(f), 1) == 0) return false;
    return true;
}

void Guide::close() {
    if (GameData::isSharedGameData()) GameData::sharedGameData()->setShowGuide(false);
    removeFromParentAndCleanup(true);
}
