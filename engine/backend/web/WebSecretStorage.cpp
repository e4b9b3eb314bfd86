// The credential store in the page's local storage: kept by the browser for this origin alone, apart
// from the IndexedDB files, under a key named after the store's path.
#include <emscripten.h>

#include <cstdlib>

#include "engine/resource/SecretStorage.h"

// JavaScript, as the page runs it:
// clang-format off
EM_JS(char*, kestrova_secret_get, (const char* key), {
    try {
        var v = window.localStorage.getItem('kestrova:' + UTF8ToString(key));
        if (v === null) return 0;
        var n = lengthBytesUTF8(v) + 1;
        var p = _malloc(n);
        stringToUTF8(v, p, n);
        return p;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// JavaScript, as the page runs it:
// clang-format off
EM_JS(int, kestrova_secret_set, (const char* key, const char* value), {
    try {
        window.localStorage.setItem('kestrova:' + UTF8ToString(key), UTF8ToString(value));
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

namespace engine {

std::optional<std::string> readSecrets(const std::string& path) {
    char* value = kestrova_secret_get(path.c_str());
    if (!value) return std::nullopt;
    std::string bytes(value);
    std::free(value);
    return bytes;
}

bool writeSecrets(const std::string& path, const std::string& bytes) {
    return kestrova_secret_set(path.c_str(), bytes.c_str()) != 0;
}

}  // namespace engine
