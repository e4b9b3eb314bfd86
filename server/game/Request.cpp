/*
 * Turns raw request text into checked values and small JSON values back into text. A body goes
 * through readStrictJson() and must be an object; readInfo() then takes the device fields out of
 * it, and the typed accessors fetch single members against a type and a range. Refusals are thrown
 * through bad(), as a RequestError with status 400, so a caller that gets a value back need not
 * test it again. The client address arrives by a side path: a RequestPeer scope sets a
 * thread-local pointer, and readInfo() copies what it points to.
 */
#include "server/game/Request.h"
#include "server/game/Vocabulary.h"

#include "server/game/StrictJson.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace service {

namespace {

[[noreturn]] void bad(const std::string& reason) {
    throw RequestError(400, reason);
}

// Points at a string owned by whoever opened the innermost RequestPeer scope on this thread; null
// outside such a scope.
thread_local const std::string* tPeer = nullptr;

}  // namespace

// Keeps the address of the caller's string, not a copy, so that string must outlive the scope. The
// former pointer is saved, which lets scopes nest as long as they close in reverse order.
RequestPeer::RequestPeer(const std::string& address) : previous_(tPeer) {
    tPeer = &address;
}

RequestPeer::~RequestPeer() {
    tPeer = previous_;
}

Json::Value parseBody(const std::string& body) {
    Json::Value root;
    parseBodyInto(body, root);
    return root;
}

void parseBodyInto(const std::string& body, Json::Value& root) {
    // Tested before reading, so that an empty body gets its own reason instead of "malformed
    // JSON".
    if (body.empty()) bad("empty body");
    // The root counts as level 1 of the 64. The refusing cases need no break because bad() does
    // not return.
    switch (readStrictJson(body, root, 64)) {
        case JsonRead::ok:
            break;
        case JsonRead::malformed:
            bad("malformed JSON");
        case JsonRead::notUtf8:
            bad("a text is not valid UTF-8");
    }
    // The reader also takes an array as a whole text, so [1] gets this far and is refused here.
    if (!root.isObject()) bad("the body is not a JSON object");
}

namespace {

// Copies unescaped stretches whole and stops at bytes that need an escape. For a"b the run a is
// appended, then \" for the quote, then the loop steps on and the run b follows. Bytes from 0x80
// up count as unescaped, so UTF-8 sequences stay in one piece.
void appendQuoted(const char* begin, const char* end, std::string& out) {
    static const char* const hex = "0123456789abcdef";
    out += '"';
    for (const char* c = begin; c != end; ++c) {
        // Bytes that need no escape go in as one run.
        const char* run = c;
        while (c != end && static_cast<unsigned char>(*c) >= 0x20 && *c != '"' && *c != '\\') ++c;
        out.append(run, c);
        // The run may have reached the end; leaving here keeps the loop's ++c from stepping past
        // it, where c != end would no longer stop the loop.
        if (c == end) break;
        const auto u = static_cast<unsigned char>(*c);
        switch (u) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += hex[u >> 4];
                    out += hex[u & 15];
                } else {
                    out += *c;  // UTF-8 bytes pass through, as with emitUTF8
                }
        }
    }
    out += '"';
}

template <typename Int>
void appendNumber(Int n, std::string& out) {
    // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so to_chars
    // cannot run out of room. It writes no terminator; the returned ptr marks the end.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

// Appends to one shared buffer while recursing, so nested values need no strings of their own. The
// recursion goes as deep as the value nests.
void appendCompact(const Json::Value& v, std::string& out) {
    switch (v.type()) {
        case Json::nullValue:
            out += "null";
            break;
        case Json::intValue:
            appendNumber(v.asLargestInt(), out);
            break;
        case Json::uintValue:
            appendNumber(v.asLargestUInt(), out);
            break;
        case Json::realValue:
            out += Json::valueToString(v.asDouble());
            break;
        case Json::booleanValue:
            out += v.asBool() ? "true" : "false";
            break;
        case Json::stringValue: {
            const char* begin = nullptr;
            // The begin and end pair, unlike a C string, keeps a text with a zero byte inside
            // whole.
            const char* end = nullptr;
            // jsoncpp writes nothing at all for a string value that holds no text buffer.
            if (v.getString(&begin, &end)) appendQuoted(begin, end, out);
            break;
        }
        case Json::arrayValue: {
            // Iterated, not indexed: every index would be a search of the value's member map.
            out += '[';
            bool first = true;
            for (auto it = v.begin(), end = v.end(); it != end; ++it, first = false) {
                if (!first) out += ',';
                appendCompact(*it, out);
            }
            out += ']';
            break;
        }
        case Json::objectValue: {
            // Members come in the value's own (sorted) order, as jsoncpp's writer emits them.
            out += '{';
            bool first = true;
            for (auto it = v.begin(), last = v.end(); it != last; ++it, first = false) {
                if (!first) out += ',';
                const char* end = nullptr;
                const char* begin = it.memberName(&end);
                appendQuoted(begin, end, out);
                out += ':';
                appendCompact(*it, out);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

std::string compactJson(const Json::Value& value) {
    std::string out;
    out.reserve(256);
    appendCompact(value, out);
    return out;
}

void appendJsonString(std::string_view text, std::string& out) {
    appendQuoted(text.data(), text.data() + text.size(), out);
}

// Checks run from presence to type to content, and the first failure ends the reading. The result
// owns copies of its texts and does not depend on body afterwards.
DeviceInfo readInfo(const Json::Value& body) {
    if (!body.isMember("info")) bad("missing \"info\"");
    const Json::Value& info = body["info"];
    if (!info.isObject()) bad("\"info\" is not an object");
    DeviceInfo d;
    d.deviceId = text(info, "device_id", "info", 128);
    if (d.deviceId.empty()) bad("info.device_id is empty");
    for (char c : d.deviceId) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == ':' || c == '-';
        if (!ok) bad("info.device_id has a character outside [A-Za-z0-9._:-]");
    }
    if (!info.isMember("device_key")) bad("missing info.device_key");
    if (!info["device_key"].isString()) bad("info.device_key is not a string");
    d.deviceKey = info["device_key"].asString();
    if (d.deviceKey.size() < 16 || d.deviceKey.size() > 256)
        bad("info.device_key must have 16 to 256 characters");
    // Space (0x20) is refused too. A byte from 0x80 up fails either way: as a signed char it is
    // negative and below 0x21, as an unsigned one it is above 0x7e.
    for (char c : d.deviceKey)
        if (c < 0x21 || c > 0x7e) bad("info.device_key has a character outside printable ASCII");
    // has() asks for presence, not for a usable value: an app_version of null counts as there, and
    // text() then refuses it as not a string.
    if (has(info, "app_version")) d.appVersion = text(info, "app_version", "info", 32);
    if (has(info, "platform")) d.platform = text(info, "platform", "info", 32);
    d.keyHash = sha256Hex(d.deviceKey);
    // Copied, since the pointer holds just for this thread and while the RequestPeer scope lives.
    if (tPeer) d.peer = *tPeer;
    return d;
}

namespace {

// The member, or null when the parent is no object or lacks it: one map search per access.
const Json::Value* member(const Json::Value& parent, const char* key) {
    return parent.isObject() ? parent.find(key, key + std::strlen(key)) : nullptr;
}

const Json::Value& required(const Json::Value& parent, const char* key, const std::string& where) {
    const Json::Value* v = member(parent, key);
    if (!v) bad("missing " + where + "." + key);
    return *v;
}

}  // namespace

bool has(const Json::Value& parent, const char* key) {
    return member(parent, key) != nullptr;
}

// The type test shuts out doubles such as 1.0, and isInt() then shuts out what an int cannot hold:
// 2147483648 is an intValue and still fails.
bool isInteger(const Json::Value& v) {
    return (v.type() == Json::intValue || v.type() == Json::uintValue) && v.isInt();
}

// The reference points into parent, so it is good only while parent lives and keeps that member.
const Json::Value& object(const Json::Value& parent, const char* key, const std::string& where) {
    const Json::Value& v = required(parent, key, where);
    if (!v.isObject()) bad(where + "." + key + " is not an object");
    return v;
}

namespace {

int checkedInt(const Json::Value& v, const char* key, const std::string& where, int lo, int hi) {
    // Has to come before asInt(), which throws jsoncpp's own error for a value outside int. As a
    // result 2147483648 is reported as not an integer, not as out of range.
    if (!isInteger(v)) bad(where + "." + key + " is not an integer");
    const int n = v.asInt();
    if (n < lo || n > hi) bad(where + "." + key + " is out of range");
    return n;
}

// Checks the member when it is there.
void optionalInt(const Json::Value& parent, const char* key, const std::string& where, int lo, int hi) {
    if (const Json::Value* v = member(parent, key)) checkedInt(*v, key, where, lo, hi);
}

}  // namespace

int integer(const Json::Value& parent, const char* key, const std::string& where, int lo, int hi) {
    return checkedInt(required(parent, key, where), key, where, lo, hi);
}

std::string text(const Json::Value& parent, const char* key, const std::string& where, size_t maxLen) {
    const Json::Value& v = required(parent, key, where);
    if (!v.isString()) bad(where + "." + key + " is not a string");
    std::string s = v.asString();
    if (s.size() > maxLen) bad(where + "." + key + " is too long");
    return s;
}

std::array<int, 8> eightCounters(const Json::Value& parent, const char* key, const std::string& where, int lo,
                                 int hi) {
    const Json::Value& v = required(parent, key, where);
    // The size test also keeps i inside the eight slots of out in the loop below.
    if (!v.isArray() || v.size() != 8) bad(where + "." + key + " is not an array of 8 integers");
    std::array<int, 8> out{};
    size_t i = 0;
    for (const Json::Value& n : v) {  // iterated: an index would be a search of the array's map
        if (!isInteger(n)) bad(where + "." + key + " is not an array of 8 integers");
        out[i] = n.asInt();
        if (out[i] < lo || out[i] > hi) bad(where + "." + key + " has a value out of range");
        ++i;
    }
    return out;
}

int integerOrDigits(const Json::Value& parent, const char* key, const std::string& where, int lo, int hi) {
    const Json::Value& v = required(parent, key, where);
    if (v.isString()) {
        const std::string s = v.asString();
        // Ten digits are at most 9999999999, which std::stoll can hold, so it cannot overflow
        // here. Leading zeros are accepted ("007" is 7); a sign is not, so negative values can
        // come only as JSON integers.
        if (s.empty() || s.size() > 10) bad(where + "." + key + " is not a number");
        for (char c : s)
            if (c < '0' || c > '9') bad(where + "." + key + " is not a number");
        const long long n = std::stoll(s);
        if (n < lo || n > hi) bad(where + "." + key + " is out of range");
        // lo and hi are ints, so a value that passed the range test fits the cast.
        return static_cast<int>(n);
    }
    return integer(parent, key, where, lo, hi);
}

// Works by throwing: the values returned by eightCounters() and integer() are dropped. Members it
// does not know are ignored.
void checkStatistics(const Json::Value& stats, const std::string& where) {
    constexpr int kMax = 2147483647;
    // A member that passes costs no text: the names in the messages are made only for a refusal.
    const auto fits = [](const Json::Value& parent, const char* key, int lo, int hi) {
        const Json::Value* v = member(parent, key);
        return v && isInteger(*v) && v->asInt() >= lo && v->asInt() <= hi;
    };
    for (const char* key : {"earn_coin", "bet_coin", "win_times"})
        if (has(stats, key)) eightCounters(stats, key, where, 0, kMax);
    if (has(stats, "evt")) {
        const Json::Value& evt = object(stats, "evt", where);
        for (const char* name : kEventNames) {
            const Json::Value* e = member(evt, name);
            if (!e) continue;
            // When this test fails, the calls below repeat it to throw the exact reason: a nub of
            // -1 ends as "evt.<name>.nub is out of range" behind the prefix in where. Both must
            // use the same limits; if fits() were the stricter one, a value it refused would slip
            // through unreported.
            if (e->isObject() && fits(*e, "nub", 0, kMax) && fits(*e, "coin", 0, kMax)) continue;
            const std::string evtWhere = where + ".evt";
            const std::string eventWhere = evtWhere + "." + name;
            integer(object(evt, name, evtWhere), "nub", eventWhere, 0, kMax);
            integer(*e, "coin", eventWhere, 0, kMax);
        }
    }
    if (has(stats, "thansize")) {
        const Json::Value& t = object(stats, "thansize", where);
        // Double-up winnings can be negative: the stake arrows move coins back out of the win.
        if (!fits(t, "earn_coin", -kMax, kMax) || !fits(t, "win_times", 0, kMax)) {
            const std::string thanWhere = where + ".thansize";
            integer(t, "earn_coin", thanWhere, -kMax, kMax);
            integer(t, "win_times", thanWhere, 0, kMax);
        }
    }
    // A JSON true is refused as well, since a boolean is not an integer type.
    optionalInt(stats, "first_coin", where, 0, 1);
    optionalInt(stats, "start", where, 0, kMax);
    optionalInt(stats, "cur_gains", where, -kMax, kMax);
    optionalInt(stats, "cur_run", where, 0, kMax);
    optionalInt(stats, "enter", where, 0, kMax);
}

std::string sha256Hex(const std::string& input) {
    // Fetched once: OpenSSL 3 looks an implicit EVP_sha256() up under a lock at every use.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(input.data(), input.size(), digest, &len, sha256, nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half first, so a byte 0x0a gives "0a" and the 32 digest bytes give 64 characters.
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

bool sameSecret(const std::string& a, const std::string& b) {
    // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both buffers.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace service
