// Resource root (read-only assets) and writable directory (save files, caches, settings).
// Relative names are looked up under the resource root; absolute paths are used as they are.
#pragma once

#include <optional>
#include <string>

namespace engine {

class FileUtils {
public:
    static FileUtils& getInstance();

    void setResourceRoot(const std::string& dir);
    const std::string& getResourceRoot() const { return resourceRoot_; }
    // The directory is created when missing; the stored path always ends with '/'.
    void setWritablePath(const std::string& dir);
    // Ends with a separator, so a file name can be appended directly.
    const std::string& getWritablePath() const { return writablePath_; }

    // Absolute path of a resource name (unchanged when already absolute).
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& path) const;
    // Whole file as bytes; nullopt when it cannot be read.
    std::optional<std::string> getContents(const std::string& path) const;

private:
    std::string resourceRoot_ = "./";
    std::string writablePath_ = "./";
};

// Writes bytes so that a crash leaves either the old file or the new one: temp file in the same
// directory, fsync, rename over the target, fsync the directory. Returns false (and logs) on failure,
// in which case the old file is untouched.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace engine
