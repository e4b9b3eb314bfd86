// The prizes and goods the game offers. The config's at start; once an operator saves a change in
// the console, the saved one (store setting "catalogue"), on every instance that shares the store.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/config/ServiceConfig.h"

namespace service {

inline constexpr const char* kCatalogueSetting = "catalogue";

struct Catalogue {
    std::vector<PrizeConfig> prizes;
    std::vector<GoodsConfig> goods;
    int64_t revision = 0;  // 0: the config's; each saved change counts one up
    std::string saved;     // the setting's text this was read from or saved as; empty: the config's

    const PrizeConfig* findPrize(int64_t id) const;
    const GoodsConfig* findGoods(int64_t id) const;
    // Prizes and goods share one id space (the detail page asks for either by id).
    bool idTaken(int64_t id) const { return findPrize(id) || findGoods(id); }
};

Catalogue catalogueOf(const ServiceConfig& config);

// The members are the config file's, so a saved catalogue reads like the config's lists.
Json::Value prizeJson(const PrizeConfig& p);
Json::Value goodsJson(const GoodsConfig& g);
Json::Value catalogueJson(const Catalogue& c);
// Checks what the config's loading checks; throws ConfigError naming the first bad member. saved
// is set to text.
Catalogue parseCatalogue(const std::string& text);

}  // namespace service
