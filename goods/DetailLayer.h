// One screen for three read-only pages opened from the prize centre: a prize (100, "GetPrizeDetail"),
// an exchange record (101, "ExchangePrizeDetail") and the player's stored account and delivery data
// (102, no request). The content is a vertically scrolling page of labels (and, for a prize, its
// picture) that starts at its top. The goods detail (MenuItemDetail*) is the prize page on the same
// scene file, asked for with the goods id.
#pragma once

#include <string>

#include "bridge/ServiceDownload.h"
#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ScrollView.h"
#include "engine/scenefile/NodeLoader.h"
#include "engine/scenefile/SceneFileRoles.h"
#include "goods/ItemTypes.h"
#include "goods/PrizeTypes.h"

namespace engine {
class HttpResponse;
class NodeLoader;
class Scene;
}  // namespace engine

class DetailLayer;
class ScrollViewLayer;

// The scene wrapper: reads "ccb/PrizeDetail.ccbi"; holds which page and which id.
class DetailScene : public engine::Layer {
public:
    static constexpr int kPrizePage = 100, kRecordPage = 101, kUserPage = 102;

    static engine::Scene* scene(int sceneIndex, int id);
    static DetailScene* create();
    bool init() override;

    // Both are handed on to the page the scene holds.
    virtual int getSceneIndex() const { return sceneIndex_; }
    virtual void setSceneIndex(int index);
    virtual int getCurItemIndex() const { return curItemIndex_; }
    virtual void setCurItemIndex(int index);

    DetailScene() = default;

protected:
    // Reads "ccb/PrizeDetail.ccbi" with `loader` registered under "DetailLayer" and adds the layer.
    bool readPage(engine::NodeLoader* loader);

private:
    DetailLayer* page_ = nullptr;  // a child of this scene
    int sceneIndex_ = 0;
    int curItemIndex_ = 0;
};

class DetailLayer : public engine::Layer,
                    public engine::SelectorResolver,
                    public engine::MemberVariableAssigner,
                    public engine::NodeLoaderListener {
public:
    static constexpr int kTitleTag = 1, kUserTitleTag = 2, kLoadingTag = 3, kSpinnerTag = 4, kPageTag = 10,
                         kEditTag = 11;
    // Posted once the player's details are kept anew.
    static constexpr const char* kUserInfoNotice = "refresh_user_info";
    static constexpr const char* kPollKey = "updateInfo";

    static DetailLayer* create();
    bool init() override;

    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    void onNodeLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void onEnter() override;
    void onExit() override;
    void keyBackClicked() override;

    void onBackClicked(engine::Ref* sender);
    // Reads the answer kept in the download into the record.
    void initCurrentItem();

    virtual bool getLoadingDetailSuc() const { return loadingDetailSuc_; }
    virtual void setLoadingDetailSuc(bool loaded) { loadingDetailSuc_ = loaded; }
    virtual bool getLoadingRecordSuc() const { return loadingRecordSuc_; }
    virtual void setLoadingRecordSuc(bool loaded) { loadingRecordSuc_ = loaded; }
    virtual float getTickNub() const { return download_.getTick(); }
    virtual void setTickNub(float) {}
    virtual int getSceneIndex() const { return sceneIndex_; }
    virtual void setSceneIndex(int index) { sceneIndex_ = index; }
    virtual int getCurIndex() const { return curIndex_; }
    virtual void setCurIndex(int index) { curIndex_ = index; }
    virtual std::string getDownloadJson() const { return json_; }
    virtual void setDownloadJson(const std::string& json) { json_ = json; }
    virtual int getDownloadStatus() const { return download_.getStatus(); }
    virtual void setDownloadStatus(int status) { download_.setStatus(status); }
    virtual int getErrorCode() const { return download_.getErrorCode(); }
    virtual void setErrorCode(int code) { download_.setErrorCode(code); }
    virtual bool getPopScene() const { return popScene_; }
    virtual void setPopScene(bool popped) { popScene_ = popped; }

    engine::Node* getDetailNode() const { return detailNode_.get(); }
    const _ItemDetail& item() const { return item_; }

    DetailLayer() = default;

protected:
    // The class the assertion box names when "_detailNode" is missing.
    virtual const char* screenName() const { return "DetailLayer"; }
    // Node 1 titles pages 100 and 101, node 2 the player's page.
    virtual void showTitles(bool userPage);
    virtual ScrollViewLayer* makePage(_ItemDetail* item, int sceneIndex);

private:
    void sendRequest();
    void showPage();
    void hideLoading();
    void addEditButton();

    engine::RefPtr<engine::Node> detailNode_;
    _ItemDetail item_;
    ServiceDownload download_;
    std::string json_;
    bool loadingDetailSuc_ = false;
    bool loadingRecordSuc_ = false;
    int sceneIndex_ = 0;
    int curIndex_ = -1;
    bool started_ = false;
    bool popScene_ = false;
};

using DetailLayerLoader = engine::ClassNodeLoader<DetailLayer>;

// The page's labels (and picture) in a scroll view (tag 1000) of 330h, bouncing only when taller.
class ScrollViewLayer : public engine::Layer, public engine::ScrollViewDelegate {
public:
    static constexpr int kScrollTag = 1000, kPictureTag = 1001, kNoNetworkTag = 1002;
    static constexpr float kViewHeight = 330;

    static ScrollViewLayer* create(_ItemDetail* item, int sceneIndex);
    bool init(_ItemDetail* item, int sceneIndex);
    using engine::Layer::init;

    // The downloaded picture replaces the placeholder at the same height, unscaled.
    void flushPrizeImage(const char* name);
    void httpDownloadImage(const std::string& url);
    void httpImageRequestCompleted(engine::HttpResponse* response);

    engine::ScrollView* getScrollView() const;

    ScrollViewLayer() = default;

private:
    std::string imageUrl_;
};

// The goods detail: the prize page (100) of the same scene file, its layer loaded under the class
// name "DetailLayer".
class MenuItemDetailScene : public DetailScene {
public:
    static engine::Scene* scene(int sceneIndex, int id);
    static MenuItemDetailScene* create();
    bool init() override;

    MenuItemDetailScene() = default;
};

class MenuItemDetailLayer : public DetailLayer {
public:
    static MenuItemDetailLayer* create();

    MenuItemDetailLayer() = default;

protected:
    const char* screenName() const override { return "MenuItemDetailLayer"; }
    static constexpr const char* kTitleFrame = "item_title_detail.png";
    // Only node 1: node 2 stays as the scene file sets it.
    void showTitles(bool userPage) override;
    ScrollViewLayer* makePage(_ItemDetail* item, int sceneIndex) override;
};

using MenuItemDetailLayerLoader = engine::ClassNodeLoader<MenuItemDetailLayer>;

// The goods page: always the picture, name, price and description of page 100 (no player page).
class MenuItemScrollViewLayer : public ScrollViewLayer {
public:
    static MenuItemScrollViewLayer* create(_MenuItemDetail* item, int sceneIndex);
    bool init(_MenuItemDetail* item, int sceneIndex);
    using ScrollViewLayer::init;

    MenuItemScrollViewLayer() = default;
};
