#include "platform/desktop/DeviceIdentity.h"

#include <json/reader.h>
#include <json/writer.h>
#include <sys/stat.h>

#include <random>

#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"

namespace {

// Hex of `bytes` random bytes from the operating system's generator.
std::string randomHex(int bytes) {
    static const char digits[] = "0123456789abcdef";
    std::random_device source;
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const unsigned value = source() & 0xFF;
        out += digits[value >> 4];
        out += digits[value & 0xF];
    }
    return out;
}

bool usable(const Json::Value& root) {
    return root.isObject() && root["device_id"].isString() && root["device_key"].isString() &&
           root["device_id"].asString().size() >= 8 && root["device_key"].asString().size() >= 16;
}

}  // namespace

std::optional<DeviceIdentity> DeviceIdentity::loadOrCreate(const std::string& path) {
    // Read where it is written: a data file, not a resource under the asset root.
    if (const auto bytes = engine::readFile(path)) {
        Json::Value root;
        Json::Reader reader;
        if (reader.parse(*bytes, root) && usable(root)) {
            ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
            return DeviceIdentity{root["device_id"].asString(), root["device_key"].asString()};
        }
        engine::log("device identity unreadable, making a new one");
    }
    DeviceIdentity identity{"desktop-" + randomHex(12), randomHex(32)};
    Json::Value root(Json::objectValue);
    root["device_id"] = identity.deviceId;
    root["device_key"] = identity.deviceKey;
    Json::FastWriter writer;
    // The temp file of writeFileAtomically is made 0600; chmod keeps it so whatever the umask says.
    RETURN_IF(!engine::writeFileAtomically(path, writer.write(root)), std::nullopt,
              "device identity not kept");
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    return identity;
}
