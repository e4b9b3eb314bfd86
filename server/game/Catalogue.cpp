/*
 * Finds prizes and goods by id, turns them into JSON and back, and keeps the list in use in step
 * with the one saved in the store. catalogueIn compares the setting's text with the text the
 * current list came from; a different text is parsed, completed from the config and handed to
 * setCatalogue. Readers get a shared pointer to a const list, so one already held stays consistent
 * while a newer one replaces it.
 */
#include "server/game/Catalogue.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "server/game/GameService.h"
#include "server/game/Request.h"
#include "server/ops/Log.h"

namespace service {

const PrizeConfig* Catalogue::findPrize(int64_t id) const {
    // The pointer leads into this catalogue's own vector: it holds only while the catalogue lives
    // and the list is unchanged.
    for (const PrizeConfig& p : prizes)
        if (p.id == id) return &p;
    return nullptr;
}

const GoodsConfig* Catalogue::findGoods(int64_t id) const {
    for (const GoodsConfig& g : goods)
        if (g.id == id) return &g;
    return nullptr;
}

Catalogue catalogueOf(const ServiceConfig& config) {
    Catalogue c;
    c.prizes = config.prizes;
    c.goods = config.goods;
    return c;
}

Json::Value prizeJson(const PrizeConfig& p) {
    Json::Value v(Json::objectValue);
    v["id"] = p.id;
    v["name"] = p.name;
    v["image"] = p.image;
    v["egg"] = static_cast<Json::Int64>(p.egg);
    v["stock"] = static_cast<Json::Int64>(p.stock);
    v["visible"] = p.visible;
    v["detail"] = p.detail;
    return v;
}

Json::Value goodsJson(const GoodsConfig& g) {
    Json::Value v(Json::objectValue);
    v["id"] = g.id;
    v["type"] = g.type;
    v["name"] = g.name;
    v["image"] = g.image;
    v["money"] = g.money;
    v["prize"] = g.prize;
    v["detail"] = g.detail;
    if (g.bigevent > 0) v["bigevent"] = g.bigevent;  // the config's form: absent for no event item
    return v;
}

Json::Value catalogueJson(const Catalogue& c) {
    Json::Value v(Json::objectValue);
    v["revision"] = static_cast<Json::Int64>(c.revision);
    v["prizes"] = Json::Value(Json::arrayValue);
    for (const PrizeConfig& p : c.prizes) v["prizes"].append(prizeJson(p));
    v["goods"] = Json::Value(Json::arrayValue);
    for (const GoodsConfig& g : c.goods) v["goods"].append(goodsJson(g));
    return v;
}

Catalogue parseCatalogue(const std::string& text) {
    Json::Value root;
    try {
        root = parseBody(text);
    } catch (const std::exception& e) {
        throw ConfigError(std::string("not JSON: ") + e.what());
    }
    // The object check comes first because jsoncpp refuses a lookup by name in an array or a
    // number. Revision 0 is refused since it marks the config's own list.
    if (!root.isObject() || !root["revision"].isInt64() || root["revision"].asInt64() < 1)
        throw ConfigError("revision: not a positive integer");
    // The lists go through the config's own checks (ids, bounds, plain picture names, one id space).
    ServiceConfig lists;
    readPrizesAndGoods(root, lists);
    Catalogue c;
    c.prizes = std::move(lists.prizes);
    c.goods = std::move(lists.goods);
    c.revision = root["revision"].asInt64();
    // Kept exactly as read, since catalogueIn compares it with the setting to notice a change.
    c.saved = text;
    return c;
}

void GameService::setCatalogue(Catalogue catalogue) {
    // Comparing and setting are one step under the lock; otherwise two threads could both pass the
    // check and the older list land last. With revision 7 in use, 6 is dropped but another 7 is
    // taken.
    std::lock_guard<std::mutex> lock(catalogueMutex_);
    if (catalogue.revision < catalogue_.get()->revision) return;
    catalogue_.set(std::move(catalogue));
}

std::shared_ptr<const Catalogue> GameService::catalogueIn(StoreTx& tx) {
    std::shared_ptr<const Catalogue> current = catalogue_.get();
    const std::optional<std::string> text = tx.setting(kCatalogueSetting);
    if (!text || *text == current->saved) return current;
    Catalogue saved;
    try {
        saved = parseCatalogue(*text);
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(catalogueMutex_);
        // Remembering the bad text limits the warning to once per text, though the setting is read
        // on each call.
        if (unreadableCatalogue_ != *text) {
            unreadableCatalogue_ = *text;
            ops::logf(ops::LogLevel::warn,
                      "game: the saved prize and goods catalogue cannot be read (%s); %s\n", e.what(),
                      current->revision == 0 ? "the config's is used" : "the last one read is used");
        }
        return current;
    }
    // Added to the config after the catalogue was first saved: offered too.
    for (const PrizeConfig& p : config_.prizes)
        if (!saved.idTaken(p.id)) saved.prizes.push_back(p);
    // idTaken looks in both lists, so goods whose id the saved list gives to a prize are left out.
    for (const GoodsConfig& g : config_.goods)
        if (!saved.idTaken(g.id)) saved.goods.push_back(g);
    // Passes a copy: this call answers with what its own transaction read, even when setCatalogue
    // keeps a newer list.
    setCatalogue(saved);
    return std::make_shared<const Catalogue>(std::move(saved));
}

}  // namespace service
