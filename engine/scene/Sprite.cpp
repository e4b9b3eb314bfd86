/*
 * Shows a sprite frame as one textured quad. The factories end in setSpriteFrame, which stores the
 * frame and takes over its original size as the content size. At draw time getTrimmedRect places
 * the trimmed region inside that size, the node's transform turns it into a world quad, and the
 * flips reorder its corners.
 */
#include "engine/scene/Sprite.h"

#include <utility>

#include "engine/base/Log.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"

namespace engine {

Sprite* Sprite::create() {
    return createAutoreleased<Sprite>();
}

Sprite* Sprite::create(const std::string& file) {
    Sprite* sprite = create();
    sprite->setImageFile(file);
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    Sprite* sprite = create();
    if (texture)
        sprite->setSpriteFrame(SpriteFrame::create(texture, Rect(Vec2(), texture->getContentSize())));
    return sprite;
}

bool Sprite::setImageFile(const std::string& file) {
    Texture2D* texture = TextureCache::getInstance().addImage(file);
    if (!texture) return false;
    setSpriteFrame(SpriteFrame::create(texture, Rect(Vec2(), texture->getContentSize())));
    return true;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    auto* sprite = new Sprite();
    if (!sprite->initWithSpriteFrame(frame)) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    return createWithSpriteFrame(SpriteFrameCache::getInstance().getSpriteFrameByName(name));
}

bool Sprite::init() {
    return initWithSpriteFrame(nullptr);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setSpriteFrame(frame);
    return true;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    frame_ = frame;
    if (frame) setContentSize(frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& name) {
    if (SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(name))
        setSpriteFrame(frame);
}

Rect Sprite::getTrimmedRect() const {
    if (!frame_) return Rect();
    Size shown = frame_->getRect().size;
    // A rotated frame's rect has the texture's orientation: stored as 40 by 60, it is shown
    // upright as 60 by 40.
    if (frame_->isRotated()) shown = Size(shown.height, shown.width);
    const Size original = frame_->getOriginalSize();
    // The offset is measured from the centred position: original 100 wide, shown 60 and offset 5
    // give x = 20 + 5 = 25. Flipped in X, that becomes 100 - 25 - 60 = 15.
    float x = (original.width - shown.width) / 2 + frame_->getOffset().x;
    float y = (original.height - shown.height) / 2 + frame_->getOffset().y;
    // A flipped sprite mirrors the trim as well as the pixels.
    if (flipX_) x = original.width - x - shown.width;
    if (flipY_) y = original.height - y - shown.height;
    return Rect(x, y, shown.width, shown.height);
}

void Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!frame_ || !frame_->getTexture()) return;
    Quad quad = quadForRect(nodeToWorld, getTrimmedRect());
    // The rect already lies at its mirrored place, so swapping corners mirrors the pixels inside
    // it without moving the quad. Both flips together amount to a half turn.
    if (flipX_) {
        std::swap(quad.bl, quad.br);
        std::swap(quad.tl, quad.tr);
    }
    if (flipY_) {
        std::swap(quad.bl, quad.tl);
        std::swap(quad.br, quad.tr);
    }
    renderer.drawTexture(frame_->getTexture()->getId(), frame_->getRect(), frame_->isRotated(), quad,
                         Color4B(getDisplayedColor(), getDisplayedOpacity()));
}

}  // namespace engine
