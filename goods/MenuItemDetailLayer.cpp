/*
 * Turns the prize page layer into the goods one by replacing two steps of its base class: the
 * title gets the goods picture, and the page is made as a MenuItemScrollViewLayer.
 */
#include "goods/MenuItemDetailLayer.h"

#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/Sprite.h"
#include "goods/MenuItemScrollViewLayer.h"

MenuItemDetailLayer* MenuItemDetailLayer::create() {
    return engine::createAutoreleased<MenuItemDetailLayer>();
}

void MenuItemDetailLayer::showTitles(bool) {
    if (engine::Node* node = getDetailNode())
        if (engine::Node* title = node->getChildByTag(kTitleTag)) {
            title->setVisible(true);
            // The page file is the prize detail's; a goods item is titled as one.
            auto* sprite = dynamic_cast<engine::Sprite*>(title);
            // If the frame is not in the cache, the title keeps the picture it was loaded with.
            if (sprite && engine::SpriteFrameCache::getInstance().getSpriteFrameByName(kTitleFrame))
                sprite->setSpriteFrame(kTitleFrame);
        }
}

ScrollViewLayer* MenuItemDetailLayer::makePage(_ItemDetail* item, int sceneIndex) {
    return MenuItemScrollViewLayer::create(item, sceneIndex);
}
