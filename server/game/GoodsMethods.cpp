// The goods centre's methods: the shop, the goods an account owns and uses, and the grants it
// claims (match prizes among them). Each rule runs in one transaction.
#include "server/game/GameService.h"

#include "server/game/Request.h"

namespace service {

namespace {

// These are the values of Grant::type, which getClaimGoodsList also sends to the device as "type",
// so renumbering one changes the meaning of grants already stored and of answers already
// understood. A value outside this set, such as 5, is still claimed but credits nothing.
constexpr int kGrantCoins = 1, kGrantEggs = 2, kGrantMatchCoins = 3, kGrantGoods = 4, kGrantTickets = 6;
// Numbered apart from the grant types above: it appears only in useStage's answer.
constexpr int kEventItem = 7;  // the use answer's type of an item that makes the device deal an event

}  // namespace

// Gives a file name, not a URL; pictureUrl makes the URL. Kinds with one fixed picture ignore
// goodsId. Goods grants, and types not listed here, take the picture of the catalogue entry, or an
// empty name when the id is not in it.
std::string GameService::grantPicture(int type, int goodsId) const {
    switch (type) {
        case kGrantCoins:
            return "grant-coin.png";
        case kGrantEggs:
            return "grant-egg.png";
        case kGrantMatchCoins:
            return "grant-match-coin.png";
        case kGrantTickets:
            return "grant-ticket.png";
        default:
            break;
    }
    const GoodsConfig* g = catalogue()->findGoods(goodsId);
    return g ? g->image : std::string();
}

Json::Value GameService::getGoodsList(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    // Set up front so that an empty catalogue still answers with an empty array instead of leaving
    // the member out.
    out["item_list"] = Json::Value(Json::arrayValue);
    std::shared_ptr<const Catalogue> catalogue;
    store_.readOrWrite([&](StoreTx& tx) {
        // authenticate may create the account on a device's first request, so even a plain listing
        // can need to write.
        out["egg"] = std::to_string(authenticate(tx, device, now).eggs);
        // Kept outside the callback, so the rows below are built after the transaction from the
        // same snapshot.
        catalogue = catalogueIn(tx);
    });
    for (const GoodsConfig& g : catalogue->goods) {
        Json::Value row(Json::objectValue);
        row["id"] = g.id;
        row["type"] = g.type;
        row["money"] = g.money;
        row["image_url"] = pictureUrl(g.image);
        row["name"] = g.name;
        row["prize"] = g.prize;
        out["item_list"].append(row);
    }
    return out;
}

Json::Value GameService::getMyGoodsList(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    store_.readOrWrite([&](StoreTx& tx) {
        // Reset inside the callback, so running it again would start from an empty list instead of
        // appending the rows twice.
        out["my_item_list"] = Json::Value(Json::arrayValue);
        const Account a = authenticate(tx, device, now);
        out["egg"] = std::to_string(a.eggs);
        // The local name hides the method, even in its own initializer, hence this->.
        const std::shared_ptr<const Catalogue> catalogue = this->catalogue();
        for (const OwnedGoods& owned : tx.ownedGoodsList(a.id)) {
            const GoodsConfig* g = catalogue->findGoods(owned.goodsId);
            if (!g) continue;  // taken out of the config: kept, not shown
            Json::Value row(Json::objectValue);
            row["id"] = g->id;
            row["image_url"] = pictureUrl(g->image);
            row["name"] = g->name;
            row["count"] = std::to_string(owned.count);
            out["my_item_list"].append(row);
        }
    });
    return out;
}

Json::Value GameService::getClaimGoodsList(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    store_.readOrWrite([&](StoreTx& tx) {
        out["get_item_list"] = Json::Value(Json::arrayValue);
        const Account a = authenticate(tx, device, now);
        // Must come before openGrants: the prizes of a match that has just ended become grants
        // here and so appear in this same answer.
        settleEndedMatches(tx, now);
        out["egg"] = std::to_string(a.eggs);
        // One answer carries at most listLimit grants.
        for (const Grant& g : tx.openGrants(a.id, config_.listLimit)) {
            Json::Value row(Json::objectValue);
            // This id is the grant's own, and it is what editGoodsStutas expects back as "id".
            row["id"] = static_cast<Json::Int64>(g.id);
            row["type"] = g.type;
            row["image_url"] = pictureUrl(g.image);
            row["name"] = g.name;
            row["represent"] = g.represent;
            row["matchid"] = static_cast<Json::Int64>(g.matchId);
            row["coin"] = static_cast<Json::Int64>(g.amount);
            out["get_item_list"].append(row);
        }
    });
    return out;
}

Json::Value GameService::buyGoods(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int id = integerOrDigits(body, "id", "body", 1, 2000000000);
    // goods points into this snapshot, so it is held until the transaction is done; the price
    // checked is then also the price charged, even if setCatalogue swaps the catalogue meanwhile.
    const std::shared_ptr<const Catalogue> catalogue = this->catalogue();
    const GoodsConfig* goods = catalogue->findGoods(id);
    // Thrown before moneyRequest, so no answer is kept for the request id. The refusals inside the
    // callback are ordinary answers with result 0 instead.
    if (!goods) throw RequestError(400, "id names no goods");
    return moneyRequest(device, "BuyGoods", body, [&](StoreTx& tx, Account& a, Json::Value& out) {
        out["result"] = 0;
        // Goods of type 1 are never sold for eggs, whatever the balance.
        if (goods->type == 1) {
            out["content"] = "该物品需要在商城付费购买";
        } else if (a.eggs < goods->money) {
            out["content"] = "彩蛋不足，无法购买";
        } else {
            // An exact balance is enough: with 30 eggs and a price of 30 the purchase goes through
            // and leaves 0.
            a.eggs -= goods->money;
            tx.saveAccount(a);
            // saveOwnedGoods takes the new total, not a difference, so the count is read in the
            // same transaction: owning 2 stores 3.
            tx.saveOwnedGoods(a.id, goods->id, tx.ownedGoods(a.id, goods->id) + 1);
            out["result"] = 1;
            out["content"] = "购买成功，可在[我的物品]中查看或使用";
        }
        // Reached by refusals too; after a purchase it is the balance with the price already taken
        // off.
        out["egg"] = std::to_string(a.eggs);
    });
}

Json::Value GameService::useStage(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int id = integerOrDigits(body, "id", "body", 1, 2000000000);
    const std::shared_ptr<const Catalogue> catalogue = this->catalogue();
    const GoodsConfig* goods = catalogue->findGoods(id);
    // Goods no longer in the catalogue cannot be used, even when the account still owns some.
    if (!goods) throw RequestError(400, "id names no goods");
    return moneyRequest(device, "UseStage", body, [&](StoreTx& tx, Account& a, Json::Value& out) {
        const int64_t owned = tx.ownedGoods(a.id, goods->id);
        if (owned < 1) {
            out["result"] = 0;
            out["content"] = "您没有该物品";
            return;
        }
        // The item is spent in the same transaction that keeps the answer, so a repeat with the
        // same request id does not spend a second one.
        tx.saveOwnedGoods(a.id, goods->id, owned - 1);
        out["result"] = 1;
        // The effect is left to the device. A bigevent of 5 answers type 7 with {"id": 5} under
        // "bigevent"; 0 answers type 0 without that member.
        if (goods->bigevent > 0) {
            out["type"] = kEventItem;
            out["bigevent"]["id"] = goods->bigevent;
        } else {
            out["type"] = 0;
        }
        out["content"] = "使用成功";
    });
}

Json::Value GameService::editGoodsStutas(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    // A grant id, not a goods id as in buyGoods and useStage.
    const int id = integerOrDigits(body, "id", "body", 1, 2147483647);
    if (integer(body, "status", "body", 0, 2147483647) != 0) throw RequestError(400, "body.status must be 0");
    const int64_t now = clock_.now();
    // A claim whose answer was lost is asked again with its request id and answered as before, so the
    // coins the device credits from the answer are credited once.
    return moneyRequest(device, "EditGoodsStutas", body, [&](StoreTx& tx, Account& a, Json::Value& out) {
        const std::optional<Grant> g = tx.grantById(id);
        // Another account's grant answers like a missing or claimed one.
        if (!g || g->accountId != a.id || g->claimed) {
            out["result"] = 0;
            out["content"] = "没有可领取的物品";
            return;
        }
        // A match prize of a flagged account is held (it may date from before flagged accounts were
        // left out of rankings) until an operator clears the flag.
        if (a.cheat && isMatchPrize(*g)) {
            // Returns before the grant is marked, so it stays open and can be claimed later.
            out["result"] = 0;
            out["content"] = "账号异常，奖励暂不能领取";
            return;
        }
        // Marking and crediting share one transaction: a failure undoes both, and a later claim of
        // this grant stops at the claimed check above.
        tx.markGrantClaimed(g->id, now);
        // Eggs, tickets and goods live here; coins and match coins the device credits itself.
        switch (g->type) {
            case kGrantCoins:
                // Only the account's classicCredits grows here; match coins fall through to
                // default and leave the account unchanged.
                a.classicCredits += g->amount;
                break;
            case kGrantEggs:
                a.eggs += g->amount;
                break;
            case kGrantTickets:
                a.tickets += g->amount;
                break;
            case kGrantGoods:
                // For goods the amount is a number of items: owning 2 and claiming 3 stores 5.
                tx.saveOwnedGoods(a.id, g->goodsId, tx.ownedGoods(a.id, g->goodsId) + g->amount);
                break;
            default:
                break;
        }
        tx.saveAccount(a);
        out["result"] = 1;
        out["content"] = "领取成功";
        // Read after the switch, so claimed eggs are included. The refusals above return without
        // this member.
        out["egg"] = std::to_string(a.eggs);
    });
}

}  // namespace service
