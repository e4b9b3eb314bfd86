// What a player writes to the operators: feedback from the game's form, and the shipping details
// (name, phone, QQ, address) a real prize is sent to. Both are read on the operator console.
// A value a player typed wrong is answered with "result" 0 and a reason the game shows; a body of
// the wrong shape is a 400 like everywhere else.
#include "server/game/GameService.h"

#include "server/game/Request.h"
#include "server/game/Rules.h"

#include <cstring>

namespace service {

namespace {

constexpr size_t kFeedbackChars = 500;
constexpr int64_t kFeedbackPerDay = 10;

// Code points of well-formed UTF-8 (the strict reader let only such text in).
size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// No control characters but line breaks where they may be: a console page or a shipping label must
// show what the player typed, nothing that moves text around.
bool plain(const std::string& s, bool lineBreaks) {
    for (unsigned char c : s)
        if ((c < 0x20 && !(lineBreaks && c == '\n')) || c == 0x7F) return false;
    return true;
}

bool digitsOnly(const std::string& s, const char* alsoAllowed) {
    for (char c : s)
        if (!(c >= '0' && c <= '9') && !std::strchr(alsoAllowed, c)) return false;
    return true;
}

Json::Value refusal(const char* why) {
    Json::Value out(Json::objectValue);
    out["result"] = 0;
    out["content"] = why;
    return out;
}

}  // namespace

Json::Value GameService::submitFeedback(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    // Bytes first, so a huge text is refused before it is looked at; then the player's measure.
    std::string said = trimmed(text(body, "text", "body", kFeedbackChars * 4));
    for (char& c : said)
        if (c == '\r') c = '\n';
    if (said.empty()) return refusal("请填写反馈内容");
    if (characters(said) > kFeedbackChars) return refusal("反馈内容请不要超过500字");
    if (!plain(said, true)) return refusal("反馈内容含有无法显示的字符");
    const int64_t now = clock_.now();
    const int64_t dayStart =
        startOfLocalDay(localDayNumber(now, config_.utcOffsetSeconds), config_.utcOffsetSeconds);
    Json::Value out;
    store_.write([&](StoreTx& tx) {
        const Account a = authenticate(tx, device, now);
        if (tx.feedbackSince(a.id, dayStart) >= kFeedbackPerDay) {
            out = refusal("今天的反馈已经很多了，请明天再来");
            return;
        }
        tx.addFeedback(Feedback{0, a.id, now, said, ""});
        out = Json::Value(Json::objectValue);
        out["result"] = 1;
        out["content"] = "感谢您的反馈！";
    });
    return out;
}

Json::Value GameService::savePlayerInfo(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    struct Field {
        const char* key;
        size_t chars;
        const char* tooLong;
    };
    PlayerDetails d;
    std::string* into[] = {&d.name, &d.phone, &d.qq, &d.address};
    const Field fields[] = {{"name", 20, "姓名请不要超过20字"},
                            {"mphone", 20, "手机号码请不要超过20位"},
                            {"qq", 12, "QQ号码请不要超过12位"},
                            {"address", 100, "发货地址请不要超过100字"}};
    for (size_t i = 0; i < 4; ++i) {
        *into[i] = trimmed(text(body, fields[i].key, "body", fields[i].chars * 4));
        if (characters(*into[i]) > fields[i].chars) return refusal(fields[i].tooLong);
        if (!plain(*into[i], false)) return refusal("填写的内容含有无法显示的字符");
    }
    if (!digitsOnly(d.phone, "+- ")) return refusal("手机号码只能填写数字");
    if (!digitsOnly(d.qq, "")) return refusal("QQ号码只能填写数字");
    const int64_t now = clock_.now();
    store_.write([&](StoreTx& tx) {
        d.accountId = authenticate(tx, device, now).id;
        d.updatedAt = now;
        tx.savePlayerDetails(d);
    });
    Json::Value out(Json::objectValue);
    out["result"] = 1;
    out["content"] = "资料已保存";
    return out;
}

}  // namespace service
