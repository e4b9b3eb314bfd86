// The game's message box: a full-screen mask, a framed text, OK and optionally Cancel. Modal while on
// the stage (it claims every touch at priority -130, its buttons are served at -131). Each button
// performs the fixed action of the dialog's position code, then calls the target's selector if both
// are set, then removes the dialog.
#pragma once

#include <string>

#include "engine/scene/Layer.h"

namespace engine {
class Menu;
class MenuItem;
}  // namespace engine
class MatchJoinScreen;
class UpdateOfferScreen;

enum _POP_POSITION {
    ePopPosDefault = 0,
    ePopPosForceUpdate = 2,
    ePopPosUpdate = 3,
    ePopPosNoNetwork = 4,
    ePopPosExitSideMenu = 5,
    ePopPosExitMainMenu = 6,
    ePopPosJoinMatch = 7,
    ePopPosMatchOver = 8,
    ePopPosTipsCallback = 9,
    ePopPosNotice = 10,
};

// The frame: 1 "dialog.png", 2 "UIMATCH_UI_BOX.png" scaled (1.46, 2.3), anything else "dialog_s.png".
enum _POPTYPE {
    ePopTypeSmall = 0,
    ePopTypeDialog = 1,
    ePopTypeMatchBox = 2,
};

// The buttons: 0 OK only (centred), 1 OK and Cancel.
enum _POPSTYLE {
    ePopStyleOk = 0,
    ePopStyleOkCancel = 1,
};

class POPDialog : public engine::Layer {
public:
    // A member function of the target, without argument.
    using Selector = void (engine::Ref::*)();
    template <class T>
    static Selector selector(void (T::*method)()) {
        return static_cast<Selector>(method);
    }

    static constexpr int kTouchPriority = -130;
    static constexpr int kMenuTouchPriority = -131;

    // None (nothing to add) when the text is empty.
    static POPDialog* create(int position, int type, int style, const std::string& text);
    static POPDialog* create(int position, int type, int style, const std::string& text, engine::Ref* target,
                             Selector okSelector);

    // Node::init() stays visible beside this one (the dialog is always made through create()).
    using engine::Layer::init;
    bool init(int position, int type, int style, const std::string& text);

    virtual void onOkClicked(engine::Ref* sender);
    virtual void onCancelClicked(engine::Ref* sender);
    virtual int getPOPPos() const { return position_; }
    virtual void setPOPPos(int position) { position_ = position; }

    // The target is not held: it must outlive the dialog (it is usually the dialog's parent).
    void setTarget(engine::Ref* target) { target_ = target; }
    void setCallFuncOK(Selector selector) { okSelector_ = selector; }
    void setCallFuncCancel(Selector selector) { cancelSelector_ = selector; }
    // The screen the update positions (2, 3) and the join position (7) act on, handed over by the screen
    // that adds the dialog; not held (the dialog is its child). Without one those buttons only close.
    void setUpdateOffer(UpdateOfferScreen* screen) { updateOffer_ = screen; }
    void setMatchJoin(MatchJoinScreen* screen) { matchJoin_ = screen; }

    engine::Menu* getMenu() const { return menu_; }
    engine::MenuItem* getOkItem() const { return ok_; }
    engine::MenuItem* getCancelItem() const { return cancel_; }

    bool onTouchBegan(const engine::Touch& touch) override;
    void onEnter() override;
    void onExit() override;

    POPDialog() = default;

private:
    void okAction();
    void cancelAction();
    void finish(Selector selector);

    int position_ = ePopPosDefault;
    engine::Ref* target_ = nullptr;
    UpdateOfferScreen* updateOffer_ = nullptr;
    MatchJoinScreen* matchJoin_ = nullptr;
    Selector okSelector_ = nullptr;
    Selector cancelSelector_ = nullptr;
    engine::Menu* menu_ = nullptr;
    engine::MenuItem* ok_ = nullptr;
    engine::MenuItem* cancel_ = nullptr;
};
