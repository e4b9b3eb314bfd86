// What the kill campaigns share: their settings from the environment, the scripted rounds the game
// is killed in, and the clean launch that checks a restart.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Processes.h"

namespace e2e {

// A positive number from the environment, else the fallback.
inline int fromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

// KESTROVA_KILL_SEED when it is a number, else a fresh seed.
inline unsigned seedFromEnvironment() {
    const char* text = std::getenv("KESTROVA_KILL_SEED");
    if (text && *text) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (*end == '\0') return static_cast<unsigned>(value);
        std::printf("KESTROVA_KILL_SEED=%s is not a number; a fresh seed is used\n", text);
    }
    return std::random_device{}();
}

// Script lines of rounds on the table: 1 to `maxStakes` stakes on random symbols, `beforeStart`,
// the start, 2 to 5 seconds; never the double-up.
inline std::string tableRounds(std::mt19937& random, int rounds, int maxStakes,
                               const char* beforeStart = "") {
    const int xs[8] = {20, 60, 100, 140, 180, 220, 260, 300};
    std::string script;
    for (int round = 0; round < rounds; ++round) {
        for (int stake = 0; stake < 1 + static_cast<int>(random() % static_cast<unsigned>(maxStakes));
             ++stake)
            script += "tap " + std::to_string(xs[random() % 8]) + " 116\n";
        script += std::string(beforeStart) + "tap 160 44\nwait " + std::to_string(2 + random() % 4) + "\n";
    }
    return script;
}

// The game, headless, playing a script against the service with its own data dir.
inline std::vector<std::string> gameArgs(const char* binary, const fs::path& script, const std::string& url,
                                         const fs::path& data) {
    return {binary,          "--headless",    "--window", "320x480",    "--script",
            script.string(), "--service-url", url,        "--data-dir", data.string()};
}

// The account's save file of a mode in a data dir ("a" + account + `mode`, e.g. "classic"), if any.
inline std::optional<fs::path> saveFileOf(const fs::path& data, const std::string& mode) {
    for (const auto& entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > mode.size() + 1 && name[0] == 'a' &&
            name.compare(name.size() - mode.size(), mode.size(), mode) == 0)
            return entry.path();
    }
    return std::nullopt;
}

// Plays a script and kills the game (SIGKILL, as a power cut) after `ms` milliseconds.
inline void killAfter(const std::vector<std::string>& args, const fs::path& output, unsigned ms) {
    Child game(args, output);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    game.killNow();
}

// A clean launch of a visit script; a launch slowed down by a busy machine may still be on the logo
// when the script taps, so it is made again until its output shows `reached`. False (with a fault)
// when a launch fails or four never get there.
inline bool launchUntil(const std::vector<std::string>& args, const fs::path& output, const char* reached,
                        const char* where, int& slowLaunches, std::vector<std::string>& faults) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        Child game(args, output);
        if (game.wait() != 0) {
            faults.push_back("a clean launch failed: " + readFile(output).substr(0, 2000));
            return false;
        }
        if (readFile(output).find(reached) != std::string::npos) return true;
        ++slowLaunches;
    }
    faults.push_back(std::string("four launches never reached ") + where);
    return false;
}

}  // namespace e2e
