#include <sys/stat.h>

#include "engine/resource/FileUtils.h"
#include "engine/resource/SecretStorage.h"

namespace engine {

std::optional<std::string> readSecrets(const std::string& path) {
    // A data file: read where it is written, never through the resource lookup.
    return readFile(path);
}

bool writeSecrets(const std::string& path, const std::string& bytes) {
    // writeFileAtomically makes its temp file with mkstemp, so the file is created 0600; the chmod
    // keeps it so should the umask or an older file have said otherwise.
    if (!writeFileAtomically(path, bytes)) return false;
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    return true;
}

}  // namespace engine
