// The records of the prize centre's lists and detail pages, copied by value between the screens.
#pragma once

#include <string>

// The prize centre's tabs.
enum _LIGHTINDEX { LIGHT_PRIZE = 0, LIGHT_MYPRIZE = 1, LIGHT_MORE = 2 };

// One row of the prize list (a prize) or of the my-prize list (an exchange record).
struct _PrizeList {
    int id = 0;  // the prize's "id", or the record's "record_id"
    std::string imageUrl;
    std::string name;
    std::string needEgg;   // prizes only
    bool visible = false;  // prizes only: it can be exchanged now
    std::string status;    // records only
    std::string exchangeTime;
    // Set once the row's picture was asked for, so that it is asked for once per list.
    bool imageRequested = false;
};

// What a detail page shows: a prize (price, detail) or an exchange record (order, times, status).
struct _ItemDetail {
    std::string imageUrl;
    std::string name;
    std::string price;
    std::string detail;
    std::string order;
    std::string exchangeTime;
    std::string status;
    std::string sendTime;
    bool imageRequested = false;
};
