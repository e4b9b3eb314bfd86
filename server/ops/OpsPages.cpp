/*
 * Builds the operator's answers from a store that may be down. metricsPage starts with the
 * in-memory counters, which need no store, then tries one read and adds the store's figures only
 * when the whole read succeeded. storeAnswers makes a smaller read just to learn whether it
 * throws. A std::exception from the read goes no further than here: it becomes a 0 in
 * kestrova_store_up, or false.
 */
#include "server/ops/OpsPages.h"

#include <limits>

#include "server/ops/Log.h"
#include "server/ops/Metrics.h"

namespace service::ops {

std::string metricsPage(Store& store, int64_t now) {
    Exposition out;
    metrics().write(out);
    std::optional<PoolState> pool;
    DashboardFigures f;
    bool up = true;
    try {
        // Both results are assigned, not added to, so a store that runs the function again after a
        // lost connection just overwrites them.
        store.read([&](StoreTx& tx) {
            pool = tx.pool();
            // No daily series: only the totals are read.
            f = tx.dashboard(now, std::numeric_limits<int32_t>::max(), 0);
        });
    } catch (const std::exception& e) {
        up = false;
        logf(LogLevel::warn, "metrics: the store did not answer: %s", e.what());
    }
    out.family("kestrova_store_up", "gauge", "1 when the store answered the figures below.");
    out.sample("kestrova_store_up", {}, up ? 1 : 0);
    // pool may already be set when dashboard throws; returning here keeps half-read figures off
    // the page.
    if (!up) return out.text();
    auto gauge = [&out](const char* name, const char* help, int64_t value) {
        out.family(name, "gauge", help);
        out.sample(name, {}, static_cast<double>(value));
    };
    if (pool) {
        gauge("kestrova_pool_eggs", "Eggs in the shared pool.", pool->eggs);
        gauge("kestrova_pool_seed_eggs", "Eggs the pool was seeded with.", pool->seed);
        gauge("kestrova_pool_fed_eggs", "Eggs stakes have put into the pool.", pool->fed);
        gauge("kestrova_pool_house", "The part of pool stakes that did not go into the pool.", pool->house);
    }
    gauge("kestrova_eggs_held", "Eggs in players' accounts (in circulation).", f.eggsHeld);
    gauge("kestrova_eggs_exchanged", "Eggs spent on prize exchanges that were not refunded.",
          f.eggsExchanged);
    gauge("kestrova_eggs_from_tasks", "Eggs ever collected from egg tasks.", f.taskEggs);
    gauge("kestrova_accounts", "Accounts.", f.accounts);
    gauge("kestrova_accounts_flagged",
          "Accounts with the cheat flag now (flags set today: its increase over the day).", f.flagged);
    gauge("kestrova_exchanges_waiting", "Prize exchanges waiting to be shipped.", f.exchangesWaiting);
    gauge("kestrova_pool_rounds", "Pool rounds played.", f.poolRounds);
    return out.text();
}

bool storeAnswers(Store& store) {
    try {
        // The result is dropped: a pool that is not there still counts as an answer.
        store.read([](StoreTx& tx) { (void)tx.pool(); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace service::ops
