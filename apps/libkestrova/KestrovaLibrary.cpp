// libkestrova.so, the native core as the app's Java side loads it: the game's libraries with their
// wiring, JNI_OnLoad and the entry points of the bridge. Loading the library fills the Router, as the
// desktop game's main() does, before the Java side calls anything.
#include "apps/game/GameWiring.h"

namespace {

const bool wired = [] {
    GameWiring::install();
    return true;
}();

}  // namespace
