// Where the credential store keeps its bytes: a 0600 file on the desktop, the page's local storage
// (keyed by the same path) in the browser. One implementation per build.
#pragma once

#include <optional>
#include <string>

namespace engine {

// Nullopt when nothing is stored under path.
std::optional<std::string> readSecrets(const std::string& path);
// False (and the old value kept) when it cannot be stored.
bool writeSecrets(const std::string& path, const std::string& bytes);

}  // namespace engine
