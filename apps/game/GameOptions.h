// The command line of the desktop game: the game's own flags, taken out before the rest goes to the
// engine's desktop session (window, headless, script, screenshots).
//   --service-url URL   the game service base URL (else KESTROVA_SERVICE_URL, else the local default)
//   --data-dir DIR      where saves, settings, the device identity and the log live (default ./data)
#pragma once

#include <optional>
#include <string>
#include <vector>

struct GameOptions {
    std::string serviceUrl;
    std::string dataDir = "data";
    // Everything else, program name first, for the engine's parser.
    std::vector<std::string> rest;
};

// Nullopt with `error` set when a game flag has no value.
std::optional<GameOptions> parseGameOptions(int argc, const char* const* argv, std::string* error);
// The game's flags for the usage line, "[--service-url URL] [--data-dir DIR]".
std::string gameSynopsis();
// One line (or two) per game flag, in the engine's option-list layout.
std::string gameUsage();
