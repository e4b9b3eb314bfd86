// The node that carries one mode's play table and remembers the mode and match the player is in.
// Everything else asks the live instance (sharedGameScene) for the current mode type and match id.
// The shared instance is the most recently created GameScene (not retained); it is cleared when that
// instance is destroyed.
#pragma once

#include <functional>
#include <string>

#include "app/GameTypes.h"
#include "engine/scene/Node.h"

namespace engine {
class NodeLoader;
class Scene;
}  // namespace engine

class GameScene : public engine::Node {
public:
    // A new scene holding a new GameScene for the mode (match id 0, no props, empty rule).
    static engine::Scene* scene(_MODETYPE mode);
    static engine::Scene* scene(_MODETYPE mode, int matchID, bool props, const std::string& ruleText);
    // Constructs and initialises; the autoreleased node becomes the shared instance. None on failure.
    static GameScene* create(_MODETYPE mode);
    static GameScene* create(_MODETYPE mode, int matchID, bool props, const std::string& ruleText);
    static GameScene* sharedGameScene();
    static bool isSharedGameScene();

    // Loaders of the base classes "ModeBaseLayer" and "MenuBaseLayer", registered with every play
    // table or lobby read; the play-table and lobby screens provide them.
    using LoaderFactory = std::function<engine::NodeLoader*()>;
    static void registerBaseLoader(const std::string& baseClass, LoaderFactory make);

    bool init() override;
    // Drops the game state, then loads the mode's play table (both through the Router).
    void openMode();
    // Pushes the mode's lobby over the running scene (through the Router).
    void openMenu();
    // Reads the play-table file with this node as owner and adds the resulting layer to it.
    void openModeCCBI(const std::string& file, const std::string& className, engine::NodeLoader* loader);
    // Reads the lobby file, puts the layer in a new scene and pushes it with a 0.5 s fade through black.
    void openMenuCCBI(const std::string& file, const std::string& className, engine::NodeLoader* loader);

    virtual _MODETYPE getModeType() const { return modeType_; }
    virtual void setModeType(_MODETYPE mode) { modeType_ = mode; }
    virtual int getMatchID() const { return matchID_; }
    virtual void setMatchID(int id) { matchID_ = id; }
    virtual std::string getStrRule() const { return strRule_; }
    virtual void setStrRule(const std::string& rule) { strRule_ = rule; }
    virtual bool getProps() const { return props_; }
    virtual void setProps(bool props) { props_ = props; }
    virtual bool getBackClicked() const { return backClicked_; }
    virtual void setBackClicked(bool clicked) { backClicked_ = clicked; }
    virtual bool getUserCheat() const { return userCheat_; }
    virtual void setUserCheat(bool cheat) { userCheat_ = cheat; }

    GameScene(_MODETYPE mode, int matchID, bool props, const std::string& ruleText);

protected:
    ~GameScene() override;

private:
    engine::Node* readCCBI(const std::string& file, const std::string& baseClass,
                           const std::string& className, engine::NodeLoader* loader);

    _MODETYPE modeType_;
    int matchID_;
    std::string strRule_;
    bool props_;
    bool backClicked_ = false;
    bool userCheat_ = false;
};
