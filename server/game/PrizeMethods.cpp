// The prize methods: the catalogue, exchanges of eggs for prizes and the exchange records; and the
// shared once-only handling of money requests carrying a client request id.
#include "server/game/GameService.h"
#include "server/game/Vocabulary.h"

#include "server/game/Request.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace service {

namespace {

constexpr const char* kNotSentYet = "尚未发货";

std::string eggText(int64_t eggs) {
    return std::to_string(eggs);
}

// "request_id": 1-64 of [A-Za-z0-9._:-], as a device makes up (a UUID, a counter, a time stamp).
struct RequestKey {
    std::string id;
    std::string hash;  // of the body without "info", so a repeat asking for something else is caught
};

std::optional<RequestKey> requestKey(const Json::Value& body) {
    if (!has(body, "request_id")) return std::nullopt;
    RequestKey key;
    key.id = text(body, "request_id", "body", 64);
    if (key.id.empty()) throw RequestError(400, "body.request_id is empty");
    for (char c : key.id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == ':' || c == '-';
        if (!ok) throw RequestError(400, "body.request_id holds a character outside [A-Za-z0-9._:-]");
    }
    Json::Value asked = body;
    asked.removeMember("info");
    key.hash = sha256Hex(compactJson(asked));
    return key;
}

}  // namespace

std::string listenBaseOf(const std::string& host, int port) {
    std::string h = host;
    if (h.empty() || h == "0.0.0.0")
        h = "127.0.0.1";
    else if (h == "::" || h == "[::]")
        h = "[::1]";
    else if (h.find(':') != std::string::npos && h.front() != '[')
        h = "[" + h + "]";
    return "http://" + h + ":" + std::to_string(port);
}

// The base must not end in a slash, or the URL would hold two. An entry without a picture gets an
// empty URL, not a link to the bare path.
std::string GameService::pictureUrl(const std::string& name) const {
    if (name.empty()) return std::string();
    const std::string& base = config_.pictureBaseUrl.empty() ? listenBase_ : config_.pictureBaseUrl;
    return base + "/images/" + name;
}

Picture GameService::picture(const std::string& name) const {
    Picture out;
    out.status = 404;
    if (config_.picturesDir.empty() || !pictureNameIsPlain(name)) return out;
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (ext == "png")
        out.contentType = "image/png";
    else if (ext == "jpg" || ext == "jpeg")
        out.contentType = "image/jpeg";
    else if (ext == "gif")
        out.contentType = "image/gif";
    else
        return out;
    constexpr std::streamoff kMaxBytes = 4 << 20;
    const std::string path = config_.picturesDir + name;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return out;
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxBytes) return out;
    out.path = path;
    out.size = static_cast<size_t>(size);
    out.status = 200;
    return out;
}

Json::Value GameService::moneyRequest(const DeviceInfo& device, const char* method, const Json::Value& body,
                                      const MoneyWork& work) {
    const std::optional<RequestKey> key = requestKey(body);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    store_.write([&](StoreTx& tx) {
        Account a = authenticate(tx, device, now);
        if (key) {
            if (const std::optional<StoredAnswer> kept = tx.storedAnswer(a.id, method, key->id)) {
                if (kept->requestHash != key->hash)
                    throw RequestError(409, "request_id was already used for another request");
                out = parseBody(kept->answer);
                return;
            }
        }
        work(tx, a, out);
        if (!key) return;
        // A refusal changed nothing: it is kept only as long as a retry needs it, and an account
        // that keeps being refused is told to slow down instead of filling the store.
        const bool refused = out.get("result", 1).asInt() == 0;
        if (refused && !refusals_.take(std::to_string(a.id), now))
            throw RequestError(429, "too many refused requests from this account");
        // In the transaction of the money change: either both are kept or neither.
        tx.storeAnswer(a.id, method, key->id, StoredAnswer{key->hash, compactJson(out), refused}, now);
    });
    return out;
}

int64_t GameService::purgeStoredAnswers() {
    const int64_t now = clock_.now();
    constexpr int64_t kBatch = 2000;  // rows per transaction, so the writer is never held long
    int64_t total = 0;
    for (;;) {
        int64_t gone = 0;
        store_.write([&](StoreTx& tx) {
            gone = tx.purgeAnswers(now - config_.answerKeepSeconds, now - config_.refusalKeepSeconds, kBatch);
        });
        total += gone;
        if (gone < kBatch) return total;
    }
}

Json::Value GameService::getPrizeList(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    store_.readOrWrite([&](StoreTx& tx) {
        out["prize_list"] = Json::Value(Json::arrayValue);
        const Account a = authenticate(tx, device, now);
        out["egg"] = eggText(a.eggs);
        // The device key authenticates the device; no password is handed out.
        out["user"]["account"] = a.sysAccount;
        // The game's sync of the catalogue: what the store holds now, also when another instance saved it.
        const std::shared_ptr<const Catalogue> catalogue = catalogueIn(tx);
        for (const PrizeConfig& p : catalogue->prizes) {
            Json::Value row(Json::objectValue);
            row["id"] = p.id;
            row["image_url"] = pictureUrl(p.image);
            row["name"] = p.name;
            row["need_egg"] = eggText(p.egg) + "彩蛋";
            row["visible"] = p.visible && p.stock - tx.exchangesOfPrize(p.id) > 0;
            out["prize_list"].append(row);
        }
    });
    return out;
}

Json::Value GameService::getMyPrizeList(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    out["my_prize_list"] = Json::Value(Json::arrayValue);
    store_.readOrWrite([&](StoreTx& tx) {
        out["my_prize_list"] = Json::Value(Json::arrayValue);
        const Account a = authenticate(tx, device, now);
        out["egg"] = eggText(a.eggs);
        for (const Exchange& e : tx.exchanges(a.id, config_.listLimit, 0)) {
            Json::Value row(Json::objectValue);
            row["record_id"] = static_cast<Json::Int64>(e.id);
            row["image_url"] = pictureUrl(e.image);
            row["name"] = e.name;
            row["status"] = e.status;
            row["exchange_time"] = formatDateTime(e.at, config_.utcOffsetSeconds);
            out["my_prize_list"].append(row);
        }
    });
    return out;
}

Json::Value GameService::getPrizeDetail(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int id = integer(body, "id", "body", 1, 2147483647);
    // Prizes and goods share one id space, so the goods detail page asks the same method.
    const std::shared_ptr<const Catalogue> catalogue = this->catalogue();
    const PrizeConfig* prize = catalogue->findPrize(id);
    const GoodsConfig* goods = prize ? nullptr : catalogue->findGoods(id);
    if (!prize && !goods) throw RequestError(400, "id names no prize or goods");
    const int64_t now = clock_.now();
    store_.readOrWrite([&](StoreTx& tx) { authenticate(tx, device, now); });
    Json::Value out(Json::objectValue);
    if (prize) {
        out["image_url"] = pictureUrl(prize->image);
        out["name"] = prize->name;
        out["price"] = "所需彩蛋：" + eggText(prize->egg);
        out["detail"] = prize->detail;
    } else {
        out["image_url"] = pictureUrl(goods->image);
        out["name"] = goods->name;
        out["price"] = "价格：" + std::to_string(goods->money) + (goods->type == 1 ? "元" : "彩蛋");
        out["detail"] = goods->detail;
    }
    return out;
}

Json::Value GameService::exchangePrizeDetail(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int id = integer(body, "record_id", "body", 1, 2147483647);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    store_.readOrWrite([&](StoreTx& tx) {
        const Account a = authenticate(tx, device, now);
        const std::optional<Exchange> e = tx.exchangeById(id);
        // Another account's record and no record answer alike, so ids reveal nothing.
        if (!e || e->accountId != a.id) throw RequestError(403, "no such record of this account");
        out["order"] = e->orderNo;
        out["name"] = e->name;
        out["exchange_time"] = formatDateTime(e->at, config_.utcOffsetSeconds);
        out["status"] = e->status;
        out["send_time"] = e->sentAt > 0 ? formatDateTime(e->sentAt, config_.utcOffsetSeconds) : kNotSentYet;
    });
    return out;
}

Json::Value GameService::exchangePrize(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int prizeId = integerOrDigits(body, "prize_id", "body", 1, 2000000000);
    if (!catalogue()->findPrize(prizeId)) throw RequestError(400, "prize_id names no prize");
    const int64_t now = clock_.now();
    return moneyRequest(device, "ExchangePrize", body, [&](StoreTx& tx, Account& a, Json::Value& out) {
        // Counted first: on a shared database that holds the prize's lock, which an operator's change
        // of the catalogue takes too, so the catalogue read next is the one in force until this commits.
        const int64_t held = tx.exchangesOfPrize(prizeId);
        const std::shared_ptr<const Catalogue> catalogue = catalogueIn(tx);
        const PrizeConfig* prize = catalogue->findPrize(prizeId);
        const char* refusal = nullptr;
        if (!prize || !prize->visible)
            refusal = "该奖品暂不能兑换";
        else if (prize->stock - held <= 0)
            refusal = "该奖品已兑完";
        else if (a.eggs < prize->egg)
            refusal = "彩蛋不足，无法兑换该奖品";
        else if (a.eggs - frozenEggs(a) < prize->egg)
            refusal = "账号异常，部分彩蛋已冻结，无法兑换该奖品";
        if (refusal) {
            out["result"] = 0;
            out["content"] = refusal;
            out["egg"] = eggText(a.eggs);
            return;
        }
        a.eggs -= prize->egg;
        tx.saveAccount(a);
        const LocalTime t = toLocal(now, config_.utcOffsetSeconds);
        char order[64];
        std::snprintf(order, sizeof order, "KV%04d%02d%02d%06lld%04zu", t.year, t.month, t.day,
                      static_cast<long long>(a.id), static_cast<size_t>(tx.exchangeCount(a.id) + 1));
        Exchange e;
        e.accountId = a.id;
        e.prizeId = prize->id;
        e.orderNo = order;
        e.name = prize->name;
        e.image = prize->image;
        e.eggs = prize->egg;
        e.status = kWaitingToBeSent;
        e.at = now;
        const int64_t id = tx.addExchange(e);
        out["result"] = 1;
        out["content"] = "兑换成功，奖品将尽快发出";
        out["egg"] = eggText(a.eggs);
        out["record_id"] = static_cast<Json::Int64>(id);
        out["order"] = e.orderNo;
    });
}

}  // namespace service
