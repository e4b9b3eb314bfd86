// The request-body reader against jsoncpp's strict reader on any bytes: whatever the service takes
// jsoncpp takes too, as the same tree with the same types; and whatever jsoncpp takes, once written
// as standard JSON, the service takes as the same tree. Any difference aborts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "server/game/Request.h"
#include "server/game/StrictJson.h"

namespace {

bool sameTree(const Json::Value& a, const Json::Value& b) {
    if (a.type() != b.type() || !(a == b)) return false;
    if (a.isObject()) {
        for (const std::string& name : a.getMemberNames())
            if (!b.isMember(name) || !sameTree(a[name], b[name])) return false;
    }
    if (a.isArray())
        for (Json::ArrayIndex i = 0; i < a.size(); ++i)
            if (!sameTree(a[i], b[i])) return false;
    return true;
}

// Standard JSON has no infinities; jsoncpp reads a huge exponent as one.
bool allFinite(const Json::Value& v) {
    if (v.isDouble() && !v.isIntegral()) return std::isfinite(v.asDouble());
    if (v.isDouble()) return std::isfinite(v.asDouble());
    for (const Json::Value& child : v)
        if (!allFinite(child)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<Json::CharReader> jsoncpp = [] {
        Json::CharReaderBuilder b;
        Json::CharReaderBuilder::strictMode(&b.settings_);
        b["stackLimit"] = 64;
        return std::unique_ptr<Json::CharReader>(b.newCharReader());
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value ours, theirs;
    const service::JsonRead read = service::readStrictJson(text, ours);
    bool taken = false;
    try {
        std::string errors;
        taken = jsoncpp->parse(text.data(), text.data() + text.size(), &theirs, &errors);
    } catch (const std::exception&) {
        taken = false;  // past its stack limit
    }
    if (read == service::JsonRead::ok && (!taken || !sameTree(ours, theirs))) std::abort();
    if (taken && allFinite(theirs)) {
        Json::Value again;
        const service::JsonRead reread = service::readStrictJson(service::compactJson(theirs), again);
        if (reread == service::JsonRead::malformed) std::abort();
        if (reread == service::JsonRead::ok && !sameTree(again, theirs)) std::abort();
    }
    return 0;
}
