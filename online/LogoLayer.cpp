/*
 * Drives the start of the program from one per-frame update. After a short pause each frame loads
 * one more resource, and once loading is over the same function looks at how the request sent by
 * load() is doing. The HTTP callback records the answer text; parsing it and choosing between
 * update dialog, notice screen and main menu happen in update, so a quick answer cannot cut the
 * preload short. A received answer and a failure both stop update. retryStart starts it again and
 * leaves the load counters alone, so nothing is loaded twice.
 */
#include "online/LogoLayer.h"

#include <json/value.h>

#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceScreen.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "ui/POPDialog.h"
#include "ui/TipsLayer.h"

namespace {

const char* const kDefaultUpdateText = "发现新版本，是否现在更新？";
const char* const kMusic[LogoLayer::kMusicSteps] = {"bg1.ogg", "BG2.ogg"};

// A nested answer member, null unless the parent is an object: hostile answers put numbers or
// strings where objects belong, and indexing those would throw.
Json::Value member(const Json::Value& parent, const char* name) {
    return parent.isObject() ? parent.get(name, Json::Value()) : Json::Value();
}

}  // namespace

engine::Scene* LogoLayer::scene() {
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    // The loader has to be registered before the file is read: it makes the reader build a
    // LogoLayer for the layer class the file calls "MenuLogoLayer".
    library->registerNodeLoader("MenuLogoLayer", engine::ClassNodeLoader<LogoLayer>::loader());
    engine::SceneFileReader* reader = engine::SceneFileReader::create(library);
    engine::Node* node = reader->readNodeGraphFromFile("ccb/Logo.ccbi");
    if (auto* logo = dynamic_cast<LogoLayer*>(node))
        ENGINE_ASSERT_BOX(logo->getProgressbar(), "_progressbar");
    engine::Scene* scene = engine::Scene::create();
    // A file that gives no node still yields a scene, just without a child.
    if (node) scene->addChild(node);
    return scene;
}

void LogoLayer::gotoLogo() {
    engine::Director::getInstance().runWithScene(scene());
}

LogoLayer* LogoLayer::create() {
    return engine::createAutoreleased<LogoLayer>();
}

void LogoLayer::goNextScene() {
    Router::openMainMenu(0);
}

bool LogoLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_progressbar", engine::Label, progressbar_);
    return false;
}

void LogoLayer::onEnter() {
    Layer::onEnter();
    SystemData::sharedSystemData()->logEvent(VisibleRect::getLogEntryGame());
    load();
}

// The request goes out before the first resource is loaded, so its answer can travel during the
// pause and the preload. update() is scheduled in either case: without a writable data dir the
// resources are still loaded and the failure is told afterwards.
void LogoLayer::load() {
    loadStepCount_ = kLoadSteps;
    musicCount_ = kMusicSteps;
    if (progressbar_) {
        progressbar_->setColor(engine::Color3B{255, 255, 255});
        progressbar_->setFontName(VisibleRect::getFontType());
        progressbar_->setFontSize(VisibleRect::getFontSize());
    }
    const engine::FileUtils& files = engine::FileUtils::getInstance();
    std::string why;
    dataDirWritable_ = files.isWritablePathWritable(&why);
    if (dataDirWritable_) {
        httpDownloadNotice(ServiceClient::updateUrl("GetVersionAndNotice"), "LOGO",
                           ServiceClient::getBaseInformation());
    } else {
        engine::log("data dir %s cannot be written: %s", files.getWritablePath().c_str(), why.c_str());
    }
    scheduleUpdate();
}

// The answer comes back to httpNoticeRequestCompleted, while download_ carries the status that
// update() polls.
void LogoLayer::httpDownloadNotice(const std::string& url, const std::string& tag, const std::string& body) {
    engine::log("post logo : %s", ServiceClient::bodyForLog(body).c_str());
    ServiceScreen::httpDownloadJson(this, download_, url, tag, body,
                                    [this](engine::HttpClient* client, engine::HttpResponse* response) {
                                        httpNoticeRequestCompleted(client, response);
                                    });
}

void LogoLayer::httpNoticeRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    // Unless download_ takes the response as received, downloadString_ stays as it was, and
    // update() learns the outcome from the status alone.
    if (download_.receive(response) == DOWNLOAD_RECEIVED) downloadString_ = download_.getJson();
}

// tickNub_ is a running clock, not a step timer: once it has passed kPause, each frame does one
// step, so the 52 load steps need at least 52 frames.
void LogoLayer::update(float dt) {
    tickNub_ += dt;
    if (tickNub_ <= kPause) return;

    // The percentage follows resId_ in integer division: the first step shows 1 * 100 / 54 = 1%,
    // the 27th 50%. The count stops at 54, which keeps the label from passing 100%.
    if (resId_ <= kLastResId - 1) resId_ += 1;
    if (progressbar_) progressbar_->setString(std::to_string(resId_ * 100 / kLastResId) + "%");

    // Both counters rise together, so the two music files are loaded in the same frames as the
    // first two effects.
    loadStep_ += 1;
    musicStep_ += 1;
    loadOneResource();
    // Until the last sheet is in, the answer is not looked at, however early it came.
    if (!loadOk_) return;

    // Asked once: the check may open a connection to the service, and doing that every frame while
    // the answer is on its way floods it. A connection lost later still ends in a failed request or
    // the time-out below.
    if (!dataDirWritable_) {
        // No request was sent in this case, so the status below would tell nothing. No retry is
        // offered, as retryStart does not test the directory again.
        showStartFailure(VisibleRect::getDataDirNotWritable(), false);
        return;
    }
    if (!networkChecked_) {
        networkChecked_ = true;
        if (!SystemData::sharedSystemData()->getNetworkIsOk()) {
            showStartFailure(VisibleRect::getNoNetwork(), true);
            return;
        }
    }
    // Received goes on, sent keeps waiting, and another status counts as a failed request. The
    // wait shares its clock with the pause and the preload: if loading ends at 10 seconds, 40 are
    // left for the answer.
    const int status = download_.getStatus();
    if (status == DOWNLOAD_RECEIVED) {
        tickNub_ = 0;
        // Stopped before the answer is used, so that the next frame cannot handle it again and put
        // up a second dialog or screen.
        unscheduleUpdate();
        initLogoInfo();
        // An offer without a message would give no dialog and leave the player on the logo.
        const std::string offer = loadVersionString_.empty() ? kDefaultUpdateText : loadVersionString_;
        // 1 offers the update with OK and cancel, 2 forces it with OK alone. Other values, such as
        // the initial 0 kept when the answer has no version, go on to the notice.
        if (isDown_ == 1 || isDown_ == 2) {
            const bool forced = isDown_ == 2;
            POPDialog* dialog = POPDialog::create(forced ? ePopPosForceUpdate : ePopPosUpdate, ePopTypeSmall,
                                                  forced ? ePopStyleOk : ePopStyleOkCancel, offer);
            if (dialog) {
                dialog->setUpdateOffer(this);
                addChild(dialog, 10);
            }
        } else {
            initShowNoticeInfo();
        }
    } else if (status != DOWNLOAD_SENT) {
        showStartFailure(VisibleRect::getNoNetwork(), true);
    } else if (tickNub_ > kAnswerTimeout) {
        showStartFailure(VisibleRect::getNoNetwork(), true);
    }
}

// Steps count from 1, files and effects from 0, hence the minus one. With 46 effects, step 1 loads
// effect 0, step 46 loads effect 45, and steps 47 to 52 reach the switch.
void LogoLayer::loadOneResource() {
    auto* audio = engine::AudioEngine::getInstance();
    if (musicStep_ <= musicCount_) {
        const std::string file = std::string("audio/") + kMusic[musicStep_ - 1];
        audio->preloadBackgroundMusic(file);
        engine::log("loaded audio effect : %s", file.c_str());
    }
    // Frames spent waiting for the answer come here too, with loadStep_ at 53 and above, and load
    // nothing.
    if (loadStep_ > loadStepCount_) return;
    auto& frames = engine::SpriteFrameCache::getInstance();
    if (loadStep_ <= AUDIO_EFFECT_COUNT) {
        const std::string file = VisibleRect::getEffectFile(static_cast<_AUDIO_EFFECT>(loadStep_ - 1));
        audio->preloadEffect(file);
        engine::log("loaded audio effect : %s", file.c_str());
        return;
    }
    // The case numbers follow directly on AUDIO_EFFECT_COUNT. With a 47th effect, step 47 would
    // return above and its sheet would be skipped, so the cases and kLoadSteps must move along
    // with the effects.
    switch (loadStep_) {
        case 47:
            frames.addSpriteFramesWithFile("plist/load/load.plist");
            engine::log("load.plist loaded ok!!");
            break;
        case 48:
            frames.addSpriteFramesWithFile("plist/coin/coin.plist");
            engine::log("coin.plist loaded ok!!");
            break;
        case 49:
            frames.addSpriteFramesWithFile("plist/event/event.plist");
            engine::log("event.plist loaded ok!!");
            break;
        case 50:
            engine::log("menu.plist loaded ok!!");
            break;
        case 51:
            engine::log("prize.plist loaded ok!!");
            break;
        case 52:
            frames.addSpriteFramesWithFile("plist/number/number.plist");
            if (progressbar_) progressbar_->setString("100%");
            // This flag lets update() past its early return, so it belongs in the last step of the
            // table.
            loadOk_ = true;
            break;
        default:
            break;
    }
}

void LogoLayer::showStartFailure(const char* text, bool retry) {
    // Without this the next frame would come to the same failure and add another dialog.
    unscheduleUpdate();
    POPDialog* dialog =
        POPDialog::create(ePopPosNoNetwork, ePopTypeSmall, retry ? ePopStyleOkCancel : ePopStyleOk, text);
    if (!dialog) return;
    // A service that was down a moment ago may be up now: the second button asks again instead of
    // only quitting.
    if (retry) {
        auto* again = dynamic_cast<engine::MenuItemSprite*>(dialog->getCancelItem());
        engine::Sprite* normal = engine::Sprite::createWithSpriteFrameName("retry.png");
        engine::Sprite* pressed = engine::Sprite::createWithSpriteFrameName("retry_down.png");
        // The retry pictures are set as a pair; if one is missing the button keeps its own look
        // and still calls retryStart.
        if (again && normal && pressed) {
            again->setNormalImage(normal);
            again->setSelectedImage(pressed);
        }
        dialog->setTarget(this);
        dialog->setCallFuncCancel(POPDialog::selector(&LogoLayer::retryStart));
    }
    addChild(dialog, 10, kFailureTag);
}

// loadOk_ and the load counters are kept, so the next update() goes straight to the network check
// and the request status.
void LogoLayer::retryStart() {
    engine::log("start: asking the service again");
    networkChecked_ = false;
    // With the clock at 1 second and the limit at 50, the new request gets 49 seconds.
    tickNub_ = kPause;  // the logo's pause was had; the answer's time-out counts from here
    downloadString_.clear();
    httpDownloadNotice(ServiceClient::updateUrl("GetVersionAndNotice"), "LOGO",
                       ServiceClient::getBaseInformation());
    scheduleUpdate();
}

// A field is copied when it has the expected type; otherwise the member keeps its former value. A
// force sent as the string "2" fails isInt() and so forces nothing.
void LogoLayer::initLogoInfo() {
    if (downloadString_.empty()) {
        engine::log("download string len <= 0!!");
        return;
    }
    const Json::Value body = ServiceAnswer::body(ServiceAnswer::parse(downloadString_));

    const Json::Value notice = member(body, "notice");
    if (const Json::Value show = member(notice, "show"); show.isInt()) isShowNotice_ = show.asInt();
    if (const Json::Value text = member(notice, "content"); text.isString())
        loadNoticeString_ = text.asString();

    const Json::Value version = member(body, "version");
    if (const Json::Value force = member(version, "force"); force.isInt()) isDown_ = force.asInt();
    if (const Json::Value text = member(version, "content"); text.isString())
        loadVersionString_ = text.asString();
    if (const Json::Value url = member(version, "url"); url.isString()) loadUrlString_ = url.asString();

    // The account is set in two places, the "sys_account" user info entry and setSysAccount, and
    // the two must agree.
    if (const Json::Value account = member(member(body, "user"), "sys_account"); account.isString()) {
        SystemData::sharedSystemData()->setUserInfo("sys_account", account.asString());
        SystemData::sharedSystemData()->setSysAccount(account.asString());
    }

    // Without an integer coin in the answer nothing is granted.
    if (const Json::Value coin = member(body, "coin"); coin.isInt())
        GameData::grantFirstCoin(SystemData::sharedSystemData()->getUserProfile("classic"), coin.asInt());
    downloadString_.clear();
}

void LogoLayer::initLogodownload(bool force) {
    SystemData::sharedSystemData()->enterVersionUpdate(ServiceClient::getUrlString(loadUrlString_), force);
}

void LogoLayer::initShowNoticeInfo() {
    // The tips screen cannot be built without a text: an empty notice goes straight to the menu.
    if (isShowNotice_ == 1 && !loadNoticeString_.empty()) {
        engine::Director::getInstance().replaceScene(
            engine::TransitionFade::create(0.5f, Tips::scene(loadNoticeString_, 1)));
        return;
    }
    goNextScene();
}
