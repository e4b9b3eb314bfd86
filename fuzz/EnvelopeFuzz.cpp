// A service answer from a hostile or broken service: any bytes, through the envelope and the member
// readers every screen uses. Must never crash, hang, read out of bounds or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/ServiceDownload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Json::Value answer = ServiceAnswer::parse(text);
    const Json::Value body = ServiceAnswer::body(answer);
    ServiceAnswer::cheat(body);
    ServiceAnswer::clientTime(answer);
    for (const char* key : {"list", "prize", "record", "rank", "goods"}) {
        const Json::Value rows = ServiceAnswer::bodyArray(text, key);
        for (const Json::Value& row : rows) {
            ServiceAnswer::intOf(row, "id");
            ServiceAnswer::textOf(row, "name");
        }
    }
    for (const char* key : {"egg", "ticket", "pool", "status", "ratio", "login_bonus"})
        ServiceAnswer::intOf(body, key);
    return 0;
}
