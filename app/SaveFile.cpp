#include "app/SaveFile.h"

#include <json/reader.h>
#include <json/writer.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "app/KVBase64.h"
#include "app/SaveDigest.h"
#include "app/SaveScramble.h"
#include "app/SaveSettings.h"
#include "engine/base/JsonDepth.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"

namespace {
FileSaveStorage& fileStorage() {
    static FileSaveStorage storage;
    return storage;
}
SaveStorage* installedStorage = nullptr;
}  // namespace

SaveStorage& SaveStorage::current() {
    return installedStorage ? *installedStorage : fileStorage();
}

void SaveStorage::install(SaveStorage* storage) {
    installedStorage = storage;
}

std::optional<std::string> FileSaveStorage::read(const std::string& path) {
    // Read as given: a save path is never a resource name.
    return engine::readFile(path);
}

bool FileSaveStorage::write(const std::string& path, const std::string& bytes) {
    // The third path must be the one SaveFile::read falls back on, which is why both get it from
    // previousPath.
    return engine::writeFileAtomically(path, bytes, SaveFile::previousPath(path));
}

bool FileSaveStorage::writeStore(const std::string& path, const Json::Value& store,
                                 const DeferredMembers& deferred) {
    thread_local std::string bytes;  // kept from one write to the next, like the text it encodes
    SaveFile::Encoding encoding(store, deferred, bytes);
    return engine::writeFileAtomically(path, bytes, SaveFile::previousPath(path),
                                       {encoding.lateBegin(), encoding.lateEnd(), [&] { encoding.finish(); }});
}

std::string FileSaveStorage::moveAside(const std::string& path) {
    for (int n = 0; n < 1000; ++n) {
        // For "a" the names tried are "a.damaged", "a.damaged-1" and so on up to "a.damaged-999".
        const std::string aside = path + ".damaged" + (n ? "-" + std::to_string(n) : "");
        // link refuses an existing name, so no earlier damaged file is ever replaced.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            return aside;
        }
        // Only a taken name is worth another attempt; a different error would just repeat. An
        // empty result means the file was not moved.
        if (errno != EEXIST) break;
    }
    engine::log("cannot move [%s] aside: %s", path.c_str(), std::strerror(errno));
    return {};
}

bool SaveStorage::writeStore(const std::string& path, const Json::Value& store,
                             const DeferredMembers& deferred) {
    // Kept from one write to the next, like the text it encodes.
    thread_local std::string bytes;
    SaveFile::encodeInto(store, deferred, bytes);
    return write(path, bytes);
}

std::optional<std::string> MemorySaveStorage::read(const std::string& path) {
    const auto store = stores_.find(path);
    // Encoding happens here, at the read, and so do the deferred renders. Whatever those functions
    // capture must still be alive by then, not just at the write.
    if (store != stores_.end()) return SaveFile::encode(store->second.first, store->second.second);
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

bool MemorySaveStorage::write(const std::string& path, const std::string& bytes) {
    // A path lives in one map at a time. Without this, read would find the older store first and
    // hide the new bytes.
    stores_.erase(path);
    files_[path] = bytes;
    ++writes_;
    return true;
}

bool MemorySaveStorage::writeStore(const std::string& path, const Json::Value& store,
                                   const DeferredMembers& deferred) {
    files_.erase(path);
    stores_[path] = {store, deferred};
    ++writes_;
    return true;
}

std::string MemorySaveStorage::moveAside(const std::string& path) {
    // Taken before the erasures, and as encoded bytes whichever map held the path. Unlike on disk,
    // an earlier damaged entry is replaced.
    const std::optional<std::string> bytes = read(path);
    if (!bytes) return {};
    const std::string aside = path + ".damaged";
    stores_.erase(path);
    files_.erase(path);
    files_[aside] = *bytes;
    return aside;
}

namespace SaveFile {

namespace {
// From this size on a text is signed on a helper thread while it is encoded: below it, starting the
// thread costs more than the overlap saves.
constexpr std::size_t kSignApartFrom = 64 * 1024;

std::vector<std::string>& lostFiles() {
    static std::vector<std::string> lost;
    return lost;
}
std::vector<std::string>& recoveredFiles() {
    static std::vector<std::string> recovered;
    return recovered;
}

std::string compactText(const Json::Value& value) {
    return Json::FastWriter().write(value);
}

// HMAC-SHA-256 of the text (given as its two parts, one after the other) with the digest key, in
// lower-case hex.
std::string digestOf(std::string_view text, std::string_view more = {}) {
    return SaveDigest::hex(SaveSettings::current().digestKey, text, more);
}

// What the library's compact writer gives for a value, without its final newline.
void appendThroughLibrary(std::string& out, const Json::Value& value) {
    std::string text = compactText(value);
    text.pop_back();
    out += text;
}

// Printable ASCII other than the quote and the backslash: what the library quotes as it is.
bool needsNoEscape(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}

void appendQuoted(std::string& out, std::string_view text) {
    if (!needsNoEscape(text))
        return appendThroughLibrary(out, Json::Value(text.data(), text.data() + text.size()));
    out += '"';
    out += text;
    out += '"';
}

// The compact text of a member's value: integers, strings, booleans and null written here, anything
// else (small nested members) through the library's writer.
void appendCompact(std::string& out, const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue:
            out += "null";
            return;
        case Json::intValue:
            SaveFile::appendCompactInt(out, value.asLargestInt());
            return;
        case Json::uintValue: {
            char digits[24];
            out.append(digits, std::to_chars(digits, digits + sizeof digits, value.asLargestUInt()).ptr);
            return;
        }
        case Json::booleanValue:
            out += value.asBool() ? "true" : "false";
            return;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (value.getString(&begin, &end))
                return appendQuoted(out, {begin, static_cast<std::size_t>(end - begin)});
            break;
        }
        default:
            break;
    }
    appendThroughLibrary(out, value);
}

bool looksLikeDigest(const Json::Value& value) {
    if (!value.isString()) return false;
    const std::string text = value.asString();
    return text.size() == SaveDigest::kHexLength &&
           text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The previous generation of a file whose own bytes are gone or damaged, when it decodes; else the
// file is lost, and a previous generation that does not decode is moved aside too, so that the next
// write, which would rotate the new file into its name, cannot destroy it.
ReadResult readPrevious(SaveStorage& storage, const std::string& path, Json::Value& store) {
    const std::string previous = previousPath(path);
    const std::optional<std::string> bytes = storage.read(previous);
    if (bytes && decode(*bytes, store)) {
        engine::log("read file [%s] recovered from its previous generation", path.c_str());
        recoveredFiles().push_back(path);
        return ReadResult::Recovered;
    }
    if (bytes) {
        const std::string aside = storage.moveAside(previous);
        if (!aside.empty()) engine::log("damaged file [%s] kept as [%s]", previous.c_str(), aside.c_str());
    }
    engine::log("read file [%s] lost: no good generation", path.c_str());
    store = Json::Value(Json::objectValue);
    // Carried by the fresh store until the service has answered for it (the classic report says so).
    store[kLostMark] = 1;
    lostFiles().push_back(path);
    return ReadResult::Failed;
}
}  // namespace

std::string previousPath(const std::string& path) {
    return path + ".prev";
}

std::vector<std::string> takeLostFiles() {
    // Empties the list as it returns it, so each recorded loss is handed out once.
    return std::exchange(lostFiles(), {});
}

std::vector<std::string> takeRecoveredFiles() {
    return std::exchange(recoveredFiles(), {});
}

std::string encodeThroughLibrary(const Json::Value& store, const DeferredMembers& deferred) {
    Json::Value whole = store;
    for (const auto& [key, member] : deferred) whole[key] = member.value();
    if (whole.isObject()) {
        whole.removeMember(kDigestKey);
        const std::string digest = digestOf(compactText(whole));
        whole[kDigestKey] = digest;
    }
    const std::string text = compactText(whole);
    const std::string scrambled = SaveScramble::apply(text, SaveSettings::current().scrambleKey);
    return KVBase64::Encode(reinterpret_cast<const unsigned char*>(scrambled.data()),
                            static_cast<int>(scrambled.size()));
}

void appendCompactInt(std::string& out, long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

std::string encode(const Json::Value& store) {
    return encode(store, {});
}

std::string encode(const Json::Value& store, const DeferredMembers& deferred) {
    std::string out;
    encodeInto(store, deferred, out);
    return out;
}

void encodeInto(const Json::Value& store, const DeferredMembers& deferred, std::string& out) {
    Encoding(store, deferred, out).finish();
}

Encoding::Encoding(const Json::Value& store, const DeferredMembers& deferred, std::string& out) : out_(out) {
    if (!store.isObject()) {
        out = encodeThroughLibrary(store, deferred);
        return;
    }
    // The text with its digest member in key order, and the span that member takes: the text without
    // that span is what the digest signs. Kept from one write to the next, so that a large file is
    // not written into freshly mapped pages every time.
    thread_local std::string text;
    // After a large text the next one is likely large too: its signer is started now, so that
    // starting a thread (about as long as writing the draw lists' text) overlaps the writing. It
    // waits for the parts to sign; none when the text turned out small.
    if (text.size() >= kSignApartFrom) startSigner();
    text.clear();
    try {
        writeText(store, deferred, text);
        out.resize(KVBase64::EncodedLength(text.size()));
    } catch (...) {
        handToSigner({});
        if (signer_.joinable()) signer_.join();
        throw;
    }
    text_ = &text;
    const bool apart = text.size() >= kSignApartFrom;
    if (apart && !signer_.joinable()) startSigner();
    if (signer_.joinable()) handToSigner(apart ? signedParts(text) : Spans{});
    if (!apart || !signer_.joinable()) {
        if (signer_.joinable()) signer_.join();
        const Spans parts = signedParts(text);
        hex_ = digestOf(parts.first, parts.second);
        std::memcpy(text.data() + hexAt_, hex_.data(), hex_.size());
        encodePart(0, text.size());
        text_ = nullptr;
        return;
    }
    // The digest is signed apart while everything is encoded, its placeholder too; finish() then
    // encodes again only the lines that hold it.
    encodePart(0, text.size());
    const std::size_t line = KVBase64::kLineBytes;
    lateFrom_ = hexAt_ / line * line;
    lateTo_ = std::min(text.size(), (hexAt_ + SaveDigest::kHexLength + line - 1) / line * line);
    // Whole lines of 76 characters and a break, the last one as long as it is.
    const std::size_t lineChars = KVBase64::EncodedLength(line);
    lateBegin_ = lateFrom_ / line * lineChars;
    lateEnd_ = lateTo_ == text.size() ? out.size() : lateTo_ / line * lineChars;
}

void Encoding::startSigner() {
    try {
        signer_ = std::thread([this] {
            handed_.wait(false);
            if (toSign_.first.data()) hex_ = digestOf(toSign_.first, toSign_.second);
        });
    } catch (const std::system_error&) {
    }
}

void Encoding::handToSigner(Spans spans) {
    toSign_ = spans;
    handed_.store(true);
    handed_.notify_one();
}

Encoding::Spans Encoding::signedParts(const std::string& text) const {
    return {std::string_view(text.data(), cutBegin_),
            std::string_view(text.data() + cutEnd_, text.size() - cutEnd_)};
}

void Encoding::writeText(const Json::Value& store, const DeferredMembers& deferred, std::string& text) {
    text += '{';
    bool first = true;
    std::size_t cutBegin = std::string::npos, cutEnd = 0, hexAt = 0;
    bool digestFirst = false;
    const std::string_view digestKey = kDigestKey;
    // Called before each member and at the end: the digest member goes before the first key after it.
    const auto placeDigestBefore = [&](std::string_view next, bool atEnd) {
        if (cutBegin != std::string::npos || (!atEnd && next < digestKey)) return;
        cutBegin = text.size();
        digestFirst = first;
        if (!first) text += ',';
        first = false;
        text += "\"digest\":\"";
        hexAt = text.size();
        text.append(SaveDigest::kHexLength, '0');
        text += '"';
        cutEnd = text.size();
    };
    const auto beginMember = [&](std::string_view key) {
        placeDigestBefore(key, false);
        if (!first) text += ',';
        first = false;
        appendQuoted(text, key);
        text += ':';
    };
    auto member = store.begin();
    auto later = deferred.begin();
    while (member != store.end() || later != deferred.end()) {
        std::string_view storeKey;
        if (member != store.end()) {
            const char* end = nullptr;
            const char* name = member.memberName(&end);
            storeKey = std::string_view(name, static_cast<std::size_t>(end - name));
        }
        const bool fromStore = member != store.end() && (later == deferred.end() || storeKey < later->first);
        if (fromStore) {
            if (storeKey != digestKey) {
                beginMember(storeKey);
                appendCompact(text, *member);
            }
            ++member;
            continue;
        }
        // A deferred member stands in for a stored one of the same name.
        if (member != store.end() && storeKey == later->first) ++member;
        if (later->first != digestKey) {
            beginMember(later->first);
            if (later->second.writeCompact)
                later->second.writeCompact(text);
            else
                appendCompact(text, later->second.value());
        }
        ++later;
    }
    placeDigestBefore({}, true);
    text += "}\n";
    // The digest member first with others after it: its comma is the one that follows.
    if (digestFirst && text.size() > cutEnd + 2) ++cutEnd;
    cutBegin_ = cutBegin;
    cutEnd_ = cutEnd;
    hexAt_ = hexAt;
}

void Encoding::encodePart(std::size_t begin, std::size_t end) {
    const std::string& key = SaveSettings::current().scrambleKey;
    KVBase64::EncodeXoredPart(reinterpret_cast<const unsigned char*>(text_->data()), text_->size(), begin, end,
                              reinterpret_cast<const unsigned char*>(key.data()), key.size(), out_.data());
}

void Encoding::finish() {
    if (!signer_.joinable()) return;
    signer_.join();
    std::memcpy(text_->data() + hexAt_, hex_.data(), hex_.size());
    encodePart(lateFrom_, lateTo_);
    text_ = nullptr;
}

Encoding::~Encoding() {
    finish();
}

namespace {
// The last small file decoded, by its bytes and keys: the table looks at the same small file (the
// charge records) every round, and the same bytes always decode to the same store, digest checked.
struct DecodedFile {
    std::string text, scrambleKey, digestKey;
    Json::Value store;
};
constexpr std::size_t kDecodedFileLimit = 4096;
thread_local DecodedFile lastDecoded;

bool decodedBefore(const std::string& text, Json::Value& store) {
    const SaveSettings& settings = SaveSettings::current();
    if (text.empty() || text != lastDecoded.text || settings.scrambleKey != lastDecoded.scrambleKey ||
        settings.digestKey != lastDecoded.digestKey)
        return false;
    store = lastDecoded.store;
    return true;
}

void keepDecoded(const std::string& text, const Json::Value& store) {
    if (text.size() > kDecodedFileLimit) return;
    const SaveSettings& settings = SaveSettings::current();
    lastDecoded = {text, settings.scrambleKey, settings.digestKey, store};
}
}  // namespace

bool decode(const std::string& text, Json::Value& store) {
    if (decodedBefore(text, store)) return true;
    const std::string json = SaveScramble::fromStored(text, SaveSettings::current().scrambleKey);
    Json::Reader reader;
    Json::Value parsed;
    if (json.empty() || !engine::jsonNestsWithin(json, engine::kJsonDepthLimit) ||
        !reader.parse(json, parsed, false) || !parsed.isObject()) {
        store = Json::Value(Json::objectValue);
        return false;
    }
    // Files written before the digest was kept have none: they read, and gain one at their next write.
    // Such a file never held a digest-like value, so one under any other name is a digest whose name
    // was damaged.
    const Json::Value* digest = parsed.find(kDigestKey, kDigestKey + std::strlen(kDigestKey));
    bool good = true;
    if (digest) {
        const std::string kept = digest->isString() ? digest->asString() : std::string();
        parsed.removeMember(kDigestKey);
        good = kept == digestOf(compactText(parsed));
    } else {
        for (const Json::Value& member : parsed) good = good && !looksLikeDigest(member);
    }
    if (!good) {
        store = Json::Value(Json::objectValue);
        return false;
    }
    keepDecoded(text, parsed);
    store = std::move(parsed);
    return true;
}

ReadResult read(const std::string& path, Json::Value& store) {
    SaveStorage& storage = SaveStorage::current();
    const std::optional<std::string> bytes = storage.read(path);
    if (!bytes) {
        engine::log("file [%s] is not exist", path.c_str());
        // Gone while a generation of it is left: deleted, half restored, or moved aside by a read
        // that was cut short. That is a loss to recover from, not a new player.
        if (storage.read(previousPath(path)) || storage.read(path + ".damaged"))
            return readPrevious(storage, path, store);
        store = Json::Value(Json::objectValue);
        return ReadResult::Missing;
    }
    if (decode(*bytes, store)) {
        engine::log("read file [%s] succ", path.c_str());
        return ReadResult::Read;
    }
    engine::log("read file [%s] failed", path.c_str());
    // Kept for whoever can mend it; the game goes on from the last good generation.
    const std::string aside = storage.moveAside(path);
    if (!aside.empty()) engine::log("damaged file [%s] kept as [%s]", path.c_str(), aside.c_str());
    return readPrevious(storage, path, store);
}

bool write(const std::string& path, const Json::Value& store, const DeferredMembers& deferred) {
    // Passes the store rather than its text, so the storage decides when to encode it.
    return SaveStorage::current().writeStore(path, store, deferred);
}

}  // namespace SaveFile
