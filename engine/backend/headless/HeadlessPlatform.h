// The headless backend: no window and no pixels. The renderer hands out texture ids, keeps their sizes,
// counts draw calls and tracks the clip stack, and can record the draw calls of a frame for tests.
// The window size is the design size; time is whatever the caller passes to mainLoop.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/backend/Platform.h"

namespace engine {

class HeadlessRenderer : public Renderer {
public:
    struct DrawCall {
        TextureId texture;  // 0 for a solid fill
        Rect src;
        bool rotated;
        Quad dst;
        Color4B tint;
        Rect clip;     // the clip in force (the whole plane when none)
        bool clipped;  // whether a clip was in force
    };

    TextureId createTexture(int width, int height, const std::uint8_t* rgba) override;
    void destroyTexture(TextureId id) override;
    void drawTexture(TextureId id, const Rect& src, bool rotated, const Quad& dst, Color4B tint) override;
    void drawSolid(const Quad& dst, Color4B color) override;
    void pushClip(const Rect& world) override;
    void popClip() override;
    float contentScale() const override { return 1.0f; }

    // Calls since the last beginFrame.
    int drawCallsThisFrame() const { return frameDraws_; }
    long long totalDrawCalls() const { return totalDraws_; }
    std::size_t liveTextureCount() const { return textures_.size(); }
    bool hasTexture(TextureId id) const { return textures_.count(id) != 0; }
    std::size_t clipDepth() const { return clips_.size(); }
    // Unbalanced pushClip/popClip seen so far (a pop without push, or clips left open at frame end).
    int clipErrors() const { return clipErrors_; }
    // On: the draw calls of each frame are kept until the next beginFrame. Off by default.
    void setRecording(bool on) { recording_ = on; }
    const std::vector<DrawCall>& recordedCalls() const { return calls_; }

    void beginFrame();
    void endFrame();
    // Zeroes the counters, the clip stack and the recording (textures stay).
    void resetCounters();

private:
    void record(TextureId id, const Rect& src, bool rotated, const Quad& dst, Color4B tint);
    struct TextureInfo {
        int width, height;
    };
    std::unordered_map<TextureId, TextureInfo> textures_;
    TextureId nextId_ = 1;
    std::vector<Rect> clips_;
    std::vector<DrawCall> calls_;
    int frameDraws_ = 0;
    long long totalDraws_ = 0;
    int clipErrors_ = 0;
    bool recording_ = false;
};

class HeadlessPlatform : public Platform {
public:
    Renderer& renderer() override { return renderer_; }
    HeadlessRenderer& headlessRenderer() { return renderer_; }
    Size windowPixelSize() const override { return design_; }
    void setDesignSize(Size design) override { design_ = design; }
    void pollEvents(PlatformEvents&) override {}
    void beginFrame() override { renderer_.beginFrame(); }
    void endFrame() override { renderer_.endFrame(); }
    bool saveScreenshot(const std::string&) override { return false; }

private:
    HeadlessRenderer renderer_;
    Size design_{320, 480};
};

}  // namespace engine
