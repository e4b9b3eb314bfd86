/*
 * Measures the visible area once and answers position, text, font, sound and picture-path
 * questions from static methods. The anchor points go through getVisibleRect, which reads the
 * rectangle held by the singleton, while the scaling and font-size methods ask the director afresh
 * at each call. Music and effects are gated by two flags in the same object, loaded from the user
 * defaults when it is built. Effect values pass through getEffectFile to a path before they reach
 * the audio engine, and picture URLs are cut to a bare file name before they are joined to the
 * picture folder.
 */
#include "app/VisibleRect.h"

#include <filesystem>
#include <fstream>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteFrame.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"

namespace {

constexpr float kDesignWidth = 320;
constexpr float kDesignHeight = 480;

// Indexed directly by the enum value, so the order here must follow _AUDIO_EFFECT exactly: value
// 16 is begin.ogg and value 45 is zha.ogg. A new effect needs an entry at the same position in
// both lists. With too few names the tail of the array is filled with null pointers, which
// getEffectFile would append to a string.
constexpr const char* kEffectFiles[AUDIO_EFFECT_COUNT] = {
    "apple_l.ogg",        "apple_s.ogg",     "orange_l.ogg",        "orange_s.ogg",
    "lemon_l.ogg",        "lemon_s.ogg",     "bell_l.ogg",          "bell_s.ogg",
    "wmelon_l.ogg",       "wmelon_s.ogg",    "star_l.ogg",          "star_s.ogg",
    "77_l.ogg",           "77_s.ogg",        "bar_l.ogg",           "bar_s.ogg",
    "begin.ogg",          "button.ogg",      "coinfalls_1.ogg",     "coinfalls_2.ogg",
    "coinfalls_3.ogg",    "coinfalls_4.ogg", "dasanyuanbaoyin.ogg", "dasixibaoyin.ogg",
    "eff_get1.ogg",       "eff_get2.ogg",    "eff_get3.ogg",        "eff_xmbs.ogg",
    "eff_zhsh.ogg",       "goodluck.ogg",    "invalid.ogg",         "kaihuoche.ogg",
    "round.ogg",          "start.ogg",       "three_s.ogg",         "press_apple.ogg",
    "press_orange.ogg",   "press_lemon.ogg", "press_bell.ogg",      "press_wmelon.ogg",
    "press_star.ogg",     "press_77.ogg",    "press_bar.ogg",       "xiaosanyuanbaoyin.ogg",
    "xiaosixibaoyin.ogg", "zha.ogg",
};

engine::Size winSize() {
    return engine::Director::getInstance().getWinSize();
}

engine::AudioEngine& audio() {
    return *engine::AudioEngine::getInstance();
}

}  // namespace

VisibleRect* VisibleRect::sharedVisibleRect() {
    // The initialiser of a static local runs once, on the first call, and the object becomes
    // visible to callers only after it returns. Nothing called from inside it, init() included,
    // may call sharedVisibleRect() again, because re-entering the initialisation of the same
    // static is undefined.
    static VisibleRect* instance = [] {
        auto* rect = new VisibleRect();
        const auto& defaults = engine::UserDefaults::getInstance();
        // The stored keys mean "switched off".
        rect->isOpenMusic_ = !defaults.getBoolForKey("switch_music", false);
        // A key that was never stored reads as false, so effects, like music, start switched on.
        rect->isOpenMusicEffict_ = !defaults.getBoolForKey("switch_effect", false);
        rect->init();
        return rect;
    }();
    return instance;
}

bool VisibleRect::init() {
    // Only an empty rectangle is filled, so once a non-zero size has been taken, calling init()
    // again changes nothing. The anchor points therefore keep the measurements of the first use,
    // even if the director reports another size later.
    if (width_ == 0 && height_ == 0) {
        const auto& director = engine::Director::getInstance();
        const engine::Vec2 origin = director.getVisibleOrigin();
        const engine::Size size = director.getVisibleSize();
        originX_ = origin.x;
        originY_ = origin.y;
        width_ = size.width;
        height_ = size.height;
    }
    return true;
}

// --- screen metrics ---

engine::Rect VisibleRect::getVisibleRect() {
    const VisibleRect* r = sharedVisibleRect();
    return engine::Rect(r->originX_, r->originY_, r->width_, r->height_);
}

// This and the following anchors add the origin to the offset, so they stay right when the visible
// area does not start at 0,0. Y grows upwards: top adds the height and bottom adds nothing. With
// origin 0,20 and size 320 x 440, left() is 0,240 and top() is 160,460.
engine::Vec2 VisibleRect::left() {
    const engine::Rect r = getVisibleRect();
    return {r.origin.x, r.origin.y + r.size.height / 2};
}
engine::Vec2 VisibleRect::right() {
    const engine::Rect r = getVisibleRect();
    return {r.origin.x + r.size.width, r.origin.y + r.size.height / 2};
}
engine::Vec2 VisibleRect::top() {
    const engine::Rect r = getVisibleRect();
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height};
}
engine::Vec2 VisibleRect::bottom() {
    const engine::Rect r = getVisibleRect();
    return {r.origin.x + r.size.width / 2, r.origin.y};
}
engine::Vec2 VisibleRect::center() {
    const engine::Rect r = getVisibleRect();
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}
engine::Vec2 VisibleRect::leftTop() {
    const engine::Rect r = getVisibleRect();
    return {r.origin.x, r.origin.y + r.size.height};
}
engine::Vec2 VisibleRect::rightTop() {
    const engine::Rect r = getVisibleRect();
    return {r.origin.x + r.size.width, r.origin.y + r.size.height};
}
engine::Vec2 VisibleRect::leftBottom() {
    const engine::Rect r = getVisibleRect();
    return {r.origin.x, r.origin.y};
}
engine::Vec2 VisibleRect::rightBottom() {
    const engine::Rect r = getVisibleRect();
    return {r.origin.x + r.size.width, r.origin.y};
}

engine::Size VisibleRect::getScreenSize() {
    return winSize();
}
float VisibleRect::centredListX(const char* rowFrame, float width) {
    // A loaded frame overrides the width passed in, and its original size is used rather than any
    // trimmed one.
    if (const engine::SpriteFrame* frame =
            engine::SpriteFrameCache::getInstance().getSpriteFrameByName(rowFrame))
        width = frame->getOriginalSize().width;
    // Half of the space left over goes on each side: rows 300 wide on a 320 wide screen start at
    // 10. Rows wider than the screen give a negative x. The visible origin is not added.
    return (getScreenSize().width - width) / 2;
}

// Maps a design x to the current window: 80 on a 640 wide window gives 80 * 640 / 320 = 160. Width
// and height scale independently, so a window of other proportions than 320 x 480 stretches the
// layout.
float VisibleRect::offsetWidth(float x) {
    return x * winSize().width / kDesignWidth;
}
float VisibleRect::offsetHeight(float y) {
    return y * winSize().height / kDesignHeight;
}
// The percentage is on a scale of 0 to 100, not 0 to 1: 25 on a 640 wide window gives 160. Values
// outside that range are not clamped and land off the screen.
float VisibleRect::percentagePosX(float percent) {
    return percent * winSize().width / 100;
}
float VisibleRect::percentagePosY(float percent) {
    return percent * winSize().height / 100;
}

// --- shared texts ---

const char* VisibleRect::getNoNetwork() {
    return "下载失败，请检查网络！";
}
const char* VisibleRect::getPoolNotStarted() {
    return "连不上服务器，本局没有开始，请稍后再试。";
}
const char* VisibleRect::getDataDirNotWritable() {
    return "数据目录无法写入，请检查目录权限！";
}
const char* VisibleRect::getExitGame() {
    return "确认退出游戏吗？";
}
const char* VisibleRect::getNoCoin() {
    return "金币不足，请购买金币。谢谢！";
}
const char* VisibleRect::getNobet() {
    return "您好，请先押注，谢谢！";
}
const char* VisibleRect::getSaveLost() {
    return "存档已损坏且无法恢复，原文件已保留，请联系客服。";
}
const char* VisibleRect::getSaveRecovered() {
    return "存档已损坏或丢失，已从上一次的存档恢复，原文件已保留。";
}
std::string VisibleRect::getSaveRestored(int coins) {
    return "存档丢失，已按服务器最后一次记录恢复：" + std::to_string(coins) + "金币。";
}
std::string VisibleRect::getMatchOver() {
    return std::string("比赛已经结束啦！") + "\r\n" + "请退出游戏确认您的最终排名吧！";
}
const char* VisibleRect::getNotEnouthTicked() {
    return "彩券不足请重新押注！";
}
const char* VisibleRect::getNotEnouthPool() {
    return "彩池不足请重新押注！";
}

std::string VisibleRect::getRulePool() {
    return "彩池模式规则"
           "\r\n\r\n"
           "1. 彩池模式以彩券作为押注。"
           "\r\n\r\n"
           "2. 押中的奖励将直接转化为彩蛋，所押注的彩券将被消耗。"
           "\r\n\r\n"
           "3. 所有押注彩券的95%将以彩蛋的形式进入彩池。"
           "\r\n\r\n"
           "4. 彩池模式中无法赢取彩券。"
           "\r\n\r\n"
           "5. 彩券不足时，可点击彩券数右侧的加号按钮进入彩券商城购买彩券。"
           "\r\n\r\n"
           "注：彩池模式需要消耗较多的网络流量，建议在Wi-Fi环境下进行游戏。";
}

const char* VisibleRect::getLoginBonusA() {
    return "恭喜您！您今日获得了";
}
const char* VisibleRect::getLoginBonusB() {
    return "金币的奖励";
}

std::string VisibleRect::getAgreementText() {
    return "奖品授权与兑奖申明"
           "\r\n\r\n"
           "尊敬的玩家，在兑换奖品之前，请您务必仔细阅读本申明。"
           "\r\n\r\n"
           "一、奖品授权"
           "\r\n"
           "1. 本游戏的所有奖品均来自经过授权的网上商城，保证为正品。"
           "\r\n"
           "2. 虚拟奖品将在线充值到您所提供的账号中。"
           "\r\n"
           "3. 实物奖品的邮寄费用由运营方承担。"
           "\r\n\r\n"
           "二、玩家义务"
           "\r\n"
           "1. 所有游戏数据必须来自正常游戏，否则不予兑奖。"
           "\r\n"
           "2. 兑奖信息必须完整、真实，因信息错误造成的损失由玩家自行承担。"
           "\r\n"
           "3. 欢迎玩家反馈游戏中的故障，但利用故障牟利者将被删除账号。"
           "\r\n\r\n"
           "三、运营方权利"
           "\r\n"
           "1. 运营方有权拒绝为违反规则的玩家兑奖，或删除其账号。"
           "\r\n"
           "2. 运营方有权调整游戏中的余额及内容。"
           "\r\n"
           "3. 本申明受中华人民共和国法律管辖，运营方保留对本申明的解释、修改及补充的权利。";
}

const char* VisibleRect::getNoRechargeRecord() {
    return "无充值记录";
}
const char* VisibleRect::getFreeCoin() {
    return "参加每日赚金赛，可以每天获得免费金币哦！";
}
const char* VisibleRect::getStrUseEvent() {
    return "可使用炸灯道具";
}
const char* VisibleRect::getStrNotUseEvent() {
    return "不可使用炸灯道具";
}
const char* VisibleRect::getStrTipsNotUseEvent() {
    return "您正在使用炸灯道具，本场比赛不允许使用炸灯道具，请在其他比赛或模式下继续使用。";
}
const char* VisibleRect::getStrTipsUserCheat() {
    return "您的账号数据异常，请确认是否使用了第三方工具修改游戏数据，或在意见反馈中联系管理员！";
}

// --- event-log names ---

const char* VisibleRect::getLogEntryGame() {
    return "进入游戏";
}
const char* VisibleRect::getLogModeClassic() {
    return "经典模式";
}
const char* VisibleRect::getLogModeMatch() {
    return "比赛模式";
}
const char* VisibleRect::getLogModePool() {
    return "彩池模式";
}
const char* VisibleRect::getLogShopGoods() {
    return "物品商城";
}
const char* VisibleRect::getLogExchangeRewards() {
    return "奖品兑换";
}
const char* VisibleRect::getLogEggList() {
    return "彩蛋任务";
}
const char* VisibleRect::getLogMatchList() {
    return "比赛列表";
}
const char* VisibleRect::getLogStartPool() {
    return "彩池开始";
}
const char* VisibleRect::getLogGetEgg() {
    return "获得彩蛋";
}
const char* VisibleRect::getLogRankMatch() {
    return "比赛排行";
}
const char* VisibleRect::getLogShopCoin() {
    return "金币商城";
}
const char* VisibleRect::getLogShopMatchCoin() {
    return "比赛币商城";
}
const char* VisibleRect::getLogShopTicket() {
    return "彩券商城";
}
const char* VisibleRect::getLogBuyCoin() {
    return "购买金币";
}
const char* VisibleRect::getLogBuyMatchCoin() {
    return "购买比赛币";
}
const char* VisibleRect::getLogBuyTicket() {
    return "购买彩券";
}

// --- fonts ---

const char* VisibleRect::getFontType() {
    return "Helvetica";
}

int VisibleRect::getTitleFontSize() {
    const engine::Size size = winSize();
    // Both dimensions must reach the limit: 640 x 960 gives 40, but 1280 x 720 gives 30 because of
    // its height.
    return size.width >= 640 && size.height >= 960 ? 40 : 30;
}

float VisibleRect::getFontSize() {
    // 15 units at the design width, scaled by the width alone: a 640 wide window gives 30.
    return winSize().width * 15 / kDesignWidth;
}

// --- sound ---

std::string VisibleRect::getEffectFile(_AUDIO_EFFECT effect) {
    // AUDIO_EFFECT_COUNT is itself rejected, being one past the last entry. The empty result is
    // what playEffect tests to recognise a value without a file.
    if (effect < 0 || effect >= AUDIO_EFFECT_COUNT) return "";
    return std::string("audio/") + kEffectFiles[effect];
}

const char* VisibleRect::getBackgroundMusic() {
    return "audio/BG2.ogg";
}

void VisibleRect::setIsOpenMusic(bool on) {
    // The flag has to change before the music is requested, because playGameBackgroundMusic checks
    // it and would otherwise ignore the call that switches music on. Only the object's flag is set
    // here; the stored key is not touched.
    sharedVisibleRect()->isOpenMusic_ = on;
    if (on) {
        playGameBackgroundMusic(getBackgroundMusic(), true);
    } else {
        audio().stopBackgroundMusic();
    }
}

void VisibleRect::playGameBackgroundMusic(const std::string& file, bool loop) {
    if (sharedVisibleRect()->getIsOpenMusic()) audio().playBackgroundMusic(file, loop);
}

void VisibleRect::playalleffict(bool on) {
    sharedVisibleRect()->setIsOpenMusicEffict(on);
    // Switching on only lets later playEffect calls through; effects that were stopped do not come
    // back, looping ones included.
    if (!on) audio().stopAllEffects();
}

unsigned VisibleRect::playEffect(_AUDIO_EFFECT effect, bool loop) {
    // The switch is tested first, so a value outside the table is logged only while effects are
    // on.
    if (!sharedVisibleRect()->getIsOpenMusicEffict()) return 0;
    const std::string file = getEffectFile(effect);
    if (file.empty()) {
        engine::log("no sound effect %d", static_cast<int>(effect));
        return 0;
    }
    return audio().playEffect(file, loop);
}

void VisibleRect::stopEffect(unsigned soundId) {
    audio().stopEffect(soundId);
}

void VisibleRect::exitallplayEffect() {
    // Playback is stopped before end() shuts the engine down. The two switches keep their values.
    audio().stopAllEffects();
    audio().stopBackgroundMusic();
    audio().end();
}

void VisibleRect::onResumePlayEffict() {
    VisibleRect* rect = sharedVisibleRect();
    if (rect->getIsOpenMusic()) playGameBackgroundMusic(getBackgroundMusic(), true);
    rect->setIsOpenMusicEffict(rect->getIsOpenMusicEffict());
}

// --- small helpers ---

std::string VisibleRect::inttostr(int value) {
    return std::to_string(value);
}

std::string VisibleRect::getImageName(const std::string& url) {
    // Searches from the end, so "a/b/c.png" gives "c.png". A URL ending in '/' gives an empty name
    // without a log line, and a query after the name stays part of it.
    const auto slash = url.rfind('/');
    if (slash == std::string::npos) {
        engine::log("Can not find '/'!!");
        return "";
    }
    return url.substr(slash + 1);
}

std::string VisibleRect::getImageDir() {
    return engine::FileUtils::getInstance().getWritablePath() + "pictures/";
}

std::string VisibleRect::getImagePath(const std::string& url) {
    const std::string name = getImageName(url);
    // Without a name the path would be the picture folder itself, which "exists".
    if (name.empty()) return "";
    return getImageDir() + name;
}

bool VisibleRect::fileIsExsit(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a failed lookup return false instead of throwing. Folders are
    // ruled out before opening, since some platforms let a stream open one.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    // Nothing has been read yet, so this reports only whether the open succeeded; an empty file
    // counts as present.
    return in.good();
}
