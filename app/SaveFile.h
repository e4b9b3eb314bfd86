// The save-file pipeline shared by GameData and KVFile: compact JSON text (one newline at the end)
// -> SaveScramble with the scramble key -> KVBase64, and the reverse when reading. Bytes go
// through a SaveStorage: real files by default, written by temp + fsync + rename so that a crash
// leaves the old or the new file, never half of one.
#pragma once

#include <json/value.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A member of a store kept out of it until the file is written: what renders its value, and
// optionally what appends its compact JSON text straight to the file's text (the same bytes the JSON
// library's compact writer gives for value(), without building the value).
struct DeferredMember {
    std::function<Json::Value()> value;
    std::function<void(std::string&)> writeCompact;  // empty: value() through the library's writer
};
// The game state keeps its large, often-rewritten members so (the odds engine's draw lists and model),
// and only a storage that writes bytes renders them.
using DeferredMembers = std::map<std::string, DeferredMember>;

// Where save files live. Paths are full paths. Each write keeps the file it replaces as the previous
// generation (SaveFile::previousPath), in the same atomic step.
class SaveStorage {
public:
    virtual ~SaveStorage() = default;
    // nullopt when there is no such file (or it cannot be read).
    virtual std::optional<std::string> read(const std::string& path) = 0;
    // Replaces the whole file; false when it could not be written (the old content stays).
    virtual bool write(const std::string& path, const std::string& bytes) = 0;
    // Moves a file out of the way under a new name, never over another file; that name, or "" when
    // it could not be moved.
    virtual std::string moveAside(const std::string& path) = 0;
    // Stores a whole store with its deferred members; by default its encoded text through write().
    virtual bool writeStore(const std::string& path, const Json::Value& store,
                            const DeferredMembers& deferred);

    // The storage in use; files unless another one is installed.
    static SaveStorage& current();
    // Installs a storage (not owned; null restores files). For benchmarks and tools.
    static void install(SaveStorage* storage);
};

// Files in the writable directory, replaced atomically.
class FileSaveStorage : public SaveStorage {
public:
    std::optional<std::string> read(const std::string& path) override;
    bool write(const std::string& path, const std::string& bytes) override;
    // Hands a large file's bytes to the file while its digest is signed.
    bool writeStore(const std::string& path, const Json::Value& store, const DeferredMembers& deferred) override;
    std::string moveAside(const std::string& path) override;
};

// Keeps the stores in memory and encodes only when a file is read back: the game's work without
// the storage writes (benchmarks).
class MemorySaveStorage : public SaveStorage {
public:
    std::optional<std::string> read(const std::string& path) override;
    bool write(const std::string& path, const std::string& bytes) override;
    bool writeStore(const std::string& path, const Json::Value& store,
                    const DeferredMembers& deferred) override;
    std::string moveAside(const std::string& path) override;
    std::size_t writes() const { return writes_; }

private:
    std::map<std::string, std::string> files_;
    std::map<std::string, std::pair<Json::Value, DeferredMembers>> stores_;
    std::size_t writes_ = 0;
};

namespace SaveFile {

// The keyed digest of the stored object, kept in the object itself (HMAC-SHA-256 of the compact JSON of
// every other member, with SaveSettings' digest key, in hex). The key ships with the game, so it
// catches damage and casual edits, not a player who takes the key out of the program.
inline constexpr const char* kDigestKey = "digest";
// Set in the empty store that replaces a file lost beyond recovery; the classic report declares the
// loss while it is set.
inline constexpr const char* kLostMark = "save_lost";

// Failed: the file did not decode, or is gone beside a generation of it, and nothing could be
// recovered; what was there was moved aside, never deleted. Recovered: the file did not decode (it
// was moved aside) or is gone, and its previous generation decoded. A file whose digest does not
// match does not decode.
enum class ReadResult { Missing, Read, Recovered, Failed };

// Where the previous generation of a save file is kept.
std::string previousPath(const std::string& path);

// The stored text of a store: JSON -> scramble -> Base64; deferred members rendered in their place.
// An object store is written member by member into one text, hashed and encoded in one pass: no copy
// of the store, the same bytes as the library's compact writer of the whole.
std::string encode(const Json::Value& store);
std::string encode(const Json::Value& store, const DeferredMembers& deferred);
// encode() into out (replaced; its storage reused), for writers that keep one buffer.
void encodeInto(const Json::Value& store, const DeferredMembers& deferred, std::string& out);

// encodeInto() in two steps, so that a writer can hand the bytes on while a large text is signed on
// a helper thread: once constructed, every byte of out is final but those in [lateBegin(), lateEnd()),
// which finish() completes (the destructor finishes too). The text encoded is the thread's own
// buffer: one Encoding at a time per thread.
class Encoding {
public:
    Encoding(const Json::Value& store, const DeferredMembers& deferred, std::string& out);
    ~Encoding();
    Encoding(const Encoding&) = delete;
    Encoding& operator=(const Encoding&) = delete;

    std::size_t lateBegin() const { return lateBegin_; }
    std::size_t lateEnd() const { return lateEnd_; }
    void finish();

private:
    using Spans = std::pair<std::string_view, std::string_view>;  // what the digest signs; none: null
    // The store's compact JSON text, the digest member's hex zeros, its place noted.
    void writeText(const Json::Value& store, const DeferredMembers& deferred, std::string& text);
    Spans signedParts(const std::string& text) const;
    // The signer waits until handToSigner() has given it what to sign.
    void startSigner();
    void handToSigner(Spans spans);
    void encodePart(std::size_t begin, std::size_t end);

    std::string& out_;
    std::string* text_ = nullptr;
    std::size_t cutBegin_ = 0, cutEnd_ = 0;              // the digest member's span in the text
    std::size_t hexAt_ = 0, lateFrom_ = 0, lateTo_ = 0;  // in the text
    std::size_t lateBegin_ = 0, lateEnd_ = 0;            // in out
    std::string hex_;
    Spans toSign_;
    std::atomic<bool> handed_{false};
    std::thread signer_;
};
// The same bytes through the JSON library's writer of a copy of the whole store: the reference the
// direct writer is held to.
std::string encodeThroughLibrary(const Json::Value& store, const DeferredMembers& deferred = {});
// The compact JSON text of an integer (as the library writes it), appended.
void appendCompactInt(std::string& out, long long value);
// Decodes stored text into store (an object on success). On failure store is left empty.
bool decode(const std::string& text, Json::Value& store);

// Reads and decodes; logs "file [%s] is not exist", "read file [%s] succ" or "read file [%s] failed".
// A file that does not decode is moved aside and the previous generation read in its place, as for a
// missing file that has a previous generation or a damaged copy beside it; when that fails too the
// store holds only kLostMark and the file's name is kept for takeLostFiles().
ReadResult read(const std::string& path, Json::Value& store);
// Paths of the files found damaged beyond recovery since the last call (to tell the player).
std::vector<std::string> takeLostFiles();
// Paths of the files read from their previous generation since the last call (to tell the player).
std::vector<std::string> takeRecoveredFiles();
// Encodes and writes the whole file. A write that fails is logged and otherwise silent.
bool write(const std::string& path, const Json::Value& store, const DeferredMembers& deferred = {});

}  // namespace SaveFile
