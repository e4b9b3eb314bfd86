// What the root layers of the three play tables share (ModeClassicLayer, ModeMatchLayer,
// ModePoolLayer, read from "ccb/ModeClassic.ccbi", "ccb/ModeMatch.ccbi" and "ccb/ModePool.ccbi"). Each
// carries its mode's own buttons (more currency, prizes, ranking) and owns the back key; the table
// logic runs only in the inner "ModeBaseLayer" node, so these replace the table's stage entry with
// the plain layer entry.
#pragma once

#include "online/ModeBaseLayer.h"

// The part the three roots share: back key allowed only after the entry fade, once, while no round
// runs and no first-run guide shows.
class ModeRootLayer : public ModeBaseLayer {
public:
    bool getBackClicked() const override { return rootBackClicked_; }
    void setBackClicked(bool value) override { rootBackClicked_ = value; }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void keyBackClicked() override;

    ModeRootLayer();

protected:
    // All button handlers of the roots do nothing while the lamps run.
    static bool roundRuns();
    static void pushCoinShop(const char* logLine);
    // A root's own selectors: whether the scene file names this one, and a menu callback bound to it.
    static bool named(const char* selectorName, const char* name);
    template <class T>
    static engine::MenuCallback bindTo(T* layer, void (T::*method)(engine::Ref*)) {
        return [layer, method](engine::Ref* sender) { (layer->*method)(sender); };
    }

private:
    bool rootBackClicked_ = false;
};
