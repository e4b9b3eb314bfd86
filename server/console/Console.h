// The operator console: server-rendered pages under /console/ on their own listen address, behind
// an operator login. Sessions live in the store (the cookie holds a random id, the store its hash);
// every change carries the session's CSRF token and is written to the audit log in the transaction
// that makes it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/config/RtpBands.h"
#include "server/config/ServiceConfig.h"
#include "server/game/Clock.h"
#include "server/game/GameService.h"
#include "server/game/Vocabulary.h"
#include "server/http/HttpService.h"
#include "server/store/Store.h"

namespace service {

struct ConsoleOptions {
    int64_t sessionSeconds = 12 * 3600;
    // Failed logins are counted per name and address together, and per name from every address;
    // past loginFailures of one count (nameFailures of the other), a login on that name (even a right
    // one) waits a delay that doubles with each failure, from 1 s up to loginWindowSeconds. A count is
    // forgotten a window after its last failure. Failures for one name never delay another name.
    size_t loginFailures = 5;
    size_t nameFailures = 20;
    int64_t loginWindowSeconds = 15 * 60;
    // Plays an odds model for its RTP (main binds simulateModelRtp of server/config/RtpBands.h);
    // unset: the odds page shows no figures and publishes nothing.
    std::function<bool(const Json::Value& model, int64_t rounds, RtpCheck& check, std::string& error)>
        simulate;
    int64_t rtpRounds = 0;  // rounds behind each figure; 0: the config's start-up rounds
};

inline constexpr const char* kConsoleCookie = "kv_console";
// The largest picture the console takes; its listener's body limit leaves room for the form around it.
inline constexpr size_t kPictureBytes = 512 * 1024;
inline constexpr size_t kConsoleBodyLimit = kPictureBytes + 16 * 1024;
// Every other form of the console stays within the game port's limit.
inline constexpr size_t kConsoleFormLimit = 64 * 1024;

class Console {
public:
    // The config, store, clock and game must outlive this; published notices go to the game.
    Console(const ServiceConfig& config, Store& store, const Clock& clock, GameService& game,
            ConsoleOptions options = {});

    // Thread-safe; runs on the HTTP layer's serving threads.
    WebReply handle(const WebRequest& request);

private:
    WebReply route(const WebRequest& request, const std::string& path, const std::string& query);
    WebReply loginPage(int status, const std::string& message);
    WebReply login(const WebRequest& request);
    std::optional<OperatorSession> sessionOf(const WebRequest& request);
    WebReply dashboardPage(const OperatorSession& s);
    WebReply exchangesPage(const OperatorSession& s, const std::string& query);
    WebReply playersPage(const OperatorSession& s, const std::string& query);
    // The account's kept pool rounds and reports, for its player page.
    std::string historyTables(const std::vector<PoolRoundRecord>& rounds,
                              const std::vector<ReportRecord>& reports) const;
    WebReply historyExport(const OperatorSession& s, const std::string& query);  // text/csv
    WebReply auditPage(const OperatorSession& s);
    WebReply feedbackPage(const OperatorSession& s);  // the newest 200
    WebReply sessionsPage(const OperatorSession& s);
    WebReply endOperatorSession(const OperatorSession& s, const std::map<std::string, std::string>& form);
    WebReply matchesPage(const OperatorSession& s, const std::string& query);
    WebReply prizesPage(const OperatorSession& s, const std::string& query, int status,
                        const std::string& error);
    WebReply savePrize(const OperatorSession& s, const std::map<std::string, std::string>& form);
    WebReply saveGoods(const OperatorSession& s, const std::map<std::string, std::string>& form);
    WebReply uploadPicture(const OperatorSession& s, const WebRequest& request);
    WebReply picturePage(const std::string& name);
    WebReply noticesPage(const OperatorSession& s, const std::string& query, int status,
                         const std::string& error);
    WebReply publishNotices(const OperatorSession& s, const std::map<std::string, std::string>& form);
    // Ship and refund: the change runs in one transaction with its audit row (whose before and after
    // it fills), on a record that is still waiting.
    using ExchangeChange = std::function<void(StoreTx& tx, Exchange& e, AuditEntry& audit)>;
    WebReply changeWaitingExchange(const OperatorSession& s, const std::map<std::string, std::string>& form,
                                   const std::string& done, const ExchangeChange& change);
    WebReply ship(const OperatorSession& s, const std::map<std::string, std::string>& form);
    WebReply refund(const OperatorSession& s, const std::map<std::string, std::string>& form);
    WebReply setCheat(const OperatorSession& s, const std::map<std::string, std::string>& form);
    WebReply voidFrozenEggs(const OperatorSession& s, const std::map<std::string, std::string>& form);
    WebReply logout(const WebRequest& request, const OperatorSession& s);
    WebReply matchesView(const OperatorSession& s, const std::string& query, int status,
                         const std::string& error, const std::map<std::string, std::string>& form);
    WebReply createMatch(const OperatorSession& s, const std::map<std::string, std::string>& form);
    WebReply scheduleMatch(const OperatorSession& s, const std::map<std::string, std::string>& form);
    WebReply endMatch(const OperatorSession& s, const std::map<std::string, std::string>& form);
    // Saves the list with its audit row in one transaction, then gives it to the game; a store
    // failure throws before the game sees anything.
    void saveMatches(const OperatorSession& s, const char* action, const std::string& target, MatchList next,
                     const Json::Value& before, const Json::Value& after, int64_t now);
    WebReply oddsPage(const OperatorSession& s, const std::string& query, int status,
                      const std::string& error, const std::string& mode, const std::string& text);
    WebReply publishOdds(const OperatorSession& s, const std::map<std::string, std::string>& form);
    // The mode's model's figure, simulated once per model id; false with why when it cannot be had.
    bool figureOf(const std::string& mode, const Json::Value& model, RtpCheck& check, std::string& error);
    std::string page(const OperatorSession* s, const std::string& title, const std::string& content) const;
    WebReply messagePage(const OperatorSession& s, int status, const std::string& message,
                         const std::string& back);
    std::string when(int64_t t) const;

    // Seconds a login on the name from the peer must still wait (0: none).
    int64_t loginWait(const std::string& name, const std::string& peer, int64_t now);
    void loginFailed(const std::string& name, const std::string& peer, int64_t now);

    const ServiceConfig& config_;
    Store& store_;
    const Clock& clock_;
    GameService& game_;
    const ConsoleOptions options_;
    std::mutex noticesMutex_;
    std::mutex failuresMutex_;
    std::mutex picturesMutex_;
    struct Failures {
        size_t count = 0;
        int64_t last = 0;
    };
    std::map<std::string, Failures> failures_;  // "name\npeer" and "name" -> failures
    std::mutex matchesMutex_;  // one change of the match list at a time, each on the one before
    std::mutex oddsMutex_;     // one publish at a time
    std::mutex figuresMutex_;
    std::map<std::string, RtpCheck> figures_;  // "mode/id" -> its simulated figure
};

// The match list last saved in the console, handed to the game (at start-up, before serving).
void restoreMatches(Store& store, const ServiceConfig& config, GameService& game);
// The odds models last published in the console whose figure is still inside the config's band.
void restoreOdds(Store& store, const ServiceConfig& config, GameService& game);

// The notices last published in the console, handed to the game (at start-up, before serving).
void restoreNotices(Store& store, GameService& game);
// The prize and goods catalogue last saved in the console, handed to the game the same way; one
// that cannot be read leaves the config's (said on stderr).
void restoreCatalogue(Store& store, GameService& game);

// The text safe inside HTML element content and quoted attribute values.
std::string htmlEscape(std::string_view text);
// application/x-www-form-urlencoded (also a URL's query); a later repeat of a name wins.
std::map<std::string, std::string> parseForm(std::string_view text);

}  // namespace service
