// The report as a picture (Cairo, PNG): the RTP over rounds with its 95 % interval across replications
// (and the config's band when the model carries "rtp_min"/"rtp_max"), and the win distribution.
#pragma once

#include <string>

#include "tools/kestrova-sim/OddsSim.h"

namespace oddssim {

// False with a message when the file cannot be written or the report has no samples.
bool writePlot(const Report& report, const std::string& path, std::string& error);

}  // namespace oddssim
