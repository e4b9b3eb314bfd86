// A long text (rules, match details, the prize agreement) in a framed, vertically scrolling box on a
// scene of its own, pushed over the current scene without a transition. Always a back button; agree
// and decline buttons when the caller gives both callbacks. Every button pops the dialog's scene, then
// calls the caller's selector on the target (not held) when both are set.
#pragma once

#include <string>

#include "engine/scene/Layer.h"
#include "ui/POPDialog.h"

namespace engine {
class Label;
class Menu;
class MenuItem;
class ScrollView;
}  // namespace engine

class ScrollDialog : public engine::Layer {
public:
    using Selector = POPDialog::Selector;

    static void PopScrollDialog(const std::string& text);
    static void PopScrollDialog(const std::string& text, engine::Ref* target, Selector backSelector);
    static void PopScrollDialog(const std::string& text, engine::Ref* target, Selector agreeSelector,
                                Selector declineSelector);

    static ScrollDialog* create(const std::string& text);
    static ScrollDialog* create(const std::string& text, engine::Ref* target, Selector backSelector);
    static ScrollDialog* create(const std::string& text, engine::Ref* target, Selector agreeSelector,
                                Selector declineSelector);

    bool init() override;

    const std::string& getStrTips() const { return strTips_; }
    void setStrTips(const std::string& text) { strTips_ = text; }

    void onBackClicked(engine::Ref* sender);
    void onAgreeClicked(engine::Ref* sender);
    void onDeclineClicked(engine::Ref* sender);

    engine::ScrollView* getScrollView() const { return scrollView_; }
    engine::Label* getLabel() const { return label_; }
    // The heading above the frame, on the backdrop that fills the window under everything else.
    engine::Label* getTitle() const { return title_; }
    engine::Node* getBackdrop() const { return backdrop_; }
    engine::Menu* getMenu() const { return menu_; }
    engine::MenuItem* getBackItem() const { return back_; }
    engine::MenuItem* getAgreeItem() const { return agree_; }
    engine::MenuItem* getDeclineItem() const { return decline_; }

    ScrollDialog() = default;

private:
    static ScrollDialog* make(const std::string& text, engine::Ref* target, Selector back, Selector agree,
                              Selector decline);
    static void push(ScrollDialog* dialog);
    void leave(Selector selector);

    std::string strTips_;
    engine::Ref* target_ = nullptr;
    Selector backSelector_ = nullptr;
    Selector agreeSelector_ = nullptr;
    Selector declineSelector_ = nullptr;
    engine::ScrollView* scrollView_ = nullptr;
    engine::Label* label_ = nullptr;
    engine::Label* title_ = nullptr;
    engine::Node* backdrop_ = nullptr;
    engine::Menu* menu_ = nullptr;
    engine::MenuItem* back_ = nullptr;
    engine::MenuItem* agree_ = nullptr;
    engine::MenuItem* decline_ = nullptr;
};
