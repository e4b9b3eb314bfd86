#include "engine/backend/sdl/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/Log.h"

namespace engine {

namespace {

// An axis-aligned pixel rectangle whose texture runs across it (u along the screen's y).
bool transposedOnAxes(const Vec2 corners[4], const Vec2 uv[4]) {
    const Vec2 bottom = corners[1] - corners[0];
    const bool horizontal = std::fabs(bottom.y) < 0.01f;
    const bool vertical = std::fabs(bottom.x) < 0.01f;
    if (!horizontal && !vertical) return false;
    const bool uAlongBottom = std::fabs(uv[1].x - uv[0].x) > std::fabs(uv[1].y - uv[0].y);
    return horizontal != uAlongBottom;
}

// Bytes a kept region holds: its SDL texture, and its own copy of the pixels when it has one.
std::size_t regionBytes(int w, int h, bool ownPixels) {
    return static_cast<std::size_t>(w) * h * 4 * (ownPixels ? 2 : 1);
}

// x / 255 rounded, for x up to 255 * 255 + 255.
inline std::uint32_t div255(std::uint32_t x) {
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

// SDL's blend: colour s * a + d * (1 - a), alpha a + da * (1 - a); the tint multiplies s and a first.
inline std::uint32_t blendPixel(std::uint32_t s, std::uint32_t d, const std::uint32_t tint[4]) {
    const std::uint32_t a = div255((s >> 24) * tint[3]);
    if (a == 0) return d;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t sc = div255(((s >> shift) & 0xff) * tint[shift / 8]), dc = (d >> shift) & 0xff;
        out |= div255(sc * a + dc * (255 - a)) << shift;
    }
    return out | (div255(255 * a + (d >> 24) * (255 - a)) << 24);
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlRenderer::~SdlRenderer() {
    for (auto& [id, entry] : textures_) {
        dropScaled(entry);
        SDL_DestroyTexture(entry.texture);
    }
}

std::size_t SdlRenderer::RegionHash::operator()(const RegionKey& k) const {
    std::size_t h = 0;
    for (int v : {k.x, k.y, k.w, k.h, k.shownW, k.shownH}) h = h * 1000003u ^ static_cast<std::size_t>(v);
    return h;
}

void SdlRenderer::setViewport(Size design, Size pixels) {
    if (design.width <= 0 || design.height <= 0) return;
    design_ = design;
    pixels_ = pixels;
    scaleX_ = pixels.width / design.width;
    scaleY_ = pixels.height / design.height;
}

Vec2 SdlRenderer::toPixels(Vec2 design) const {
    return {design.x * scaleX_, (design_.height - design.y) * scaleY_};
}

Vec2 SdlRenderer::toDesign(Vec2 pixels) const {
    return {pixels.x / scaleX_, design_.height - pixels.y / scaleY_};
}

float SdlRenderer::contentScale() const {
    return std::max(scaleX_, scaleY_);
}

TextureId SdlRenderer::createTexture(int width, int height, const std::uint8_t* rgba) {
    RETURN_IF(width <= 0 || height <= 0 || !rgba, 0, "texture: bad size %dx%d", width, height);
    // ARGB8888 is the format SDL's software blitters have their fast paths for.
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    RETURN_IF(!texture, 0, "texture: cannot create %dx%d: %s", width, height, SDL_GetError());
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(width) * height * 4);
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGBA32, rgba, width * 4, SDL_PIXELFORMAT_ARGB8888,
                      argb.data(), width * 4);
    SDL_UpdateTexture(texture, nullptr, argb.data(), width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Art is drawn at design size and shown scaled up: filter it, or every edge turns to steps.
    SDL_SetTextureScaleMode(texture, smooth_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    const TextureId id = nextId_++;
    TextureEntry& entry = textures_[id];
    entry.texture = texture;
    entry.width = width;
    entry.height = height;
    entry.smooth = smooth_;
    return id;
}

void SdlRenderer::destroyTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    dropScaled(it->second);
    SDL_DestroyTexture(it->second.texture);
    textures_.erase(it);
}

void SdlRenderer::dropScaled(TextureEntry& entry) {
    for (auto& [key, region] : entry.scaled) {
        if (region.texture) {
            SDL_DestroyTexture(region.texture);
            scaledBytes_ -= regionBytes(key.shownW, key.shownH, !region.pixels.empty());
        }
    }
    scaledEntries_ -= entry.scaled.size();
    entry.scaled.clear();
}

std::size_t SdlRenderer::scaledRegionCount() const {
    std::size_t n = 0;
    for (const auto& [id, entry] : textures_)
        for (const auto& [key, region] : entry.scaled) n += region.texture ? 1 : 0;
    return n;
}

SdlRenderer::ScaledRegion* SdlRenderer::scaledRegion(TextureEntry& entry, const SDL_Rect& from, int shownW,
                                                     int shownH) {
    if (!keepScaled_ || !software_ || shownW <= 0 || shownH <= 0) return nullptr;
    const std::size_t bytes = regionBytes(shownW, shownH, frameSurface_ != nullptr);
    if (bytes > scaledBudget_ / 4) return nullptr;  // it would push out most of what is kept
    auto [it, added] = entry.scaled.try_emplace(RegionKey{from.x, from.y, from.w, from.h, shownW, shownH});
    ScaledRegion& region = it->second;
    region.lastFrame = frame_;
    if (added) {
        ++scaledEntries_;
        return nullptr;
    }
    if (region.texture) return &region;
    SDL_Texture* made =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, shownW, shownH);
    if (!made) return nullptr;
    // The same stretch SDL does at every draw, done once: the region alone, its pixels replacing the
    // target's (no blending), with the texture's filter.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, made);
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, entry.texture, &from, nullptr);
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    // Opaque art (a background) is then copied without blending, several times faster.
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(shownW) * shownH);
    const bool read =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(), shownW * 4) == 0;
    region.opaque =
        read && std::all_of(argb.begin(), argb.end(), [](std::uint32_t p) { return p >> 24 == 0xff; });
    SDL_SetRenderTarget(renderer_, target);
    applyClip();  // a change of target drops the clip
    if (!read) {
        SDL_DestroyTexture(made);
        return nullptr;
    }
    if (frameSurface_) region.pixels = std::move(argb);
    SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(made, entry.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    region.texture = made;
    scaledBytes_ += bytes;
    return &region;
}

void SdlRenderer::blendInto(const ScaledRegion& region, int w, int h, int x, int y, Color4B tint) {
    SDL_Surface* frame = frameSurface_;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, frame->w), y1 = std::min(y + h, frame->h);
    if (!clips_.empty()) {
        const PixelClip& c = clips_.back();
        x0 = std::max(x0, c.x0);
        y0 = std::max(y0, c.y0);
        x1 = std::min(x1, c.x1);
        y1 = std::min(y1, c.y1);
    }
    if (x1 <= x0 || y1 <= y0 || tint.a == 0) return;
    SDL_RenderFlush(renderer_);  // what SDL still holds is drawn first
    const bool white = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
    const std::uint32_t tints[4] = {tint.b, tint.g, tint.r, tint.a};  // ARGB in memory: B, G, R, A
    const int count = x1 - x0;
    for (int row = y0; row < y1; ++row) {
        const std::uint32_t* src = region.pixels.data() + static_cast<std::size_t>(row - y) * w + (x0 - x);
        auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(frame->pixels) +
                                                     static_cast<std::size_t>(row) * frame->pitch) +
                    x0;
        if (region.opaque && white) {
            std::memcpy(dst, src, static_cast<std::size_t>(count) * 4);
            continue;
        }
        // The frame is larger than the caches and rows lie far apart: ask for the rows ahead now.
        if (row + 2 < y1) {
            const auto* ahead =
                reinterpret_cast<const char*>(dst) + 2 * static_cast<std::ptrdiff_t>(frame->pitch);
            for (int b = 0; b < count * 4; b += 64) __builtin_prefetch(ahead + b, 1);
            __builtin_prefetch(ahead + count * 4 - 1, 1);
        }
        int i = 0;
#if defined(__SSE2__)
        if (white) {
            // Four pixels at a time, in 16-bit lanes: the same sums as blendPixel.
            const __m128i zero = _mm_setzero_si128();
            const __m128i alphaLane = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
            const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xff000000u));
            const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
            auto mix = [&](__m128i s, __m128i d) {
                const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
                const __m128i sc =
                    _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi16(alphaLane, full), s), alphaLane);
                __m128i t = _mm_add_epi16(
                    _mm_add_epi16(_mm_mullo_epi16(sc, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a))), half);
                return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
            };
            for (; i + 4 <= count; i += 4) {
                const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                const __m128i alphas = _mm_and_si128(s, alphaBytes);
                const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaBytes));
                if (opaque == 0xffff) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
                    continue;
                }
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xffff) continue;
                const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
                const __m128i lo = mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
                const __m128i hi = mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
            }
        }
#endif
        for (; i < count; ++i) dst[i] = blendPixel(src[i], dst[i], tints);
    }
}

void SdlRenderer::beginFrame() {
    ++frame_;
    // Regions asked for once (a node scaling in asks for a new size every frame) are cheap but many.
    constexpr std::size_t kMaxEntries = 4096;
    if (scaledBytes_ <= scaledBudget_ && scaledEntries_ <= kMaxEntries) return;
    struct Use {
        std::uint64_t frame;
        TextureEntry* entry;
        RegionKey key;
    };
    std::vector<Use> uses;
    uses.reserve(scaledEntries_);
    for (auto& [id, entry] : textures_)
        for (auto& [key, region] : entry.scaled) uses.push_back({region.lastFrame, &entry, key});
    std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.frame < b.frame; });
    for (const Use& use : uses) {
        if (scaledBytes_ <= scaledBudget_ / 4 * 3 && scaledEntries_ <= kMaxEntries / 4 * 3) break;
        auto it = use.entry->scaled.find(use.key);
        if (it->second.texture) {
            SDL_DestroyTexture(it->second.texture);
            scaledBytes_ -= regionBytes(use.key.shownW, use.key.shownH, !it->second.pixels.empty());
        }
        use.entry->scaled.erase(it);
        --scaledEntries_;
    }
}

void SdlRenderer::geometry(SDL_Texture* texture, const Quad& dst, const Vec2 uv[4], Color4B color) {
    if (!clips_.empty() && clips_.back().empty()) return;
    const SDL_Color c{color.r, color.g, color.b, color.a};
    const Vec2 corners[4] = {toPixels(dst.bl), toPixels(dst.br), toPixels(dst.tl), toPixels(dst.tr)};
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        vertices[i].position = {corners[i].x, corners[i].y};
        vertices[i].color = c;
        vertices[i].tex_coord = {uv ? uv[i].x : 0.0f, uv ? uv[i].y : 0.0f};
    }
    static const int indices[6] = {0, 1, 2, 2, 1, 3};
    if (texture && transposedOnAxes(corners, uv)) {
        // SDL's software renderer turns a two-triangle rectangle into a plain copy and loses a texture
        // turned by a quarter; one triangle per call keeps the mapping exact.
        SDL_RenderGeometry(renderer_, texture, vertices, 4, indices, 3);
        SDL_RenderGeometry(renderer_, texture, vertices, 4, indices + 3, 3);
    } else {
        SDL_RenderGeometry(renderer_, texture, vertices, 4, indices, 6);
    }
    ++drawCalls_;
}

void SdlRenderer::drawTexture(TextureId id, const Rect& src, bool rotated, const Quad& dst, Color4B tint) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    const float w = static_cast<float>(it->second.width), h = static_cast<float>(it->second.height);
    const float u0 = src.getMinX() / w, u1 = src.getMaxX() / w;
    const float v0 = src.getMinY() / h, v1 = src.getMaxY() / h;  // v0 is the stored region's top
    // Order: bl, br, tl, tr of the image as shown.
    Vec2 uv[4];
    if (!rotated) {
        uv[0] = {u0, v1};
        uv[1] = {u1, v1};
        uv[2] = {u0, v0};
        uv[3] = {u1, v0};
    } else {
        // Stored turned 90 degrees clockwise: the image's top edge is the stored right edge.
        uv[0] = {u0, v0};
        uv[1] = {u0, v1};
        uv[2] = {u1, v0};
        uv[3] = {u1, v1};
    }
    if (software_ && copyTurned(it->second, src, rotated, dst, tint)) return;
    geometry(it->second.texture, dst, uv, tint);
}

// The software renderer blends textured triangles pixel by pixel through its slowest path, while a
// turned copy (rotate, then blit) goes through its fast blitters: a sprite that is a turned rectangle
// is drawn that way, and so is an upright or mirrored one, by its exact source rect. False when the quad
// is sheared or an axis-aligned quarter turn (left to the triangles).
bool SdlRenderer::copyTurned(TextureEntry& entry, const Rect& src, bool rotated, const Quad& dst,
                             Color4B tint) {
    const Vec2 bl = toPixels(dst.bl), br = toPixels(dst.br), tl = toPixels(dst.tl);
    // The image's rightward and downward edges in pixels (y down).
    Vec2 right = br - bl, down = bl - tl;
    if (rotated) {
        // Stored turned clockwise: the stored image's right is the shown image's up, its down the shown
        // right.
        const Vec2 shownRight = right;
        right = -down;
        down = shownRight;
    }
    const float w = right.length(), h = down.length();
    if (w < 0.5f || h < 0.5f) return false;
    const float dot = right.x * down.x + right.y * down.y;
    if (std::fabs(dot) > 0.01f * w * h) return false;  // sheared: only triangles can draw it
    const bool axisAligned = std::fabs(right.y) < 0.01f * w || std::fabs(right.x) < 0.01f * w;
    if (!clips_.empty() && clips_.back().empty()) return true;
    const bool upright = axisAligned && !rotated && std::fabs(right.y) < 0.01f * w;
    if (axisAligned && !rotated && !upright) return false;

    const SDL_Rect from{
        static_cast<int>(std::lround(src.getMinX())), static_cast<int>(std::lround(src.getMinY())),
        static_cast<int>(std::lround(src.size.width)), static_cast<int>(std::lround(src.size.height))};
    SDL_FRect where;
    if (upright) {
        where = {std::min(tl.x, tl.x + right.x), std::min(tl.y, bl.y), w, h};
    } else {
        const Vec2 centre = (bl + tl + br + (br + tl - bl)) * 0.25f;
        where = {centre.x - w / 2, centre.y - h / 2, w, h};
    }
    // What to copy: SDL cuts the destination to whole pixels, and a region shown at other than its own
    // size is taken from its kept scaled copy once there is one.
    SDL_Texture* source = entry.texture;
    const SDL_Rect* sourceRect = &from;
    bool opaque = false;
    const ScaledRegion* keptRegion = nullptr;
    const int shownW = static_cast<int>(where.w), shownH = static_cast<int>(where.h);
    if (shownW == from.w && shownH == from.h) {
        ++oneToOne_;
    } else if (std::fabs(where.w - static_cast<float>(from.w)) < 1 &&
               std::fabs(where.h - static_cast<float>(from.h)) < 1) {
        // Made at the window's scale (text): stretching it by under a pixel would only blur it.
        where.w = static_cast<float>(from.w);
        where.h = static_cast<float>(from.h);
        ++oneToOne_;
    } else if (ScaledRegion* kept = scaledRegion(entry, from, shownW, shownH)) {
        source = kept->texture;
        sourceRect = nullptr;
        opaque = kept->opaque;
        keptRegion = kept;
        where.w = static_cast<float>(shownW);
        where.h = static_cast<float>(shownH);
        ++oneToOne_;
    }
    const bool flipped = right.x < 0 || down.y < 0;
    if (upright && !flipped && keptRegion && !keptRegion->pixels.empty()) {
        // SDL would cut the position to whole pixels the same way.
        blendInto(*keptRegion, shownW, shownH, static_cast<int>(where.x), static_cast<int>(where.y), tint);
        ++drawCalls_;
        return true;
    }
    SDL_SetTextureColorMod(source, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(source, tint.a);
    if (upright) {
        // A plain copy by the integer source rect: as triangles, SDL rebuilds that rect from the float
        // texture coordinates and can take one row or column too many (484 / 1652 * 1652 < 484), which
        // squeezes the frame and shows a strip of its neighbour in the sheet.
        const int flip = (right.x < 0 ? SDL_FLIP_HORIZONTAL : 0) | (down.y < 0 ? SDL_FLIP_VERTICAL : 0);
        const bool plain = flip == 0 && opaque && tint.a == 255;
        if (plain) SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
        if (flip == 0)
            SDL_RenderCopyF(renderer_, source, sourceRect, &where);
        else
            SDL_RenderCopyExF(renderer_, source, sourceRect, &where, 0, nullptr,
                              static_cast<SDL_RendererFlip>(flip));
        if (plain) SDL_SetTextureBlendMode(source, SDL_BLENDMODE_BLEND);
    } else {
        const double angle = std::atan2(right.y, right.x) * 180.0 / M_PI;  // clockwise on screen
        const float cross = right.x * down.y - right.y * down.x;
        // Mirrored: the image's down points the other way from a plain turn, which a vertical flip undoes.
        const SDL_RendererFlip flip = cross < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
        // A filtered turn costs the software renderer several times a nearest one; turned sprites move, so
        // their edges are not worth it.
        const bool unfiltered = entry.smooth;
        if (unfiltered) SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
        SDL_RenderCopyExF(renderer_, source, sourceRect, &where, angle, nullptr, flip);
        if (unfiltered) SDL_SetTextureScaleMode(source, SDL_ScaleModeLinear);
    }
    SDL_SetTextureColorMod(source, 255, 255, 255);
    SDL_SetTextureAlphaMod(source, 255);
    ++drawCalls_;
    return true;
}

void SdlRenderer::drawSolid(const Quad& dst, Color4B color) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    geometry(nullptr, dst, nullptr, color);
}

void SdlRenderer::pushClip(const Rect& world) {
    const Vec2 topLeft = toPixels({world.getMinX(), world.getMaxY()});
    const Vec2 bottomRight = toPixels({world.getMaxX(), world.getMinY()});
    PixelClip clip{static_cast<int>(std::lround(topLeft.x)), static_cast<int>(std::lround(topLeft.y)),
                   static_cast<int>(std::lround(bottomRight.x)),
                   static_cast<int>(std::lround(bottomRight.y))};
    if (!clips_.empty()) {
        const PixelClip& outer = clips_.back();
        clip = {std::max(clip.x0, outer.x0), std::max(clip.y0, outer.y0), std::min(clip.x1, outer.x1),
                std::min(clip.y1, outer.y1)};
    }
    clips_.push_back(clip);
    applyClip();
}

void SdlRenderer::popClip() {
    if (clips_.empty()) return;
    clips_.pop_back();
    applyClip();
}

void SdlRenderer::resetClip() {
    clips_.clear();
    applyClip();
}

void SdlRenderer::applyClip() {
    if (clips_.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    const PixelClip& c = clips_.back();
    if (c.empty()) return;  // nothing is drawn while it is current (see geometry())
    const SDL_Rect rect{c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0};
    SDL_RenderSetClipRect(renderer_, &rect);
}

}  // namespace engine
