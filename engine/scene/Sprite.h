// A node that shows one sprite frame (a texture region), tinted by its displayed colour and opacity.
// The sprite holds its frame. Its content size is the frame's original (untrimmed) size; the trimmed
// region is drawn where the trim offset puts it. Anchor (0.5, 0.5).
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/resource/SpriteFrame.h"
#include "engine/scene/Node.h"

namespace engine {

class Sprite : public Node, public SpriteFrameTarget {
public:
    // An empty sprite (draws nothing until it gets a frame).
    static Sprite* create();
    // The whole image file; an empty sprite (logged) when it cannot be loaded.
    static Sprite* create(const std::string& file);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // The frame from the sprite-frame cache; an empty sprite when the name is missing (the cache logs),
    // so a missing image shows as nothing rather than taking the screen down.
    static Sprite* createWithSpriteFrameName(const std::string& name);

    bool init() override;
    bool initWithSpriteFrame(SpriteFrame* frame);

    // Null clears the sprite (content size stays).
    void setSpriteFrame(SpriteFrame* frame) override;
    // By cache name; a missing name keeps the current frame.
    void setSpriteFrame(const std::string& name);
    // Shows a whole image file; false (logged, frame kept) when it cannot be loaded.
    bool setImageFile(const std::string& file);
    void setDisplayFrame(SpriteFrame* frame) { setSpriteFrame(frame); }
    void setDisplayFrame(const std::string& name) { setSpriteFrame(name); }
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    SpriteFrame* displayFrame() const { return frame_.get(); }
    bool isFrameDisplayed(const SpriteFrame* frame) const { return frame_.get() == frame; }
    Texture2D* getTexture() const { return frame_ ? frame_->getTexture() : nullptr; }

    void setFlipX(bool flip) { flipX_ = flip; }
    void setFlipY(bool flip) { flipY_ = flip; }
    bool isFlipX() const { return flipX_; }
    bool isFlipY() const { return flipY_; }

    // Where the frame's trimmed region lies in node space.
    Rect getTrimmedRect() const;

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

    Sprite() = default;

private:
    RefPtr<SpriteFrame> frame_;
    bool flipX_ = false;
    bool flipY_ = false;
};

}  // namespace engine
