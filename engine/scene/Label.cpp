/*
 * Measures and draws a block of text in two stages. Changes to text, font or box go through
 * relayout(), which breaks the lines and sets the content size at once, in design units. The
 * texture is only marked dirty and is built by rasterise() on the next draw(), at the renderer's
 * content scale. Alignment leaves the content size alone, so its setters only mark the texture.
 */
#include "engine/scene/Label.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/resource/FontCache.h"

namespace engine {

namespace {
// Rounds to whole pixels but never below 1: 12.4 gives 12, 12.5 gives 13, and 0.2 gives 1 instead
// of 0.
int pixelSize(float size) {
    return std::max(1, static_cast<int>(std::lround(size)));
}
}  // namespace

Label* Label::create() {
    return createAutoreleased<Label>();
}

Label* Label::create(const std::string& text, const std::string& face, float fontSize, const Size& dimensions,
                     TextHAlign hAlign, TextVAlign vAlign) {
    return createAutoreleased<Label>(text, face, fontSize, dimensions, hAlign, vAlign);
}

bool Label::init() {
    return init("", "", 12, Size(), TextHAlign::Left, TextVAlign::Top);
}

bool Label::init(const std::string& text, const std::string& face, float fontSize, const Size& dimensions,
                 TextHAlign hAlign, TextVAlign vAlign) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    text_ = text;
    face_ = face;
    // A size of 0 or less falls back to 12 here, while setFontSize() refuses it and keeps the
    // current size.
    fontSize_ = fontSize > 0 ? fontSize : 12;
    dimensions_ = dimensions;
    hAlign_ = hAlign;
    vAlign_ = vAlign;
    relayout();
    return true;
}

void Label::setString(const std::string& text) {
    // Setting the same text again, perhaps every frame, costs neither a new layout nor a new
    // texture.
    if (text == text_) return;
    text_ = text;
    relayout();
}

void Label::setFontName(const std::string& face) {
    if (face == face_) return;
    face_ = face;
    relayout();
}

void Label::setFontSize(float size) {
    RETURN_IF(size <= 0, , "label: font size %g refused", static_cast<double>(size));
    if (size == fontSize_) return;
    fontSize_ = size;
    relayout();
}

void Label::setDimensions(const Size& dimensions) {
    if (dimensions == dimensions_) return;
    dimensions_ = dimensions;
    relayout();
}

void Label::setHorizontalAlignment(TextHAlign align) {
    if (align == hAlign_) return;
    hAlign_ = align;
    textureDirty_ = true;
}

void Label::setVerticalAlignment(TextVAlign align) {
    if (align == vAlign_) return;
    vAlign_ = align;
    textureDirty_ = true;
}

void Label::relayout() {
    textureDirty_ = true;
    TTF_Font* font = FontCache::getInstance().font(face_, pixelSize(fontSize_));
    layout_ = layoutText(font, text_, dimensions_.width);
    Size size(static_cast<float>(layout_.width()), static_cast<float>(layout_.height()));
    // A positive dimension fixes that side and 0 leaves it to the text: text measuring 80 x 20
    // with dimensions 100 x 0 gets a content size of 100 x 20.
    if (dimensions_.width > 0) size.width = dimensions_.width;
    if (dimensions_.height > 0) size.height = dimensions_.height;
    setContentSize(size);
}

void Label::rasterise(Renderer& renderer) {
    const float scale = renderer.contentScale() > 0 ? renderer.contentScale() : 1;
    texture_ = nullptr;
    // Recorded before the early returns, so a label with nothing to draw is not rasterised again
    // on each frame; its texture just stays null.
    textureRenderer_ = &renderer;
    textureScale_ = scale;
    textureDirty_ = false;
    const Size size = getContentSize();
    if (layout_.lines.empty() || size.width <= 0 || size.height <= 0) return;
    TTF_Font* font = FontCache::getInstance().font(face_, pixelSize(fontSize_ * scale));
    // Rounded up so that a fraction of a pixel is not cut off: at scale 1.5 a width of 33 is 49.5
    // and becomes 50.
    const int w = static_cast<int>(std::ceil(size.width * scale));
    const int h = static_cast<int>(std::ceil(size.height * scale));
    // The design-size line breaks are kept so the drawn text matches the measured size.
    const TextImage image = renderTextLines(font, layout_.lines, w, h, hAlign_, vAlign_);
    if (image.rgba.empty()) return;
    texture_ = Texture2D::createWithPixels(renderer, image.width, image.height, image.rgba.data());
}

void Label::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    const float scale = renderer.contentScale() > 0 ? renderer.contentScale() : 1;
    // The texture was made with one renderer for one scale, so a change of either calls for a new
    // one even if the text is the same.
    if (textureDirty_ || textureRenderer_ != &renderer || textureScale_ != scale) {
        rasterise(renderer);
    }
    if (!texture_) return;
    const Size size = getContentSize();
    // The source rect is in texture pixels and the quad in design units: at scale 2 a 200 x 40
    // texture fills a 100 x 20 label. Colour and opacity are passed with the draw, so changing
    // them needs no new texture.
    renderer.drawTexture(texture_->getId(),
                         Rect(0, 0, static_cast<float>(texture_->getPixelsWide()),
                              static_cast<float>(texture_->getPixelsHigh())),
                         false, quadForRect(nodeToWorld, Rect(0, 0, size.width, size.height)),
                         Color4B(getDisplayedColor(), getDisplayedOpacity()));
}

}  // namespace engine
