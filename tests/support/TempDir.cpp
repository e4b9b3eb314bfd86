/*
 * Makes scratch directories for tests and deletes them or a save's files afterwards; failing to
 * create one throws, while the deletions take an error code and ignore it, so the destructor does
 * not throw on a failed delete.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testing_support

void testing_support::removeSave(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path file(path);
    std::filesystem::remove(file, ec);
    const std::string name = file.filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        const std::string other = entry.path().filename().string();
        // The dot limits the match: for "a.sav" this takes "a.sav.1" but leaves "a.sav2".
        if (other.rfind(name + ".", 0) == 0) std::filesystem::remove(entry.path(), ec);
    }
}
