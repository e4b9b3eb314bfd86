// The first screen: the logo and a percentage label while the sounds and sprite sheets are preloaded
// one per frame (after a one-second pause), and at the same time the service is asked for the current
// version, a start-up notice, the player's system account and the first-time coin grant. When both
// are done it offers or forces an update, shows the notice, or opens the main menu.
#pragma once

#include <string>

#include "bridge/ServiceDownload.h"
#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scenefile/SceneFileRoles.h"
#include "ui/PopupScreens.h"

namespace engine {
class HttpClient;
class HttpResponse;
class Label;
class Scene;
}  // namespace engine

class LogoLayer : public engine::Layer, public engine::MemberVariableAssigner, public UpdateOfferScreen {
public:
    // Preloaded after the music: 46 effects, then the five sheets of the load steps 47 to 52.
    static constexpr int kLoadSteps = 52;
    static constexpr int kMusicSteps = 2;
    static constexpr int kLastResId = 54;
    // Seconds on the logo before loading starts, and the longest wait for the service's answer.
    static constexpr float kPause = 1.0f;
    static constexpr float kAnswerTimeout = 50.0f;

    // Reads "ccb/Logo.ccbi" and runs it as the director's first scene.
    static void gotoLogo();
    // The same scene, returned instead of run (none when the file yields no layer).
    static engine::Scene* scene();
    static LogoLayer* create();
    // The main menu on its first page.
    static void goNextScene();

    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    void onEnter() override;

    void load();
    void update(float dt) override;
    void httpDownloadNotice(const std::string& url, const std::string& tag, const std::string& body);
    void httpNoticeRequestCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    void initLogoInfo();
    void initLogodownload(bool force) override;
    void initShowNoticeInfo() override;

    virtual float getTickNub() const { return tickNub_; }
    virtual void setTickNub(float seconds) { tickNub_ = seconds; }
    virtual int getDownloadStatus() const { return download_.getStatus(); }
    virtual void setDownloadStatus(int status) { download_.setStatus(status); }
    virtual int getIsShowNotice() const { return isShowNotice_; }
    virtual void setIsShowNotice(int show) { isShowNotice_ = show; }
    virtual std::string getLoadNoticeString() const { return loadNoticeString_; }
    virtual void setLoadNoticeString(const std::string& text) { loadNoticeString_ = text; }
    virtual int getIsDown() const { return isDown_; }
    virtual void setIsDown(int down) { isDown_ = down; }
    virtual std::string getLoadVersionString() const { return loadVersionString_; }
    virtual void setLoadVersionString(const std::string& text) { loadVersionString_ = text; }
    virtual std::string getLoadUrlString() const { return loadUrlString_; }
    virtual void setLoadUrlString(const std::string& text) { loadUrlString_ = text; }
    virtual std::string getDownloadString() const { return downloadString_; }
    virtual void setDownloadString(const std::string& text) { downloadString_ = text; }
    virtual bool getLoadOk() const { return loadOk_; }
    virtual void setLoadOk(bool ok) { loadOk_ = ok; }
    virtual int getResId() const { return resId_; }
    virtual void setResId(int id) { resId_ = id; }

    engine::Label* getProgressbar() const { return progressbar_.get(); }
    int getLoadStep() const { return loadStep_; }

    LogoLayer() = default;

    // The start-up failure pop-up; its second button (when offered) is retryStart.
    static constexpr int kFailureTag = 77;
    // Asks the service again: the network check and the start-up request, as at first.
    void retryStart();

private:
    void loadOneResource();
    // The one pop-up whose OK ends the game, with the no-network text or another start-up failure.
    // retry: the dialog offers to ask the service again beside quitting.
    void showStartFailure(const char* text, bool retry);

    int loadStepCount_ = 0;
    int loadStep_ = 0;
    int musicStep_ = 0;
    int musicCount_ = 0;
    engine::RefPtr<engine::Label> progressbar_;
    float tickNub_ = 0;
    ServiceDownload download_;
    int isShowNotice_ = 0;
    std::string loadNoticeString_;
    int isDown_ = 0;
    std::string loadVersionString_;
    std::string loadUrlString_;
    std::string downloadString_;
    bool loadOk_ = false;
    int resId_ = 0;
    bool networkChecked_ = false;
    // Found at load(): without a writable data dir no identity or save is kept, so the service is not
    // asked and the player is told why instead of seeing the no-network text.
    bool dataDirWritable_ = true;
};
