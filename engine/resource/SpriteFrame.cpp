/*
 * Creates sprite frames from a texture, a stored region and its trim data; the short create()
 * fills in the trim data and forwards to the full one.
 */
#include "engine/resource/SpriteFrame.h"

#include "engine/base/Log.h"

namespace engine {

SpriteFrameTarget::~SpriteFrameTarget() = default;

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect) {
    // Untrimmed: a 32x48 rect gets original size 32x48 and no offset.
    return create(texture, rect, false, Vec2{}, rect.size);
}

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize) {
    return createAutoreleased<SpriteFrame>(texture, rect, rotated, offset, originalSize);
}

bool SpriteFrame::init(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                       const Size& originalSize) {
    // Checked before any field is set.
    RETURN_IF(!texture, false, "SpriteFrame: no texture");
    texture_ = texture;
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
}

}  // namespace engine
