/*
 * Supplies service requests with their URL, JSON body and request id. The body builders read the
 * base info through SystemData anew on each call, so a body reflects what the Java side reports at
 * that moment. From there the raw form passes the text on untouched, while the other two parse it,
 * merge in the caller's members and serialise the result. The base URL is the one piece of state
 * kept here, shared by the whole process.
 */
#include "bridge/ServiceClient.h"

#include <random>

#include <json/reader.h>
#include <json/writer.h>

#include <cstdlib>

#include "bridge/SystemData.h"
#include "engine/base/Log.h"

namespace {

std::string& baseUrl() {
    static std::string url = "http://127.0.0.1:8460/TestService.svc/";
    return url;
}

// Copies the object members of `members` over `into`; a non-object adds nothing.
void addMembers(Json::Value& into, const Json::Value& members) {
    if (!members.isObject()) return;
    // On a name clash the caller wins: a member called "info" replaces the base info's own "info"
    // whole, without merging the two.
    for (const auto& name : members.getMemberNames()) into[name] = members[name];
}

}  // namespace

void ServiceClient::setBaseUrl(const std::string& url) {
    baseUrl() = url;
    if (!url.empty() && url.back() != '/') baseUrl() += '/';
}

const std::string& ServiceClient::getBaseUrl() {
    return baseUrl();
}

bool ServiceClient::setBaseUrlFromEnvironment() {
    const char* url = std::getenv("KESTROVA_SERVICE_URL");
    if (!url || !*url) return false;
    setBaseUrl(url);
    return true;
}

std::string ServiceClient::updateUrl(const std::string& method) {
    return baseUrl() + method;
}

std::string ServiceClient::getBaseInformation() {
    return SystemData::sharedSystemData()->getBaseInfo();
}

Json::Value ServiceClient::getBaseInfo() {
    const std::string text = getBaseInformation();
    RETURN_IF(text.empty(), Json::Value(), "getBaseInfo == NULL; return");
    Json::Value root;
    Json::Reader reader;
    Json::Value out(Json::objectValue);
    if (reader.parse(text, root) && root.isObject() && root.isMember("info")) out["info"] = root["info"];
    return out;
}

std::string ServiceClient::getUrlString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\\') out += c;
    return out;
}

std::string ServiceClient::rootBody(const Json::Value& members) {
    Json::Value root;
    Json::Reader reader;
    const std::string text = getBaseInformation();
    // A failed parse or a non-object such as an array must not reach addMembers(), which indexes
    // by name, so the root starts over as an empty object.
    if (text.empty() || !reader.parse(text, root) || !root.isObject()) root = Json::Value(Json::objectValue);
    addMembers(root, members);
    return write(root);
}

std::string ServiceClient::infoBody(const Json::Value& members) {
    Json::Value body = getBaseInfo();
    if (body.isNull()) body = Json::Value(Json::objectValue);
    addMembers(body, members);
    return write(body);
}

std::string ServiceClient::rawBody() {
    return getBaseInformation();
}

std::string ServiceClient::write(const Json::Value& value) {
    Json::FastWriter writer;
    return writer.write(value);
}

std::string ServiceClient::bodyForLog(const std::string& body) {
    Json::Value root;
    Json::Reader reader;
    // The object test comes before the lookup by name, which JsonCpp permits only on objects and
    // null. Looking up an absent "info" adds a null to the parsed copy only; the text returned is
    // still the original.
    if (!reader.parse(body, root) || !root.isObject() || !root["info"].isObject() ||
        !root["info"].isMember("device_key"))
        return body;
    root["info"]["device_key"] = "<hidden>";
    Json::FastWriter writer;
    writer.omitEndingLineFeed();
    return writer.write(root);
}

std::string ServiceClient::freshRequestId() {
    std::random_device device;
    static const char* const hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 8; ++i) {
        const unsigned v = device() & 0xffffu;
        // Takes the four hex digits from the highest down, keeping leading zeros: 0x0a3f gives
        // "0a3f". Eight rounds therefore always make 32 characters.
        for (int shift = 12; shift >= 0; shift -= 4) id += hex[(v >> shift) & 0xfu];
    }
    return id;
}
