/*
 * Splits the command line into the game's own flags and everything else, which is kept in order in
 * `rest`. Values are checked only after all arguments are read, so when a flag is repeated the
 * last one counts. On failure the text goes to `error`, which must not be null, and no options are
 * returned.
 */
#include "apps/game/GameOptions.h"

#include <cstring>

namespace {

// "--flag VALUE" or "--flag=VALUE"; advances i past a separate value.
bool take(const char* flag, int argc, const char* const* argv, int& i, std::string& out, bool& missing) {
    const std::size_t n = std::strlen(flag);
    if (std::strcmp(argv[i], flag) == 0) {
        if (i + 1 >= argc) {
            // Returns true because the flag was recognised; i stays on it, so the caller's message
            // can name it.
            missing = true;
            return true;
        }
        // The next argument is taken whatever it looks like, even if it starts with "--".
        out = argv[++i];
        return true;
    }
    // Requiring '=' right after the name keeps a longer flag such as "--data-dirs" from matching
    // "--data-dir".
    if (std::strncmp(argv[i], flag, n) == 0 && argv[i][n] == '=') {
        out = argv[i] + n + 1;
        return true;
    }
    return false;
}

}  // namespace

std::optional<GameOptions> parseGameOptions(int argc, const char* const* argv, std::string* error) {
    GameOptions options;
    options.rest.emplace_back(argc > 0 ? argv[0] : "kestrova");
    for (int i = 1; i < argc; ++i) {
        bool missing = false;
        if (take("--service-url", argc, argv, i, options.serviceUrl, missing) ||
            take("--data-dir", argc, argv, i, options.dataDir, missing)) {
            if (missing) {
                *error = std::string(argv[i]) + " needs a value";
                return std::nullopt;
            }
            continue;
        }
        options.rest.emplace_back(argv[i]);
    }
    // Every method is posted below this base, so a URL without it reaches nothing the service
    // answers and would end in a generic network pop-up on every screen.
    const std::string base = "TestService.svc/";
    // An empty URL passes as not given. The length is compared first because the subtraction below
    // it is unsigned and would wrap for a short URL.
    if (!options.serviceUrl.empty() &&
        (options.serviceUrl.rfind("http://", 0) != 0 || options.serviceUrl.size() < base.size() ||
         options.serviceUrl.compare(options.serviceUrl.size() - base.size(), base.size(), base) != 0)) {
        *error =
            "--service-url must look like http://HOST:PORT/TestService.svc/ (got " + options.serviceUrl + ")";
        return std::nullopt;
    }
    // "--data-dir=" ends up here; it must be refused before back(), which is undefined on an empty
    // string.
    if (options.dataDir.empty()) {
        *error = "--data-dir needs a directory";
        return std::nullopt;
    }
    // File names can then be appended directly: "saves" becomes "saves/", and "saves/" stays as it
    // is.
    if (options.dataDir.back() != '/') options.dataDir += '/';
    return options;
}

std::string gameSynopsis() {
    return "[--service-url URL] [--data-dir DIR]";
}

std::string gameUsage() {
    return "  --service-url URL     game service base URL, ending in TestService.svc/\n"
           "                        (default: $KESTROVA_SERVICE_URL, else the local service)\n"
           "  --data-dir DIR        saves, settings, device identity and log (default ./data)\n";
}
