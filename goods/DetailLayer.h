// The page layer of the detail screen (DetailScene): asks the service for a prize or an exchange record
// (or reads the player's stored data), then shows it in a vertically scrolling page (ScrollViewLayer)
// that starts at its top.
#pragma once

#include <string>

#include "bridge/ServiceDownload.h"
#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scenefile/NodeLoader.h"
#include "engine/scenefile/SceneFileRoles.h"
#include "goods/ItemTypes.h"
#include "goods/PrizeTypes.h"

class ScrollViewLayer;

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
