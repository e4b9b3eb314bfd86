// What the screen targets share: the headless engine on a scratch data dir with the generated assets,
// the game's wiring and the desktop Java side, and a real HTTP service on loopback that answers every
// request with the bytes of the current input. Screens then take their answers the way the game does:
// through the HTTP client, their own callbacks and the frame loop.
#pragma once

#include <string>

namespace fuzz_support {

class ScreenHost {
public:
    // The one host of the process, booted on first use.
    static ScreenHost& get();

    // The answer every later request gets, status 200.
    void answer(const std::string& bytes);
    // Delivers every answer on the wire (the HTTP worker is waited for), then runs `frames` frames.
    void settle(int frames = 1);
    // Frames without waiting for the wire.
    void frames(int n);
    // Ends the input with an empty stage: a running fade finishes, the screen is replaced and freed,
    // its requests delivered. Each input then frees what it made, so a leak check finds real leaks.
    void clearStage();
    // Ends with '/'.
    const std::string& dataDir() const { return dataDir_; }

private:
    ScreenHost();
    std::string dataDir_;
};

}  // namespace fuzz_support
