// Resource root (read-only assets) and writable directory (save files, caches, settings).
// Relative names are looked up under the resource root; absolute paths are used as they are.
// Data files (settings, saves, identity, logs) are read with readFile, never through the resource
// lookup: a relative data path read under the resource root is not the file that was written.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace engine {

class FileUtils {
public:
    static FileUtils& getInstance();

    void setResourceRoot(const std::string& dir);
    const std::string& getResourceRoot() const { return resourceRoot_; }
    // The directory is created when missing; the stored path is absolute (a relative one is taken
    // from the working directory now, so a later chdir changes nothing) and always ends with '/'.
    void setWritablePath(const std::string& dir);
    // Ends with a separator, so a file name can be appended directly.
    const std::string& getWritablePath() const { return writablePath_; }

    // Absolute path of a resource name (unchanged when already absolute).
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& path) const;
    // Whole resource file as bytes; nullopt when it cannot be read.
    std::optional<std::string> getContents(const std::string& path) const;
    // Whether a file can be created in the writable directory, found by creating (and removing) one:
    // permission bits alone do not tell (root ignores them; a read-only mount does not show in them).
    // False with `why` set (the system's reason) when not.
    bool isWritablePathWritable(std::string* why = nullptr) const;

private:
    std::string resourceRoot_ = "./";
    std::string writablePath_ = "./";
};

// dir made absolute against the working directory, normalised ("./data", "data/" and "data" give one
// path), ending with '/'. An empty dir is the working directory.
std::string absoluteDirectory(const std::string& dir);

// Whole file at path as it is given (relative to the working directory), no resource lookup; nullopt
// when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Writes bytes so that a crash leaves either the old file or the new one: temp file in the same
// directory, fsync, rename over the target, fsync the directory. Returns false (and logs) on failure,
// in which case the old file is untouched.
// With keepPreviousAs, the file being replaced becomes that file (the new and the old trade names in
// one step, then the old is renamed), so a good older generation is always beside the new one; no
// file yet keeps none.
bool writeFileAtomically(const std::string& path, const std::string& bytes,
                         const std::string& keepPreviousAs = std::string());

// Bytes [from, to) of a write that are completed while the rest is handed to the file: complete() is
// called once all the bytes are written (not when that failed), and those bytes are written again
// before the fsync, so the file renamed into place holds them as complete() left them.
struct LateBytes {
    std::size_t from = 0, to = 0;
    std::function<void()> complete;
};
bool writeFileAtomically(const std::string& path, const std::string& bytes, const std::string& keepPreviousAs,
                         const LateBytes& late);

// Called after every successful writeFileAtomically(): the browser's files live in memory until the
// backend copies them to IndexedDB, which this tells it to do. Empty (the default): nothing is called.
void setDataWrittenHook(std::function<void()> hook);

}  // namespace engine
