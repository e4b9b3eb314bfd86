#include "engine/resource/FontLayout.h"

#include <algorithm>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include "engine/base/Log.h"

namespace engine {

int TextLayout::width() const {
    int w = 0;
    for (int lw : widths) w = std::max(w, lw);
    return w;
}

int measureText(TTF_Font* font, const std::string& text) {
    if (!font || text.empty()) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

namespace {

// Byte length of the UTF-8 sequence starting with c (1 for stray bytes, so bad input still advances).
std::size_t sequenceLength(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    // 0xE4 starts a three-byte sequence; bytes from 0xF8 up also land here and count as one.
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

std::uint32_t decode(const std::string& s, std::size_t i, std::size_t len) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    switch (len) {
        case 2:
            return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        case 3:
            return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        case 4:
            return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
        default:
            return b(0);
    }
}

// Scripts written without spaces: a line may break before any of their characters.
bool breaksAnywhere(std::uint32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x2FFFF);
}

// Either a run of blanks, a run of other characters that must stay together, or one CJK character.
struct Token {
    std::string text;
    bool space = false;
    bool cjk = false;  // a single character that may stand alone on a line edge
};

std::vector<Token> tokenize(const std::string& para) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < para.size()) {
        const std::size_t len =
            std::min(sequenceLength(static_cast<unsigned char>(para[i])), para.size() - i);
        const std::uint32_t cp = decode(para, i, len);
        const bool space = cp == ' ' || cp == '\t';
        const bool cjk = breaksAnywhere(cp);
        std::string ch = para.substr(i, len);
        i += len;
        if (!cjk && !tokens.empty() && !tokens.back().cjk && tokens.back().space == space) {
            tokens.back().text += ch;
        } else {
            tokens.push_back({std::move(ch), space, cjk});
        }
    }
    return tokens;
}

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// The width is that of the trimmed line, so trailing blanks do not shift centred or right-aligned
// text.
void pushLine(TextLayout& out, TTF_Font* font, const std::string& line) {
    const std::string t = trimRight(line);
    out.lines.push_back(t);
    out.widths.push_back(measureText(font, t));
}

// Marks that close or end a phrase: a line must not begin with one (Chinese and Japanese line
// breaking rules), so the character before it goes down with it.
bool closesPhrase(const std::string& ch) {
    static const char* const kClosing[] = {"，", "。", "、", "；", "：", "！", "？", "）", "」", "』",
                                           "】", "》", "〉", "”",  "’",  "…",  "～", "·",  ",",  ".",
                                           "!",  "?",  ";",  ":",  ")",  "]",  "}",  "%",  "％"};
    for (const char* c : kClosing)
        if (ch == c) return true;
    return false;
}

// Marks that open a phrase: a line must not end with one, it goes down with what it opens.
bool opensPhrase(const std::string& ch) {
    static const char* const kOpening[] = {"“", "‘", "（", "「", "『", "【", "《", "〈", "(", "["};
    for (const char* c : kOpening)
        if (ch == c) return true;
    return false;
}

using Line = std::vector<Token>;

std::string joined(const Line& line) {
    std::string s;
    for (const Token& t : line) s += t.text;
    return s;
}

// A word that alone is wider than the box, one character at a time: the full lines go to lines,
// the tail is returned.
std::string breakLongWord(std::vector<Line>& lines, TTF_Font* font, const std::string& word,
                          float wrapWidth) {
    std::string line;
    std::size_t i = 0;
    while (i < word.size()) {
        const std::size_t len =
            std::min(sequenceLength(static_cast<unsigned char>(word[i])), word.size() - i);
        const std::string next = line + word.substr(i, len);
        if (!line.empty() && measureText(font, next) > wrapWidth) {
            lines.push_back({Token{line, false, false}});
            line = word.substr(i, len);
        } else {
            line = next;
        }
        i += len;
    }
    return line;
}

// Characters of a line that are not closing marks or blanks.
int letters(const Line& line) {
    int n = 0;
    for (const Token& t : line) n += !t.space && !closesPhrase(t.text);
    return n;
}

void layoutParagraph(TextLayout& out, TTF_Font* font, const std::string& para, float wrapWidth) {
    if (wrapWidth <= 0) {
        pushLine(out, font, para);
        return;
    }
    std::vector<Line> lines;
    Line line;
    auto fits = [&](const Line& l) { return measureText(font, trimRight(joined(l))) <= wrapWidth; };
    for (const Token& tok : tokenize(para)) {
        if (tok.space && line.empty()) continue;  // no leading blanks on a wrapped line
        Line candidate = line;
        candidate.push_back(tok);
        if (fits(candidate)) {
            line = std::move(candidate);
            continue;
        }
        if (tok.space) {  // the blank ends the line; it is not carried over
            lines.push_back(line);
            line.clear();
            continue;
        }
        // A closing mark may not begin the next line: the character before it goes down too.
        if (closesPhrase(tok.text) && line.size() >= 2 && !line.back().space &&
            !closesPhrase(line.back().text)) {
            Token carried = line.back();
            line.pop_back();
            lines.push_back(line);
            line = {carried, tok};
            continue;
        }
        // An opening mark at the end of the full line goes down with the text it opens.
        Line opened;
        while (line.size() >= 2 && opensPhrase(line.back().text)) {
            opened.insert(opened.begin(), line.back());
            line.pop_back();
        }
        if (!trimRight(joined(line)).empty()) lines.push_back(line);
        line = opened;
        if (!opened.empty() && measureText(font, joined(opened) + tok.text) <= wrapWidth) {
            line.push_back(tok);
            continue;
        }
        if (!opened.empty()) {
            lines.push_back(opened);
            line.clear();
        }
        if (measureText(font, tok.text) > wrapWidth)
            line.push_back(Token{breakLongWord(lines, font, tok.text, wrapWidth), false, false});
        else
            line.push_back(tok);
    }
    lines.push_back(line);
    // One character alone on a wrapped paragraph's last line reads as a stray: the line above gives
    // it one more (with any closing mark that would then lead).
    const std::size_t n = lines.size();
    if (n >= 2 && letters(lines[n - 1]) == 1 && lines[n - 1].front().cjk) {
        Line& above = lines[n - 2];
        Line& last = lines[n - 1];
        Line moved;
        while (above.size() >= 3 && (moved.empty() || closesPhrase(moved.front().text))) {
            moved.insert(moved.begin(), above.back());
            above.pop_back();
        }
        if (!moved.empty() && !above.empty() && moved.front().cjk) {
            Line merged = moved;
            merged.insert(merged.end(), last.begin(), last.end());
            if (fits(merged)) {
                last = std::move(merged);
            } else {
                above.insert(above.end(), moved.begin(), moved.end());
            }
        } else {
            above.insert(above.end(), moved.begin(), moved.end());
        }
    }
    for (const Line& l : lines) pushLine(out, font, joined(l));
}

}  // namespace

TextLayout layoutText(TTF_Font* font, const std::string& text, float wrapWidth) {
    TextLayout out;
    if (!font) return out;
    out.lineHeight = TTF_FontLineSkip(font);
    if (text.empty()) return out;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Drops the carriage return of a "\r\n" ending, which would otherwise be measured and
        // drawn.
        if (!para.empty() && para.back() == '\r') para.pop_back();
        layoutParagraph(out, font, para, wrapWidth);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

TextImage renderTextLines(TTF_Font* font, const std::vector<std::string>& lines, int width, int height,
                          TextHAlign hAlign, TextVAlign vAlign) {
    TextImage image;
    if (!font || width <= 0 || height <= 0) return image;
    // Glyphs hinted at another pixel size can come out a little wider than the measured line; widen the
    // image rather than cut the last letters (the drawn quad keeps the measured size).
    for (const std::string& line : lines) {
        int w = 0;
        if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &w, nullptr) == 0) width = std::max(width, w);
    }
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 255;

    const int skip = TTF_FontLineSkip(font);
    const int total = skip * static_cast<int>(lines.size());
    int top = 0;
    if (vAlign == TextVAlign::Center) top = (height - total) / 2;
    if (vAlign == TextVAlign::Bottom) top = height - total;

    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].empty()) continue;
        SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, lines[n].c_str(), SDL_Color{255, 255, 255, 255});
        if (!rendered) {
            log("font: cannot render line: %s", TTF_GetError());
            continue;
        }
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(rendered);
        if (!rgba) continue;
        int left = 0;
        if (hAlign == TextHAlign::Center) left = (width - rgba->w) / 2;
        if (hAlign == TextHAlign::Right) left = width - rgba->w;
        const int y0 = top + static_cast<int>(n) * skip;
        SDL_LockSurface(rgba);
        for (int y = 0; y < rgba->h; ++y) {
            const int dy = y0 + y;
            if (dy < 0 || dy >= height) continue;
            const auto* src = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
            for (int x = 0; x < rgba->w; ++x) {
                const int dx = left + x;
                if (dx < 0 || dx >= width) continue;
                std::uint8_t& a = image.rgba[(static_cast<std::size_t>(dy) * width + dx) * 4 + 3];
                a = std::max(a, src[x * 4 + 3]);
            }
        }
        SDL_UnlockSurface(rgba);
        SDL_FreeSurface(rgba);
    }
    return image;
}

}  // namespace engine
