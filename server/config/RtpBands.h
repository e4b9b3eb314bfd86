// The RTP band check: every mode's odds model that has a band ("rtp_min", "rtp_max") is played by the
// odds lab (the game's own odds engine and scoring) with one unit on each symbol at ratio 1, and its
// return to player must fall inside the band. The service runs it at start-up and for --check-config.
// Identical models are simulated once; a result may be kept in a cache directory, keyed by a hash of
// the model and the rounds, since the simulation is seeded and so gives the same figure every time.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/config/ServiceConfig.h"

namespace service {

struct RtpCheck {
    std::string mode;
    RtpBand band;
    int64_t rounds = 0;
    double rtp = 0;
    double ciLow = 0, ciHigh = 0;
    bool cached = false;
    bool inside() const { return rtp >= band.min && rtp <= band.max; }
    // "odds.classic: RTP 0.9989 (95 % interval ...) over N rounds, inside/outside its band a .. b"
    std::string describe() const;
};

// One check per banded mode, in mode order. cacheDir empty: no cache. False (with a message) when a
// model cannot be simulated.
bool checkRtpBands(const ServiceConfig& config, int64_t rounds, const std::string& cacheDir,
                   std::vector<RtpCheck>& checks, std::string& error);

// One model played in this process, one replication after another (no child processes, so it is
// safe beside the service's threads); calls wait for each other, as the odds engine is a process
// singleton. Fills check's rounds and figures (mode and band are the caller's). cacheDir as above.
// False (with a message) when the model cannot be simulated.
bool simulateModelRtp(const Json::Value& model, int64_t rounds, const std::string& cacheDir, RtpCheck& check,
                      std::string& error);

// $KESTROVA_RTP_CACHE, else $XDG_CACHE_HOME/kestrova, else $HOME/.cache/kestrova; "" when none.
std::string defaultRtpCacheDir();

}  // namespace service
