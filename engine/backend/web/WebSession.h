// What the browser build of a program shares: the data directory on IndexedDB, the SDL window on the
// page's canvas, and the frame loop as the browser's animation-frame callback (a page may not block).
//   mountData      the data dir as IDBFS, filled from IndexedDB, then `ready` runs (asynchronously)
//   installPlatform  the SDL platform on the canvas and the SDL_mixer sound backend
//   run            frames at the display's rate until the Director ends; returns at once
// Every atomic write of a data file asks for a copy to IndexedDB (FS.syncfs); writes made while a copy
// runs are copied by one more once it ends, so IndexedDB holds, at every moment, a state the files
// had between two writes: each file whole, the old or the new.
#pragma once

#include <functional>
#include <string>

namespace engine {

class Director;

class WebSession {
public:
    static void mountData(const std::string& dir, std::function<void()> ready);
    static bool installPlatform(Director& director, int width, int height);
    static void run(Director& director);
    // Copies to IndexedDB finished so far (the page's tests wait on it before a reload).
    static int syncsDone();
};

}  // namespace engine
