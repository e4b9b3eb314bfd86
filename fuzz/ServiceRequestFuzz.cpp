// A request body from any device: the first byte picks the method, the rest is the body, handled
// in-process on a scratch database. Must never crash, hang, read out of bounds or leak, and must
// answer a bad request with a 4xx, never a 5xx.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/config/ServiceConfig.h"
#include "server/game/Clock.h"
#include "server/game/GameService.h"
#include "server/store/SqliteStore.h"

namespace {

const char* const kMethods[] = {
    "GetVersionAndNotice", "GetGameMain",      "NoticeClaimGoods", "GetGameTaskMatch",
    "GetMatchList",        "GetMatchRank",     "LotteryPoolRank",  "LotteryPoolInit",
    "LotteryPool",         "LotteryPoolGuess", "GetShopGoodsList", "SandboxCharge",
    "RechargeRecord",      "GetPrizeList",     "GetMyPrizeList",   "GetPrizeDetail",
    "ExchangePrizeDetail", "ExchangePrize",    "GetGoodsList",     "GetMyGoodsList",
    "GetClaimGoodsList",   "BuyGoods",         "UseStage",         "EditGoodsStutas",
    "GetCaidanTask",       "ReceiveCaidanTask"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static service::GameService* game = [] {
        const std::string db =
            (std::filesystem::temp_directory_path() / ("kestrova-fuzz-" + std::to_string(::getpid()) + ".db"))
                .string();
        static service::ServiceConfig config = service::ServiceConfig::fromFile(KESTROVA_SERVICE_CONFIG);
        static service::SqliteStore store(db);
        static service::ManualClock clock(1766534400);
        return new service::GameService(config, store, clock, [](int lo, int) { return lo; });
    }();
    if (size == 0) return 0;
    const char* method = kMethods[data[0] % (sizeof kMethods / sizeof *kMethods)];
    const service::Reply reply =
        game->handle(method, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (reply.status >= 500) std::abort();  // a body must never look like the service's own fault
    return 0;
}
