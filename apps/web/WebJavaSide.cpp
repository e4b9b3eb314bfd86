#include "apps/web/WebJavaSide.h"

#include <emscripten.h>

EM_JS(int, kestrova_online, (), { return navigator.onLine ? 1 : 0; });

bool WebJavaSide::networkIsOk() {
    return kestrova_online() != 0;
}
