/*
 * Forwards each upward call to one process-wide set of hooks and decides what happens when a hook
 * is empty. Screen openers log the gap, dropping the game state is skipped silently, coins go
 * straight to the save file, and a guide comes back as null. Named screens are looked up in two
 * maps, and both lookups end in pushMade, which does the pushing.
 */
#include "app/Router.h"

#include "app/GameScene.h"
#include "app/KVFile.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Scene.h"

namespace Router {

namespace {

// Calls the hook, or says that nothing is there to call.
template <typename Hook, typename... Args>
auto call(const Hook& hook, const char* what, Args&&... args) {
    using Result = decltype(hook(std::forward<Args>(args)...));
    if (!hook) {
        engine::log("%s is not available", what);
        // Result() is valid for void as well, so one template serves hooks with and without a
        // result.
        return Result();
    }
    return hook(std::forward<Args>(args)...);
}

}  // namespace

RouterHooks& hooks() {
    static RouterHooks installed;
    return installed;
}

void reset() {
    hooks() = RouterHooks{};
}

void openLogo() {
    call(hooks().openLogo, "logo");
}
void openMainMenu(int mode) {
    call(hooks().openMainMenu, "main menu", mode);
}
void openMatchList() {
    call(hooks().openMatchList, "match list");
}
void openPlayTable(GameScene& scene) {
    call(hooks().openPlayTable, "play table", scene);
}
void openLobby(GameScene& scene) {
    call(hooks().openLobby, "lobby", scene);
}
void dropGameState() {
    if (hooks().dropGameState) hooks().dropGameState();
}
bool grantCoins(const std::string& fileName, int amount) {
    // Without a game state to tell, the file itself takes the coins.
    return hooks().grantCoins ? hooks().grantCoins(fileName, amount) : KVFile::addCoins(fileName, amount);
}
engine::Node* makeGuide(int step, GuideActions actions) {
    return hooks().makeGuide ? hooks().makeGuide(step, std::move(actions)) : nullptr;
}

namespace {

bool pushMade(SceneKey name, engine::Scene* scene) {
    // Null stands for an unknown name, an empty maker or a maker that returned nothing; the
    // running scene then stays.
    if (!scene) {
        engine::log("%s is not available yet", name.text());
        return false;
    }
    engine::Director::getInstance().pushScene(engine::TransitionFade::create(0.5f, scene));
    return true;
}

}  // namespace

bool pushNamedScene(SceneKey name) {
    const auto it = hooks().scenes.find(name);
    // The two overloads cannot call each other endlessly: this one hands over only names found in
    // tabScenes, the other only names absent from it.
    if (it == hooks().scenes.end() && hooks().tabScenes.count(name)) return pushNamedScene(name, 0);
    return pushMade(name, it != hooks().scenes.end() && it->second ? it->second() : nullptr);
}

bool pushNamedScene(SceneKey name, int tab) {
    const auto it = hooks().tabScenes.find(name);
    if (it == hooks().tabScenes.end()) return pushNamedScene(name);
    return pushMade(name, it->second ? it->second(tab) : nullptr);
}

}  // namespace Router
