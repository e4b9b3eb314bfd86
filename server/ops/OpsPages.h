// The operator's two probes besides /health: /metrics (the console's listener only) and /ready
// (both listeners). /health says the process serves; /ready says it can do its work: the config is
// loaded (it is, once a listener runs) and the store answers a read.
#pragma once

#include <cstdint>
#include <string>

#include "server/store/Store.h"

namespace service::ops {

// The whole metrics page: the process's counters, then the store's figures read in one read
// transaction (kestrova_store_up 0 and no figures when the store does not answer).
std::string metricsPage(Store& store, int64_t now);

// True when a read transaction on the store runs to its end.
bool storeAnswers(Store& store);

}  // namespace service::ops
