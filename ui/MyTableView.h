// The table view of every list: the engine's table view with its own rule for a tap. A touch is a tap
// when it lasted at most 149 ms and moved less than 10 units each way, whatever the engine's moved
// flag says; a list whose content is not taller than offsetHeight(252) does not scroll; a table that
// is hidden (or sits under a hidden node) selects nothing. Press times come from a clock in
// microseconds; by default the engine's monotonic clock (real time in an interactive window, frame
// time in tests and scripted sessions, so those get exact durations).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/scene/TableView.h"

class MyTableView : public engine::TableView {
public:
    using Clock = std::function<std::int64_t()>;
    static constexpr int kTapMillis = 149;
    static constexpr float kTapTravel = 10;
    static constexpr float kScrollHeight = 252;

    // The data source is not owned; the caller sets delegate, direction, fill order and position.
    static MyTableView* create(engine::TableViewDataSource* dataSource, const engine::Size& viewSize,
                               engine::Node* container = nullptr);

    // Replaces the clock (microseconds, monotonic); an empty one restores the engine's.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Milliseconds between the last touch's begin and end.
    long getLastPressMillis() const { return lastPressMillis_; }

    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;

    MyTableView() = default;

private:
    std::int64_t now() const;

    Clock clock_;
    engine::Vec2 beginPoint_;
    engine::Vec2 currentPoint_;
    std::int64_t beginTime_ = 0;
    std::int64_t endTime_ = 0;
    long lastPressMillis_ = 0;
};
