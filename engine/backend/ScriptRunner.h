// Scripted sessions: a text file of commands, one a line, played into the Director between frames of
// 1/60 s. Used by the headless demos and the end-to-end tests.
//   wait SECONDS              let the frames run
//   tap X Y                   press, one frame, release, one frame
//   drag X1 Y1 X2 Y2 SECONDS  press, a move every frame for SECONDS ending at (X2, Y2), release
//   back                      the back key, then one frame
//   type TEXT                 TEXT (the rest of the line, UTF-8; \n is the Return key) typed into
//                             the field that has the keyboard, then one frame
//   erase                     the erase key in that field, then one frame
//   shot NAME                 writes DIR/NAME.png of the last frame (NAME: letters, digits, '-', '_', '.')
//   quit                      ends the director
// Coordinates are design units, origin bottom left. '#' starts a comment; blank lines are skipped.
// A script with any bad line is refused as a whole, with the first bad line's number in the error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"

namespace engine {

class Director;

struct ScriptCommand {
    enum class Kind { Wait, Tap, Drag, Back, Type, Erase, Shot, Quit };
    Kind kind = Kind::Wait;
    Vec2 from;
    Vec2 to;
    float seconds = 0;
    std::string name;
    int line = 0;
};

class Script {
public:
    // Nullopt on any bad line, with `error` set to "line N: ..." (the script then must not run).
    static std::optional<Script> parse(const std::string& text, std::string* error);
    // Same, reading the file first ("cannot read FILE" when it cannot).
    static std::optional<Script> load(const std::string& path, std::string* error);

    const std::vector<ScriptCommand>& commands() const { return commands_; }

private:
    std::vector<ScriptCommand> commands_;
};

// Plays a script into the Director one frame at a time. Events are fed straight to the Director
// (as the platform would) between mainLoop(1/60) calls.
class ScriptRunner {
public:
    static constexpr float kFrame = 1.0f / 60;

    // screenshotDir: where `shot` writes; created when missing. Empty: the current directory.
    ScriptRunner(Director& director, Script script, std::string screenshotDir);

    // Runs one frame, feeding the events due before it; false once the script is done (or quit) and
    // no frame was run.
    bool step();
    // Steps until the script is done or the director has ended.
    void run();
    bool finished() const;
    bool quitRequested() const { return quit_; }

    // Paths of the screenshots written, and of those that could not be written.
    const std::vector<std::string>& screenshots() const { return written_; }
    const std::vector<std::string>& failedScreenshots() const { return failed_; }

private:
    void frame();
    // Starts the next command; returns false when none is left.
    bool startNext();

    Director& director_;
    Script script_;
    std::string dir_;
    std::size_t next_ = 0;
    // The command being played and how many of its frames are left.
    const ScriptCommand* current_ = nullptr;
    int framesLeft_ = 0;
    int dragFrames_ = 0;
    bool quit_ = false;
    bool anyFrame_ = false;
    std::vector<std::string> written_;
    std::vector<std::string> failed_;
};

}  // namespace engine
