// Reading a request body the way every method needs it: strict JSON, an "info" object naming the
// device, and typed members with ranges. Anything off is a RequestError carrying the HTTP status
// and a short English reason; the reason goes to the client in the error envelope and never
// contains the device key.
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace service {

struct RequestError : std::runtime_error {
    RequestError(int httpStatus, const std::string& reason)
        : std::runtime_error(reason), status(httpStatus) {}
    int status;
};

struct DeviceInfo {
    std::string deviceId;
    std::string deviceKey;
    std::string keyHash;     // sha256Hex(deviceKey), worked out before any store lock is taken
    std::string appVersion;  // empty when the device sent none
    std::string platform;
    std::string peer;  // the client's address (RequestPeer), empty when not known
};

// Names the client address of the request this thread is reading, for readInfo() to put into
// DeviceInfo::peer while the scope lives. Store transactions may run on another thread, so the
// address travels in the DeviceInfo, not in this.
class RequestPeer {
public:
    explicit RequestPeer(const std::string& address);
    ~RequestPeer();
    RequestPeer(const RequestPeer&) = delete;
    RequestPeer& operator=(const RequestPeer&) = delete;

private:
    const std::string* previous_;
};

// Parses the whole text as one JSON object (no comments, no byte-order mark, no trailing data, no
// duplicate keys, bounded nesting, every text and member name valid UTF-8). Throws RequestError 400.
Json::Value parseBody(const std::string& text);
// The same into root, whose storage is reused: a body shaped like the one root held allocates
// little. root is unspecified after a throw.
void parseBodyInto(const std::string& text, Json::Value& root);

// Compact JSON text of the value (no whitespace, UTF-8 kept as is), byte for byte what jsoncpp's
// StreamWriterBuilder writes with indentation "" and emitUTF8, at a fraction of its cost (no
// ostream, no copied member-name lists). Values carrying comments are not expected.
std::string compactJson(const Json::Value& value);
// A text as a JSON string, quoted and escaped as compactJson writes it, appended to out.
void appendJsonString(std::string_view text, std::string& out);

// Reads and checks body["info"]: device_id (1-128 of [A-Za-z0-9._:-]), device_key (16-256
// printable ASCII characters), optional app_version and platform strings; also hashes the key.
// Throws 400.
DeviceInfo readInfo(const Json::Value& body);

// Typed member access; `where` names the object in the error text. Missing members throw unless
// an optional variant is used.
const Json::Value& object(const Json::Value& parent, const char* key, const std::string& where);
bool has(const Json::Value& parent, const char* key);
// An integer written as one, within int: 1 is, 1.0 and 1e0 are not (jsoncpp's isInt() takes all three).
bool isInteger(const Json::Value& v);
int integer(const Json::Value& parent, const char* key, const std::string& where, int lo, int hi);
std::string text(const Json::Value& parent, const char* key, const std::string& where, size_t maxLen);
std::array<int, 8> eightCounters(const Json::Value& parent, const char* key, const std::string& where, int lo,
                                 int hi);
// An int, or a text of 1-10 decimal digits (the desktop host passes purchase fields as texts).
int integerOrDigits(const Json::Value& parent, const char* key, const std::string& where, int lo, int hi);

// Rejects members of the wrong type in the statistics objects the game sends (classic and match):
// per-symbol arrays, "evt" and "thansize". Present members only; throws 400.
void checkStatistics(const Json::Value& stats, const std::string& where);

// Lowercase hex SHA-256 of the text.
std::string sha256Hex(const std::string& text);
// Compares two equal-length secrets in constant time.
bool sameSecret(const std::string& a, const std::string& b);

}  // namespace service
