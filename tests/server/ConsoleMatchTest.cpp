// The console's match changes over real HTTP: a created match is in the next GetMatchList under an
// id no match has had, a running match ended now pays its prizes once (a second end or a later
// settling pays nothing more), schedules are checked and refused ones change nothing, every change
// needs the session's token and leaves an audit row, and a restarted service (in-process and the
// binary) keeps the list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

#include "server/game/Clock.h"
#include "tests/server/ConsoleHarness.h"
#include "tests/server/ServiceProcess.h"

using namespace servicetest;

namespace {

// Times here are Unix seconds. kNoon is 2030-06-01 12:00 in the tests' UTC+8 zone, so kNoon + 8 *
// kHour is 20:00 that day.
constexpr int64_t kHour = 3600;

// Match id -> card in the device's list.
std::map<int64_t, Json::Value> listFor(TestService& svc, const std::string& device) {
    const Answer a = svc.post("GetMatchList", infoOf(device));
    EXPECT_EQ(a.status, 200);
    // Looking up an absent id with [] later inserts a null value, so the field check that follows
    // fails instead of throwing.
    std::map<int64_t, Json::Value> out;
    for (const Json::Value& m : a.body()["match"]) out[m["id"].asInt64()] = m;
    return out;
}

std::vector<service::Grant> grantsOf(ConsoleService& c, const std::string& device) {
    std::vector<service::Grant> out;
    // The device must have an account by now, since the lookup is dereferenced; the tests see to
    // that by reporting a score first.
    c.svc.inspect([&](service::StoreTx& tx) { out = tx.openGrants(tx.accountByDevice(device)->id, 1000); });
    return out;
}

size_t auditRowsOf(ConsoleService& c, const std::string& action) {
    size_t n = 0;
    for (const service::AuditEntry& e : c.audit())
        if (e.action == action) ++n;
    return n;
}

// Gives the minute format that the console's form takes for a fixed match: kNoon + 60 becomes
// "2030-06-01 12:01". Seconds are dropped.
std::string local(int64_t t) {
    return service::formatMinute(t, 8 * kHour);
}

// The defaults form a valid match except for start and end, which are empty until a test sets
// them. Numbers are kept as text so that a case can send something that is no number. The first
// prize names no type, the second has type 6.
struct MatchForm {
    std::string name = "周末大奖赛", schedule = "fixed", start, end, coin = "200", firstCoin = "2000";
    std::string prizes =
        "[{\"rank\":1,\"name\":\"冠军奖励\",\"amount\":800},{\"rank\":2,\"name\":\"亚军奖励\","
        "\"amount\":300,\"type\":6}]";
};

// Fields that no test varies are fixed here. The line break in "show" must survive the encoding
// and the store, as the created card is compared with it.
std::string createForm(const std::string& csrf, const MatchForm& m) {
    return formOf({{"csrf", csrf},
                   {"name", m.name},
                   {"schedule", m.schedule},
                   {"start", m.start},
                   {"end", m.end},
                   {"coin", m.coin},
                   {"first_coin", m.firstCoin},
                   {"cost", "报名费：200金币"},
                   {"reward", "奖励：冠军800彩蛋"},
                   {"prompt", "确定参加吗？"},
                   {"show", "周末开放。\n按赢得的比赛币排名。"},
                   {"props", "1"},
                   {"prizes", m.prizes}});
}

}  // namespace

// Follows a fixed and a daily match from the form to the player's list, the audit log and the
// console's own page.
TEST(ConsoleMatchEdit, ACreatedMatchIsInTheNextMatchListUnderANewIdWithItsTexts) {
    ConsoleService c;
    c.svc.clock.set(kNoon + 60);
    const std::string cookie = c.login();
    const std::string csrf = csrfOf(c.get("/console/matches", cookie).body);
    MatchForm m;
    // A start in the current minute is accepted; only an earlier one is refused. The match is
    // therefore running as soon as it is created.
    m.start = local(kNoon + 60);
    m.end = local(kNoon + 2 * kHour);
    const WebAnswer made = c.postForm("/console/matches/create", createForm(csrf, m), cookie);
    ASSERT_EQ(made.status, 303) << made.body;
    EXPECT_EQ(made.location, "/console/matches?done=created");

    // Ids 7 and 3 are the config's: the new match is 8.
    std::map<int64_t, Json::Value> list = listFor(c.svc, "p1");
    ASSERT_EQ(list.count(8), 1u);
    const Json::Value card = list[8];
    EXPECT_EQ(card["name"], "周末大奖赛");
    // Type 2 marks a running match that this device has not entered yet. The report below turns it
    // into 1 for p1.
    EXPECT_EQ(card["type"], 2);
    EXPECT_EQ(card["coin"], 200);
    EXPECT_EQ(card["first_coin"], 2000);
    EXPECT_EQ(card["start"], "开始：2030-06-01 12:01");
    EXPECT_EQ(card["end"], "结束：2030-06-01 14:00");
    EXPECT_EQ(card["show"], "周末开放。\n按赢得的比赛币排名。");
    EXPECT_TRUE(card["props"].asBool());
    // The last argument is the score. The report enters p1 into the match, which changes the type
    // on its card.
    ASSERT_EQ(c.svc.post("GetGameTaskMatch", matchReport("p1", 8, 2000, 10)).status, 200);
    EXPECT_EQ(listFor(c.svc, "p1")[8]["type"], 1);

    // A daily match opens at its time of day, under ids of its own per day.
    MatchForm daily;
    daily.name = "午夜赛";
    daily.schedule = "daily";
    daily.start = "23:00";
    daily.end = "23:30";
    ASSERT_EQ(c.postForm("/console/matches/create", createForm(csrf, daily), cookie).status, 303);
    // A daily match's instance id is the match id times 100000 plus the day number, here 903804.
    // At 12:01 the 23:00 opening is still ahead, so the card must be absent.
    EXPECT_EQ(listFor(c.svc, "p1").count(9 * 100000 + 3804), 0u);  // 2030-06-01 is day 3804 after 2020-01-01
    // 12:00 plus eleven hours and a minute is 23:01, inside the half hour the match is open. Match
    // 8, which ended at 14:00, is long over.
    c.svc.clock.set(kNoon + 11 * kHour + 60);
    EXPECT_EQ(listFor(c.svc, "p1")[9 * 100000 + 3804]["name"], "午夜赛");

    std::vector<service::AuditEntry> log = c.audit();
    // Match 8 ended by then; its settlement's row is the service's, not an operator's.
    std::erase_if(log, [](const service::AuditEntry& e) { return e.action == "match.settle"; });
    // The rows are indexed below, so too short a log has to stop the test here.
    ASSERT_GE(log.size(), 2u);
    // Row 0 is the later creation, match 9, and row 1 is match 8. A created match has no earlier
    // state, so its "before" is an empty object.
    EXPECT_EQ(log[1].action, "match.create");
    EXPECT_EQ(log[1].target, "match:8");
    EXPECT_EQ(log[1].before, "{}");
    EXPECT_NE(log[1].after.find("\"name\":\"周末大奖赛\""), std::string::npos);
    // The audit target names the daily match itself, 9, and not one of its day instances such as
    // 903804.
    EXPECT_EQ(log[0].target, "match:9");
    const std::string page = c.get("/console/matches", cookie).body;
    // The page prints a fixed match with full dates and a daily one with 每日 and its times of day
    // only.
    EXPECT_NE(page.find("<td>周末大奖赛</td><td>2030-06-01 12:01 - 2030-06-01 14:00</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td>午夜赛</td><td>每日 23:00 - 23:30</td>"), std::string::npos);
}

// Ends match 7 ahead of time, then gives the service several chances to pay it again.
TEST(ConsoleMatchEdit, EndingARunningMatchPaysItsPrizesOnceAndFreezesItsRanking) {
    ConsoleService c;
    c.svc.clock.set(kNoon + 60);
    const std::string cookie = c.login();
    // Scores of 300, 50 and 10 put m1, m2 and m3 on ranks 1, 2 and 3, while the config's match has
    // prizes for two ranks only. That leaves m3 as the player who must get nothing.
    ASSERT_EQ(c.svc.post("GetGameTaskMatch", matchReport("m1", 7, 1000, 300)).status, 200);
    ASSERT_EQ(c.svc.post("GetGameTaskMatch", matchReport("m2", 7, 1000, 50)).status, 200);
    ASSERT_EQ(c.svc.post("GetGameTaskMatch", matchReport("m3", 7, 1000, 10)).status, 200);
    // 600 seconds after noon is 12:10, well before the scheduled end at 13:00. This moment becomes
    // the match's end.
    c.svc.clock.set(kNoon + 600);
    const std::string csrf = csrfOf(c.get("/console/matches", cookie).body);
    const WebAnswer ended = c.postForm("/console/matches/end", formOf({{"csrf", csrf}, {"id", "7"}}), cookie);
    ASSERT_EQ(ended.status, 303) << ended.body;

    // Paid at once, by the config's prizes for ranks 1 and 2, and to nobody else.
    std::vector<service::Grant> first = grantsOf(c, "m1"), second = grantsOf(c, "m2");
    // No list or claim request has been made since the end, so the grant found here was written by
    // ending the match itself.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].amount, 50);
    EXPECT_EQ(first[0].matchId, 7);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].amount, 20);
    EXPECT_TRUE(grantsOf(c, "m3").empty());
    // Type 3 marks an ended match, and the card shows the real end, 12:10, instead of the
    // scheduled 13:00.
    EXPECT_EQ(listFor(c.svc, "m1")[7]["type"], 3);
    EXPECT_EQ(listFor(c.svc, "m1")[7]["end"], "结束：2030-06-01 12:10");

    // A report after the end changes nothing; a second end is refused; later settling pays nothing.
    const Answer late = c.svc.post("GetGameTaskMatch", matchReport("m3", 7, 9000, 9999));
    EXPECT_EQ(late.body()["status"], 2);
    // The score stays at the 10 reported while the match ran. Had 9999 counted, m3 would have
    // moved to rank 1 after the prizes were paid.
    EXPECT_EQ(late.body()["match"]["score"], 10);
    // The token is still valid and the match still exists, so the 409 is about its state: it is no
    // longer running.
    const WebAnswer again = c.postForm("/console/matches/end", formOf({{"csrf", csrf}, {"id", "7"}}), cookie);
    EXPECT_EQ(again.status, 409);
    EXPECT_NE(again.body.find("没有在进行"), std::string::npos);
    c.svc.clock.set(kNoon + kHour + 5);  // its scheduled end
    // A claim request, a list request and a direct call each get a chance to settle match 7 after
    // its scheduled end. The grant counts must stay at one, one and none.
    EXPECT_EQ(c.svc.post("NoticeClaimGoods", infoOf("m2")).status, 200);
    listFor(c.svc, "m3");
    c.svc.game->settleMatchesNow();
    EXPECT_EQ(grantsOf(c, "m1").size(), 1u);
    EXPECT_EQ(grantsOf(c, "m2").size(), 1u);
    EXPECT_TRUE(grantsOf(c, "m3").empty());
    EXPECT_EQ(auditRowsOf(c, "match.end"), 1u);
    const std::vector<service::AuditEntry> log = c.audit();
    ASSERT_GE(log.size(), 2u);
    // The settlement's row is newer than the operator's, so it comes first and the match.end row
    // is second.
    EXPECT_EQ(log[0].action, "match.settle");  // settled at once, the winners on record
    EXPECT_NE(log[0].after.find("\"winners\":[{\"account\":\"kv00000001\""), std::string::npos);
    const service::AuditEntry row = log[1];
    EXPECT_EQ(row.action, "match.end");
    EXPECT_EQ(row.target, "match:7");
    // Audit times carry seconds, unlike the form's minutes. For a fixed match the instance is the
    // match id itself, so both sides say 7.
    EXPECT_EQ(row.before, "{\"end\":\"2030-06-01 13:00:00\",\"instance\":7}");
    EXPECT_EQ(row.after, "{\"end\":\"2030-06-01 12:10:00\",\"instance\":7}");
}

// Uses the config's daily match 3, open from 20:00 to 22:00, to show that an early end belongs to
// one day's instance and not to the schedule.
TEST(ConsoleMatchEdit, EndingADailyInstanceEndsThatDayOnlyAndAnEndedOrUnstartedOneCannotBeEnded) {
    ConsoleService c;
    // 3 * 100000 + 3804 is 303804, match 3 on 2030-06-01. The next day's instance has the next
    // number, 303805.
    const int64_t today = 3 * 100000 + 3804, tomorrow = today + 1;
    const std::string cookie = c.login();
    const std::string csrf = csrfOf(c.get("/console/matches", cookie).body);
    auto end = [&](int64_t id) {
        return c
            .postForm("/console/matches/end", formOf({{"csrf", csrf}, {"id", std::to_string(id)}}), cookie)
            .status;
    };
    // An instance that is known but not running gives 409, while an id that belongs to no match
    // gives 404.
    EXPECT_EQ(end(today), 409);  // 20:00 has not come
    // By the daily numbering, 424242 would be day 24242 of match 4, and the config has only
    // matches 3 and 7.
    EXPECT_EQ(end(424242), 404);
    // 20:01, one minute after opening. The report gives the instance a player whose list can be
    // checked after the end.
    c.svc.clock.set(kNoon + 8 * kHour + 60);
    ASSERT_EQ(c.svc.post("GetGameTaskMatch", matchReport("d1", static_cast<int>(today), 3000, 70)).status,
              200);
    // 21:00 is an hour before the regular end, so an end shown as 21:00 can only come from the
    // operator.
    c.svc.clock.set(kNoon + 9 * kHour);
    EXPECT_EQ(end(today), 303);
    EXPECT_EQ(listFor(c.svc, "d1")[today]["type"], 3);
    EXPECT_EQ(listFor(c.svc, "d1")[today]["end"], "结束：2030-06-01 21:00");
    c.svc.clock.set(kNoon + 32 * kHour + 60);  // the next day, 20:01
    std::map<int64_t, Json::Value> list = listFor(c.svc, "d1");
    // The new instance runs to its regular 22:00, while the day before keeps its shortened end and
    // is still listed.
    EXPECT_EQ(list[tomorrow]["type"], 2);
    EXPECT_EQ(list[tomorrow]["end"], "结束：2030-06-02 22:00");
    EXPECT_EQ(list[today]["end"], "结束：2030-06-01 21:00");
}

// Sends one faulty form after another. Each must come back with its own message, and at the end
// the matches, the audit log and the store must be as they were.
TEST(ConsoleMatchEdit, BadSchedulesAndFieldsAreRefusedWithTheirReasonAndChangeNothing) {
    ConsoleService c;
    c.svc.clock.set(kNoon + 60);
    const std::string cookie = c.login();
    const std::string csrf = csrfOf(c.get("/console/matches", cookie).body);
    struct Case {
        MatchForm form;
        const char* why;
    };
    // Starts from a form that would be accepted at 12:01 and applies a single change, so the
    // refusal can only come from that change.
    auto with = [](auto change) {
        MatchForm m;
        m.start = "2030-06-01 15:00";
        m.end = "2030-06-01 16:00";
        change(m);
        return m;
    };
    // "why" is a piece of the expected message, sometimes just its start. Some values lie one step
    // past the limit: 2031-06-03 15:00 is 367 days after the start where 366 are allowed, and 31
    // letters exceed a name of 30. An end equal to the start is refused just like an earlier one.
    const std::vector<Case> cases = {
        {with([](MatchForm& m) { m.start = "2030-06-01"; }), "开始时间要写成 YYYY-MM-DD HH:MM"},
        {with([](MatchForm& m) { m.start = "2030-13-01 15:00"; }), "开始时间要写成"},
        {with([](MatchForm& m) { m.end = "明天"; }), "结束时间要写成 YYYY-MM-DD HH:MM"},
        {with([](MatchForm& m) { m.end = "2030-06-01 15:00"; }), "结束时间要晚于开始时间"},
        {with([](MatchForm& m) { m.end = "2030-06-01 14:00"; }), "结束时间要晚于开始时间"},
        {with([](MatchForm& m) { m.start = "2030-06-01 11:00"; }), "开始时间不能早于现在"},
        {with([](MatchForm& m) { m.end = "2031-06-03 15:00"; }), "最长 366 天"},
        {with([](MatchForm& m) { m.schedule = "weekly"; }), "请选择比赛方式"},
        {with([](MatchForm& m) {
             // A daily match may not run past midnight, so an end at 19:00 is not read as 19:00 on
             // the next day.
             m.schedule = "daily";
             m.start = "20:00";
             m.end = "19:00";
         }),
         "要在当天结束"},
        {with([](MatchForm& m) {
             // Equal times would give a match of no length and get the same message.
             m.schedule = "daily";
             m.start = "20:00";
             m.end = "20:00";
         }),
         "要在当天结束"},
        {with([](MatchForm& m) {
             // 25:00 and 26:00 are in the right order, so only a check of the hour's range can
             // refuse them.
             m.schedule = "daily";
             m.start = "25:00";
             m.end = "26:00";
         }),
         "HH:MM"},
        {with([](MatchForm& m) { m.schedule = "daily"; }), "HH:MM"},
        {with([](MatchForm& m) { m.name = "  "; }), "请填写比赛名称"},
        {with([](MatchForm& m) { m.name = std::string(31, 'x'); }), "比赛名称最多 30 字"},
        {with([](MatchForm& m) { m.name = "坏\x01名字"; }), "控制字符"},
        {with([](MatchForm& m) { m.coin = "-1"; }), "报名费"},
        {with([](MatchForm& m) { m.coin = "2000000001"; }), "报名费"},
        {with([](MatchForm& m) { m.firstCoin = "十"; }), "参赛比赛币"},
        {with([](MatchForm& m) { m.prizes = "[{\"rank\":1"; }), "奖励要写成 JSON 数组"},
        {with([](MatchForm& m) { m.prizes = "{\"rank\":1}"; }), "奖励要写成 JSON 数组"},
        {with([](MatchForm& m) { m.prizes = "[{\"rank\":0,\"name\":\"x\",\"amount\":1}]"; }), "名次 rank"},
        {with([](MatchForm& m) { m.prizes = "[{\"rank\":1,\"name\":\"\",\"amount\":1}]"; }), "名称 name"},
        {with([](MatchForm& m) { m.prizes = "[{\"rank\":1,\"name\":\"x\",\"amount\":0}]"; }), "数量 amount"},
        {with([](MatchForm& m) { m.prizes = "[{\"rank\":1,\"name\":\"x\",\"amount\":1,\"type\":5}]"; }),
         "类型 type"},
        {with([](MatchForm& m) { m.prizes = "[{\"rank\":1,\"name\":\"x\",\"amount\":1,\"type\":4}]"; }),
         "goods_id"},
        {with([](MatchForm& m) {
             // Type 4 gives a goods item, so its goods_id must be one that exists. The case before
             // this one leaves the field out.
             m.prizes = "[{\"rank\":1,\"name\":\"x\",\"amount\":1,\"type\":4,\"goods_id\":999}]";
         }),
         "没有编号为 999 的物品"},
        {with([](MatchForm& m) {
             // The image has to be a bare file name; a path that climbs out of its directory is
             // refused.
             m.prizes = "[{\"rank\":1,\"name\":\"x\",\"amount\":1,\"image\":\"../a.png\"}]";
         }),
         "简单文件名"},
        {with([](MatchForm& m) {
             // Two prizes for rank 1 would leave it open which one the winner gets, even though
             // each is valid by itself.
             m.prizes = "[{\"rank\":1,\"name\":\"x\",\"amount\":1},{\"rank\":1,\"name\":\"y\",\"amount\":2}]";
         }),
         "名次 1 重复了"},
    };
    // Taken after the login, so that only the refused forms could add rows.
    const size_t auditBefore = c.audit().size();
    for (const Case& k : cases) {
        const WebAnswer a = c.postForm("/console/matches/create", createForm(csrf, k.form), cookie);
        EXPECT_EQ(a.status, 400) << k.why;
        EXPECT_NE(a.body.find(k.why), std::string::npos) << k.why;
        // The refused form comes back filled in, escaped.
        EXPECT_NE(a.body.find("value=\"" + service::htmlEscape(k.form.start) + "\""), std::string::npos)
            << k.why;
    }
    // The two matches are the config's own, 7 and 3.
    EXPECT_EQ(c.svc.game->matches()->size(), 2u);
    EXPECT_EQ(c.audit().size(), auditBefore);
    std::optional<std::string> saved;
    c.svc.inspect([&](service::StoreTx& tx) { saved = tx.setting("matches"); });
    // The setting is absent until a change is saved, so finding none shows that no refused form
    // wrote the list.
    EXPECT_FALSE(saved);
}

// Match 8 is still to come, 7 is running and 3 is daily, which gives the schedule change one match
// it may move and two it must leave alone.
TEST(ConsoleMatchEdit, OnlyAMatchNotYetStartedGetsANewScheduleAndItKeepsItsId) {
    ConsoleService c;
    c.svc.clock.set(kNoon + 60);
    const std::string cookie = c.login();
    const std::string csrf = csrfOf(c.get("/console/matches", cookie).body);
    MatchForm later;
    later.start = "2030-06-01 18:00";
    later.end = "2030-06-01 19:00";
    ASSERT_EQ(c.postForm("/console/matches/create", createForm(csrf, later), cookie).status, 303);
    // Returns the whole answer because some callers check the message as well as the status.
    auto schedule = [&](const std::string& id, const std::string& start, const std::string& end) {
        return c.postForm("/console/matches/schedule",
                          formOf({{"csrf", csrf}, {"id", id}, {"start", start}, {"end", end}}), cookie);
    };
    // The edit form is filled with the current times for match 8. Asking to edit the running match
    // 7 shows the page without that form.
    const WebAnswer form = c.get("/console/matches?edit=8", cookie);
    EXPECT_NE(form.body.find("id=\"schedule-form\""), std::string::npos);
    EXPECT_NE(form.body.find("value=\"2030-06-01 18:00\""), std::string::npos);
    EXPECT_EQ(c.get("/console/matches?edit=7", cookie).body.find("id=\"schedule-form\""), std::string::npos);

    const size_t auditBefore = c.audit().size();
    // The new times pass the same checks as a creation: 19:59 is one minute before the start,
    // 11:00 lies before the clock's 12:01, and bare times of day belong to a daily match, not to
    // this fixed one.
    for (const auto& [start, end, why] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"2030-06-01 20:00", "2030-06-01 19:59", "结束时间要晚于开始时间"},
             {"2030-06-01 11:00", "2030-06-01 19:00", "开始时间不能早于现在"},
             {"20:00", "21:00", "开始时间要写成"}}) {
        const WebAnswer a = schedule("8", start, end);
        EXPECT_EQ(a.status, 400) << why;
        EXPECT_NE(a.body.find(why), std::string::npos) << why;
    }
    EXPECT_EQ(schedule("7", "2030-06-01 18:00", "2030-06-01 19:00").status, 409);  // running
    // The times are in the daily format that match 3 would need, so the 409 is not a complaint
    // about their form.
    EXPECT_EQ(schedule("3", "21:00", "22:00").status, 409);                        // the config's daily match
    EXPECT_EQ(schedule("99", "2030-06-01 18:00", "2030-06-01 19:00").status, 404);
    EXPECT_EQ(c.audit().size(), auditBefore);

    // Moves the start forward from 18:00 to 12:30, which is still ahead of the clock.
    ASSERT_EQ(schedule("8", "2030-06-01 12:30", "2030-06-01 20:00").status, 303);
    // 12:31 is a minute after the new start and hours before the old one, so a card in the list
    // shows that the game follows the new times.
    c.svc.clock.set(kNoon + 31 * 60);
    const Json::Value card = listFor(c.svc, "p1")[8];
    EXPECT_EQ(card["name"], "周末大奖赛");
    EXPECT_EQ(card["start"], "开始：2030-06-01 12:30");
    EXPECT_EQ(card["end"], "结束：2030-06-01 20:00");
    // The schedule change is the latest operator action, so its row is the first one.
    const service::AuditEntry row = c.audit()[0];
    EXPECT_EQ(row.action, "match.schedule");
    EXPECT_NE(row.before.find("\"start\":\"2030-06-01 18:00:00\""), std::string::npos);
    EXPECT_NE(row.after.find("\"start\":\"2030-06-01 12:30:00\""), std::string::npos);
    // Started now: its schedule stays.
    EXPECT_EQ(schedule("8", "2030-06-01 18:00", "2030-06-01 19:00").status, 409);
}

// Each form is otherwise aimed at real pages and matches, and the answer must be 403 before
// anything else about it is considered.
TEST(ConsoleMatchEdit, AChangeWithoutTheSessionsTokenIsRefusedAndChangesNothing) {
    ConsoleService c;
    c.svc.clock.set(kNoon + 60);
    const std::string cookie = c.login();
    // This token comes from a second live session of the same operator. Its refusal shows that a
    // token belongs to a session, not to a person.
    const std::string otherCsrf = csrfOf(c.get("/console/matches", c.login()).body);
    MatchForm m;
    m.start = "2030-06-01 15:00";
    m.end = "2030-06-01 16:00";
    const size_t auditBefore = c.audit().size();
    for (const std::string& csrf : {std::string(), std::string(64, '0'), otherCsrf}) {
        EXPECT_EQ(c.postForm("/console/matches/create", createForm(csrf, m), cookie).status, 403);
        // Match 7 is running and could be ended, so the token alone stands in the way.
        EXPECT_EQ(c.postForm("/console/matches/end", formOf({{"csrf", csrf}, {"id", "7"}}), cookie).status,
                  403);
        // With a good token this would be a 409, because match 7 has started. Getting 403 shows
        // that the token is checked before the state.
        EXPECT_EQ(
            c.postForm("/console/matches/schedule",
                       formOf({{"csrf", csrf}, {"id", "7"}, {"start", m.start}, {"end", m.end}}), cookie)
                .status,
            403);
        // The odds page changes settings too and is held to the same token check.
        EXPECT_EQ(c.postForm("/console/odds", formOf({{"csrf", csrf}, {"mode", "classic"}, {"model", "{}"}}),
                             cookie)
                      .status,
                  403);
    }
    EXPECT_EQ(c.postForm("/console/matches/end", formOf({{"id", "7"}})).status, 403);  // no session at all
    EXPECT_EQ(c.audit().size(), auditBefore);
    EXPECT_EQ(c.svc.game->matches()->size(), 2u);
    EXPECT_EQ(listFor(c.svc, "p1")[7]["type"], 2);  // still running
}

// Builds further game services over the same store and config, which is what a restart amounts to,
// and restores the saved matches into them.
TEST(ConsoleMatchEdit, ARestartedServiceListsTheSavedMatchesAndNewIdsGoOnFromThem) {
    ConsoleService c;
    c.svc.clock.set(kNoon + 60);
    const std::string cookie = c.login();
    const std::string csrf = csrfOf(c.get("/console/matches", cookie).body);
    MatchForm m;
    m.start = "2030-06-01 15:00";
    m.end = "2030-06-01 16:00";
    ASSERT_EQ(c.postForm("/console/matches/create", createForm(csrf, m), cookie).status, 303);
    ASSERT_EQ(c.postForm("/console/matches/end", formOf({{"csrf", csrf}, {"id", "7"}}), cookie).status, 303);

    // A new service knows only the config's matches until restoreMatches runs, which is why match
    // 8 is missing at first.
    service::GameService again(c.svc.config, *c.svc.store, c.svc.clock);
    EXPECT_FALSE(again.findMatch(8));
    service::restoreMatches(*c.svc.store, c.svc.config, again);
    ASSERT_TRUE(again.findMatch(8));
    EXPECT_EQ(again.findMatch(8)->config->name, "周末大奖赛");
    EXPECT_EQ(again.findMatch(8)->config->prizes.size(), 2u);
    // The second prize's type shows that prize details, and not just their number, survive the
    // saving.
    EXPECT_EQ(again.findMatch(8)->config->prizes[1].type, 6);
    // The early end at 12:01 is kept, not the scheduled 13:00. The daily instance below still ends
    // at its regular 22:00, ten hours after noon.
    EXPECT_EQ(again.findMatch(7)->endAt, kNoon + 60);
    EXPECT_EQ(again.findMatch(3 * 100000 + 3804)->endAt, kNoon + 10 * kHour);

    // A console of the restarted service gives the next match id 9, not a freed one.
    service::Console console(c.svc.config, *c.svc.store, c.svc.clock, again);
    // This console has no HTTP server, so requests are built by hand and given straight to
    // handle().
    service::WebRequest login;
    login.method = "POST";
    login.target = "/console/login";
    login.contentType = "application/x-www-form-urlencoded";
    login.body = formOf({{"name", "alice"}, {"password", kOperatorPassword}});
    const service::WebReply in = console.handle(login);
    std::string session;
    for (const auto& [name, value] : in.headers)
        if (name == "Set-Cookie") session = value.substr(0, value.find(';'));
    ASSERT_FALSE(session.empty());
    service::WebRequest page;
    page.method = "GET";
    page.target = "/console/matches";
    page.cookie = session;
    // Copying the page request keeps the session cookie, which has to match the session whose
    // token goes into the form.
    service::WebRequest create = page;
    create.method = "POST";
    create.target = "/console/matches/create";
    create.contentType = "application/x-www-form-urlencoded";
    create.body = createForm(csrfOf(console.handle(page).body), m);
    ASSERT_EQ(console.handle(create).status, 303);
    EXPECT_TRUE(again.findMatch(9));

    // An unreadable saved list leaves the config's; the service still starts.
    c.svc.store->write(
        [](service::StoreTx& tx) { tx.saveSetting("matches", "{\"matches\": [{\"id\": 1}]}", 0); });
    // The entry saved above has an id and nothing else, and it replaced the good list in the
    // store.
    service::GameService third(c.svc.config, *c.svc.store, c.svc.clock);
    service::restoreMatches(*c.svc.store, c.svc.config, third);
    EXPECT_FALSE(third.findMatch(8));
    // 13:00 is the config's end. The earlier end at 12:01 is gone along with the list that held
    // it, as is match 8.
    EXPECT_EQ(third.findMatch(7)->endAt, kNoon + kHour);
}

TEST(ConsoleMatchEdit, AGoodsPrizeIsCheckedAgainstTheSavedCatalogueNotTheConfigsList) {
    ConsoleService c;
    c.svc.clock.set(kNoon + 60);
    const std::string cookie = c.login();
    const std::string csrf = csrfOf(c.get("/console/matches", cookie).body);
    // Saving a goods item saves the whole catalogue; a config edited later without goods 21 leaves it
    // there, and the game still offers and grants it.
    ASSERT_EQ(c.postForm("/console/goods/save",
                         formOf({{"csrf", csrf},
                                 {"id", "21"},
                                 {"name", "彩蛋礼包"},
                                 {"image", ""},
                                 {"money", "8"},
                                 {"detail", "礼包"}}),
                         cookie)
                  .status,
              303);
    // From here on, goods 21 exists in the saved catalogue only. A check against the config's list
    // would refuse the prize below.
    std::erase_if(c.svc.config.goods, [](const service::GoodsConfig& g) { return g.id == 21; });
    MatchForm m;
    m.start = "2030-06-01 15:00";
    m.end = "2030-06-01 16:00";
    m.prizes = "[{\"rank\":1,\"name\":\"礼包\",\"amount\":2,\"type\":4,\"goods_id\":21}]";
    ASSERT_EQ(c.postForm("/console/matches/create", createForm(csrf, m), cookie).status, 303);
    ASSERT_TRUE(c.svc.game->findMatch(8));
    EXPECT_EQ(c.svc.game->findMatch(8)->config->prizes.at(0).goodsId, 21);
    // Goods 22 is in neither place, which shows that the check still refuses unknown items.
    m.prizes = "[{\"rank\":1,\"name\":\"礼包\",\"amount\":2,\"type\":4,\"goods_id\":22}]";
    const WebAnswer unknown = c.postForm("/console/matches/create", createForm(csrf, m), cookie);
    EXPECT_EQ(unknown.status, 400);
    EXPECT_NE(unknown.body.find("没有编号为 22 的物品"), std::string::npos);

    // A restart reads the list back with that prize, and the catalogue it names.
    service::GameService again(c.svc.config, *c.svc.store, c.svc.clock);
    // The restore gets the config that lacks goods 21 and must still accept the saved prize that
    // names it.
    service::restoreMatches(*c.svc.store, c.svc.config, again);
    ASSERT_TRUE(again.findMatch(8));
    EXPECT_EQ(again.findMatch(8)->config->prizes.at(0).goodsId, 21);
    ASSERT_TRUE(again.catalogue()->findGoods(21));
    EXPECT_EQ(again.catalogue()->findGoods(21)->money, 8);
}

TEST(ConsoleMatchBinary, AMatchCreatedInTheConsoleIsListedAgainAfterTheServiceRestarts) {
    ScratchDir dir;
    // The operator is added to the database before the service opens it, with the password piped
    // in on standard input. A pipeline returns the status of its last command, so the check below
    // sees the service binary's result.
    const std::string cmd = "printf 'correct horse battery\\n' | " KESTROVA_SERVICE_BINARY
                            " --add-operator alice --db " +
                            dir.path() + "s.db >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Reads the next line the process prints and takes the number after its last colon. Without a
    // colon, npos + 1 wraps to 0 and the whole line is parsed, which gives 0 for ordinary text.
    auto consolePort = [](ServiceProcess& proc) {
        const std::string line = proc.nextLine();
        return std::atoi(line.c_str() + line.rfind(':') + 1);
    };
    auto listed = [](ServiceProcess& proc) {
        std::map<int64_t, std::string> out;
        const Answer a = proc.post("GetMatchList", infoOf("p1"));
        for (const Json::Value& m : a.body()["match"]) out[m["id"].asInt64()] = m["name"].asString();
        return out;
    };
    {
        // The inner block confines the first process, which is stopped before the second one opens
        // the same database file. Port 0 again asks for a free port.
        ServiceProcess proc(dir.path() + "s.db", {"--console-listen", "0"});
        ASSERT_GT(proc.port(), 0);
        httplib::Client cli("127.0.0.1", consolePort(proc));
        // A plus sign stands for a space in a form body, so this is the same password that was
        // piped in above.
        auto in = cli.Post("/console/login", "name=alice&password=correct+horse+battery",
                           "application/x-www-form-urlencoded");
        ASSERT_TRUE(in);
        const std::string cookie =
            in->get_header_value("Set-Cookie").substr(0, in->get_header_value("Set-Cookie").find(';'));
        auto page = cli.Get("/console/matches", {{"Cookie", cookie}});
        ASSERT_TRUE(page);
        // The shipped config's zone is UTC+8; the match runs from this minute for two hours.
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        MatchForm m;
        m.start = service::formatMinute(now, 8 * kHour);
        m.end = service::formatMinute(now + 2 * kHour, 8 * kHour);
        auto made = cli.Post("/console/matches/create", {{"Cookie", cookie}},
                             createForm(csrfOf(page->body), m), "application/x-www-form-urlencoded");
        ASSERT_TRUE(made);
        ASSERT_EQ(made->status, 303) << made->body;
        EXPECT_EQ(listed(proc)[4], "周末大奖赛");  // the shipped config's matches are 1, 2 and 3
        EXPECT_EQ(proc.stop(), 0);
    }
    // Started without the console option, so the list can only come from the database.
    ServiceProcess again(dir.path() + "s.db");
    ASSERT_GT(again.port(), 0);
    const std::map<int64_t, std::string> list = listed(again);
    EXPECT_EQ(list.at(4), "周末大奖赛");
    // The saved list holds the shipped matches beside the new one, so creating a match must not
    // push them out.
    EXPECT_EQ(list.at(1), "新手练习赛");
    EXPECT_EQ(again.stop(), 0);
}

// Creates a daily match after its time of day has passed, which separates the day of creation from
// the day of the first instance.
TEST(ConsoleMatchEdit, ADailyMatchStartsOnTheFirstDayItsTimeIsStillAheadAndIsReschedulableUntilThen) {
    ConsoleService c;
    c.svc.clock.set(kNoon + 60);  // 12:01 on day 3804
    const std::string cookie = c.login();
    const std::string csrf = csrfOf(c.get("/console/matches", cookie).body);
    MatchForm morning;
    morning.name = "早场赛";
    morning.schedule = "daily";
    // At 12:01 both 10:00 and 11:00 are over for the day, so the match would already have ended if
    // it counted from today.
    morning.start = "10:00";
    morning.end = "11:00";
    ASSERT_EQ(c.postForm("/console/matches/create", createForm(csrf, morning), cookie).status, 303);
    // Today's 10:00 has passed: its first instance is tomorrow's, and no earlier one exists.
    EXPECT_FALSE(c.svc.game->findMatch(8 * 100000 + 3804));
    EXPECT_FALSE(c.svc.game->findMatch(8 * 100000 + 3803));
    // Tomorrow's instance is 803805; today's 803804 and yesterday's 803803 must not be found.
    ASSERT_TRUE(c.svc.game->findMatch(8 * 100000 + 3805));
    // A report for an instance that never existed is refused, so nobody can enter today's match
    // after the fact.
    EXPECT_EQ(c.svc.post("GetGameTaskMatch", matchReport("p1", 8 * 100000 + 3804, 1000, 0)).status, 400);
    // The edit control carries the match's own id, 8, because a schedule belongs to the daily
    // match and not to one day of it.
    EXPECT_NE(c.get("/console/matches", cookie).body.find("id=\"edit-8\""), std::string::npos);

    // Not begun yet, so its times may change; tomorrow at 09:31 it runs at the new ones.
    const WebAnswer moved =
        c.postForm("/console/matches/schedule",
                   formOf({{"csrf", csrf}, {"id", "8"}, {"start", "09:30"}, {"end", "10:30"}}), cookie);
    ASSERT_EQ(moved.status, 303) << moved.body;
    // Noon plus 21 hours and 31 minutes is 09:31 the next day, after the new start but before the
    // old 10:00, so a card now shows that the new times count.
    c.svc.clock.set(kNoon + 21 * kHour + 31 * 60);
    std::map<int64_t, Json::Value> list = listFor(c.svc, "p1");
    ASSERT_EQ(list.count(8 * 100000 + 3805), 1u);
    EXPECT_EQ(list[8 * 100000 + 3805]["start"], "开始：2030-06-02 09:30");
    EXPECT_EQ(list[8 * 100000 + 3805]["end"], "结束：2030-06-02 10:30");
    const std::string fresh = c.login();  // the first session has lapsed overnight
    // A token is tied to its session, so the new login needs a token from a page of its own.
    const std::string freshCsrf = csrfOf(c.get("/console/matches", fresh).body);
    const WebAnswer late =
        c.postForm("/console/matches/schedule",
                   formOf({{"csrf", freshCsrf}, {"id", "8"}, {"start", "11:00"}, {"end", "12:00"}}), fresh);
    // 11:00 is still ahead at 09:31 and the times are well formed. The refusal comes from the
    // first instance having begun, which fixes the schedule.
    EXPECT_EQ(late.status, 409);
    EXPECT_NE(late.body.find("比赛已经开始，不能再改时间"), std::string::npos);
}
