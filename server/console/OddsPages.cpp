// The console's 赔率 page: each mode's current odds model with its simulated RTP against the mode's
// band, and the publishing of a new one. A model is published only after it was checked as the
// config loader checks models, played by the odds lab and found inside the config's band; it gets
// a new id, so devices take it at their next sync. Saved as the store setting "odds" with its
// figure and the audit row, in one transaction.
#include <json/json.h>

#include <cstdio>

#include "server/console/Console.h"
#include "server/console/ConsoleForms.h"
#include "server/console/Operators.h"
#include "server/game/Request.h"
#include "server/ops/Log.h"

namespace service {

namespace {

constexpr size_t kModelTextMax = 48 * 1024;  // below the HTTP layer's body limit, so the refusal is ours
// This order sets the table rows, the links and the select options, and the modes restoreOdds
// tries. publishOdds and modeName spell the modes out again, so a new mode must be added in all
// three places.
const char* const kModes[] = {"classic", "match", "pool"};

const char* modeName(const std::string& mode) {
    if (mode == "classic") return "经典";
    if (mode == "match") return "比赛";
    if (mode == "pool") return "彩池";
    return "";
}

// For display only: the band checks compare the unrounded doubles. A figure of 0.95004 against a
// maximum of 0.95 prints as 0.9500 and is still outside.
std::string fixed4(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

std::string bandText(const RtpBand& band) {
    return fixed4(band.min) + " – " + fixed4(band.max);
}

std::string figureText(const RtpCheck& c) {
    return fixed4(c.rtp) + "（95% 区间 " + fixed4(c.ciLow) + " – " + fixed4(c.ciHigh) + "，" +
           std::to_string(c.rounds) + " 局）";
}

// Objects a member a line, arrays of numbers on one line: a model reads as a table of weights.
std::string readable(const Json::Value& v, const std::string& indent = "") {
    if (v.isObject()) {
        if (v.empty()) return "{}";
        std::string out = "{\n";
        // Names pass through compactJson as string values, so they come out quoted and escaped and
        // the text can be parsed again when the form sends it back.
        const std::vector<std::string> names = v.getMemberNames();
        for (size_t i = 0; i < names.size(); ++i)
            out += indent + "  " + compactJson(Json::Value(names[i])) + ": " +
                   readable(v[names[i]], indent + "  ") + (i + 1 < names.size() ? ",\n" : "\n");
        return out + indent + "}";
    }
    if (v.isArray()) {
        bool flat = true;
        // One nested object or array is enough to break the whole array over lines: [1, 2] stays
        // on one line, while [[1, 2], [3]] puts each inner array on its own. An empty array counts
        // as flat and gives [].
        for (const Json::Value& item : v) flat = flat && !item.isObject() && !item.isArray();
        if (flat) {
            std::string out = "[";
            for (Json::ArrayIndex i = 0; i < v.size(); ++i) out += (i ? ", " : "") + compactJson(v[i]);
            return out + "]";
        }
        std::string out = "[\n";
        for (Json::ArrayIndex i = 0; i < v.size(); ++i)
            out += indent + "  " + readable(v[i], indent + "  ") + (i + 1 < v.size() ? ",\n" : "\n");
        return out + indent + "]";
    }
    return compactJson(v);
}

// The type is tested before asInt64, which throws on text, arrays or objects. A missing member, a
// fraction or a string shows as a dash, so one odd value does not stop the page.
std::string numberText(const Json::Value& v) {
    return v.isInt64() ? std::to_string(v.asInt64()) : "-";
}

// The cycle lengths per gains type and the gains targets: what an operator compares first.
std::string cycles(const Json::Value& model) {
    std::string out;
    const Json::Value& entries = model["model"];
    // The isArray test in the condition leaves the text empty for any other type. Totals of 100,
    // 200 and 300 give "100 / 200 / 300".
    for (Json::ArrayIndex i = 0; entries.isArray() && i < entries.size(); ++i)
        out += (i ? " / " : "") + numberText(entries[i]["total"]);
    return out;
}

std::string gains(const Json::Value& model) {
    std::string out;
    // The separator depends on what is already in out, and every key adds text even when its value
    // is missing, so only the first goes without one.
    for (const char* key : {"first", "normal", "more", "less"})
        out += std::string(out.empty() ? "" : "，") + key + " " + numberText(model["gains"][key]);
    return out;
}

}  // namespace

// Puts the saved models back over the config's at start-up, by the figure stored with each and
// without simulating again. Each mode stands alone: one that fails keeps the config's model and
// the others are still restored. With a saved RTP of 0.96 and a band since narrowed to 0.90 –
// 0.95, the mode falls back to the config.
void restoreOdds(Store& store, const ServiceConfig& config, GameService& game) {
    std::optional<std::string> saved;
    store.read([&](StoreTx& tx) { saved = tx.setting("odds"); });
    if (!saved) return;
    Json::Value v;
    try {
        v = parseBody(*saved);
    } catch (const std::exception& e) {
        ops::logf(ops::LogLevel::warn,
                  "console: the published odds models cannot be read (%s); the config's are given\n",
                  e.what());
        return;
    }
    for (const char* mode : kModes) {
        // A mode that was never published has no entry, which is normal and not worth a warning.
        if (!v.isMember(mode)) continue;
        const Json::Value& entry = v[mode];
        // The try sits inside the loop so that a bad entry costs only its own mode. It catches
        // std::exception because the JSON library's own errors can arise here as well as
        // ConfigError.
        try {
            checkOddsModelKeys(entry["model"], std::string("odds.") + mode);
            const auto band = config.rtpBands.find(mode);
            if (band == config.rtpBands.end()) throw ConfigError("the config sets no RTP band for the mode");
            // The figure is the seeded simulation's, the same every time; the band may have changed.
            if (!entry["rtp"].isNumeric() || entry["rtp"].asDouble() < band->second.min ||
                entry["rtp"].asDouble() > band->second.max)
                throw ConfigError("its RTP is outside the config's band");
            if (std::string(mode) == "pool" && !poolModelProblem(entry["model"]).empty())
                throw ConfigError(poolModelProblem(entry["model"]));
            // Before serving: no device holds the config's model of this start-up, so none is kept for
            // judging rounds (a moment of 0 has it expire at once).
            game.setOddsModel(mode, entry["model"], 0);
        } catch (const std::exception& e) {
            std::fprintf(
                stderr,
                "console: the published odds model of %s cannot be used (%s); the config's is given\n", mode,
                e.what());
        }
    }
}

// Gives the simulated figure of a model, from the cache when it was computed before. The key is
// mode and id, not the content, so a changed model must carry a new id or it gets the old figure.
// On false, error tells why and check must not be used.
bool Console::figureOf(const std::string& mode, const Json::Value& model, RtpCheck& check,
                       std::string& error) {
    const std::string key = mode + "/" + model["id"].asString();
    {
        // The lock covers only the lookup and is released before the simulation, so cached figures
        // stay readable meanwhile. Two callers missing the same key may both simulate; the later
        // result replaces the earlier.
        std::lock_guard<std::mutex> lock(figuresMutex_);
        auto it = figures_.find(key);
        if (it != figures_.end()) {
            check = it->second;
            return true;
        }
    }
    if (!options_.simulate) {
        error = "没有可用的模拟器";
        return false;
    }
    check.mode = mode;
    if (auto band = config_.rtpBands.find(mode); band != config_.rtpBands.end()) check.band = band->second;
    // A positive count in the options wins over the config's start-up count; zero or less means
    // not set.
    const int64_t rounds = options_.rtpRounds > 0 ? options_.rtpRounds : config_.rtpStartupRounds;
    // A failure is not cached, so the next call for this model tries again.
    if (!options_.simulate(model, rounds, check, error)) return false;
    std::lock_guard<std::mutex> lock(figuresMutex_);
    figures_[key] = check;
    return true;
}

// Serves both the plain view and the refusals of publishOdds, which pass a status, the reason and
// the submitted mode and text, so the operator gets the form back as it was sent.
WebReply Console::oddsPage(const OperatorSession& s, const std::string& query, int status,
                           const std::string& error, const std::string& mode, const std::string& text) {
    // Holding this pointer keeps the set of models alive and unchanged for the whole page, so the
    // table, the JSON blocks and the form agree even if a publish lands meanwhile.
    const std::shared_ptr<const OddsModels> odds = game_.odds();
    const std::map<std::string, std::string> q = parseForm(query);
    std::string content = "<h2>赔率</h2>";
    if (field(q, "done") == "published")
        content += "<div class=\"msg\">新模型已发布（编号 " + htmlEscape(field(q, "id")) +
                   "），设备下次同步时使用</div>";
    if (!error.empty()) content += "<div class=\"error\" id=\"error\">" + htmlEscape(error) + "</div>";
    content +=
        "<p class=\"muted\">返奖率（RTP）由赔率模拟器算出：每个图案押 1、倍率 1，玩家赢的总数除以押的总数；"
        "范围在配置中设定。周期局数按收益类型 0 / 1 / 2。</p><table "
        "id=\"odds\"><tr><th>模式</th><th>当前模型</th>"
        "<th>返奖率</th><th>范围</th><th>结果</th><th>周期局数</th><th>收益目标（gains）</th></tr>";
    std::string models;
    for (const char* m : kModes) {
        auto it = odds->models.find(m);
        if (it == odds->models.end()) continue;
        const auto band = config_.rtpBands.find(m);
        RtpCheck check;
        std::string why;
        // The first view of a model not yet in the cache runs the simulation within this request;
        // later views are quick.
        const bool known = figureOf(m, it->second, check, why);
        // Both ends of the band count as inside. The result cell tests for a missing band first
        // and an unknown figure second, so inside decides the text only when both are there.
        const bool inside = known && band != config_.rtpBands.end() && check.rtp >= band->second.min &&
                            check.rtp <= band->second.max;
        content += "<tr id=\"odds-" + std::string(m) + "\"><td class=\"nowrap\">" + modeName(m) + "（" + m +
                   "）</td><td>" + htmlEscape(it->second["id"].asString()) + "</td><td>" +
                   (known ? figureText(check) : "算不出：" + htmlEscape(why)) + "</td><td class=\"nowrap\">" +
                   (band != config_.rtpBands.end() ? bandText(band->second) : std::string("未设定")) +
                   "</td><td class=\"nowrap\">" +
                   (band == config_.rtpBands.end() ? "不检查"
                    : !known                       ? "-"
                    : inside                       ? "在范围内"
                                                   : "超出范围") +
                   "</td><td class=\"nowrap\">" + cycles(it->second) + "</td><td>" + gains(it->second) +
                   "</td></tr>";
        models += "<details><summary>" + std::string(modeName(m)) + "模式的模型 " +
                  htmlEscape(it->second["id"].asString()) + "（JSON）</summary><pre id=\"model-" + m + "\">" +
                  htmlEscape(readable(it->second)) + "</pre></details>";
    }
    content += "</table>" + models;
    // The submitted mode goes first, then the one in the query, then classic. A name that is no
    // known mode selects no option.
    const std::string chosen = !mode.empty() ? mode : field(q, "mode").empty() ? "classic" : field(q, "mode");
    std::string shown = text;
    // An empty submission also lands here and gets the mode's current model.
    if (shown.empty()) {
        auto it = odds->models.find(chosen);
        if (it != odds->models.end()) {
            // The shared model is const, so the id is taken off a copy. Publishing assigns a fresh
            // one, and the form asks for JSON without it.
            Json::Value copy = it->second;
            copy.removeMember("id");
            shown = readable(copy);
        }
    }
    content += "<h3 id=\"publish\">发布新模型</h3><p class=\"muted\">载入当前模型：";
    for (const char* m : kModes)
        content += std::string("<a class=\"link\" href=\"/console/odds?mode=") + m + "#publish\">" +
                   modeName(m) + "</a> ";
    content += "</p><form method=\"post\" action=\"/console/odds\" id=\"publish-form\">" +
               hidden("csrf", s.csrf) + "<p>模式 <select name=\"mode\" id=\"mode\">";
    for (const char* m : kModes)
        content += std::string("<option value=\"") + m + "\"" + (chosen == m ? " selected" : "") + ">" +
                   modeName(m) + "（" + m + "）</option>";
    content +=
        "</select></p><p class=\"muted\">模型 JSON（与配置中 odds 的写法相同，不写 id 和 rtp_min / "
        "rtp_max）。"
        "发布前先模拟，返奖率在该模式的范围内才发布，并得到新的编号。</p><textarea id=\"model\" "
        "name=\"model\" "
        "rows=\"16\" cols=\"100\">" +
        htmlEscape(shown) +
        "</textarea><p><button type=\"submit\" id=\"publish-model\">模拟并发布</button></p></form>";
    WebReply r;
    r.status = status;
    r.body = page(&s, "赔率", content);
    return r;
}

// Goes from cheap checks to dear ones: mode, band, size, JSON and keys, and only then the
// simulation. Nothing is stored or handed to the game until the figure is inside the band.
WebReply Console::publishOdds(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    const std::string mode = field(form, "mode");
    const std::string text = field(form, "model");
    // The empty query keeps the "published" message off a refusal, and mode and text refill the
    // form.
    auto refuse = [&](int status, const std::string& why) {
        return oddsPage(s, "", status, why, mode, text);
    };
    if (mode != "classic" && mode != "match" && mode != "pool") return refuse(400, "没有这个模式");
    const auto band = config_.rtpBands.find(mode);
    if (band == config_.rtpBands.end())
        return refuse(400, "配置没有给这个模式设定返奖率范围，不能在后台发布");
    if (text.size() > kModelTextMax) return refuse(400, "模型太大（最多 48 KB）");
    Json::Value model;
    try {
        model = parseBody(text);
    } catch (const std::exception& e) {
        return refuse(400, std::string("不是有效的 JSON 对象：") + e.what());
    }
    if (model.isMember("rtp_min") || model.isMember("rtp_max"))
        return refuse(400, "返奖率范围在配置中设定，模型里不能写 rtp_min / rtp_max");
    // Taken once, so the id, the setting, the audit row and the game all carry the same moment.
    const int64_t now = clock_.now();
    // A new id every time: devices take a model whose id differs from the one they hold.
    char stamp[32];
    const LocalTime t = toLocal(now, config_.utcOffsetSeconds);
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    // Overwrites any id in the submitted text. It is the mode, the local time as fourteen digits
    // and six hex characters; the random part tells apart two publishes within the same second.
    model["id"] = mode + "-" + stamp + "-" + randomToken().substr(0, 6);
    try {
        checkOddsModelKeys(model, "odds." + mode);
    } catch (const ConfigError& e) {
        return refuse(400, std::string("模型缺少必需的部分：") + e.what());
    }
    if (mode == "pool" && !poolModelProblem(model).empty())
        return refuse(400, "彩池模型的猫（cat）和飞机（plane）倍数 ratio 必须为 1：彩池只按亮的灯结算");

    std::lock_guard<std::mutex> lock(oddsMutex_);  // two publishes land in the order they are logged
    RtpCheck check;
    std::string why;
    // The id is new, so this misses the cache and simulates while oddsMutex_ is held; another
    // publish waits here. figureOf takes figuresMutex_ inside oddsMutex_, and that order must stay
    // the same everywhere.
    if (!figureOf(mode, model, check, why)) return refuse(400, "模型不能模拟：" + why);
    if (check.rtp < band->second.min || check.rtp > band->second.max) {
        {
            std::lock_guard<std::mutex> figures(figuresMutex_);
            figures_.erase(mode + "/" + model["id"].asString());  // a refused model's id is never seen again
        }
        return refuse(400, "模拟返奖率 " + figureText(check) + " 不在" + modeName(mode) + "模式的范围 " +
                               bandText(band->second) + " 内，没有发布");
    }

    // Read under oddsMutex_, so the audit row's "before" is the model this publish replaces and
    // not one that another publish has just swapped out.
    const std::shared_ptr<const OddsModels> before = game_.odds();
    Json::Value was(Json::objectValue), next(Json::objectValue);
    if (auto it = before->models.find(mode); it != before->models.end()) was["model"] = it->second;
    // restoreOdds needs "model" and "rtp" at the next start; the interval and the rounds are kept
    // as the record of how the figure came about.
    next["model"] = model;
    next["rtp"] = check.rtp;
    next["ci_low"] = check.ciLow;
    next["ci_high"] = check.ciHigh;
    next["rounds"] = static_cast<Json::Int64>(check.rounds);
    // The old setting is read and written back in one transaction, because it holds all modes in
    // one value: publishing match must keep the saved classic and pool entries.
    store_.write([&](StoreTx& tx) {
        Json::Value saved(Json::objectValue);
        if (const std::optional<std::string> old = tx.setting("odds")) {
            try {
                saved = parseBody(*old);
            } catch (const std::exception&) {
                saved = Json::Value(Json::objectValue);  // unreadable: only what is published now is kept
            }
        }
        saved[mode] = next;
        tx.saveSetting("odds", compactJson(saved), now);
        tx.addAudit(AuditEntry{0, s.operatorName, now, "odds.publish", "odds:" + mode, compactJson(was),
                               compactJson(next)});
    });
    // Comes after the write, so if the store throws the game keeps its old model and never runs
    // one that a restart would lose.
    game_.setOddsModel(mode, model, now);
    return redirect("/console/odds?done=published&id=" + model["id"].asString() + "#odds");
}

}  // namespace service
