// The play table's service answers as typed values, each decoded once from the parsed envelope by a
// pure function (no game state, no engine): the classic and match reports, the claimable-goods check
// and pool mode's init, start and guess. A member that is missing or of another kind is left empty
// (std::nullopt, false, a null notice), so whoever applies the value changes nothing for it; an
// answer without a "Body" object decodes with hasBody false.
#pragma once

#include <json/value.h>

#include <array>
#include <optional>
#include <string>

#include "app/GameTypes.h"

namespace TableAnswers {

// The lucky events as the reports name them, with their counters' keys in the save file.
struct EventKeys {
    const char* member;
    const char* nub;
    const char* coin;
};
inline constexpr EventKeys kEvents[] = {
    {"xiaosanyuan", "evt_xiao_sanyuan_nub", "evt_xiao_sanyuan_coin"},
    {"xiaosixi", "evt_xiao_sixi_nub", "evt_xiao_sixi_coin"},
    {"dasanyuan", "evt_da_sanyuan_nub", "evt_da_sanyuan_coin"},
    {"dasixi", "evt_da_sixi_nub", "evt_da_sixi_coin"},
    {"kaihuoche", "evt_kaihuoche_nub", "evt_kaihuoche_coin"},
    {"dahuoche", "evt_dahuoche_nub", "evt_dahuoche_coin"},
    {"xiaomao", "evt_cat_nub", "evt_cat_coin"},
};
inline constexpr int kEventCount = static_cast<int>(std::size(kEvents));

// "notice" and "odds" as the answer carries them: null when absent (the table keeps them as its JSON
// either way, and applies only a present one).
struct NoticeAndOdds {
    Json::Value notice;
    Json::Value odds;
};

// Pool mode closed by the service ("power" {"status" not true, "msg" present}): the text to show,
// never empty.
struct PoolClosed {
    std::string text;
};

// The service's copy of the last classic report it took; every counter missing or of another kind is 0.
struct RestoredSave {
    int coin = 0;
    std::array<int, FRUIT_COUNT> earnCoin{}, betCoin{}, winTimes{};
    std::array<int, kEventCount> eventNub{}, eventCoin{};
    int thanSizeCoin = 0, thanSizeNub = 0, start = 0;
    std::string clientTime;
};

struct ClassicReport {
    bool hasBody = false;
    std::optional<int> egg;
    NoticeAndOdds noticeOdds;
    // The generation of the save the service answers for; present only as a number.
    std::optional<int> saveGen;
    // "restore" present at all (a restore then waits while a round is on the table) and, when it is
    // well formed (an object with a numeric "coin"), what it restores.
    bool restoreOffered = false;
    std::optional<RestoredSave> restore;
    int loginBonus = 0;  // 0 when absent or not positive
    bool cheat = false;
    Json::Value clientTime;  // the envelope's "ClientTime"; null when absent
};

struct MatchReport {
    bool hasBody = false;
    NoticeAndOdds noticeOdds;
    // Set only when "match" says "is_change": true.
    std::optional<int> matchGold;
    std::optional<int> score;
    bool cheat = false;
    int status = 0;  // 2: the match is over
    Json::Value clientTime;
};

struct GoodsCheck {
    bool claimable = false;  // "result" a non-zero number
};

// What the pool init and start answers share: the account's tickets and eggs and the pool's eggs.
struct PoolFigures {
    bool hasBody = false;
    NoticeAndOdds noticeOdds;
    std::optional<PoolClosed> closed;
    std::optional<int> ticket, egg, pool;
};

struct PoolInit : PoolFigures {
    bool cheat = false;
};

struct PoolStart : PoolFigures {
    std::optional<int> ratio;
    // 0 accepted, -1 not enough tickets, -2 not enough pool; anything else (1 when missing or not a
    // number) neither accepts nor refuses.
    int status = 1;
};

struct PoolGuess {
    bool hasBody = false;
    std::optional<int> egg, pool, ratio;
    // Set when "guess" {"status"} is a boolean: whether the guess won.
    std::optional<bool> won;
    std::optional<int> nub;
};

// Shown when the service closes pool mode with an empty message (a dialog needs a text).
inline constexpr const char* kPoolClosedDefaultText = "彩池模式暂未开放，请稍后再来！";

// Each takes the parsed envelope (null for a text that did not parse).
ClassicReport classicReport(const Json::Value& answer);
MatchReport matchReport(const Json::Value& answer);
GoodsCheck goodsCheck(const Json::Value& answer);
PoolInit poolInit(const Json::Value& answer);
PoolStart poolStart(const Json::Value& answer);
PoolGuess poolGuess(const Json::Value& answer);

}  // namespace TableAnswers
