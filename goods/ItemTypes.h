// The records of the goods centre's lists and of its detail page, copied by value between screens.
#pragma once

#include <string>

#include "goods/PrizeTypes.h"

// The goods centre's tabs.
enum _ITEMINDEX { ITEM_SHOP = 0, ITEM_MINE = 1, ITEM_CLAIM = 2 };

// One row of any goods list. Which members a list fills depends on its tab: the shop reads type,
// money and what the goods give (prize); my goods the count owned (in prize); the claims the type
// granted, the match it belongs to, the amount and the description (represent).
struct _ItemList {
    int id = 0;
    int type = 0;
    int money = 0;
    int matchId = 0;
    int coin = 0;
    std::string imageUrl;
    std::string name;
    std::string prize;
    std::string represent;
    // Set once the row's picture was asked for, so that it is asked for once per list.
    bool imageRequested = false;
};

// The goods detail shows the same nine fields as the prize detail.
using _MenuItemDetail = _ItemDetail;
