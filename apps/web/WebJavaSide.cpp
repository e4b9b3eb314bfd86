#include "apps/web/WebJavaSide.h"

#include <emscripten.h>

// JavaScript, as the page runs it:
// clang-format off
EM_JS(int, kestrova_online, (), { return navigator.onLine ? 1 : 0; });
// clang-format on

bool WebJavaSide::networkIsOk() {
    return kestrova_online() != 0;
}
