// The calls that go up from a library to the screens above it: the logo, the main menu, the match
// list, a mode's play table and lobby, the screens pushed by name, the first-run guide, and the game
// state a router must drop or credit. Each library uses only those below it; whatever must reach
// higher goes through these hooks, filled once at start-up by the game's wiring (apps/game) and by the
// tests with the very same wiring. A hook that is not filled logs "<what> is not available" and does
// nothing.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/SceneName.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

class GameScene;

// What the first-run guide's steps do on the play table that offers them (unset elsewhere).
struct GuideActions {
    std::function<void()> startRound;
    std::function<void()> openEggTasks;
};

struct RouterHooks {
    std::function<void()> openLogo;
    // The main menu on the carousel page of a mode.
    std::function<void(int mode)> openMainMenu;
    std::function<void()> openMatchList;
    // Loads the play table of the scene's mode into it; pushes the mode's lobby over the running scene.
    std::function<void(GameScene&)> openPlayTable;
    std::function<void(GameScene&)> openLobby;
    // Drops the game state (before a play table opens).
    std::function<void()> dropGameState;
    // Adds coins to a mode's save file, through the live game state when it holds that file (unfilled:
    // through KVFile).
    std::function<bool(const std::string& fileName, int amount)> grantCoins;
    // The first-run guide of a step, or none.
    std::function<engine::Node*(int step, GuideActions actions)> makeGuide;
    // Screens pushed over the running scene by name (app/SceneName.h): the coin shop, the ranking, the
    // egg tasks, the prize centre, the recharge records, the round history.
    std::map<SceneKey, std::function<engine::Scene*()>> scenes;
    // Screens that open on a tab, pushed the same way: the goods centre (0 the shop, 2 the claims).
    std::map<SceneKey, std::function<engine::Scene*(int tab)>> tabScenes;
};

namespace Router {

// The hooks in force, to fill or to change one of.
RouterHooks& hooks();
// Empties every hook (tests start from nothing).
void reset();

void openLogo();
void openMainMenu(int mode);
void openMatchList();
void openPlayTable(GameScene& scene);
void openLobby(GameScene& scene);
void dropGameState();
// False when the grant could not be written.
bool grantCoins(const std::string& fileName, int amount);
engine::Node* makeGuide(int step, GuideActions actions = {});
// Pushes the named screen with a 0.5 s fade through black; false when there is none. A screen with
// tabs opens on its first one.
bool pushNamedScene(SceneKey name);
// The same for a screen with tabs, opened on `tab`.
bool pushNamedScene(SceneKey name, int tab);

}  // namespace Router
