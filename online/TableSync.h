// The play table's traffic with the service: the classic (180 s) and match (20 s) reports, the
// claimable-goods check (60 s) and pool mode's three round trips. Every exchange takes one path: the
// body is built here from the save file, logged with the device key hidden, posted with the table as
// the request's target (held until the answer is delivered); the answer, when it arrives whole and
// the live table is still of the exchange's mode, is parsed and handed to the table's reaction in one
// save-file write. Answers of another mode, failures and missing members change nothing.
//
// Owned by the table (ModeBaseLayer), which keeps the controls and reacts to what the answers say.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "app/GameTypes.h"
#include "bridge/ServiceDownload.h"

class ModeBaseLayer;

class TableSync {
public:
    explicit TableSync(ModeBaseLayer& table) : table_(table) {}

    // The request members "classic" and "match", built from the current save file.
    // The lucky events as the reports name them, with their counters' keys in the save file.
    struct EventKeys {
        const char* member;
        const char* nub;
        const char* coin;
    };
    static constexpr EventKeys kEvents[] = {
        {"xiaosanyuan", "evt_xiao_sanyuan_nub", "evt_xiao_sanyuan_coin"},
        {"xiaosixi", "evt_xiao_sixi_nub", "evt_xiao_sixi_coin"},
        {"dasanyuan", "evt_da_sanyuan_nub", "evt_da_sanyuan_coin"},
        {"dasixi", "evt_da_sixi_nub", "evt_da_sixi_coin"},
        {"kaihuoche", "evt_kaihuoche_nub", "evt_kaihuoche_coin"},
        {"dahuoche", "evt_dahuoche_nub", "evt_dahuoche_coin"},
        {"xiaomao", "evt_cat_nub", "evt_cat_coin"},
    };
    // Classic file key: the generation of the last report the service took, as its answer said.
    static constexpr const char* kSaveGenKey = "save_gen";
    static Json::Value classicData();
    static Json::Value matchData();
    // The lamps a pool round reports for the drawn outcome.
    static Json::Value poolResultLamps(const RoundResult& outcome);

    void postClassic();
    void postMatch();
    void postGoodsCheck();
    void postPoolInit();
    void postPoolStart(const RoundResult& outcome);
    void postPoolGuess(_BETSIZE size);

private:
    // The whole answer text, the parsed envelope and its "Body" (null when absent).
    using Reaction =
        std::function<void(const std::string& text, const Json::Value& answer, const Json::Value& body)>;
    enum class Failure { NotForTable, NotReceived };
    struct Exchange {
        const char* method;   // the service method, after the base URL
        const char* tag;      // the request tag, as the answer's log line names it
        const char* postLog;  // the body is logged after this, e.g. "classic post : "; none when null
        int mode;             // the table's mode the answer is for; -1 for any
        ServiceDownload* download;
        bool logAnswer;  // whether receiving logs the answer's text
    };
    void exchange(const Exchange& what, const std::string& body, Reaction react,
                  std::function<void(Failure)> failed = {});

    ModeBaseLayer& table_;
    ServiceDownload classicDownload_;
    ServiceDownload goodsDownload_;
    ServiceDownload matchDownload_;
    ServiceDownload poolDownload_;
};
