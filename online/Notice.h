// The play table's one-line news ticker: coloured messages shown one after another inside a clip box.
// Each message slides up into view in 0.5 s, stays 2 s, scrolls left at 50 units/s when wider than the
// box, stays 2 s again and slides up out of view; then the next one follows, and the list repeats.
// Replacing the list while a message moves lets that message finish, then restarts at item 0.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/scene/Node.h"

class Notice : public engine::Node {
public:
    struct Item {
        engine::Color3B color;
        std::string text;
    };

    // None when the notice is rejected (null, or without a valid "detail").
    static Notice* create(const Json::Value& noticeJson, const engine::Rect& rect);
    // Parses and starts the list; false (the earlier content keeps running) when it is rejected.
    bool init(const Json::Value& noticeJson);
    using engine::Node::init;

    virtual int getID() const { return id_; }
    virtual void setID(int id) { id_ = id; }
    virtual int getNoticeIndex() const { return noticeIndex_; }
    virtual void setNoticeIndex(int index) { noticeIndex_ = index; }
    virtual int getNoticeMaxIndex() const { return noticeMaxIndex_; }
    virtual void setNoticeMaxIndex(int count) { noticeMaxIndex_ = count; }
    virtual engine::Rect getViewRect() const { return viewRect_; }
    virtual void setViewRect(const engine::Rect& rect) { viewRect_ = rect; }
    virtual bool getActionOver() const { return actionOver_; }
    virtual void setActionOver(bool over) { actionOver_ = over; }
    virtual bool getInitIndex() const { return initIndex_; }
    virtual void setInitIndex(bool restart) { initIndex_ = restart; }

    // A string "id" goes to the game state's "notice_id" (when a game state is live); then the detail.
    bool parse(const Json::Value& noticeJson);
    // Each element needs "color" with integer "r", "g", "b" (taken modulo 256) and a string "chars".
    // Parsed into a new list that replaces the current one only when every element is valid.
    bool parseDetail(const Json::Value& detail);

    void run();
    void update(float dt) override;
    void setNotice();
    void noticeCallback();
    // Draws clipped to ViewRect.
    void visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld) override;

    const std::vector<Item>& getItems() const { return items_; }

    Notice() = default;

private:
    std::vector<Item> items_;
    int id_ = 0;
    int noticeIndex_ = 0;
    int noticeMaxIndex_ = 0;
    engine::Rect viewRect_;
    bool actionOver_ = true;
    bool initIndex_ = false;
};
