// The base of every lamp run: the lamp-ring node, the round's lamp list, the counters that drive the
// animation, and the shared operations for lighting lamps, the tick sounds, scoring lamps into the game
// state and finishing the round. A run is a node: a child of the dispatcher (RunLights), which is a
// child of the play table layer; it drives itself with per-frame updates or actions and removes itself
// when the round is over.
#pragma once

#include <vector>

#include "app/GameTypes.h"
#include "core/PlayTableHost.h"
#include "engine/action/Action.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

class RunBase : public engine::Node {
public:
    // The caption of an event is the run's child with this tag.
    static constexpr int kCaptionTag = 1000;
    // The lit picture of lamp i is the ring's child tagged i + kLampTagBase.
    static constexpr int kLampTagBase = 24;

    // Lighting: a missing ring or lamp child makes these no-ops.
    static void show(engine::Node* ring, int lamp, bool on);
    static void show(engine::Node* ring, const std::vector<int>& lamps, bool on);
    static void resetAllLightOff(engine::Node* ring);

    // Stops the run node's actions; event runs go on to their next phase.
    virtual void actionFinisedCallBack();
    // Scores, sets the game status, shows the win and removes the run.
    virtual void runOverAll();
    // Scores the next target (one per call); nothing once every target is scored.
    virtual void calcScore();
    virtual int getScoreByIndex(int lamp);
    // The win of a lamp of that kind with the current stakes; 0 for the lucky lamps.
    virtual int getScoreByFruit(_FRUITSIZE kind);
    virtual unsigned getRoundHash() const { return roundHash_; }
    virtual void setRoundHash(unsigned hash) { roundHash_ = hash; }
    virtual int getRunIndex() const { return runIndex_; }
    virtual void setRunIndex(int index) { runIndex_ = index; }
    virtual int getTickIndex() const { return tickIndex_; }
    virtual void setTickIndex(int index) { tickIndex_ = index; }
    virtual int getTargetIndex() const { return targetIndex_; }
    virtual void setTargetIndex(int index) { targetIndex_ = index; }
    virtual int getTickStep() const { return tickStep_; }
    virtual void setTickStep(int step) { tickStep_ = step; }
    virtual float getRunTime() const { return runTime_; }
    virtual void setRunTime(float seconds) { runTime_ = seconds; }
    virtual float getTickTime() const { return tickTime_; }
    virtual void setTickTime(float seconds) { tickTime_ = seconds; }
    virtual int getCalcIndex() const { return calcIndex_; }
    virtual void setCalcIndex(int index) { calcIndex_ = index; }

    // Tick sounds of a step, called after the tick index has advanced.
    void runStartEffect();
    void runEndEffect();
    // With a bonus, asks the play table for the win menu and the coin shower.
    void showWinFlash();
    // The dispatcher that made this run and the play table it sits on (none: no win is shown).
    void handOver(RunBase* dispatcher, PlayTableHost* table) {
        dispatcher_ = dispatcher;
        table_ = table;
    }
    // The caption's motion: fly (2 s move to x = width / 2 + screen width + 10 at y) or grow to 1.8 in
    // 1 s and jump in place (1 s, height 30, 4 jumps); then actionFinisedCallBack.
    engine::FiniteTimeAction* getEventAction(bool fly, float width, float y);

    static int getRandom(int a, int b);

    engine::Node* getRing() const { return ring_.get(); }
    const std::vector<int>& getTargets() const { return targets_; }
    const std::vector<int>& getTrail() const { return trail_; }

protected:
    // Interval tests allow for the float sum of 1/60 s frames landing just short of the interval.
    static bool reached(float elapsed, float interval) { return elapsed + 1e-4f >= interval; }
    static int wrapLamp(int lamp) {
        return ((lamp % Ring::kLampCount) + Ring::kLampCount) % Ring::kLampCount;
    }
    static bool validLamps(const std::vector<int>& lamps);

    // Scores step `step` of the round into the game state (one write), with the stakes the open round
    // was started with, else the table's; returns the step's win.
    static int scoreStep(const RoundResult& round, int step);
    // Effect 24, 25 or 26 by the size of a win above 0.
    static void playWinEffect(int win);

    // The run's dispatcher while the run still sits on it, or null.
    RunBase* dispatcher() const;
    // The play table while the dispatcher is still on the stage, or null.
    PlayTableHost* playTable() const;
    // True when the ring has left the stage: the run then stops for good (timers, actions, removal)
    // without scoring and leaves the game idle. Checked before each step.
    bool stopIfRingGone();
    // Half the director's window size: the middle of the screen in design units.
    static engine::Vec2 screenCentre();
    // A caption sprite from the frame cache, tagged kCaptionTag, centred on (x, y).
    engine::Node* addCaption(const char* frameName, float x, float y);

    // Held so that a ring removed in mid-run can never be a dangling pointer here.
    engine::RefPtr<engine::Node> ring_;
    // Handed over at creation, not owned: reached only through dispatcher() and playTable(), which
    // check that the run and its dispatcher are still attached, so a run outliving them asks nothing.
    RunBase* dispatcher_ = nullptr;
    PlayTableHost* table_ = nullptr;
    std::vector<int> targets_;
    std::vector<int> trail_;
    unsigned roundHash_ = 0;
    int runIndex_ = 0;
    int tickIndex_ = 0;
    int targetIndex_ = 0;
    int tickStep_ = 0;
    float runTime_ = 0;
    float tickTime_ = 0;
    int calcIndex_ = 0;
};
