/*
 * Turns script text into a list of commands and plays them into the Director at a fixed 60 frames
 * a second. Script::parse hands each line to parseLine, which checks it against kGrammar and fills
 * a ScriptCommand, so the player sees only commands whose arguments were already checked.
 * ScriptRunner::step then plays one frame per call: startNext delivers the opening event and sets
 * framesLeft_, and step sends the later touch events as that count falls. Commands that need no
 * frames of their own are dealt with inside startNext.
 */
#include "engine/backend/ScriptRunner.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/runtime/Director.h"

namespace engine {

namespace {

// Rounds to the nearest whole frame: 0.5 seconds gives 30, while 0.008 seconds is 0.48 of a frame
// and gives 0. Callers have to cope with that 0.
int framesFor(float seconds) {
    return static_cast<int>(std::lround(seconds * 60.0));
}

// Accepts a word only when strtod consumes all of it, so "12px" is refused, as are "nan" and
// "inf". errno is cleared first because strtod sets it on a range error but does not reset it on
// success. The output is left alone on failure.
bool parseNumber(const std::string& word, float* out) {
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
    *out = static_cast<float>(value);
    return true;
}

// Screenshot names stay inside the screenshot directory: no separators, no leading dot.
bool safeName(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// A count of zero or more is the exact number of numeric arguments. Negative values select a text
// argument instead: -1 is one checked name, -2 the rest of the line. No count may exceed 5, the
// size of the array parseLine fills.
struct Grammar {
    const char* word;
    ScriptCommand::Kind kind;
    int numbers;  // numeric arguments
    const char* usage;
};

const Grammar kGrammar[] = {
    {"wait", ScriptCommand::Kind::Wait, 1, "wait SECONDS"},
    {"tap", ScriptCommand::Kind::Tap, 2, "tap X Y"},
    {"drag", ScriptCommand::Kind::Drag, 5, "drag X1 Y1 X2 Y2 SECONDS"},
    {"back", ScriptCommand::Kind::Back, 0, "back"},
    {"type", ScriptCommand::Kind::Type, -2, "type TEXT"},
    {"erase", ScriptCommand::Kind::Erase, 0, "erase"},
    {"shot", ScriptCommand::Kind::Shot, -1, "shot NAME"},
    {"quit", ScriptCommand::Kind::Quit, 0, "quit"},
};

// Empty string when the line is good; the problem otherwise.
std::string parseLine(const std::string& raw, ScriptCommand* out, bool* blank) {
    // Without a '#', find returns npos and substr keeps the whole line. The cut comes before any
    // parsing, so typed text cannot contain '#' either.
    const std::string text = raw.substr(0, raw.find('#'));
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    *blank = words.empty();
    if (words.empty()) return {};

    const Grammar* g = nullptr;
    for (const Grammar& candidate : kGrammar)
        if (words[0] == candidate.word) g = &candidate;
    if (!g) return "unknown command '" + words[0] + "'";
    out->kind = g->kind;
    const std::size_t args = words.size() - 1;

    if (g->numbers == -2) {  // type TEXT: the words as written, one space between each
        if (args == 0) return std::string("expected: ") + g->usage;
        // The search starts after the command word, so that "type e" finds the argument at index 5
        // and not the letter inside "type" at index 3. Slicing the original text keeps inner
        // spacing as written; only blanks at the end are dropped.
        const std::size_t at = text.find(words[1], text.find(words[0]) + words[0].size());
        const std::string typed = text.substr(at, text.find_last_not_of(" \t") + 1 - at);
        // "\n" is the Return key (a line break, or the next field).
        out->name.clear();
        for (std::size_t i = 0; i < typed.size(); ++i) {
            if (typed[i] == '\\' && i + 1 < typed.size() && typed[i + 1] == 'n') {
                out->name += '\n';
                ++i;
            } else {
                out->name += typed[i];
            }
        }
        return {};
    }
    if (g->numbers < 0) {  // shot NAME
        if (args != 1) return std::string("expected: ") + g->usage;
        if (!safeName(words[1]))
            return "bad screenshot name '" + words[1] + "' (letters, digits, '-', '_', '.')";
        out->name = words[1];
        return {};
    }
    if (args != static_cast<std::size_t>(g->numbers)) return std::string("expected: ") + g->usage;
    float n[5] = {};
    for (std::size_t i = 0; i < args; ++i)
        if (!parseNumber(words[i + 1], &n[i]))
            return "'" + words[i + 1] + "' is not a number (" + g->usage + ")";
    switch (g->kind) {
        case ScriptCommand::Kind::Wait:
            if (n[0] < 0) return "wait needs seconds >= 0";
            out->seconds = n[0];
            break;
        case ScriptCommand::Kind::Tap:
            out->from = out->to = Vec2{n[0], n[1]};
            break;
        case ScriptCommand::Kind::Drag:
            if (n[4] < 0) return "drag needs seconds >= 0";
            out->from = Vec2{n[0], n[1]};
            out->to = Vec2{n[2], n[3]};
            out->seconds = n[4];
            break;
        default:
            break;
    }
    return {};
}

}  // namespace

std::optional<Script> Script::parse(const std::string& text, std::string* error) {
    Script script;
    // Editors on some systems start a UTF-8 file with a byte-order mark; it is no part of the first line.
    const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::istringstream in(bom ? text.substr(3) : text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Files with CRLF line ends leave a '\r' here. Splitting into words would drop it, but the
        // slice taken for "type" trims only spaces and tabs, so it would be typed.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ScriptCommand command;
        bool blank = false;
        const std::string problem = parseLine(line, &command, &blank);
        if (!problem.empty()) {
            if (error) *error = "line " + std::to_string(number) + ": " + problem;
            return std::nullopt;
        }
        if (blank) continue;
        command.line = number;
        script.commands_.push_back(command);
    }
    if (error) error->clear();
    return script;
}

std::optional<Script> Script::load(const std::string& path, std::string* error) {
    const std::optional<std::string> text = FileUtils::getInstance().getContents(path);
    if (!text) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    return parse(*text, error);
}

ScriptRunner::ScriptRunner(Director& director, Script script, std::string screenshotDir)
    : director_(director), script_(std::move(script)), dir_(std::move(screenshotDir)) {
    if (dir_.empty()) dir_ = "./";
    if (dir_.back() != '/') dir_ += '/';
    // Parents too, as for the data dir; a failure shows when writing.
    std::error_code ignored;
    std::filesystem::create_directories(dir_, ignored);
}

// Stays false while commands remain, even ones such as "wait 0" that will run no frame, so a
// caller must also heed the result of step().
bool ScriptRunner::finished() const {
    return quit_ || director_.isEnded() || (!current_ && next_ >= script_.commands().size());
}

void ScriptRunner::frame() {
    director_.mainLoop(kFrame);
    anyFrame_ = true;
}

// Loops past commands that finish at once; one that needs frames sets current_ and framesLeft_ and
// returns true. current_ points into the vector held by script_, which must therefore not change
// while a command is playing.
bool ScriptRunner::startNext() {
    while (next_ < script_.commands().size()) {
        const ScriptCommand& c = script_.commands()[next_++];
        switch (c.kind) {
            case ScriptCommand::Kind::Wait:
                framesLeft_ = framesFor(c.seconds);
                if (framesLeft_ == 0) continue;
                current_ = &c;
                return true;
            case ScriptCommand::Kind::Tap:
                director_.onTouchBegan(c.from);
                current_ = &c;
                framesLeft_ = 2;  // the release goes between the two
                return true;
            case ScriptCommand::Kind::Drag:
                director_.onTouchBegan(c.from);
                current_ = &c;
                // At least one move, so that step() does not divide by zero and a drag of 0
                // seconds still reaches its end point.
                dragFrames_ = std::max(1, framesFor(c.seconds));
                framesLeft_ = dragFrames_ + 1;  // the moves, then one after the release
                return true;
            case ScriptCommand::Kind::Back:
                director_.onBackKey();
                current_ = &c;
                framesLeft_ = 1;
                return true;
            case ScriptCommand::Kind::Type:
            case ScriptCommand::Kind::Erase:
                // The event is sent even when no field wants text; the log only points to the
                // script line.
                if (!director_.wantsText()) log("script: line %d: no field has the keyboard", c.line);
                if (c.kind == ScriptCommand::Kind::Type)
                    director_.onTextInput(c.name);
                else
                    director_.onTextErase();
                current_ = &c;
                framesLeft_ = 1;
                return true;
            case ScriptCommand::Kind::Shot: {
                if (!anyFrame_) frame();  // something to show
                const std::string path = dir_ + c.name + ".png";
                // A failed write does not stop the script; it is kept for failedScreenshots().
                if (director_.getPlatform().saveScreenshot(path)) {
                    written_.push_back(path);
                    log("script: screenshot %s", path.c_str());
                } else {
                    failed_.push_back(path);
                    log("script: line %d: cannot write screenshot %s", c.line, path.c_str());
                }
                continue;
            }
            case ScriptCommand::Kind::Quit:
                quit_ = true;
                director_.end();
                return false;
        }
    }
    return false;
}

bool ScriptRunner::step() {
    if (quit_ || director_.isEnded()) return false;
    if (!current_ && !startNext()) return false;

    frame();
    --framesLeft_;
    const ScriptCommand& c = *current_;
    if (c.kind == ScriptCommand::Kind::Tap && framesLeft_ == 1) director_.onTouchEnded(c.to);
    if (c.kind == ScriptCommand::Kind::Drag && framesLeft_ >= 1) {
        // For a drag of 0.05 seconds dragFrames_ is 3 and framesLeft_ starts at 4. It then falls
        // to 3, 2 and 1, so done is 1, 2 and 3 and t is 1/3, 2/3 and 1. The last move lands on the
        // end point and the release follows at once; the fourth frame lets the Director run after
        // it.
        const int done = dragFrames_ - framesLeft_ + 1;  // moves made so far, 1..dragFrames_
        const float t = static_cast<float>(done) / static_cast<float>(dragFrames_);
        const Vec2 at = c.from + (c.to - c.from) * t;
        director_.onTouchMoved(at);
        if (framesLeft_ == 1) director_.onTouchEnded(c.to);
    }
    if (framesLeft_ == 0) current_ = nullptr;
    return true;
}

void ScriptRunner::run() {
    while (step()) {
    }
}

}  // namespace engine
