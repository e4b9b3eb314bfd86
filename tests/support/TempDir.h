// A fresh directory under the system temp dir, removed with everything in it at destruction.
#pragma once

#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Ends with '/'.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Removes a save file with every generation of it (its previous one, its damaged copies): what a
// new player has. Removing only the file would now read as a lost save.
void removeSave(const std::string& path);

}  // namespace testing_support
