// A line or box of TTF text. Measured with SDL_ttf at the font size in design units, so its content
// size is the same headless and on screen: the box when dimensions are given (a zero height grows to
// fit the wrapped lines), otherwise the text's own size. Drawn from a texture rasterised at the
// renderer's content scale, remade lazily when the text, font, box or scale changes. Text colour is
// the node colour. Anchor (0.5, 0.5).
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/resource/FontLayout.h"
#include "engine/resource/Texture2D.h"
#include "engine/scene/Node.h"

namespace engine {

class Label : public Node {
public:
    static Label* create();
    static Label* create(const std::string& text, const std::string& face, float fontSize,
                         const Size& dimensions = Size(), TextHAlign hAlign = TextHAlign::Left,
                         TextVAlign vAlign = TextVAlign::Top);
    bool init() override;
    bool init(const std::string& text, const std::string& face, float fontSize, const Size& dimensions,
              TextHAlign hAlign, TextVAlign vAlign);

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setFontName(const std::string& face);
    const std::string& getFontName() const { return face_; }
    void setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    // Zero width: no wrapping; zero height: as tall as the lines.
    void setDimensions(const Size& dimensions);
    const Size& getDimensions() const { return dimensions_; }
    void setHorizontalAlignment(TextHAlign align);
    TextHAlign getHorizontalAlignment() const { return hAlign_; }
    void setVerticalAlignment(TextVAlign align);
    TextVAlign getVerticalAlignment() const { return vAlign_; }

    // Lines after wrapping, at the design size.
    std::size_t getLineCount() const { return layout_.lines.size(); }
    const std::vector<std::string>& getLines() const { return layout_.lines; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

    Label() = default;

private:
    void relayout();
    void rasterise(Renderer& renderer);

    std::string text_;
    std::string face_;
    float fontSize_ = 12;
    Size dimensions_;
    TextHAlign hAlign_ = TextHAlign::Left;
    TextVAlign vAlign_ = TextVAlign::Top;
    TextLayout layout_;
    RefPtr<Texture2D> texture_;
    Renderer* textureRenderer_ = nullptr;
    float textureScale_ = 0;
    bool textureDirty_ = true;
};

}  // namespace engine
