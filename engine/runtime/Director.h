// The Director: owns the platform, the scheduler, the action manager and the input dispatchers, keeps
// the scene stack and runs one frame per mainLoop(dt):
//   1. platform events, 2. frame-start hooks (finished HTTP answers), 3. a pending scene change,
//   4. scheduler and actions (skipped while paused), 5. draw the running scene, 6. drain the autorelease
//   pool.
// Scene changes asked for during a frame take effect at the start of the next one.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/backend/Platform.h"
#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/runtime/KeyDispatcher.h"
#include "engine/runtime/TouchDispatcher.h"

namespace engine {

class ActionManager;
class Scene;
class Scheduler;
class TransitionFade;

// What has the keyboard: typed text and the erase key go to it instead of the back key.
class TextReceiver {
public:
    virtual ~TextReceiver() = default;
    virtual void insertText(const std::string& utf8) = 0;
    virtual void eraseBackward() = 0;
};

class Director : public PlatformEvents {
public:
    static Director& getInstance();

    // The default platform is headless. Textures made with the old platform's renderer must be gone.
    void setPlatform(std::unique_ptr<Platform> platform);
    Platform& getPlatform();
    Renderer& getRenderer();

    // Stretched to fill the window; afterwards getWinSize() is the design size.
    void setDesignResolutionSize(float width, float height);
    Size getWinSize() const;
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return animationInterval_; }

    Scheduler& getScheduler() { return *scheduler_; }
    ActionManager& getActionManager() { return *actionManager_; }
    TouchDispatcher& getTouchDispatcher() { return touchDispatcher_; }
    KeyDispatcher& getKeyDispatcher() { return keyDispatcher_; }

    // --- scenes; any scene argument may be a TransitionFade wrapping the real scene ---
    // The first scene; entered at once.
    void runWithScene(Scene* scene);
    // The running scene stays on the stack (it exits without cleanup) and comes back on popScene.
    void pushScene(Scene* scene);
    // Replaces the top of the stack; the old scene exits with cleanup.
    void replaceScene(Scene* scene);
    // Back to the scene below (the popped one exits with cleanup); popping the last scene ends.
    void popScene();
    // popScene through a fade of `duration` seconds.
    void popSceneWithFade(float duration = 0.5f);
    // The scene being shown (a TransitionFade while one runs); null before the first.
    Scene* getRunningScene() const { return running_.get(); }
    // The top of the stack, i.e. the scene that is or will be shown once a transition ends.
    Scene* getTopScene() const;
    std::size_t getSceneCount() const { return stack_.size(); }
    bool isInTransition() const;

    // Stops the scheduler and the actions; frames are still drawn.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    void end();
    bool isEnded() const { return ended_; }

    void mainLoop(float dt);
    // Frames run so far (since the last reset).
    unsigned long long getTotalFrames() const { return totalFrames_; }

    // Called at the start of every frame, in order of addition (the HTTP client delivers answers here).
    void addFrameStartHook(std::function<void()> hook);
    void setEnterBackgroundHandler(std::function<void()> handler) { onBackground_ = std::move(handler); }
    void setEnterForegroundHandler(std::function<void()> handler) { onForeground_ = std::move(handler); }

    // Drops scenes (exiting them), timers, actions, handlers, hooks and the pool, and goes back to
    // default settings and a headless platform (the current one when it is headless, so that textures
    // kept by caches stay valid). Tests start from it; the game calls it at shutdown, so that scenes and
    // textures go before the platform that drew them.
    void reset();

    // PlatformEvents: the single touch has id 0.
    void onTouchBegan(Vec2 design) override;
    void onTouchMoved(Vec2 design) override;
    void onTouchEnded(Vec2 design) override;
    void onTouchCancelled(Vec2 design);
    // Delivers the back key to the key-enabled layers of the running scene; returns how many got it.
    int dispatchBackKey();
    void onBackKey() override { dispatchBackKey(); }
    void onQuitRequested() override { end(); }
    void onEnterBackground() override;
    void onEnterForeground() override;
    void onTextInput(const std::string& utf8) override;
    void onTextErase() override;
    bool wantsText() const override { return textReceiver_ != nullptr; }
    // The receiver is not owned: it clears itself (nullptr) before it goes away.
    void setTextReceiver(TextReceiver* receiver) { textReceiver_ = receiver; }
    TextReceiver* getTextReceiver() const { return textReceiver_; }

    // Used by TransitionFade when it has run its course.
    void transitionFinished(TransitionFade* transition);

private:
    Director();
    ~Director() override;
    void switchScene();
    void setNext(Scene* scene, bool cleanupOld);

    std::unique_ptr<Platform> platform_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    TouchDispatcher touchDispatcher_;
    KeyDispatcher keyDispatcher_;
    std::vector<RefPtr<Scene>> stack_;
    RefPtr<Scene> running_;
    RefPtr<Scene> next_;
    bool cleanupOld_ = false;
    Size designSize_;
    double animationInterval_ = 1.0 / 60;
    bool paused_ = false;
    bool ended_ = false;
    bool touchActive_ = false;
    Touch touch_;
    unsigned long long totalFrames_ = 0;
    std::vector<std::function<void()>> frameStartHooks_;
    std::function<void()> onBackground_;
    std::function<void()> onForeground_;
    TextReceiver* textReceiver_ = nullptr;
};

}  // namespace engine
