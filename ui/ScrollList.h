// The recharge records: the player's purchases ("RechargeRecord", newest first as the service sends
// them) in a framed, vertically scrolling list on a scene of its own, or "无充值记录" when there are
// none. A spinner turns until the answer; a failed download leaves it turning until the player goes
// back.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Layer.h"
#include "ui/ListDownload.h"

namespace engine {
class Scene;
class ScrollView;
}  // namespace engine

struct _RecordInfo {
    std::string name;
    std::string time;
    std::string pay_medth;
    int price = 0;
};

enum _ShowStatus {
    eShowLoading = 0,
    eShowList = 1,
    eShowMessage = 2,
};

class ScrollList : public engine::Layer {
public:
    static constexpr int kSpinnerTag = 100, kScrollTag = 101, kMessageTag = 102;
    static constexpr const char* kPollKey = "updateRecord";

    // Pushes scene(url) with a 0.5 s fade through black.
    static void PopScrollList(const std::string& url);
    static engine::Scene* scene(const std::string& url);
    static ScrollList* create(const std::string& url);
    bool init() override;

    void onBackClicked(engine::Ref* sender);
    void keyBackClicked() override { onBackClicked(this); }
    void changeStatus(int status);
    void netUpdateHttpRequest();
    // Builds the rows from the answer's "record_list"; none shows the message.
    void runHttpRequest(const Json::Value& rows);
    void parseCell();
    void createCell(engine::Node* cellNode, int index);
    void runActionDownload();
    void stopActionDownload();

    virtual std::string getUrl() const { return url_; }
    virtual void setUrl(const std::string& url) { url_ = url; }
    virtual std::string getMsg() const { return msg_; }
    virtual void setMsg(const std::string& msg) { msg_ = msg; }
    virtual engine::Size getCellSize() const { return cellSize_; }
    virtual void setCellSize(const engine::Size& size) { cellSize_ = size; }

    const std::vector<_RecordInfo>& records() const { return records_; }
    engine::ScrollView* getScrollView() const;

    explicit ScrollList(const std::string& url) : url_(url) {}

private:
    std::vector<_RecordInfo> records_;
    engine::Size cellSize_;
    std::string url_;
    std::string msg_;
    ListDownload list_;
};
