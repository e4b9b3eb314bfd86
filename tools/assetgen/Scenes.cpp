// Scene files as data: each function below builds one node tree; writeScenes() emits them as JSON.
// Members and selectors bind to the nearest custom-class node above them ("parent-class"), so the
// play table's names reach "ModeBaseLayer" and the mode buttons reach the mode's root layer.
#include "tools/assetgen/Scenes.h"

#include "tools/assetgen/Art.h"
#include "tools/assetgen/Layout.h"
#include "tools/assetgen/Symbols.h"

#include <json/json.h>

#include <array>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace assetgen {

namespace {

namespace L = layout;
using J = Json::Value;

// Positions, sizes and anchors share this two-element array form, x or width first.
J xy(double x, double y) {
    J a(Json::arrayValue);
    a.append(x);
    a.append(y);
    return a;
}

// A position of (0, 0) is left out of the JSON, so a plain container such as node("Node") carries
// just its class. If either coordinate is non-zero, both are written.
J node(const std::string& cls, double x = 0, double y = 0) {
    J n(Json::objectValue);
    n["class"] = cls;
    if (x != 0 || y != 0) n["position"] = xy(x, y);
    return n;
}

J& add(J& parent, J child) {
    return parent["children"].append(std::move(child));
}

// Like the other decorators below, it takes a node by value and returns the changed one, so calls
// can be nested: hidden(tagged(sprite(...), 1)).
J tagged(J n, int tag) {
    n["tag"] = tag;
    return n;
}

// Visible nodes carry no "visible" key; a missing key stands for shown. lightFirstLamp() adds the
// key with true when it turns a lamp on.
J hidden(J n) {
    n["visible"] = false;
    return n;
}

// A menu item may go through this as well. item() has already written the same "target", so the
// one key then serves both its member and its selector.
J bound(J n, const std::string& member) {
    n["member"] = member;
    n["target"] = "parent-class";
    return n;
}

J scaled(J n, double scale) {
    n["scale"] = scale;
    return n;
}

J sprite(const std::string& frame, double x, double y) {
    J n = node("Sprite", x, y);
    n["frame"] = frame;
    return n;
}

// With hasDown false the normal picture doubles as the pressed one, and no "_down" frame is asked
// for. Pass false for a stem that has no such picture, or the scene will name a frame that does
// not exist.
J item(const std::string& stem, const std::string& selector, double x, double y, bool hasDown = true) {
    J n = node("MenuItemImage", x, y);
    n["normal"] = stem + ".png";
    n["selected"] = hasDown ? stem + "_down.png" : stem + ".png";
    n["selector"] = selector;
    n["target"] = "parent-class";
    return n;
}

// node() drops a position at the origin, so it is set explicitly here. With the menu at (0, 0),
// item coordinates count from the same origin as the sprites beside the menu.
J menu() {
    J n = node("Menu");
    n["position"] = xy(0, 0);
    return n;
}

// rgb is packed as 0xRRGGBB. A wrap above 0 sets the width for line breaking; with the default of
// 0 no "dimensions" key is written.
J label(const std::string& text, double size, double x, double y, unsigned rgb, double wrap = 0) {
    J n = node("Label", x, y);
    n["text"] = text;
    n["font"] = "Helvetica";
    n["fontSize"] = size;
    J c(Json::arrayValue);
    // Each channel is shifted down and masked to 0..255: 0x0073ff becomes [0, 115, 255].
    c.append(static_cast<int>((rgb >> 16) & 0xff));
    c.append(static_cast<int>((rgb >> 8) & 0xff));
    c.append(static_cast<int>(rgb & 0xff));
    n["color"] = c;
    if (wrap > 0) {
        J d(Json::arrayValue);
        d.append(wrap);
        d.append(0);
        n["dimensions"] = d;
    }
    n["align"] = "center";
    return n;
}

J sheets(std::initializer_list<const char*> names) {
    J a(Json::arrayValue);
    for (const char* n : names) a.append(n);
    return a;
}

// The wrapper that writeScenes() emits. It reads "root" back for the node count, and
// previewState() changes the copy under the same key.
J document(J root, J spriteSheets) {
    J doc(Json::objectValue);
    doc["version"] = 1;
    doc["spriteSheets"] = std::move(spriteSheets);
    doc["root"] = std::move(root);
    return doc;
}

// An LED display: digit sprites tagged by place (tag 0 = units, rightmost).
J ledDigits(const std::string& member, const std::string& family, int places, double cx, double cy) {
    // The digit width comes from the family, so a display in another family spaces itself without
    // any change here.
    const LedFamily& f = ledFamily(family);
    J n = bound(node("Node"), member);
    double pitch = f.width + 1;
    for (int i = 0; i < places; ++i) {
        // The row is centred on cx and filled from the right. With 6 places, i = 0 lies at cx +
        // 2.5 * pitch and i = 5 at cx - 2.5 * pitch; with 2 places the digits lie half a pitch to
        // either side.
        double x = cx + ((places - 1) / 2.0 - i) * pitch;
        add(n, tagged(sprite("num_led_" + family + "_0.png", x, cy), i));
    }
    return n;
}

// The values index the class and title arrays in modeScene() and lobbyScene(), and the strip in
// mainMenuScene() uses the same order, so a new or moved mode must be changed in all of these.
enum Mode { kClassic = 0, kMatch = 1, kPool = 2 };

// The lamp ring: an unlit picture under every lamp, the lit picture (tag lamp + 24) above it.
J lampRing() {
    J ring = bound(node("Node"), "_nodeFruitPlate");
    auto stem = [](int kind) {
        if (kind >= 16) return std::string("lamp_lucky_") + (kind == 16 ? "a" : "b");
        return std::string("lamp_") + symbolName(kind / 2) + (kind % 2 ? "_s" : "_b");
    };
    for (int lamp = 0; lamp < 24; ++lamp) {
        double x, y;
        L::lampCenter(lamp, x, y);
        add(ring, sprite(stem(L::kLampKind[lamp]) + "_off.png", x, y));
    }
    for (int lamp = 0; lamp < 24; ++lamp) {
        double x, y;
        L::lampCenter(lamp, x, y);
        add(ring, hidden(tagged(sprite(stem(L::kLampKind[lamp]) + "_on.png", x, y), lamp + 24)));
    }
    return ring;
}

// The win and coin displays of the mode, at the top of the ring's inner area. Without a mode, the
// three coin captions (tagged by mode, the classic one shown) for the code to pick.
void addWinAndCoinDisplays(J& parent, std::optional<Mode> mode) {
    static const char* captions[] = {"cap_coin.png", "cap_matchcoin.png", "cap_ticket.png"};
    add(parent, sprite("cap_bonus.png", L::kBonusX, L::kTopCaptionY));
    if (mode) {
        add(parent, sprite(captions[*mode], L::kCoinX - 6, L::kTopCaptionY));
    } else {
        J byMode = bound(node("Node"), "_nodeCoinCaption");
        for (int m = kClassic; m <= kPool; ++m) {
            J caption = tagged(sprite(captions[m], L::kCoinX - 6, L::kTopCaptionY), m);
            add(byMode, m == kClassic ? caption : hidden(caption));
        }
        add(parent, byMode);
    }
    add(parent, sprite("led_panel_6.png", L::kBonusX, L::kTopLedY));
    add(parent, sprite("led_panel_6.png", L::kCoinX, L::kTopLedY));
    const bool pool = mode == kPool;
    add(parent, ledDigits("_nodeNubBonus", pool ? "s_c" : "s_a", 6, L::kBonusX, L::kTopLedY));
    add(parent, ledDigits("_nodeNubCoin", pool ? "s_f" : "s_a", 6, L::kCoinX, L::kTopLedY));
}

// Stakes: a two-digit display over each bet button (tag 2f units, 2f + 1 tens).
void addStakeDisplays(J& parent) {
    for (int f = 0; f < kSymbolCount; ++f)
        add(parent, sprite("led_panel_2.png", L::betColumnX(f), L::kBetLedY));
    J bets = bound(node("Node"), "_nodeNubBet");
    const LedFamily& fam = ledFamily("s_b");
    for (int f = 0; f < kSymbolCount; ++f) {
        double x = L::betColumnX(f);
        add(bets, tagged(sprite("num_led_s_b_0.png", x + (fam.width + 1) / 2.0, L::kBetLedY), 2 * f));
        add(bets, tagged(sprite("num_led_s_b_0.png", x - (fam.width + 1) / 2.0, L::kBetLedY), 2 * f + 1));
    }
    add(parent, bets);
}

J playTable(Mode mode) {
    // The cabinet background belongs to the root layer (see modeScene), so the table can sit above the
    // root's own buttons and its pop-ups cover them.
    J table = node("ModeBaseLayer");

    // notice strip
    add(table, sprite("notice_bg.png", 160, L::kTopStripY));
    {
        J notice = bound(node("Node", 160, L::kTopStripY), "_nodeNotice");
        notice["size"] = xy(L::kNoticeW, L::kNoticeH);
        notice["anchor"] = xy(0.5, 0.5);
        add(table, notice);
    }

    add(table, lampRing());

    addWinAndCoinDisplays(table, mode);

    // big/small number with the stake arrows (children 0 and 1) and the pool-mode sign (child 2)
    add(table, sprite("cap_than.png", L::kThanX, L::kThanCaptionY));
    add(table, sprite("led_panel_than.png", L::kThanX, L::kThanY));
    add(table, ledDigits("_nodeNubThan", "b_a", 2, L::kThanX, L::kThanY));
    {
        J arrows = bound(node("Node"), "_nodeThanArrow");
        const char* stems[2] = {"arrow_left", "arrow_right"};
        const char* selectors[2] = {"onLeftClicked", "onRightClicked"};
        for (int side = 0; side < 2; ++side) {
            J b = tagged(node("ControlButton", L::kThanX + (side ? L::kArrowDx : -L::kArrowDx), L::kThanY),
                         side);
            b["backgrounds"]["normal"] = std::string(stems[side]) + ".png";
            b["backgrounds"]["highlighted"] = std::string(stems[side]) + "_down.png";
            b["selector"] = selectors[side];
            b["target"] = "parent-class";
            b["events"] = 1 + 2 + 16 + 32;
            add(arrows, b);
        }
        add(arrows, hidden(tagged(sprite("than_auto.png", L::kThanX, L::kThanY - 28), 2)));
        add(table, arrows);
    }
    {
        J guess = menu();
        add(guess, tagged(item("btn_big", "onBigClicked", L::kThanX - L::kGuessDx, L::kGuessY), 0));
        add(guess, tagged(item("btn_small", "onSmallClicked", L::kThanX + L::kGuessDx, L::kGuessY), 1));
        add(table, guess);
    }

    // egg (score in a match) and the shared egg pool
    add(table, sprite(mode == kMatch ? "cap_score.png" : "cap_egg.png", L::kEggX - 6, L::kLowCaptionY));
    add(table, sprite("led_panel_6.png", L::kEggX, L::kLowLedY));
    add(table, ledDigits("_nodeNubEgg", mode == kMatch ? "s_g" : "s_c", 6, L::kEggX, L::kLowLedY));
    {
        J pool = bound(node("Node"), "_nodeGlobalEggPool");
        add(pool, sprite("cap_pool.png", L::kPoolX, L::kLowCaptionY));
        add(pool, sprite("led_panel_6.png", L::kPoolX, L::kLowLedY));
        add(pool, ledDigits("_nodeNubPool", "s_c", 6, L::kPoolX, L::kLowLedY));
        add(table, pool);
    }

    addStakeDisplays(table);
    {
        J bets = bound(node("Node"), "_nodeBet");
        const char* selectors[8] = {"onAppleClicked",  "onOrangeClicked", "onLemonClicked", "onBellClicked",
                                    "onWMelonClicked", "onStarClicked",   "on77Clicked",    "onBarClicked"};
        for (int f = 0; f < kSymbolCount; ++f) {
            J b = tagged(node("ControlButton", L::betColumnX(f), L::kBetButtonY), f);
            b["backgrounds"]["normal"] = std::string("bet_") + symbolName(f) + ".png";
            b["backgrounds"]["highlighted"] = std::string("bet_") + symbolName(f) + "_down.png";
            b["selector"] = selectors[f];
            b["target"] = "parent-class";
            b["events"] = 1 + 2 + 16 + 32;
            add(bets, b);
        }
        add(table, bets);
    }

    // bet ratio: three overlapping faces, one visible at a time
    {
        J ratio = menu();
        add(ratio, bound(tagged(item("ratio_x1", "onBetRatiox1Clicked", L::kRatioX, L::kRatioY), 1),
                         "_menuBetRatiox1"));
        add(ratio, hidden(bound(tagged(item("ratio_x10", "onBetRatiox10Clicked", L::kRatioX, L::kRatioY), 10),
                                "_menuBetRatiox10")));
        add(ratio,
            hidden(bound(tagged(item("ratio_x100", "onBetRatiox100Clicked", L::kRatioX, L::kRatioY), 100),
                         "_menuBetRatiox100")));
        add(table, ratio);
    }

    // the table's buttons: start, menu, rule (320, hidden in classic mode by the table) and the
    // goods button's normal (14) and highlighted (15) faces
    {
        J buttons = bound(menu(), "_menuBet");
        add(buttons, tagged(item("btn_start", "onStartClicked", L::kStartX, L::kStartY), 2));
        add(buttons, tagged(item("btn_menu", "onMenuClicked", 26, L::kTopStripY), 3));
        add(buttons, tagged(item("btn_rule", "onRuleClicked", L::kRuleX, L::kRuleY), 320));
        add(buttons, tagged(item("btn_goods", "onItemAClicked", L::kGoodsX, L::kGoodsY, false), 14));
        add(buttons,
            hidden(tagged(item("btn_goods_on", "onItemBClicked", L::kGoodsX, L::kGoodsY, false), 15)));
        add(table, buttons);
    }

    // the bouncing hint: hidden until the table shows one of its items
    {
        J hint = hidden(bound(menu(), "_jumpMenu"));
        const char* stems[4] = {"hint_coin", "hint_matchcoin", "hint_egg", "hint_ticket"};
        const char* selectors[4] = {"onGetCoinClicked", "onMatchCoinClicked", "onGetEggClicked",
                                    "onGetTicketClicked"};
        for (int i = 0; i < 4; ++i)
            add(hint, hidden(tagged(item(stems[i], selectors[i], L::kHintX, L::kHintY, false), i + 1)));
        add(table, hint);
    }
    return table;
}

J modeScene(Mode mode) {
    // Indexed by Mode, so the order has to follow the enum.
    static const char* roots[] = {"ModeClassicLayer", "ModeMatchLayer", "ModePoolLayer"};
    J root = node(roots[mode]);
    add(root, sprite("table_bg.png", 160, 240));
    J own = menu();
    // The add button sits 38 to the right of the display's centre, level with its caption. The egg
    // button in classic mode uses the same offset.
    double addX = L::kCoinX + 38, addY = L::kTopCaptionY;
    if (mode == kClassic) {
        add(own, item("btn_add", "onCoinAddClicked", addX, addY));
        add(own, item("btn_add", "onEggAddClicked", L::kEggX + 38, L::kLowCaptionY));
        add(own, item("btn_prize", "onPrizeClicked", 294, L::kTopStripY));
    } else if (mode == kMatch) {
        add(own, item("btn_add", "onMatchCoinAddClicked", addX, addY));
        add(own, item("btn_rank", "onRankClicked", 294, L::kTopStripY));
    } else {
        add(own, item("btn_add", "onTicketAddClicked", addX, addY));
        add(own, item("btn_rank", "onRankClicked", 294, L::kTopStripY));
    }
    // Background, own buttons, table: this order of adds is the stacking that playTable() counts
    // on.
    add(root, own);
    add(root, playTable(mode));
    // The number sheet is listed here because playTable() draws the LED digits; the other scenes
    // have none and leave it out.
    return document(root, sheets({"plist/load/load.plist", "plist/number/number.plist"}));
}

J logoScene() {
    J root = node("MenuLogoLayer");
    add(root, sprite("logo_bg.png", 160, 240));
    add(root, sprite("logo.png", 160, 300));
    add(root, label("正在加载", 13, 160, 150, 0xffe060));
    // Bound so that the text can be replaced as loading goes on; it starts at "0%".
    add(root, bound(label("0%", 15, 160, 126, 0xffffff), "_progressbar"));
    return document(root, sheets({"plist/load/load.plist"}));
}

J mainMenuScene() {
    J root = node("MainMenuLayer");
    {
        J bg = bound(node("Node"), "_nodeBg");
        for (int m = 0; m < 3; ++m) {
            // The three backgrounds lie on top of each other, tagged by mode. The first is
            // visible, matching the strip below, which starts with classic in the middle.
            J s = tagged(sprite("mainmenu_bg_" + std::to_string(m) + ".png", 160, 240), m);
            add(bg, m == 0 ? s : hidden(s));
        }
        add(root, bg);
    }
    {
        J logo = sprite("logo.png", 160, 418);
        logo["scale"] = 0.72;
        add(root, logo);
    }
    {
        J strip = bound(node("Node"), "_nodeMode");
        // The names are spaced 320 apart, at x 160, 480 and 800. Classic starts centred, and the
        // strip has to move left by 320 for each further mode.
        static const char* modes[] = {"classic", "match", "pool"};
        for (int m = 0; m < 3; ++m)
            add(strip, tagged(sprite(std::string(modes[m]) + "_1.png", 160 + 320.0 * m, 210), m));
        add(root, strip);
    }
    {
        J arrows = bound(menu(), "_menuArrow");
        add(arrows, item("mainmenu_left", "onLeftClicked", 22, 210));
        add(arrows, item("mainmenu_right", "onRightClicked", 298, 210));
        add(root, arrows);
    }
    {
        J buttons = menu();
        add(buttons, item("mainmenu_goods", "MyGoodsClick", 76, 40));
        add(buttons, item("mainmenu_back", "modeselectback", 268, 40));
        add(root, buttons);
    }
    return document(root, sheets({"plist/load/load.plist", "plist/mode/mode.plist"}));
}

J lobbyScene(Mode mode) {
    static const char* roots[] = {"MenuClassicLayer", "MenuMatchLayer", "MenuPoolLayer"};
    static const char* titles[] = {"lobby_title_classic.png", "lobby_title_match.png",
                                   "lobby_title_pool.png"};
    J root = node(roots[mode]);
    add(root, sprite("menu_bg.png", 160, 240));
    {
        J t = sprite(titles[mode], 160, 452);
        t["scale"] = 1.6;
        add(root, t);
    }
    {
        J own = bound(menu(), "_nodeMenu");
        if (mode == kClassic) {
            add(own, item("lobby_egg", "onGetEggClicked", 160, 408));
            add(own, item("lobby_coin", "onGetCoinClicked", 160, 362));
        } else if (mode == kMatch) {
            add(own, item("lobby_rank", "onMatchRankClicked", 160, 408));
            add(own, item("lobby_matchcoin", "onGetMatchcoinClicked", 160, 362));
        } else {
            add(own, item("lobby_rank", "onLotteryRankClicked", 160, 408));
            add(own, item("lobby_ticket", "onGetLotteryClicked", 160, 362));
        }
        add(root, own);
    }
    {
        J panel = node("MenuBaseLayer");
        add(panel, sprite("menu_panel.png", 160, 172));
        J m = bound(menu(), "_nodeMenu");
        // Above the panel's top right corner (the panel ends at 337), right of the mode's second
        // button (it ends at 225): on the corner it stood over the panel's border.
        add(m, item("menu_close", "onCloseClicked", 246, 356));
        add(m, item("menu_goods", "onMenuItemClicked", 160, 290));
        add(m, item("menu_help", "onHelpClicked", 160, 250));
        add(m, item("menu_about", "onAboutClicked", 160, 210));
        add(m, item("menu_main", "onMainMenuClicked", 160, 170));
        add(m, item("menu_exit", "onExitClicked", 160, 130));
        // The round history under the others, which keep their places; the switches move down to
        // make room, still inside the panel (it starts at 7).
        add(m, item("menu_history", "onHistoryClicked", 160, 90));
        add(m, bound(item("music_on", "onMenuMusicOnClicked", 118, 40, false), "_menuMusicOn"));
        add(m, hidden(bound(item("music_off", "onMenuMusicOffClicked", 118, 40, false), "_menuMusicOff")));
        add(m, bound(item("effect_on", "onMenuEffectOnClicked", 202, 40, false), "_menuEffectOn"));
        add(m, hidden(bound(item("effect_off", "onMenuEffectOffClicked", 202, 40, false), "_menuEffectOff")));
        add(panel, m);
        add(root, panel);
    }
    return document(root, sheets({"plist/load/load.plist"}));
}

J matchMenuScene() {
    J root = node("MatchMenulayer");
    add(root, sprite("match_bg.png", 160, 240));
    {
        J t = sprite("match_title.png", 160, 452);
        t["scale"] = 1.6;
        add(root, t);
    }
    add(root, sprite("match_card.png", 160, 250));
    {
        // the card area: its size is one page; child 1 is the page marker
        J area = bound(node("Node", 160, 250), "_scrollNode");
        // With the centre anchor, 240 by 200 around (160, 250) covers x 40..280 and y 150..350.
        area["size"] = xy(240, 200);
        area["anchor"] = xy(0.5, 0.5);
        // The marker is a child of the area, so (55, -82) is measured from the area and not from
        // the scene.
        add(area, tagged(sprite("page_marker.png", 55, -82), 1));
        add(root, area);
    }
    {
        J m = bound(menu(), "_menuNode");
        add(m, item("tab_all", "onMatchMenuAllmatchClicked", 98, 406, false));
        add(m, item("tab_my", "onMatchMenuMymatchClicked", 222, 406, false));
        add(m, item("match_detail", "onMatchMenuDetailClicked", 70, 112));
        // Join and go-on share one position and must not be visible together; join is shown at the
        // start. The rank button has its own place in the middle.
        add(m, bound(item("match_join", "onMatchMenuJoinClicked", 250, 112), "_matchMenujoinOn"));
        add(m, hidden(bound(item("match_goon", "onMatchMenuGoonClicked", 250, 112), "_matchMenugoonOn")));
        add(m, hidden(bound(item("match_rank", "onMatchMenuRankClicked", 160, 112), "_matchMenurankOn")));
        J back = item("back", "onMatchMenuBackClicked", 280, 26, false);
        add(m, back);
        add(root, m);
    }
    // The lit tab pictures are added after the menu and at the same positions as its tab items, so
    // the visible one covers its button. The "all" tab starts lit.
    add(root, bound(sprite("tab_all_on.png", 98, 406), "_allMatchOnSprite"));
    add(root, hidden(bound(sprite("tab_my_on.png", 222, 406), "_myMatchOnSprite")));
    return document(root, sheets({"plist/load/load.plist"}));
}

J tipsScene() {
    J root = node("TipsLayer");
    add(root, sprite("tips_bg.png", 160, 240));
    // 19..437: just round the body box (32..432), leaving the band above it to the title
    add(root, sprite("tips_frame.png", 160, 228));
    {
        J ttf = bound(node("Node"), "_ttfNode");
        // Gold on the purple backdrop, between the frame and the top edge: the notice title (1), then
        // one per pushed page (100 + page); the code shows the page's own and sizes it.
        add(ttf, hidden(tagged(label("公告", 22, 160, 458, 0xffd040), 1)));
        add(ttf, hidden(tagged(label("欢乐水果机  版本：", 15, 160, 300, 0x000000, 260), 3)));
        // Indexed by page - 2, so pages 2..5 take entries 0..3 and get the tags 102..105.
        static const char* titles[] = {"游戏帮助", "关于我们", "兑奖申明", "常见问题"};
        for (int page = 2; page <= 5; ++page)
            add(ttf, hidden(tagged(label(titles[page - 2], 22, 160, 458, 0xffd040), 100 + page)));
        add(root, ttf);
    }
    {
        J m = menu();
        add(m, item("tips_close", "CloseTipsClick", 290, 438));
        add(root, m);
    }
    return document(root, sheets({"plist/load/load.plist"}));
}

// The coin shop: the table (added by the code) lies at x 55..333, y 30..380 (tickets 150..375).
J menuCoinScene() {
    J root = node("MenuCoinLayer");
    add(root, sprite("menu_bg.png", 160, 240));
    {
        // one title per shop; the code shows the current mode's
        J titles = bound(node("Node"), "_coinNode");
        // All three titles start hidden, so the shop has no heading until one of the tags 1..3 is
        // shown. In menuRankScene() the first title is already visible.
        add(titles, hidden(tagged(scaled(sprite("shop_title_coin.png", 160, 430), 1.6), 1)));
        add(titles, hidden(tagged(scaled(sprite("shop_title_matchcoin.png", 160, 430), 1.6), 2)));
        add(titles, hidden(tagged(scaled(sprite("shop_title_ticket.png", 160, 430), 1.6), 3)));
        add(root, titles);
    }
    {
        J m = menu();
        add(m, item("back", "onCoinBackClicked", 280, 452, false));
        add(root, m);
    }
    return document(root, sheets({"plist/load/load.plist"}));
}

// The ranking: the table (added by the code) lies at x 55..333, y 30..390.
J menuRankScene() {
    J root = node("MenuRankLayer");
    add(root, sprite("menu_bg.png", 160, 240));
    {
        // 2 the match ranking's title, 3 the pool ranking's; the code picks one by mode
        J titles = bound(node("Node"), "_rankNode");
        // Visible from the start, so for the pool ranking the code has to hide this one as well as
        // show tag 3.
        add(titles, tagged(scaled(sprite("rank_title_match.png", 160, 430), 1.6), 2));
        add(titles, hidden(tagged(scaled(sprite("rank_title_pool.png", 160, 430), 1.6), 3)));
        add(root, titles);
    }
    {
        J m = menu();
        add(m, item("back", "onRankBackClicked", 280, 452, false));
        add(root, m);
    }
    return document(root, sheets({"plist/load/load.plist"}));
}

// The prize centre and its twin the goods centre: the same "_prizeNode" tags and selectors, each with
// its own class, titles and tab buttons. The titles slide at the top, the tabs lie under them, the
// lists (added by the code) at y 84..336 and the egg count at the bottom. The screen opens on tab 0:
// its bar lit, the others marked unlit.
J centreScene(const char* cls, const std::array<const char*, 3>& titles,
              const std::array<const char*, 3>& tabs) {
    static const char* const selectors[] = {"onPrizeClicked", "onMyPrizeClicked", "onMoreClicked"};
    const double tabX[] = {58, 160, 262};
    J root = node(cls);
    add(root, sprite("menu_bg.png", 160, 240));
    {
        J n = bound(node("Node"), "_prizeNode");
        for (int i = 0; i < 3; ++i) {
            J title = tagged(scaled(sprite(std::string(titles[i]) + ".png", 160, 446), 1.4), 2 + i);
            add(n, i == 0 ? title : hidden(title));
        }
        for (int i = 0; i < 3; ++i) {
            J bar = tagged(sprite("prize_tab_lit.png", tabX[i], 382), 5 + i);
            add(n, i == 0 ? bar : hidden(bar));
        }
        add(n, hidden(tagged(label("0", 16, 104, 56, 0xffe060), 8)));
        add(n, hidden(tagged(label("加载失败，请检查网络后重试", 15, 160, 240, 0x0073ff, 240), 9)));
        J marks = tagged(node("Node"), 10);
        for (int i = 0; i < 3; ++i) {
            J unlit = tagged(sprite("prize_tab_unlit.png", tabX[i], 382), 11 + i);
            add(marks, i == 0 ? hidden(unlit) : unlit);
        }
        add(n, marks);
        add(root, n);
    }
    add(root, sprite("cap_egg.png", 52, 56));
    {
        J m = menu();
        add(m, item("back", "onBackClicked", 280, 452, false));
        for (int i = 0; i < 3; ++i) add(m, item(tabs[i], selectors[i], tabX[i], 402));
        add(root, m);
    }
    return document(root, sheets({"plist/load/load.plist"}));
}

// Titles and tabs must be given in the order of the selectors in centreScene(): list, my, more.
J prizeListScene() {
    return centreScene("PrizeLayer", {"prize_title_list", "prize_title_my", "prize_title_more"},
                       {"prize_tab_list", "prize_tab_my", "prize_tab_more"});
}

// Differs from prizeListScene() in class and pictures alone, so a layout change in centreScene()
// moves both screens.
J menuItemScene() {
    return centreScene("MenuItemLayer", {"item_title_shop", "item_title_mine", "item_title_claim"},
                       {"item_tab_shop", "item_tab_mine", "item_tab_claim"});
}

// A prize's or a record's detail, or the player's data: the page (added by the code) lies at
// x 25..295, y 32..362 inside the frame.
J prizeDetailScene() {
    J root = node("DetailLayer");
    add(root, sprite("menu_bg.png", 160, 240));
    add(root, sprite("detail_frame.png", 160, 200));
    {
        J n = bound(node("Node"), "_detailNode");
        add(n, tagged(scaled(sprite("prize_title_detail.png", 160, 446), 1.4), 1));
        add(n, hidden(tagged(scaled(sprite("prize_title_user.png", 160, 446), 1.4), 2)));
        J loading = hidden(tagged(node("Node"), 3));
        add(loading, tagged(sprite("loading.png", 160, 200), 4));
        add(n, loading);
        add(root, n);
    }
    {
        J m = menu();
        add(m, item("back", "onBackClicked", 280, 452, false));
        add(root, m);
    }
    return document(root, sheets({"plist/load/load.plist"}));
}

// The egg tasks: the table (added by the code) lies at x 55..333, y 30..390.
J eggTaskScene() {
    J root = node("EggTaskLayer");
    add(root, sprite("menu_bg.png", 160, 240));
    add(root, scaled(sprite("task_title.png", 160, 430), 1.6));
    {
        J m = menu();
        add(m, item("back", "onTaskBackClicked", 280, 452, false));
        add(root, m);
    }
    return document(root, sheets({"plist/load/load.plist"}));
}

// The round history: the list (added by the code) lies at x 20..300, y 30..400; tag 1 the text shown
// while there is no round.
J historyScene() {
    J root = node("MenuHistoryLayer");
    add(root, sprite("menu_bg.png", 160, 240));
    add(root, scaled(sprite("history_title.png", 160, 430), 1.6));
    add(root, bound(hidden(tagged(label("还没有战绩", 16, 160, 240, 0xffe060), 1)), "_emptyLabel"));
    {
        J m = menu();
        add(m, item("back", "onHistoryBackClicked", 280, 452, false));
        add(root, m);
    }
    return document(root, sheets({"plist/load/load.plist"}));
}

// One round as the table showed it: the ring with its lamps, the stakes over the symbols, the ratio's
// face (tags 1, 10, 100), the win and the coins it left; the code writes the round's text (time, run,
// double-ups, coins before) into the inner area's node.
J historyDetailScene() {
    J root = node("MenuHistoryDetailLayer");
    add(root, sprite("table_bg.png", 160, 240));
    add(root, sprite("notice_bg.png", 160, L::kTopStripY));
    add(root, bound(label("", 13, 160, L::kTopStripY, 0xffe060), "_titleLabel"));
    add(root, lampRing());
    addWinAndCoinDisplays(root, std::nullopt);
    {
        J text = bound(node("Node", L::kInnerLeft, L::kInnerBottom), "_nodeInfo");
        text["size"] = xy(L::kInnerW, 150);
        add(root, text);
    }
    addStakeDisplays(root);
    for (int f = 0; f < kSymbolCount; ++f)
        add(root, sprite(std::string("bet_") + symbolName(f) + ".png", L::betColumnX(f), L::kBetButtonY));
    {
        J ratio = bound(node("Node"), "_nodeRatio");
        add(ratio, hidden(tagged(sprite("ratio_x1.png", L::kRatioX, L::kRatioY), 1)));
        add(ratio, hidden(tagged(sprite("ratio_x10.png", L::kRatioX, L::kRatioY), 10)));
        add(ratio, hidden(tagged(sprite("ratio_x100.png", L::kRatioX, L::kRatioY), 100)));
        add(root, ratio);
    }
    {
        J m = menu();
        add(m, item("history_back", "onDetailBackClicked", L::kStartX, L::kStartY));
        add(root, m);
    }
    return document(root, sheets({"plist/load/load.plist", "plist/number/number.plist"}));
}

// The play table as it looks once entered: the light rests on lamp 0.
void lightFirstLamp(J& n) {
    // Most nodes have no "member", hence the default. The search stops at the ring, since nothing
    // below it needs a further visit.
    if (n.get("member", "").asString() == "_nodeFruitPlate") {
        // Unlit pictures have no tag and yield -1, so the match is the lit picture of lamp 0 (0 +
        // 24).
        for (J& c : n["children"])
            if (c.get("tag", -1).asInt() == 24) c["visible"] = true;
        return;
    }
    // On a non-const value, operator[] adds an empty "children" entry to leaves. That is harmless
    // to the loop, but it is a reason to run this on a copy and not on the document to be written.
    for (J& c : n["children"]) lightFirstLamp(c);
}

// Works on a copy so that the lamp is lit in the picture while the scene file keeps it hidden.
J previewState(const J& doc) {
    J copy = doc;
    lightFirstLamp(copy["root"]);
    return copy;
}

// Counts the node itself plus everything below it. The egg task scene gives 5: root, background,
// title, menu and back button.
int countNodes(const J& n) {
    int c = 1;
    if (n.isMember("children"))
        for (const J& ch : n["children"]) c += countNodes(ch);
    return c;
}

}  // namespace

int writeScenes(const std::filesystem::path& out,
                const std::function<void(const std::string&, int)>& progress, const FrameLookup& frames) {
    std::filesystem::create_directories(out / "ccb");
    const std::pair<const char*, J> files[] = {
        {"Logo.ccbi", logoScene()},
        {"MainMenu.ccbi", mainMenuScene()},
        {"ModeClassic.ccbi", modeScene(kClassic)},
        {"ModeMatch.ccbi", modeScene(kMatch)},
        {"ModePool.ccbi", modeScene(kPool)},
        {"MenuClassic.ccbi", lobbyScene(kClassic)},
        {"MenuMatch.ccbi", lobbyScene(kMatch)},
        {"MenuPool.ccbi", lobbyScene(kPool)},
        {"MatchMenu.ccbi", matchMenuScene()},
        {"Tips.ccbi", tipsScene()},
        {"MenuCoin.ccbi", menuCoinScene()},
        {"MenuRank.ccbi", menuRankScene()},
        {"Eggtask.ccbi", eggTaskScene()},
        {"PrizeList.ccbi", prizeListScene()},
        {"PrizeDetail.ccbi", prizeDetailScene()},
        {"MenuItem.ccbi", menuItemScene()},
        {"MenuHistory.ccbi", historyScene()},
        {"MenuHistoryDetail.ccbi", historyDetailScene()},
    };
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    for (const auto& [name, doc] : files) {
        std::ofstream f(out / "ccb" / name, std::ios::binary | std::ios::trunc);
        f << Json::writeString(builder, doc) << "\n";
        if (!f) throw std::runtime_error(std::string("cannot write ccb/") + name);
        if (frames) {
            std::string stem(name);
            renderScenePreview(previewState(doc), frames,
                               out / "preview" / (stem.substr(0, stem.size() - 5) + ".png"));
        }
        progress(std::string("ccb/") + name, countNodes(doc["root"]));
    }
    return static_cast<int>(std::size(files));
}

}  // namespace assetgen
