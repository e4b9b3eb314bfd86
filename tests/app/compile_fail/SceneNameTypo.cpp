// Must not build: the second name is a typo of the first. Built by the test of the same name only.
#include "app/SceneName.h"

constexpr SceneKey known("coin shop");
constexpr SceneKey typo("coin shopp");

int main() {}
