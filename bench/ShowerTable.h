// The classic play table from "ccb/ModeClassic.ccbi" with a round running on the ring and a 249-coin
// shower falling, frame after frame: what the table bench times on the desktop and the browser bench
// times in a page, set up once here for both. The platform and design size are the caller's.
#pragma once

#include <string>

#include "core/CoinFallsManager.h"
#include "engine/base/Ref.h"

class ModeBaseLayer;

namespace bench {

// The files, settings and account of a table in dataDir, the assets from assetDir, and a service
// address that answers nothing (the table's reports fail at once and change nothing).
void useTableDataDir(const std::string& assetDir, const std::string& dataDir);
// The play table of the running game scene; null when there is none.
ModeBaseLayer* findPlayTable();

class ShowerTable {
public:
    // Opens the table (see useTableDataDir). False, with why, when it cannot.
    bool open(const std::string& assetDir, const std::string& dataDir, std::string* why);
    // Outside the timed part: a new round when the last has ended and, with showers, a new 249-coin
    // shower when the last has landed. Returns the coins falling now.
    int prepareFrame(bool showers);
    // Drops the game state, the shower and the scene (before the platform goes).
    void close();

private:
    ModeBaseLayer* table_ = nullptr;
    engine::RefPtr<CoinFallsManager> shower_;
};

}  // namespace bench
