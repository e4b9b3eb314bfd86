// The play table's traffic with the service: the classic (180 s) and match (20 s) reports, the
// claimable-goods check (60 s) and pool mode's three round trips. Every exchange takes one path: the
// body is built here from the save file, logged with the device key hidden, posted with the table as
// the request's target (held until the answer is delivered); the answer, when it arrives whole and
// the live table is still of the exchange's mode, is parsed once, decoded into its typed value
// (TableAnswers) and handed to the listener in one save-file write. Answers of another mode, failures
// and missing members change nothing.
//
// Owned by the table (ModeBaseLayer), which implements the listener: it keeps the controls and reacts
// to what the answers say.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "app/GameTypes.h"
#include "bridge/ServiceDownload.h"
#include "online/TableAnswers.h"

namespace engine {
class Ref;
}

// What the table does with each decoded answer. Called on the main thread, inside one save-file write,
// only while a game state of the exchange's mode is live.
class TableSyncListener {
public:
    virtual void onClassicReport(const TableAnswers::ClassicReport& report) = 0;
    virtual void onMatchReport(const TableAnswers::MatchReport& report) = 0;
    virtual void onGoodsCheck(const TableAnswers::GoodsCheck& check) = 0;
    virtual void runPoolInit(const TableAnswers::PoolInit& answer) = 0;
    virtual void runPoolStart(const TableAnswers::PoolStart& answer) = 0;
    virtual void runPoolGuess(const TableAnswers::PoolGuess& answer) = 0;
    // A pool start got no answer for this table: lost on the way (reachedTable), or its table is gone
    // or of another mode (then there may be no game state left). A guess without an answer comes to
    // runPoolGuess as an answer without a body.
    virtual void onPoolStartFailed(bool reachedTable) = 0;

protected:
    ~TableSyncListener() = default;
};

class TableSync {
public:
    // target: the node the requests are held for (the table); both outlive this object's requests.
    TableSync(engine::Ref& target, TableSyncListener& listener) : target_(target), listener_(listener) {}

    // Classic file key: the generation of the last report the service took, as its answer said.
    static constexpr const char* kSaveGenKey = "save_gen";
    // The request members "classic" and "match", built from the current save file.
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
    // The whole answer text and the parsed envelope (null when it did not parse).
    using Reaction = std::function<void(const std::string& text, const Json::Value& answer)>;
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
    // True when the answer belongs to a live game scene of this mode.
    static bool answerIsForMode(_MODETYPE mode);

    engine::Ref& target_;
    TableSyncListener& listener_;
    ServiceDownload classicDownload_;
    ServiceDownload goodsDownload_;
    ServiceDownload matchDownload_;
    ServiceDownload poolDownload_;
};
