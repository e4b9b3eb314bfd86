// Small nodes for the core tests that write what happens to them into a shared journal.
#pragma once

#include <string>
#include <vector>

#include "engine/resource/SpriteFrame.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace probes {

using Journal = std::vector<std::string>;

// Wraps a node or scene class and notes each lifecycle call before passing it to the base. Noting
// first puts a parent's entry ahead of those its children write when the base passes the call on.
template <class Base>
class Lifecycle : public Base {
public:
    // The result is autoreleased: add it to a parent or hold it in a RefPtr before the frame ends,
    // or the pool frees it.
    static Lifecycle* make(Journal* journal, std::string name) {
        auto* node = engine::createAutoreleased<Lifecycle>();
        node->journal_ = journal;
        node->name_ = std::move(name);
        return node;
    }
    void onEnter() override {
        note("enter");
        Base::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        note("enterDone");
        Base::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        note("exitStart");
        Base::onExitTransitionDidStart();
    }
    void onExit() override {
        note("exit");
        Base::onExit();
    }
    void cleanup() override {
        note("cleanup");
        Base::cleanup();
    }
    // Writes "<name>:<event>", such as "A:enter"; without a journal it does nothing.
    void note(const std::string& what) {
        if (journal_) journal_->push_back(name_ + ":" + what);
    }

private:
    // Not owned. It must outlive the node, which may still report its exit while the harness is
    // torn down.
    Journal* journal_ = nullptr;
    std::string name_;
};

using SceneProbe = Lifecycle<engine::Scene>;
using NodeProbe = Lifecycle<engine::Node>;

// A layer that claims touches (or not) and notes every event as "<name>:<phase>".
class TouchProbe : public engine::Layer {
public:
    static TouchProbe* make(Journal* journal, std::string name, bool claims) {
        auto* layer = engine::createAutoreleased<TouchProbe>();
        layer->journal_ = journal;
        layer->name_ = std::move(name);
        layer->claims_ = claims;
        // Comes last, so the journal and the claim are in place before touches are switched on.
        layer->setTouchEnabled(true);
        return layer;
    }
    // Optional; runs inside onTouchBegan, after the note and before the claim is returned, so a
    // test can act in the middle of the dispatch.
    std::function<void()> onBegan;
    bool onTouchBegan(const engine::Touch&) override {
        journal_->push_back(name_ + ":began");
        if (onBegan) onBegan();
        return claims_;
    }
    void onTouchMoved(const engine::Touch&) override { journal_->push_back(name_ + ":moved"); }
    void onTouchEnded(const engine::Touch&) override { journal_->push_back(name_ + ":ended"); }
    void onTouchCancelled(const engine::Touch&) override { journal_->push_back(name_ + ":cancelled"); }
    void keyBackClicked() override { journal_->push_back(name_ + ":back"); }

private:
    // Borrowed from the test, so it has to stay alive for as long as the layer can receive events.
    Journal* journal_ = nullptr;
    std::string name_;
    bool claims_ = false;
};

// Stands in for a sprite: remembers the frames an animation gives it.
class FrameProbe : public engine::Node, public engine::SpriteFrameTarget {
public:
    static FrameProbe* create() { return engine::createAutoreleased<FrameProbe>(); }
    void setSpriteFrame(engine::SpriteFrame* frame) override { shown.push_back(frame); }
    // One entry per call, repeats included, so the size counts the switches. The pointers hold no
    // reference and serve for comparison.
    std::vector<engine::SpriteFrame*> shown;
};

}  // namespace probes
