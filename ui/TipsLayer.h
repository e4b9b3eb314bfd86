// One screen for five read-only texts: 1 the start-up notice from the service (leads on to the main
// menu), 2 the game help, 3 "about" with the app version, 4 the prize-exchange agreement, 5 questions
// and answers. Read from "ccb/Tips.ccbi"; the body is a vertically scrolling text box. Pages 2 to 5
// are pushed over the current scene and pop back.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ScrollView.h"
#include "engine/scenefile/SceneFileRoles.h"

namespace engine {
class Scene;
}

// The scene wrapper: reads the scene file with itself as owner and loads the page.
class Tips : public engine::Layer {
public:
    // A scene holding create(text, index); an empty scene when that fails.
    static engine::Scene* scene(const std::string& text, int index);
    // None for index 1 with an empty text (there is nothing to show).
    static Tips* create(const std::string& text, int index);
    bool init(const std::string& text, int index);
    using engine::Layer::init;

    Tips() = default;
};

class TipsLayer : public engine::Layer,
                  public engine::MemberVariableAssigner,
                  public engine::SelectorResolver,
                  public engine::NodeLoaderListener {
public:
    static constexpr int kBodyTag = 2000;
    // User-defaults key of the customer-service contact named in the questions and answers.
    static constexpr const char* kContactKey = "customer_service_contact";
    static constexpr const char* kDefaultContact = "客服邮箱：help@kestrova.example";

    static TipsLayer* create();
    bool init() override;

    // The fixed texts of pages 2 and 5 (the contact is read from the settings).
    static std::string helpText();
    static std::string questionsText();

    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    void onNodeLoaded(engine::Node* node, engine::NodeLoader* loader) override;

    void load(const std::string& text, int index);
    void CloseTipsClick(engine::Ref* sender);
    void keyBackClicked() override;
    // The main menu on its first page.
    void goNextScene();
    void onEnter() override;

    virtual int getIndex() const { return index_; }
    virtual void setIndex(int index) { index_ = index; }
    // Children: 1 the notice title, 3 the about label, 100 + index the title of pushed page index.
    virtual engine::Node* getTtfNode() const { return ttfNode_.get(); }
    virtual void setTtfNode(engine::Node* node) { ttfNode_ = node; }
    virtual std::string getPassstring() const { return passstring_; }
    virtual void setPassstring(const std::string& text) { passstring_ = text; }
    virtual bool getPopScene() const { return popScene_; }
    virtual void setPopScene(bool popped) { popScene_ = popped; }

    TipsLayer() = default;

private:
    // The title label under TtfNode with this tag, shown at the title size; nothing without one.
    void showTitle(int tag);

    int index_ = 0;
    engine::RefPtr<engine::Node> ttfNode_;
    std::string passstring_;
    bool popScene_ = false;
};

// The scrolling body; its scroll view is child 1000.
class TipsScrollViewLayer : public engine::Layer, public engine::ScrollViewDelegate {
public:
    static constexpr int kScrollTag = 1000;

    static TipsScrollViewLayer* create(int index);
    static TipsScrollViewLayer* create(int index, const std::string& text);
    bool init(int index);
    bool init(int index, const std::string& text);
    using engine::Layer::init;

    void scrollViewDidScroll(engine::ScrollView*) override {}
    void scrollViewDidZoom(engine::ScrollView*) override {}

    engine::ScrollView* getScrollView() const;

    TipsScrollViewLayer() = default;

private:
    bool build(const std::string* text, int index);
};
