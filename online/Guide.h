// The first-run guide: seven full-screen hints for a new classic player, one picture over a dimming
// mask. A touch anywhere dismisses the hint and, for some steps, does what it explains (a first unit
// on every symbol, a round, the egg tasks, the prize centre). Each step is shown once per profile:
// the "guide" save file keeps 1 under the step's number once it was touched away.
// Screens offer a step with Guide::create and add what they get; the guide decides whether it shows.
// It reads the game state only when one exists and never builds one.
#pragma once

#include "app/Router.h"
#include "engine/scene/Layer.h"

class Guide : public engine::Layer {
public:
    static constexpr const char* kSheet = "plist/guide/guide.plist";
    static constexpr const char* kFile = "guide";
    static constexpr int kTouchPriority = -130;
    static constexpr int kMaskTag = 0, kPictureTag = 1;

    // The guide of a step, or none when it may not be shown (no game state, guide switch off, not the
    // classic mode, shown before, or a step outside 1..7).
    // A play table hands over what its steps do there.
    static Guide* create(int step, GuideActions actions = {});
    bool init() override;

    virtual int getShowID() const { return showID_; }
    virtual void setShowID(int step) { showID_ = step; }

    // The stored flag of the current step (0 when absent or unreadable), and storing it as shown.
    int getGuideID() const;
    void setGuideID();

    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void keyBackClicked() override;

    Guide(int step, GuideActions actions) : showID_(step), actions_(std::move(actions)) {}

protected:
    ~Guide() override;

private:
    // The checks and the picture of init, run again when step 1 turns into step 2.
    bool showStep();
    void close();
    // Step 1: one unit on each symbol in order; false at the first refusal.
    bool placeFirstStakes();

    int showID_;
    GuideActions actions_;
    bool closing_ = false;  // dismissed by the back key, gone at the next frame
};
