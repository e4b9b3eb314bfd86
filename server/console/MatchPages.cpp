// The console's 比赛 page: the listed matches and their instances, the ranking of one, and the
// changes an operator makes: a new match, a new schedule for one not started, the end of a running
// one now. The list is saved as the store setting "matches" with the audit row, then handed to the
// game; a match keeps its id for good and a new one takes an id no match has had.
#include <json/json.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "server/console/Console.h"
#include "server/console/ConsoleForms.h"
#include "server/game/Request.h"
#include "server/ops/Log.h"

namespace service {

namespace {

// Ended matches stay in the list and count towards this.
constexpr size_t kMostMatches = 100;
constexpr size_t kMostPrizes = 20;
// 21474 × 100000 is 2147400000, which leaves 83647 below the int limit for the day number; 21475
// would already be past it.
constexpr int kLastMatchId = 21474;  // daily instance ids are id × 100000 + day and must stay an int
constexpr int64_t kLongestMatch = 366 * 86400;
// Below 2147483647, so readMatchForm can cast an accepted amount to int without loss.
constexpr int64_t kMostCoin = 2000000000;

// "YYYY-MM-DD HH:MM" or with ":SS"; false on anything else.
bool readMoment(const std::string& text, int64_t tz, int64_t& out) {
    // The length picks the form: "2030-06-01 20:00" has 16 characters and gets its seconds added
    // here.
    if (text.size() == 16) return parseDateTime(text + ":00", tz, out);
    return text.size() == 19 && parseDateTime(text, tz, out);
}

std::string clockText(int64_t secondsOfDay) {
    char text[8];
    // 73800 gives 73800 / 3600 = 20 and 1230 % 60 = 30, so "20:30"; seconds are dropped.
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(secondsOfDay / 3600),
                  static_cast<int>(secondsOfDay / 60 % 60));
    return text;
}

bool readCount(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
    // Twelve digits at most, so the sum below cannot overflow int64_t. Signs and spaces are
    // refused by the digit check, and out is written only on success.
    if (text.empty() || text.size() > 12) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// Whether any instance of the match has begun (the config's daily matches always have).
bool started(const MatchConfig& m, int64_t now, int64_t tz) {
    if (!m.daily) return now >= m.startAt;
    // INT64_MIN marks a daily match that was given no first day.
    if (m.firstDay == INT64_MIN) return true;
    const int64_t today = localDayNumber(now, tz);
    // With first day 100 and a start at 20:00, it is false on day 99 and on day 100 at 19:59, and
    // true from 20:00 that day on.
    return today > m.firstDay || (today == m.firstDay && now >= startOfLocalDay(today, tz) + m.startOfDay);
}

// The first day a daily match starting at that time of day still has ahead of it.
int64_t firstDayFrom(int64_t now, int64_t startOfDay, int64_t tz) {
    const int64_t today = localDayNumber(now, tz);
    // At the very second of today's start the answer is tomorrow, so a match just given this day
    // does not count as started.
    return now < startOfLocalDay(today, tz) + startOfDay ? today : today + 1;
}

// The schedule fields of the form into the match (its daily flag decides which); a refusal, or "".
std::string readSchedule(const std::map<std::string, std::string>& form, int64_t now, int64_t tz,
                         MatchConfig& m) {
    // m.daily must be set before the call. The times in m are written only once every check of the
    // branch has passed, so a refusal leaves the schedule as it was.
    const std::string start = field(form, "start"), end = field(form, "end");
    if (m.daily) {
        int64_t from = 0, to = 0;
        if (!parseClockTime(start, from) || !parseClockTime(end, to))
            return "每日比赛的开始和结束时间要写成 HH:MM";
        // Both times belong to one local day, so a match from 22:00 to 01:00 is refused.
        if (to <= from) return "每日比赛要在当天结束：结束时间要晚于开始时间";
        m.startOfDay = from;
        m.endOfDay = to;
        // Worked out anew at each save: moving the start to an hour already past today puts the
        // first instance off to tomorrow.
        m.firstDay = firstDayFrom(now, from, tz);
        return std::string();
    }
    int64_t from = 0, to = 0;
    if (!readMoment(start, tz, from)) return "开始时间要写成 YYYY-MM-DD HH:MM";
    if (!readMoment(end, tz, to)) return "结束时间要写成 YYYY-MM-DD HH:MM";
    if (to <= from) return "结束时间要晚于开始时间";
    // The form takes whole minutes, so the current minute is still allowed: at 20:00:30 a start of
    // 20:00 passes, at 20:01:00 it is refused.
    if (from + 60 <= now) return "开始时间不能早于现在";
    if (to - from > kLongestMatch) return "一场比赛最长 366 天";
    m.startAt = from;
    m.endAt = to;
    return std::string();
}

std::string textField(const std::map<std::string, std::string>& form, const char* name, size_t most,
                      bool lines, const char* label, std::string& out) {
    // The result is a refusal, or "" when the text is good; out receives the text in both cases.
    out = field(form, name);
    std::string checked = out;
    // Line breaks count as control characters, so where they are allowed they are taken out of a
    // copy before the check. The text kept in out still has them, and they count towards its
    // length.
    if (lines) std::erase_if(checked, [](char c) { return c == '\n' || c == '\r'; });
    if (hasControl(checked)) return std::string(label) + "里不能有控制字符";
    if (characters(out) > most) return std::string(label) + "最多 " + std::to_string(most) + " 字";
    return std::string();
}

// The prizes as the config writes them (a JSON array); a refusal, or "".
std::string readPrizes(const std::string& text, const Catalogue& catalogue, std::vector<MatchPrize>& out) {
    out.clear();
    // A blank box means a match without prizes, not an error.
    if (text.find_first_not_of(" \r\n\t") == std::string::npos) return std::string();
    Json::Value list;
    try {
        // The array is wrapped in an object so that it can go through parseBody and be taken out
        // by its key; text that does not parse ends in the catch below.
        list = parseBody("{\"prizes\":" + text + "}")["prizes"];
    } catch (const std::exception&) {
        return "奖励要写成 JSON 数组，例如 [{\"rank\":1,\"name\":\"冠军奖励\",\"amount\":500,\"type\":2}]";
    }
    if (!list.isArray()) return "奖励要写成 JSON 数组";
    if (list.size() > kMostPrizes) return "一场比赛最多 20 个奖励";
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& p = list[i];
        // Refusals count prizes from 1, as an operator would.
        const std::string which = "第 " + std::to_string(i + 1) + " 个奖励：";
        // Must come before the lookups by key, which JsonCpp allows only on objects and null.
        if (!p.isObject()) return which + "要是一个对象";
        MatchPrize prize;
        // The type is tested before the value is taken, as asInt throws on a wrong type and this
        // part is outside the try. A missing key reads as null and is refused here too.
        if (!p["rank"].isInt() || p["rank"].asInt() < 1 || p["rank"].asInt() > 100000)
            return which + "名次 rank 要是 1 到 100000 的整数";
        prize.rank = p["rank"].asInt();
        if (!p["name"].isString() || p["name"].asString().empty() || characters(p["name"].asString()) > 30 ||
            hasControl(p["name"].asString()))
            return which + "名称 name 要写 1 到 30 字";
        prize.name = p["name"].asString();
        if (!p["amount"].isInt64() || p["amount"].asInt64() < 1 || p["amount"].asInt64() > kMostCoin)
            return which + "数量 amount 要是 1 到 2000000000 的整数";
        prize.amount = p["amount"].asInt64();
        // Without a "type" the prize keeps MatchPrize's default, which then goes through the same
        // range check as a written one.
        if (p.isMember("type")) {
            if (!p["type"].isInt()) return which + "类型 type 要是 1、2、3、4 或 6";
            prize.type = p["type"].asInt();
        }
        if (prize.type < 1 || prize.type > 6 || prize.type == 5)
            return which + "类型 type 要是 1、2、3、4 或 6";
        if (p.isMember("goods_id") && !p["goods_id"].isInt()) return which + "goods_id 要是整数";
        // A missing goods_id is null, which JsonCpp turns into 0; the next check reads 0 as "no
        // goods".
        prize.goodsId = p["goods_id"].asInt();
        // Works both ways: type 4 without goods is refused, and so is type 2 with goods_id 7.
        if ((prize.type == 4) != (prize.goodsId != 0))
            return which + "物品奖励（类型 4）要写 goods_id，其他类型不写";
        if (prize.type == 4 && !catalogue.findGoods(prize.goodsId))
            return which + "没有编号为 " + std::to_string(prize.goodsId) + " 的物品";
        if (p.isMember("image")) {
            if (!p["image"].isString() || !pictureNameIsPlain(p["image"].asString()))
                return which + "图片 image 要是图片目录里的简单文件名";
            prize.image = p["image"].asString();
        }
        if (p.isMember("represent")) {
            if (!p["represent"].isString() || characters(p["represent"].asString()) > 60 ||
                hasControl(p["represent"].asString()))
                return which + "说明 represent 最多 60 字";
            prize.represent = p["represent"].asString();
        }
        // Compared with the prizes already accepted, so the later of two equal ranks is the one
        // named in the refusal.
        for (const MatchPrize& other : out)
            if (other.rank == prize.rank) return which + "名次 " + std::to_string(prize.rank) + " 重复了";
        out.push_back(prize);
    }
    return std::string();
}

// A new match out of the form; a refusal, or "". Its id is the caller's.
std::string readMatchForm(const std::map<std::string, std::string>& form, const ServiceConfig& config,
                          const Catalogue& catalogue, int64_t now, MatchConfig& m) {
    const int64_t tz = config.utcOffsetSeconds;
    // Text goes straight into m as it is read, so after a refusal m is half filled and must be
    // thrown away. The first fault found is the one reported.
    std::string why = textField(form, "name", 30, false, "比赛名称", m.name);
    if (!why.empty()) return why;
    // A name of nothing but spaces passes the length check, so it is caught here.
    if (m.name.find_first_not_of(' ') == std::string::npos) return "请填写比赛名称";
    const std::string schedule = field(form, "schedule");
    if (schedule != "fixed" && schedule != "daily") return "请选择比赛方式：固定时间或每日";
    // Has to be set before readSchedule, which chooses between HH:MM and full dates by it.
    m.daily = schedule == "daily";
    why = readSchedule(form, now, tz, m);
    if (!why.empty()) return why;
    int64_t coin = 0, firstCoin = 0;
    if (!readCount(field(form, "coin"), 0, kMostCoin, coin))
        return "报名费（金币）要写 0 到 2000000000 的整数";
    if (!readCount(field(form, "first_coin"), 0, kMostCoin, firstCoin))
        return "参赛比赛币要写 0 到 2000000000 的整数";
    m.coin = static_cast<int>(coin);
    m.firstCoin = static_cast<int>(firstCoin);
    // Each row ties a form field and its label to the member it fills.
    for (const auto& [name, label, out] : {std::tuple{"cost", "报名说明", &m.cost},
                                           {"reward", "奖励说明", &m.reward},
                                           {"prompt", "报名提示", &m.prompt}}) {
        why = textField(form, name, 100, false, label, *out);
        if (!why.empty()) return why;
    }
    why = textField(form, "show", 500, true, "比赛介绍", m.show);
    if (!why.empty()) return why;
    // A browser sends nothing for an unticked box, so anything but "1" means no props.
    m.props = field(form, "props") == "1";
    return readPrizes(field(form, "prizes"), catalogue, m.prizes);
}

// What the saved setting holds of a match: the loader's JSON and what the console adds.
Json::Value savedJson(const MatchConfig& m, int64_t tz) {
    Json::Value j = matchConfigJson(m, tz);
    // Left out when unset, so that a daily match without a first day is read back as one.
    if (m.firstDay != INT64_MIN) j["first_day"] = static_cast<Json::Int64>(m.firstDay);
    if (!m.endedAt.empty()) {
        j["ended_at"] = Json::Value(Json::objectValue);
        // Keyed by instance id, since one daily match has many instances. JSON keys are text;
        // restoreMatches turns them back into numbers.
        for (const auto& [id, at] : m.endedAt)
            j["ended_at"][std::to_string(id)] = static_cast<Json::Int64>(at);
    }
    return j;
}

int64_t savedNextId(const std::optional<std::string>& saved) {
    // 0 stands for "nothing known". Callers take the largest of this and the ids they can see, so
    // a missing or unreadable setting changes nothing there, and no exception gets out.
    if (!saved) return 0;
    try {
        const Json::Value v = parseBody(*saved);
        return v["next_id"].isInt64() ? v["next_id"].asInt64() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string scheduleText(const MatchConfig& m, int64_t tz) {
    if (m.daily) return "每日 " + clockText(m.startOfDay) + " - " + clockText(m.endOfDay);
    return formatMinute(m.startAt, tz) + " - " + formatMinute(m.endAt, tz);
}

std::string input(const char* name, const std::string& value, const char* placeholder, int size) {
    // Only the value is escaped. The name and the placeholder go in as given, so they must be
    // plain literals.
    return std::string("<input type=\"text\" id=\"") + name + "\" name=\"" + name + "\" value=\"" +
           htmlEscape(value) + "\" placeholder=\"" + placeholder + "\" size=\"" + std::to_string(size) +
           "\">";
}

}  // namespace

// Puts the saved list in place of the config's at start-up, all or nothing: each match is read and
// checked into a local list, and any fault throws to the catch below before the game has been
// given anything.
void restoreMatches(Store& store, const ServiceConfig& config, GameService& game) {
    std::optional<std::string> saved;
    std::shared_ptr<const Catalogue> catalogue;
    store.read([&](StoreTx& tx) {
        saved = tx.setting("matches");
        catalogue = game.catalogueIn(tx);  // goods prizes name the catalogue's goods, as when made
    });
    // Nothing was ever saved, so the game keeps the list it has.
    if (!saved) return;
    try {
        const Json::Value v = parseBody(*saved);
        if (!v["matches"].isArray()) throw std::runtime_error("no \"matches\" array");
        MatchList list;
        for (Json::ArrayIndex i = 0; i < v["matches"].size(); ++i) {
            const Json::Value& j = v["matches"][i];
            MatchConfig m = readMatchConfig(j, config.utcOffsetSeconds, "matches[" + std::to_string(i) + "]");
            if (j.isMember("first_day")) {
                if (!j["first_day"].isInt64()) throw std::runtime_error("first_day is not an integer");
                m.firstDay = j["first_day"].asInt64();
            }
            // A match without "ended_at" yields null here, which has no member names, so the loop
            // does not run.
            for (const std::string& id : j["ended_at"].getMemberNames()) {
                if (!j["ended_at"][id].isInt64()) throw std::runtime_error("ended_at holds a non-integer");
                // A key that is not a number makes stoll throw, which rejects the saved list like
                // the other faults.
                m.endedAt[std::stoll(id)] = j["ended_at"][id].asInt64();
            }
            // Ids must be unique, as the console finds a match to change by its id alone.
            for (const MatchConfig& other : list)
                if (other.id == m.id) throw std::runtime_error("duplicate id " + std::to_string(m.id));
            for (const MatchPrize& p : m.prizes)
                if (p.type == 4 && !catalogue->findGoods(p.goodsId))
                    throw std::runtime_error("a prize names goods that do not exist");
            list.push_back(std::move(m));
        }
        // The saved list is the list: a match added to the config since is not listed, as its id may
        // since have been given to a match made in the console.
        for (const MatchConfig& m : config.matches)
            if (std::none_of(list.begin(), list.end(),
                             [&](const MatchConfig& kept) { return kept.id == m.id; }))
                ops::logf(ops::LogLevel::warn,
                          "console: match %d of the config is not in the saved match list; not listed\n",
                          m.id);
        // Reached only when the whole list has been read.
        game.setMatches(std::move(list));
    } catch (const std::exception& e) {
        // The config's matches stay; the service still starts.
        ops::logf(ops::LogLevel::warn,
                  "console: the saved match list cannot be read (%s); the config's matches are listed\n",
                  e.what());
    }
}

WebReply Console::matchesPage(const OperatorSession& s, const std::string& query) {
    return matchesView(s, query, 200, "", {});
}

WebReply Console::matchesView(const OperatorSession& s, const std::string& query, int status,
                              const std::string& error, const std::map<std::string, std::string>& form) {
    // Draws the whole page for the plain view and for refused posts alike. A refused post passes
    // its status, its error and its form, whose values are put back into the inputs so the
    // operator need not type them again.
    const int64_t now = clock_.now();
    const int64_t tz = config_.utcOffsetSeconds;
    const std::shared_ptr<const MatchList> list = game_.matches();
    const std::vector<MatchInstance> matches = GameService::instancesAround(list, now, tz);
    const std::map<std::string, std::string> q = parseForm(query);
    const int64_t wanted = idOf(q, "id");
    // The match to reschedule comes from the edit link, or from the form when a new schedule was
    // just refused.
    const int64_t editing = idOf(q, "edit") > 0 ? idOf(q, "edit") : idOf(form, "id");
    struct Row {
        MatchInstance m;
        int64_t entrants = 0;
        bool settled = false;
    };
    std::vector<Row> rows;
    std::vector<RankRow> ranking;
    std::optional<MatchInstance> shown;
    // Looked up by id in the full list, not among the instances of the table, so a ranking can be
    // opened for an instance the table does not show.
    if (wanted > 0) shown = GameService::instanceOf(list, wanted, tz);
    store_.read([&](StoreTx& tx) {
        for (const MatchInstance& m : matches)
            rows.push_back(Row{m, tx.matchEntrants(m.id), tx.matchSettled(m.id)});
        // One row more than a page is asked for, 51 in place of 50; page 3 starts after the first
        // 100.
        if (shown) ranking = tx.matchRanking(shown->id, kPageRows + 1, (pageOf(q) - 1) * kPageRows);
    });
    const bool moreRanks = static_cast<int64_t>(ranking.size()) > kPageRows;
    // The extra row only tells that a next page exists and is not shown.
    if (moreRanks) ranking.pop_back();
    const std::string done = field(q, "done");
    std::string content = "<h2>比赛</h2>";
    if (done == "created") content += "<div class=\"msg\">比赛已创建，玩家下次同步时看到</div>";
    if (done == "scheduled") content += "<div class=\"msg\">比赛时间已修改</div>";
    if (done == "ended") content += "<div class=\"msg\">比赛已结束，奖励已按排名发放</div>";
    if (!error.empty()) content += "<div class=\"error\" id=\"error\">" + htmlEscape(error) + "</div>";

    content +=
        "<h3>进行与排名</h3><table id=\"matches\"><tr><th>编号</th><th>名称</th><th>开始</th><th>结束</th>"
        "<th>状态</th><th>参赛人数</th><th></th></tr>";
    for (const Row& r : rows) {
        // The start belongs to the match and the end does not. endMatch tests the same bounds, so
        // the button is offered just when the action would be accepted.
        const bool running = now >= r.m.startAt && now < r.m.endAt;
        const char* state = now < r.m.startAt ? "未开始"
                            : running         ? "进行中"
                            : r.settled       ? "已结算"
                                              : "已结束";
        const std::string id = std::to_string(r.m.id);
        content += "<tr><td>" + id + "</td><td>" + htmlEscape(r.m.config->name) + "</td><td>" +
                   when(r.m.startAt) + "</td><td>" + when(r.m.endAt) + "</td><td>" + state + "</td><td>" +
                   std::to_string(r.entrants) + "</td><td><a class=\"link\" id=\"rank-" + id +
                   "\" href=\"/console/matches?id=" + id + "\">排名</a>";
        if (running)
            content +=
                " <form class=\"inline\" method=\"post\" action=\"/console/matches/end\" data-confirm=\"" +
                htmlEscape("确定现在结束「" + r.m.config->name + "」吗？奖励按此刻的排名发放。") + "\">" +
                hidden("csrf", s.csrf) + hidden("id", id) +
                "<button type=\"submit\" class=\"danger\" id=\"end-" + id + "\">立即结束</button></form>";
        content += "</td></tr>";
    }
    content += "</table>";
    if (wanted > 0 && !shown) {
        content += "<p class=\"error\">没有这场比赛</p>";
    } else if (shown) {
        content += "<h3>" + htmlEscape(shown->config->name) + "（" + std::to_string(shown->id) +
                   "）排名</h3><table id=\"ranking\"><tr><th>名次</th><th>账号</th><th>分数</th></tr>";
        // Ranks go on across pages: page 2 starts at 51.
        const int64_t first = (pageOf(q) - 1) * kPageRows + 1;
        for (size_t i = 0; i < ranking.size(); ++i)
            content += "<tr><td>" + std::to_string(first + static_cast<int64_t>(i)) + "</td><td>" +
                       htmlEscape(ranking[i].name) + "</td><td>" + std::to_string(ranking[i].score) +
                       "</td></tr>";
        content += "</table>";
        // An empty later page only means the list ended before it, so the note is kept to the
        // first page.
        if (ranking.empty() && first == 1) content += "<p class=\"muted\">还没有人参赛</p>";
        content += pageLinks("/console/matches?id=" + std::to_string(shown->id) + "&", pageOf(q), moreRanks);
    }

    content +=
        "<h3>比赛设置</h3><table id=\"settings\"><tr><th>编号</th><th>名称</th><th>时间</th><th>报名费</th>"
        "<th>比赛币</th><th>奖励</th><th></th></tr>";
    // Points into *list, which the shared pointer above keeps alive while the page is built.
    const MatchConfig* edited = nullptr;
    for (const MatchConfig& m : *list) {
        std::string prizes;
        for (const MatchPrize& p : m.prizes)
            prizes += "第" + std::to_string(p.rank) + "名 " + htmlEscape(p.name) + " ×" +
                      std::to_string(p.amount) + "<br>";
        if (prizes.empty()) prizes = "无";
        const bool open = !started(m, now, tz);
        // A match that has started gets no form even when its id is in the query, in keeping with
        // the refusal in scheduleMatch.
        if (open && m.id == editing) edited = &m;
        content +=
            "<tr id=\"match-" + std::to_string(m.id) + "\"><td>" + std::to_string(m.id) + "</td><td>" +
            htmlEscape(m.name) + "</td><td>" + scheduleText(m, tz) + "</td><td>" + std::to_string(m.coin) +
            "</td><td>" + std::to_string(m.firstCoin) + "</td><td>" + prizes + "</td><td>" +
            (open ? "<a class=\"link\" id=\"edit-" + std::to_string(m.id) +
                        "\" href=\"/console/matches?edit=" + std::to_string(m.id) + "#schedule\">修改时间</a>"
                  : std::string("<span class=\"muted\">已开始</span>")) +
            "</td></tr>";
    }
    content += "</table>";

    if (edited) {
        // Typed values are put back only if the refused form was for this match; otherwise the
        // inputs show its current schedule.
        const bool mine = idOf(form, "id") == edited->id;
        const std::string start = mine            ? field(form, "start")
                                  : edited->daily ? clockText(edited->startOfDay)
                                                  : formatMinute(edited->startAt, tz);
        const std::string end = mine            ? field(form, "end")
                                : edited->daily ? clockText(edited->endOfDay)
                                                : formatMinute(edited->endAt, tz);
        const char* format = edited->daily ? "HH:MM" : "YYYY-MM-DD HH:MM";
        content += "<h3 id=\"schedule\">修改「" + htmlEscape(edited->name) +
                   "」的时间</h3>"
                   "<form method=\"post\" action=\"/console/matches/schedule\" id=\"schedule-form\">" +
                   hidden("csrf", s.csrf) + hidden("id", std::to_string(edited->id)) + "<p>开始 " +
                   input("start", start, format, 18) + " 结束 " + input("end", end, format, 18) +
                   " <button type=\"submit\" id=\"save-schedule\">保存时间</button></p><p class=\"muted\">" +
                   (edited->daily ? "每日比赛：每天的开始和结束时间，须在当天结束。"
                                  : "固定时间：开始不能早于现在，最长 366 天。") +
                   "只有还没开始的比赛能改时间；比赛编号不变。</p></form>";
    }

    // A refused create has no id and a refused schedule has one. This keeps the start and end
    // typed for an existing match out of the form for a new one.
    const bool creating = !form.empty() && !form.count("id");
    auto value = [&](const char* name, const std::string& dflt) {
        // After a refused create the default is not used even for an empty field, so a box the
        // operator unticked or a text they cleared stays that way.
        return creating ? field(form, name) : dflt;
    };
    const std::string schedule = value("schedule", "fixed");
    content +=
        "<h3 id=\"create\">新建比赛</h3><form method=\"post\" action=\"/console/matches/create\" "
        "id=\"create-form\">" +
        hidden("csrf", s.csrf) + "<table class=\"form\"><tr><th>名称</th><td>" +
        input("name", value("name", ""), "最多 30 字", 30) +
        "</td></tr><tr><th>方式</th><td><label><input type=\"radio\" name=\"schedule\" value=\"fixed\"" +
        (schedule != "daily" ? " checked" : "") +
        "> 固定时间（YYYY-MM-DD HH:MM）</label> <label><input type=\"radio\" name=\"schedule\" "
        "value=\"daily\"" +
        (schedule == "daily" ? " checked" : "") + "> 每日（HH:MM）</label></td></tr><tr><th>开始</th><td>" +
        input("start", value("start", ""), "2030-06-01 20:00 或 20:00", 22) +
        "</td></tr><tr><th>结束</th><td>" + input("end", value("end", ""), "2030-06-01 22:00 或 22:00", 22) +
        "</td></tr><tr><th>报名费（金币）</th><td>" + input("coin", value("coin", "0"), "0", 12) +
        "</td></tr><tr><th>参赛比赛币</th><td>" +
        input("first_coin", value("first_coin", "1000"), "1000", 12) + "</td></tr><tr><th>报名说明</th><td>" +
        input("cost", value("cost", ""), "报名费：100金币", 40) + "</td></tr><tr><th>奖励说明</th><td>" +
        input("reward", value("reward", ""), "奖励：前三名获得彩蛋", 40) +
        "</td></tr><tr><th>报名提示</th><td>" + input("prompt", value("prompt", ""), "确定参加吗？", 40) +
        "</td></tr><tr><th>比赛介绍</th><td><textarea id=\"show\" name=\"show\" rows=\"3\" cols=\"60\">" +
        htmlEscape(value("show", "")) +
        "</textarea></td></tr><tr><th>道具</th><td><label><input "
        "type=\"checkbox\" name=\"props\" value=\"1\"" +
        (value("props", "1") == "1" ? " checked" : "") +
        "> 比赛中可以使用炸灯道具</label></td></tr><tr><th>奖励</th><td><textarea id=\"prizes\" "
        "name=\"prizes\" rows=\"4\" cols=\"60\">" +
        htmlEscape(value("prizes", "[{\"rank\": 1, \"name\": \"冠军奖励\", \"amount\": 500, \"type\": 2}]")) +
        "</textarea><p class=\"muted\">JSON 数组：rank 名次，name 名称，amount 数量，type 1 金币、2 彩蛋、3 "
        "比赛币、4 物品（写 goods_id）、6 彩票。</p></td></tr></table><p><button type=\"submit\" "
        "id=\"create-match\">创建比赛</button></p></form>";
    WebReply r;
    // An unknown instance turns a plain 200 into 404; the status of a refused post is kept.
    r.status = wanted > 0 && !shown && status == 200 ? 404 : status;
    r.body = page(&s, "比赛", content);
    return r;
}

// Callers hold matchesMutex_ from reading the list until this returns. Without it, two operators
// saving at once would each start from the same list and the later save would drop the earlier
// change.
void Console::saveMatches(const OperatorSession& s, const char* action, const std::string& target,
                          MatchList next, const Json::Value& before, const Json::Value& after, int64_t now) {
    const int64_t tz = config_.utcOffsetSeconds;
    // The next free id only grows: it is the largest of what the config, the new list and the
    // saved setting call for. With ids up to 7 and a saved next_id of 12, it stays 12.
    int64_t nextId = 1;
    for (const MatchConfig& m : config_.matches) nextId = std::max<int64_t>(nextId, m.id + 1);
    for (const MatchConfig& m : next) nextId = std::max<int64_t>(nextId, m.id + 1);
    store_.write([&](StoreTx& tx) {
        Json::Value saved(Json::objectValue);
        saved["next_id"] = static_cast<Json::Int64>(std::max(nextId, savedNextId(tx.setting("matches"))));
        saved["matches"] = Json::Value(Json::arrayValue);
        for (const MatchConfig& m : next) saved["matches"].append(savedJson(m, tz));
        // The list and its audit row are written in one transaction, so neither is stored without
        // the other.
        tx.saveSetting("matches", compactJson(saved), now);
        tx.addAudit(
            AuditEntry{0, s.operatorName, now, action, target, compactJson(before), compactJson(after)});
    });
    // Comes after the write: if the store throws, the game goes on with the old list and does not
    // run one that was never saved.
    game_.setMatches(std::move(next));
}

WebReply Console::createMatch(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    const int64_t now = clock_.now();
    const int64_t tz = config_.utcOffsetSeconds;
    MatchConfig m;
    // The goods the game offers are the catalogue's: a saved one keeps goods the config has since dropped.
    std::shared_ptr<const Catalogue> catalogue;
    store_.read([&](StoreTx& tx) { catalogue = game_.catalogueIn(tx); });
    // The form is checked before the lock is taken, as this needs nothing from the match list.
    const std::string why = readMatchForm(form, config_, *catalogue, now, m);
    if (!why.empty()) return matchesView(s, "", 400, why, form);
    // Held to the end of the method. matchesView is also called under it for refusals, so that
    // must not lock this mutex itself, which is not recursive.
    std::lock_guard<std::mutex> lock(matchesMutex_);
    // A copy to work on; the game's own list is shared and const.
    MatchList next = *game_.matches();
    if (next.size() >= kMostMatches) return matchesView(s, "", 400, "比赛最多 100 场", form);
    // Never an id a match has had: an old id may still name entries, rankings and grants.
    int64_t id = 1;
    // The config's matches count even when they are not in the current list. With config ids up to
    // 3, listed ids up to 5 and a saved next_id of 9, the new match gets 9.
    for (const MatchConfig& other : config_.matches) id = std::max<int64_t>(id, other.id + 1);
    for (const MatchConfig& other : next) id = std::max<int64_t>(id, other.id + 1);
    std::optional<std::string> saved;
    store_.read([&](StoreTx& tx) { saved = tx.setting("matches"); });
    id = std::max(id, savedNextId(saved));
    // Checked while id is still 64 bits wide, before the cast to int.
    if (id > kLastMatchId) return matchesView(s, "", 400, "比赛编号已用完", form);
    m.id = static_cast<int>(id);
    try {
        // What the saved list is read back with at start-up must take it.
        readMatchConfig(matchConfigJson(m, tz), tz, "match");
    } catch (const ConfigError& e) {
        return matchesView(s, "", 400, std::string("比赛设置不对：") + e.what(), form);
    }
    // Copied, not moved, since m is still needed for the audit row.
    next.push_back(m);
    saveMatches(s, "match.create", "match:" + std::to_string(m.id), std::move(next),
                Json::Value(Json::objectValue), savedJson(m, tz), now);
    return redirect("/console/matches?done=created");
}

WebReply Console::scheduleMatch(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    const int64_t now = clock_.now();
    const int64_t tz = config_.utcOffsetSeconds;
    const int64_t id = idOf(form, "id");
    std::lock_guard<std::mutex> lock(matchesMutex_);
    // Read under the lock, so the started check and the change both apply to the latest list.
    MatchList next = *game_.matches();
    auto it = std::find_if(next.begin(), next.end(), [&](const MatchConfig& m) { return m.id == id; });
    if (it == next.end()) return matchesView(s, "", 404, "没有这场比赛", {});
    if (started(*it, now, tz)) return matchesView(s, "", 409, "比赛已经开始，不能再改时间", {});
    // Taken before the change, for the audit row's "before" side.
    const Json::Value before = savedJson(*it, tz);
    // The new schedule is read into a copy, and the entry in next is replaced only once it has
    // been accepted.
    MatchConfig changed = *it;
    const std::string why = readSchedule(form, now, tz, changed);
    if (!why.empty()) return matchesView(s, "", 400, why, form);
    *it = changed;
    saveMatches(s, "match.schedule", "match:" + std::to_string(id), std::move(next), before,
                savedJson(changed, tz), now);
    return redirect("/console/matches?done=scheduled");
}

WebReply Console::endMatch(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    const int64_t now = clock_.now();
    const int64_t tz = config_.utcOffsetSeconds;
    // This is an instance id, not a match id: for daily match 3 it is 300000 plus the day number,
    // and instanceOf finds the match behind it.
    const int64_t id = idOf(form, "id");
    std::lock_guard<std::mutex> lock(matchesMutex_);
    const std::shared_ptr<const MatchList> list = game_.matches();
    const std::optional<MatchInstance> instance = GameService::instanceOf(list, id, tz);
    if (!instance) return matchesView(s, "", 404, "没有这场比赛", {});
    // An instance that is over is refused as well, so a second click cannot move its end.
    if (now < instance->startAt || now >= instance->endAt)
        return matchesView(s, "", 409, "这场比赛没有在进行，不能结束", {});
    MatchList next = *list;
    // No check for end() is needed: the instance was found in *list, and next is a copy of that
    // list.
    auto it = std::find_if(next.begin(), next.end(),
                           [&](const MatchConfig& m) { return m.id == instance->config->id; });
    Json::Value before(Json::objectValue), after(Json::objectValue);
    before["instance"] = static_cast<Json::Int64>(id);
    // Noted from the instance found earlier, so it is the end that applied before this change.
    before["end"] = formatDateTime(instance->endAt, tz);
    // The schedule itself stays as it was: the instance just ends now.
    it->endedAt[id] = now;
    after["instance"] = static_cast<Json::Int64>(id);
    after["end"] = formatDateTime(now, tz);
    // The game must have the new end before the settling below, which would otherwise still see
    // the match as running.
    saveMatches(s, "match.end", "match:" + std::to_string(id), std::move(next), before, after, now);
    // Its prizes go out now, as they would at the next sync; settling twice pays nothing more.
    game_.settleMatchesNow();
    return redirect("/console/matches?done=ended");
}

}  // namespace service
