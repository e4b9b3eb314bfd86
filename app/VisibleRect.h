// The application-wide singleton of small shared services: the screen's visible rectangle and layout
// scaling in 320 x 480 design units, the shared texts and event-log names, fonts, the sound-effect
// catalogue with the music and effect switches, and the file names of downloaded images.
// Built on first use (during launch, before the design resolution is set) and never released.
#pragma once

#include <json/value.h>

#include <string>

#include "engine/base/Geometry.h"

// Each value indexes the effect file table: effect n is "audio/" + its file name.
enum _AUDIO_EFFECT {
    AUDIO_EFFECT_APPLE_L = 0,
    AUDIO_EFFECT_APPLE_S,
    AUDIO_EFFECT_ORANGE_L,
    AUDIO_EFFECT_ORANGE_S,
    AUDIO_EFFECT_LEMON_L,
    AUDIO_EFFECT_LEMON_S,
    AUDIO_EFFECT_BELL_L,
    AUDIO_EFFECT_BELL_S,
    AUDIO_EFFECT_WMELON_L,
    AUDIO_EFFECT_WMELON_S,
    AUDIO_EFFECT_STAR_L,
    AUDIO_EFFECT_STAR_S,
    AUDIO_EFFECT_77_L,
    AUDIO_EFFECT_77_S,
    AUDIO_EFFECT_BAR_L,
    AUDIO_EFFECT_BAR_S,
    AUDIO_EFFECT_BEGIN,  // 16
    AUDIO_EFFECT_BUTTON,
    AUDIO_EFFECT_COINFALLS_1,
    AUDIO_EFFECT_COINFALLS_2,
    AUDIO_EFFECT_COINFALLS_3,
    AUDIO_EFFECT_COINFALLS_4,
    AUDIO_EFFECT_DASANYUAN,
    AUDIO_EFFECT_DASIXI,
    AUDIO_EFFECT_GET1,  // 24
    AUDIO_EFFECT_GET2,
    AUDIO_EFFECT_GET3,
    AUDIO_EFFECT_XMBS,
    AUDIO_EFFECT_ZHSH,
    AUDIO_EFFECT_GOODLUCK,
    AUDIO_EFFECT_INVALID,
    AUDIO_EFFECT_KAIHUOCHE,
    AUDIO_EFFECT_ROUND,  // 32
    AUDIO_EFFECT_START,
    AUDIO_EFFECT_THREE_S,
    AUDIO_EFFECT_PRESS_APPLE,  // 35
    AUDIO_EFFECT_PRESS_ORANGE,
    AUDIO_EFFECT_PRESS_LEMON,
    AUDIO_EFFECT_PRESS_BELL,
    AUDIO_EFFECT_PRESS_WMELON,
    AUDIO_EFFECT_PRESS_STAR,
    AUDIO_EFFECT_PRESS_77,
    AUDIO_EFFECT_PRESS_BAR,  // 42
    AUDIO_EFFECT_XIAOSANYUAN,
    AUDIO_EFFECT_XIAOSIXI,
    AUDIO_EFFECT_ZHA,  // 45
    AUDIO_EFFECT_COUNT,
};

class VisibleRect {
public:
    static VisibleRect* sharedVisibleRect();

    virtual ~VisibleRect() = default;
    // Takes the engine's visible origin and size when the rectangle is still empty.
    virtual bool init();
    virtual bool getIsOpenMusic() const { return isOpenMusic_; }
    virtual bool getIsOpenMusicEffict() const { return isOpenMusicEffict_; }
    virtual void setIsOpenMusicEffict(bool on) { isOpenMusicEffict_ = on; }

    // --- screen metrics ---
    static engine::Rect getVisibleRect();
    static engine::Vec2 left();
    static engine::Vec2 right();
    static engine::Vec2 top();
    static engine::Vec2 bottom();
    static engine::Vec2 center();
    static engine::Vec2 leftTop();
    static engine::Vec2 rightTop();
    static engine::Vec2 leftBottom();
    static engine::Vec2 rightBottom();
    // The director's window size; the scaling below reads it at each call.
    static engine::Size getScreenSize();
    static float offsetWidth(float x);
    // x of a list whose rows are drawn with the sprite frame `rowFrame`, so that the rows sit in the
    // middle of the screen: the lobby lists keep their width but not the left offset that put their
    // rows against the right edge. `width` stands in for a frame that is not loaded.
    static float centredListX(const char* rowFrame, float width);
    static float offsetHeight(float y);
    static float percentagePosX(float percent);
    static float percentagePosY(float percent);

    // --- shared texts ---
    static const char* getNoNetwork();
    // A pool round the service never accepted: it did not run.
    static const char* getPoolNotStarted();
    // Shown instead of the no-network text when the data dir cannot be written.
    static const char* getDataDirNotWritable();
    static const char* getExitGame();
    static const char* getNoCoin();
    static const char* getNobet();
    // Shown when a save file was damaged and no earlier copy of it could be read.
    static const char* getSaveLost();
    static const char* getSaveRecovered();
    // "存档丢失，已按服务器最后一次记录恢复：" + coins + "金币。"
    static std::string getSaveRestored(int coins);
    static std::string getMatchOver();
    static const char* getNotEnouthTicked();
    static const char* getNotEnouthPool();
    static std::string getRulePool();
    static const char* getLoginBonusA();
    static const char* getLoginBonusB();
    static std::string getAgreementText();
    static const char* getNoRechargeRecord();
    static const char* getFreeCoin();
    static const char* getStrUseEvent();
    static const char* getStrNotUseEvent();
    static const char* getStrTipsNotUseEvent();
    static const char* getStrTipsUserCheat();

    // --- event-log names ---
    static const char* getLogEntryGame();
    static const char* getLogModeClassic();
    static const char* getLogModeMatch();
    static const char* getLogModePool();
    static const char* getLogShopGoods();
    static const char* getLogExchangeRewards();
    static const char* getLogEggList();
    static const char* getLogMatchList();
    static const char* getLogStartPool();
    static const char* getLogGetEgg();
    static const char* getLogRankMatch();
    static const char* getLogShopCoin();
    static const char* getLogShopMatchCoin();
    static const char* getLogShopTicket();
    static const char* getLogBuyCoin();
    static const char* getLogBuyMatchCoin();
    static const char* getLogBuyTicket();

    // --- fonts ---
    static const char* getFontType();
    static int getTitleFontSize();
    static float getFontSize();

    // --- sound ---
    // "audio/" + the effect's file name; empty for a value outside the table.
    static std::string getEffectFile(_AUDIO_EFFECT effect);
    static const char* getBackgroundMusic();
    // Stores the music switch; on starts the background music from its beginning, off stops it.
    static void setIsOpenMusic(bool on);
    // Plays the file as background music only while music is on.
    static void playGameBackgroundMusic(const std::string& file, bool loop);
    // Stores the effect switch; off stops every playing effect.
    static void playalleffict(bool on);
    // The engine's sound id, or 0 when effects are off (or the value is outside the table).
    static unsigned playEffect(_AUDIO_EFFECT effect, bool loop = false);
    static void stopEffect(unsigned soundId);
    // Stops all effects and the music and shuts the sound engine down.
    static void exitallplayEffect();
    // Restarts the music if it is on; effects play again if they are on.
    static void onResumePlayEffict();

    // --- small helpers ---
    static std::string inttostr(int value);
    // The text after the last '/'; "" (logged) when there is none.
    static std::string getImageName(const std::string& url);
    // The folder of downloaded pictures: the writable directory + "pictures/". A folder of its own, so
    // that no picture can take the name of a save or settings file.
    static std::string getImageDir();
    // getImageDir() + getImageName(url); "" when the url names no file.
    static std::string getImagePath(const std::string& url);
    // Whether a regular file is there and can be opened for reading.
    static bool fileIsExsit(const std::string& path);

protected:
    VisibleRect() = default;

private:
    float originX_ = 0;
    float originY_ = 0;
    float width_ = 0;
    float height_ = 0;
    bool isOpenMusic_ = true;
    bool isOpenMusicEffict_ = true;
};
