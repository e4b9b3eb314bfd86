// The player page's round history (the account's last pool rounds and reports) and its CSV export,
// for an operator answering "the light stopped on the bar and I was not paid".
#include <string>
#include <vector>

#include "server/console/Console.h"
#include "server/console/ConsoleForms.h"
#include "server/console/HistoryCsv.h"
#include "server/game/PoolGuard.h"
#include "server/game/Rules.h"

namespace service {

namespace {

// Indexed by symbol number: the position of a unit in the stakes text, and half of a lamp's kind.
// The order must follow both.
constexpr const char* kSymbolNames[kSymbolCount] = {"苹果", "橙子", "柠檬", "铃铛",
                                                    "西瓜", "星星", "77",   "BAR"};

// "苹果 3、BAR 1": the staked symbols only.
std::string stakesText(const std::string& stakes) {
    std::vector<int> units;
    // Text that is not exactly one unit per symbol is shown as stored, escaped, so an odd record
    // can still be seen on the page.
    if (!parseIntList(stakes, 0, 99, units) || units.size() != kSymbolCount) return htmlEscape(stakes);
    std::string out;
    for (int f = 0; f < kSymbolCount; ++f) {
        // "3,0,0,0,0,0,0,1" skips the six zeros and leaves the first and last symbols. When
        // nothing was staked the result is "-".
        if (units[f] == 0) continue;
        if (!out.empty()) out += "、";
        out += std::string(kSymbolNames[f]) + " " + std::to_string(units[f]);
    }
    return out.empty() ? "-" : out;
}

// "0 大苹果、16 LUCKY": each lit lamp with what it shows.
std::string lampsText(const std::string& lamps) {
    std::vector<int> lit;
    if (!parseIntList(lamps, 0, kLampCount - 1, lit)) return htmlEscape(lamps);
    std::string out;
    for (int lamp : lit) {
        // Kinds go in pairs per symbol, the even one big and the odd one small. Kind 5 gives 5 / 2
        // = 2, the small 柠檬; with eight symbols, kinds from 16 up are LUCKY.
        const int kind = lampKind(lamp);
        if (!out.empty()) out += "、";
        out += std::to_string(lamp) + " ";
        out += kind >= 2 * kSymbolCount ? std::string("LUCKY")
                                        : std::string(kind % 2 == 0 ? "大" : "小") + kSymbolNames[kind / 2];
    }
    return out.empty() ? "-" : out;
}

// The run as the lamps show it.
std::string runText(const std::string& lamps) {
    std::vector<int> lit;
    // Lamps that do not parse have no run to name; lampsText shows their raw text in the column
    // beside it.
    if (!parseIntList(lamps, 0, kLampCount - 1, lit)) return "-";
    const std::string shape = runShape(lit);
    // The keys must match the words runShape returns, letter for letter; a shape missing from this
    // table is shown as "-".
    static const std::pair<const char*, const char*> kNames[] = {
        {"none", "无灯"},          {"single", "单灯"},     {"train", "开火车"},      {"big three", "大三元"},
        {"small three", "小三元"}, {"big four", "大四喜"}, {"small four", "小四喜"},
    };
    for (const auto& [name, text] : kNames)
        if (shape == name) return text;
    return "-";
}

// "big:15:won:200;small:4:lost:400" as "押大 15 赢 200；押小 4 输 400".
std::string guessesText(const std::string& guesses) {
    if (guesses.empty()) return "-";
    std::string out;
    size_t start = 0;
    // Running up to and including the size lets the last entry through, which has no ";" after it;
    // start then becomes size + 1 and ends the loop.
    while (start <= guesses.size()) {
        size_t end = guesses.find(';', start);
        if (end == std::string::npos) end = guesses.size();
        const std::string entry = guesses.substr(start, end - start);
        std::vector<std::string> p;
        // The same walk over ":", which keeps empty parts: "big:15:won:" still gives four, the
        // last one empty.
        for (size_t s = 0, e; s <= entry.size(); s = e + 1) {
            e = entry.find(':', s);
            if (e == std::string::npos) e = entry.size();
            p.push_back(entry.substr(s, e - s));
        }
        if (!out.empty()) out += "；";
        // An entry without exactly four parts is shown whole instead of being dropped. In a whole
        // one, a first part other than "big" reads as small and a third other than "won" as lost.
        if (p.size() == 4)
            out += std::string(p[0] == "big" ? "押大" : "押小") + " " + htmlEscape(p[1]) + " " +
                   (p[2] == "won" ? "赢 " : "输 ") + htmlEscape(p[3]);
        else
            out += htmlEscape(entry);
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string Console::historyTables(const std::vector<PoolRoundRecord>& rounds,
                                   const std::vector<ReportRecord>& reports) const {
    // The stakes, lamps and guesses helpers return text that is already escaped, so their results
    // go into the cells as they are; escaping them again would show the entities.
    std::string content =
        "<h3>奖池战绩（最近 " + std::to_string(rounds.size()) +
        " 局）</h3><table "
        "id=\"pool-rounds\"><tr><th>局</th><th>时间</th><th>押注</th><th>倍率</th><th>类型</th><th>亮灯</"
        "th><th>赢得彩蛋</th><th>比大小</th><th>彩券</th><th>彩蛋</th></tr>";
    for (const PoolRoundRecord& r : rounds)
        content += "<tr><td>" + std::to_string(r.number) + "</td><td>" + when(r.at) + "</td><td>" +
                   stakesText(r.stakes) + "</td><td>" + std::to_string(r.ratio) + "</td><td>" +
                   runText(r.lamps) + "</td><td>" + lampsText(r.lamps) + "</td><td>" + std::to_string(r.win) +
                   "</td><td>" + guessesText(r.guesses) + "</td><td>" + std::to_string(r.ticketsBefore) +
                   " → " + std::to_string(r.ticketsAfter) + "</td><td>" + std::to_string(r.eggsBefore) +
                   " → " + std::to_string(r.eggsAfter) + "</td></tr>";
    content += "</table><h3>上报历史（最近 " + std::to_string(reports.size()) +
               " 次）</h3><table "
               "id=\"reports\"><tr><th>时间</th><th>模式</th><th>金币</th><th>当日押注</th><th>当日赢得"
               "/比赛积分</th><th>结果</th></tr>";
    for (const ReportRecord& r : reports)
        content += "<tr><td>" + when(r.at) + "</td><td>" +
                   (r.mode == "match" ? "比赛 " + std::to_string(r.matchId) : std::string("经典")) +
                   "</td><td>" + std::to_string(r.coin) + "</td><td>" + std::to_string(r.bet) + "</td><td>" +
                   std::to_string(r.earn) + "</td><td>" + (r.taken ? "接受" : "<b>拒绝（标记作弊）</b>") +
                   "</td></tr>";
    return content + "</table>";
}

WebReply Console::historyExport(const OperatorSession& s, const std::string& query) {
    const std::string look = field(parseForm(query), "q");
    std::optional<Account> a;
    std::vector<PoolRoundRecord> rounds;
    std::vector<ReportRecord> reports;
    const int64_t now = clock_.now();
    // Players' data leaving the console: the export is audited like a change.
    store_.write([&](StoreTx& tx) {
        // The search text is tried as an account name first and as a device second, so a name wins
        // when both would match.
        a = tx.accountBySysAccount(look);
        if (!a) a = tx.accountByDevice(look);
        // Leaves before the audit row is added: a search that finds nobody exports nothing and
        // records nothing.
        if (!a) return;
        // Read in the same transaction that writes the audit row, so the counts recorded there are
        // those of the rows exported.
        rounds = tx.poolRounds(a->id, config_.historyPoolRounds);
        reports = tx.reports(a->id, 2 * config_.historyReports);
        tx.addAudit(AuditEntry{0, s.operatorName, now, "player.history.export", "account:" + a->sysAccount,
                               "",
                               "{\"rounds\":" + std::to_string(rounds.size()) +
                                   ",\"reports\":" + std::to_string(reports.size()) + "}"});
    });
    // The account is still unset when the transaction found none.
    if (!a) return messagePage(s, 404, "没有这个账号", "/console/players");
    WebReply r;
    r.contentType = "text/csv; charset=utf-8";
    // Only ASCII letters and digits reach the file name, so no quote or line break from an account
    // name can end up in the header: "ab-12" becomes "ab12-history.csv".
    std::string name;
    for (char c : a->sysAccount)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "-history.csv\"");
    r.body = historyCsv(rounds, reports, config_.utcOffsetSeconds);
    return r;
}

}  // namespace service
