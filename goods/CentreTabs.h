// What the prize centre and the goods centre share: the scene-file node "_prizeNode" with the three
// tab titles (tags 2-4) that slide 400 units in 0.6 s on a switch, the lit bars (5-7) and unlit marks
// (11-13 under node 10), the egg label (8) and the error label (9); the tab press with its in-flight
// guard; the one list download and its poll; and the back that pops once. A centre fills in what a
// tab loads (loadTableVeiw).
#pragma once

#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scenefile/SceneFileRoles.h"
#include "ui/ListDownload.h"

class CentreTabsLayer : public engine::Layer,
                        public engine::SelectorResolver,
                        public engine::MemberVariableAssigner,
                        public engine::NodeLoaderListener {
public:
    static constexpr int kTitleTag = 2, kLitBarTag = 5, kEggTag = 8, kErrorTag = 9, kMarksTag = 10,
                         kMarkTag = 11;
    static constexpr float kSlide = 400, kSlideSeconds = 0.6f;

    bool init() override;
    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    void onNodeLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void onEnter() override;
    void keyBackClicked() override;

    // The tabs: ignored while the other list tab's request is in flight.
    void onPrizeClicked(engine::Ref* sender);
    void onMyPrizeClicked(engine::Ref* sender);
    void onMoreClicked(engine::Ref* sender);
    void onBackClicked(engine::Ref* sender);

    // Slides the titles (only when the tab changes) and lights the current tab's bar.
    void setCurrentLightBar(int current, int previous);
    // End of a slide: every title at rest, only the current one visible.
    void titleActionCallBack();
    // Label 8 shows the egg count as last sent.
    void resetEggTTF();
    void setErrTTFVisible(bool visible);

    virtual void loadTableVeiw(int tab) = 0;

    virtual engine::Node* getPrizeNode() const { return prizeNode_.get(); }
    virtual void setPrizeNode(engine::Node* node) { prizeNode_ = node; }
    LIST_DOWNLOAD_ACCESSORS(list_)
    virtual int getLightIndex() const { return lightIndex_; }
    virtual void setLightIndex(int index) { lightIndex_ = index; }
    virtual int getlightPreIndex() const { return lightPreIndex_; }
    virtual void setlightPreIndex(int index) { lightPreIndex_ = index; }
    virtual engine::Vec2 getPrizePos() const { return restPos_[0]; }
    virtual void setPrizePos(const engine::Vec2& p) { restPos_[0] = p; }
    virtual engine::Vec2 getMyPrizePos() const { return restPos_[1]; }
    virtual void setMyPrizePos(const engine::Vec2& p) { restPos_[1] = p; }
    virtual engine::Vec2 getMorePos() const { return restPos_[2]; }
    virtual void setMorePos(const engine::Vec2& p) { restPos_[2] = p; }
    virtual std::string getEggString() const { return eggString_; }
    virtual void setEggString(const std::string& eggs) { eggString_ = eggs; }
    virtual bool getPopScene() const { return popScene_; }
    virtual void setPopScene(bool popped) { popScene_ = popped; }

protected:
    // Hides a table below the tabs (moved out of the way) or shows it.
    void showChild(int tag, bool shown);
    void switchTab(int tab);
    // The class name the assertion box names when "_prizeNode" is missing.
    virtual const char* screenName() const = 0;
    // True while no tab may respond at all (the goods centre while an action is on the wire).
    virtual bool tabsLocked() const { return false; }

    ListDownload list_;

private:
    engine::RefPtr<engine::Node> prizeNode_;
    engine::Vec2 restPos_[3];
    int lightIndex_ = 0;
    int lightPreIndex_ = 0;
    std::string eggString_;
    bool popScene_ = false;
};
