// A region of a texture as a sprite shows it: the rect in texture pixels (origin top left) as stored,
// whether it is stored turned 90 degrees clockwise, and the trim offset and untrimmed (original) size.
// The frame holds its texture.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/resource/Texture2D.h"

namespace engine {

class SpriteFrame : public Ref {
public:
    // The whole rect, untrimmed and unrotated. Null (logged) without a texture.
    static SpriteFrame* create(Texture2D* texture, const Rect& rect);
    // `rect` is the region as stored (for a rotated frame its width and height are swapped with respect
    // to the shown image); `offset` moves the trimmed image from the centre of `originalSize`.
    static SpriteFrame* create(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    bool init(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
              const Size& originalSize);

    Texture2D* getTexture() const { return texture_.get(); }
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    const Vec2& getOffset() const { return offset_; }
    const Size& getOriginalSize() const { return originalSize_; }

    SpriteFrame() = default;

private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

// What a frame animation drives (Sprite implements it).
class SpriteFrameTarget {
public:
    virtual ~SpriteFrameTarget();
    virtual void setSpriteFrame(SpriteFrame* frame) = 0;
};

}  // namespace engine
