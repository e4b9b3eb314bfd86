// The generated assets: every frame the game names is in a sheet loaded before it is used, every
// scene file parses and carries the names its screen binds, every sound decodes, and the generator
// gives the same bytes on every run.
#include "engine/resource/SpriteSheet.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The environment variable wins when it is set and not empty; otherwise the directory fixed at
// build time is used. The null test has to come before the dereference.
fs::path assetDir() {
    const char* dir = std::getenv("KESTROVA_ASSETS");
    return dir && *dir ? fs::path(dir) : fs::path(KESTROVA_TEST_ASSET_DIR);
}

// Binary mode keeps the bytes exact, which the comparisons of sounds and generator runs rely on. A
// file that cannot be opened gives an empty string, so the failure shows up in the caller's parse
// or comparison.
std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The sheets the loading screen adds at start-up; their frames are usable everywhere afterwards.
const std::vector<std::string> kStartupSheets = {"plist/load/load.plist", "plist/coin/coin.plist",
                                                 "plist/event/event.plist", "plist/number/number.plist"};

// Frame name -> sheet (plist path relative to the asset root), read through the engine's parser.
const std::map<std::string, std::string>& frameCatalogue() {
    // The lambda runs once, on the first call, and later calls share the finished map. The asset
    // directory is therefore settled at that first call.
    static const std::map<std::string, std::string> catalogue = [] {
        std::map<std::string, std::string> m;
        for (const char* sheet :
             {"plist/load/load.plist", "plist/coin/coin.plist", "plist/event/event.plist",
              "plist/number/number.plist", "plist/mode/mode.plist", "plist/guide/guide.plist"}) {
            auto parsed = engine::parseSpriteSheet(readFile(assetDir() / sheet), sheet);
            // A sheet that does not parse adds no names, so its frames are later reported as
            // absent; the test over all sheets names the sheet itself.
            if (!parsed) continue;
            // emplace keeps an entry that is already there, so a name found in two sheets belongs
            // to the one listed earlier.
            for (const auto& f : parsed->frames) m.emplace(f.name, sheet);
        }
        return m;
    }();
    return catalogue;
}

// True only when the frame is known and its sheet is one of those given. Sheets are compared as
// text, so callers must write the path as the catalogue does, for example "plist/mode/mode.plist".
bool inSheets(const std::string& frame, const std::vector<std::string>& sheets) {
    auto it = frameCatalogue().find(frame);
    if (it == frameCatalogue().end()) return false;
    for (const std::string& s : sheets)
        if (s == it->second) return true;
    return false;
}

// A parse error is recorded without ending the test, since the fatal ASSERT macros cannot be used
// in a function that returns a value. Callers get a document either way and should look at its
// shape before relying on it.
Json::Value readScene(const std::string& name) {
    Json::Value doc;
    Json::CharReaderBuilder b;
    std::string errors;
    std::istringstream in(readFile(assetDir() / "ccb" / name));
    if (!Json::parseFromStream(b, in, &doc, &errors)) ADD_FAILURE() << name << ": " << errors;
    return doc;
}

const std::vector<std::string> kSceneFiles = {
    "Logo.ccbi",        "MainMenu.ccbi",  "ModeClassic.ccbi", "ModeMatch.ccbi", "ModePool.ccbi",
    "MenuClassic.ccbi", "MenuMatch.ccbi", "MenuPool.ccbi",    "MatchMenu.ccbi", "Tips.ccbi",
    "MenuCoin.ccbi",    "MenuRank.ccbi",  "Eggtask.ccbi"};

// Engine kinds; every other class name is a custom class with its own loader.
bool isEngineKind(const std::string& cls) {
    // Membership here decides ownership in collect: a class in this set leaves the current owner
    // as it is, while a class outside it becomes the owner for itself and its subtree.
    static const std::set<std::string> kinds = {"Node",          "Layer",         "LayerColor",
                                                "Sprite",        "Label",         "Menu",
                                                "MenuItemImage", "ControlButton", "ScrollView"};
    return kinds.count(cls) != 0;
}

// What a scene binds, per custom class: members (name -> node) and selectors (name -> nodes).
struct Bindings {
    std::shared_ptr<Json::Value> doc;  // the pointers below point into it
    // The outer key is a custom class name, or "<owner>" for names that are not aimed at a class.
    std::map<std::string, std::map<std::string, const Json::Value*>> members;
    // A multimap, so that a selector used on two nodes gives a count of 2 and fails the checks for
    // exactly one.
    std::map<std::string, std::multimap<std::string, const Json::Value*>> selectors;
    // Picture names in the order of the walk, repeats included.
    std::vector<std::string> frames;
};

// Walks the tree depth first and files each name under the nearest custom class. With a
// ModeClassicLayer root that holds a ModeBaseLayer, a Label inside the inner layer belongs to
// ModeBaseLayer, and a Label beside that layer belongs to ModeClassicLayer.
void collect(const Json::Value& n, const std::string& owner, Bindings& b) {
    std::string cls = n["class"].asString();
    // Worked out before the target, so the names on a custom node itself go to its own class and
    // not to the class above it.
    std::string here = isEngineKind(cls) ? owner : cls;
    // Without "parent-class" the name would go to the reader's owner, which these screens do not use.
    std::string target = n.get("target", "owner").asString() == "parent-class" ? here : "<owner>";
    // The map holds one node per name and the assignment would replace an earlier one, so a repeat
    // is reported before it is lost.
    if (n.isMember("member")) {
        EXPECT_EQ(b.members[target].count(n["member"].asString()), 0u)
            << "member bound twice: " << n["member"];
        b.members[target][n["member"].asString()] = &n;
    }
    if (n.isMember("selector")) b.selectors[target].emplace(n["selector"].asString(), &n);
    // These keys each hold a single frame name. A control button's pictures come in a
    // "backgrounds" object instead, where the frame names are the values.
    for (const char* key : {"frame", "normal", "selected", "disabled"})
        if (n.isMember(key)) b.frames.push_back(n[key].asString());
    if (n.isMember("backgrounds"))
        for (const auto& k : n["backgrounds"].getMemberNames())
            b.frames.push_back(n["backgrounds"][k].asString());
    // n is const, so a leaf without "children" reads as a null value and the loop does nothing.
    // The children get here, not owner, which is how a custom class takes over its subtree.
    for (const Json::Value& c : n["children"]) collect(c, here, b);
}

// The maps point into the JSON document. Holding it by shared_ptr keeps its address the same when
// the Bindings are returned or copied, so the pointers stay good as long as one copy lives.
Bindings bindingsOf(const std::string& scene) {
    Bindings b;
    b.doc = std::make_shared<Json::Value>(readScene(scene));
    collect((*b.doc)["root"], "<owner>", b);
    return b;
}

// Looks at direct children only and skips those without a tag. Being a set, the result hides a tag
// used twice; where that matters, as on the lamp ring, the test counts tags itself.
std::set<int> childTags(const Json::Value& n) {
    std::set<int> tags;
    for (const Json::Value& c : n["children"])
        if (c.isMember("tag")) tags.insert(c["tag"].asInt());
    return tags;
}

// Both ends are included: range(24, 47) holds 24 numbers.
std::set<int> range(int from, int to) {
    std::set<int> s;
    for (int i = from; i <= to; ++i) s.insert(i);
    return s;
}

}  // namespace

// For each sheet, checks the parse, the texture file next to it and the place of each frame inside
// the texture.
TEST(AssetSheets, EverySheetParsesAndItsFramesLieInsideItsTexture) {
    for (const char* name : {"load", "coin", "event", "number", "mode", "guide"}) {
        fs::path plist = assetDir() / "plist" / name / (std::string(name) + ".plist");
        auto sheet = engine::parseSpriteSheet(readFile(plist), plist.string());
        // Fatal, because the lines below read through the pointer.
        ASSERT_TRUE(sheet) << plist;
        EXPECT_EQ(sheet->format, 2);
        EXPECT_EQ(sheet->textureFileName, std::string(name) + ".png");
        EXPECT_TRUE(fs::exists(plist.parent_path() / sheet->textureFileName));
        EXPECT_FALSE(sheet->frames.empty());
        std::string xml = readFile(plist);
        // The texture size is taken from the plist text. The search for the next "<string>{"
        // starts at the size key, and the 9 added skips those nine characters, so for
        // "<string>{512,256}" sscanf starts at the 5 and reads 512 and 256.
        auto at = xml.find("<key>size</key>");
        ASSERT_NE(at, std::string::npos);
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(xml.c_str() + xml.find("<string>{", at) + 9, "%d,%d", &w, &h), 2);
        for (const auto& f : sheet->frames) {
            // The bounds below add width to x and height to y, which fits only a region that lies
            // upright in the sheet.
            EXPECT_FALSE(f.rotated) << f.name;
            EXPECT_GE(f.rect.origin.x, 0) << f.name;
            EXPECT_LE(f.rect.origin.x + f.rect.size.width, w) << f.name;
            EXPECT_LE(f.rect.origin.y + f.rect.size.height, h) << f.name;
            // The region is as wide as the picture it was made from, so no columns were trimmed at
            // its sides.
            EXPECT_EQ(f.rect.size.width, f.originalSize.width) << f.name;
        }
    }
}

// Gathers the frame names first, then asks of each one whether it is in a sheet that is loaded by
// then. Numbered families are built in loops, the others are listed one by one.
TEST(AssetSheets, FramesNamedByCodeAreInTheSheetLoadedBeforeTheirUse) {
    std::vector<std::string> startup;
    // Six digit families with ten digits each give 60 names, from num_led_s_a_0.png to
    // num_led_s_g_9.png.
    for (const char* fam : {"s_a", "s_b", "s_c", "b_a", "s_f", "s_g"})
        for (int d = 0; d < 10; ++d)
            startup.push_back(std::string("num_led_") + fam + "_" + std::to_string(d) + ".png");
    for (int n = 1; n <= 9; ++n) startup.push_back("coin_" + std::to_string(n) + ".png");
    for (const char* f : {"eff_train_s.png",
                          "eff_train.png",
                          "eff_cat.png",
                          "eff_three_s.png",
                          "eff_four_s.png",
                          "eff_three.png",
                          "eff_four_l.png",
                          "mask.png",
                          "dialog.png",
                          "dialog_s.png",
                          "UIMATCH_UI_BOX.png",
                          "ok.png",
                          "ok_down.png",
                          "cancel.png",
                          "cancel_down.png",
                          "back.png",
                          "btn_agree.png",
                          "btn_decline.png",
                          "loading.png",
                          "rank_frame.png",
                          "task_frame.png",
                          "icon_task_77.png",
                          "UICoin_bg.png",
                          "UICoin_bg_2.png",
                          "btn_buy.png",
                          "btn_buy_down.png",
                          "btn_getegg.png",
                          "label_done.png",
                          "label_undo.png",
                          "UIprice_bg.png",
                          "UIprice_state.png",
                          "UIprice_detail_btn.png",
                          "UIprice_detail_btn_down.png",
                          "UIprice_exchage_no.png",
                          "UIprice_exchage_txt.png",
                          "UIprice_exchage_txt_down.png",
                          "Uiitem_buy_btn.png",
                          "Uiitem_buy_btn_down.png",
                          "Uiitem_use_btn.png",
                          "Uiitem_use_btn_down.png",
                          "Uiitem_get_btn.png",
                          "Uiitem_get_btn_down.png",
                          "Uimore_feedback_btn.png",
                          "Uimore_help_btn.png",
                          "Uimore_lisence_btn.png",
                          "Uimore_payrecord_btn.png",
                          "Uimore_user_btn.png",
                          "UIpay_bg.png",
                          "prize.png",
                          "prize_detail.png"})
        startup.push_back(f);
    // The plain and the "m" pictures run from 0 to 6; the "s" pictures below stop at 2.
    for (int i = 0; i < 7; ++i) {
        startup.push_back("item_gold_" + std::to_string(i) + ".png");
        startup.push_back("item_gold_m" + std::to_string(i) + ".png");
    }
    for (int i = 0; i < 3; ++i) startup.push_back("item_gold_s" + std::to_string(i) + ".png");
    for (const char* t : {"apple", "orange", "lemon", "bell", "wmelon", "star", "77", "bar"})
        startup.push_back(std::string("icon_task_") + t + ".png");
    // Only the start-up sheets count here. A frame that sits in the mode or guide sheet fails,
    // even though the catalogue knows it.
    for (const std::string& f : startup) EXPECT_TRUE(inSheets(f, kStartupSheets)) << f;

    // Three modes with five pictures each. They must be in the mode sheet itself, so a copy in a
    // start-up sheet would not do.
    for (const char* m : {"classic_", "match_", "pool_"})
        for (int k = 1; k <= 5; ++k) {
            std::string f = m + std::to_string(k) + ".png";
            EXPECT_TRUE(inSheets(f, {"plist/mode/mode.plist"})) << f;
        }
    for (int k = 1; k <= 7; ++k) {
        std::string f = "xinshou_txt_" + std::to_string(k) + ".png";
        EXPECT_TRUE(inSheets(f, {"plist/guide/guide.plist"})) << f;
    }
    // The guide sheet is dropped when a guide closes; the dialogs' mask must not go with it.
    EXPECT_EQ(frameCatalogue().at("mask.png"), "plist/load/load.plist");
}

// Compares the digit families by the size of their zero.
TEST(AssetSheets, LedFamiliesDifferInSize) {
    auto sheet = engine::parseSpriteSheet(readFile(assetDir() / "plist/number/number.plist"), "number");
    ASSERT_TRUE(sheet);
    std::map<std::string, engine::Size> sizes;
    // In "num_led_s_a_0.png" the last six characters are "_0.png" and the three from index 8 are
    // the family, "s_a". The length test comes first so that both the suffix compare and the
    // substr stay inside the name.
    for (const auto& f : sheet->frames)
        if (f.name.size() > 12 && f.name.compare(f.name.size() - 6, 6, "_0.png") == 0)
            sizes[f.name.substr(8, 3)] = f.originalSize;
    // Checked before the lookups, because operator[] on a map makes a default Size for a key that
    // is absent.
    ASSERT_EQ(sizes.size(), 6u);
    EXPECT_GT(sizes["b_a"].height, 1.5 * sizes["s_a"].height);
    EXPECT_LT(sizes["s_b"].height, sizes["s_a"].height);
}

// Follows the loading order: a scene may use frames from the sheets it lists itself and, apart
// from the logo, from the start-up sheets.
TEST(AssetScenes, EverySceneParsesAndItsFramesAreLoadedFirst) {
    for (const std::string& name : kSceneFiles) {
        Json::Value doc = readScene(name);
        ASSERT_TRUE(doc.isObject()) << name;
        // A file without a version counts as version 1.
        EXPECT_EQ(doc.get("version", 1).asInt(), 1) << name;
        ASSERT_TRUE(doc["root"].isObject()) << name;
        std::vector<std::string> loaded;
        for (const Json::Value& s : doc["spriteSheets"]) {
            // Collects the scene's own sheets, which count as loaded before its frames are looked
            // up.
            loaded.push_back(s.asString());
            EXPECT_TRUE(fs::exists(assetDir() / s.asString())) << name << ": " << s;
        }
        // The logo screen is read before the start-up sheets are loaded; the others after.
        if (name != "Logo.ccbi") loaded.insert(loaded.end(), kStartupSheets.begin(), kStartupSheets.end());
        Bindings b = bindingsOf(name);
        // Without this, a scene with no frames at all would pass the loop below unnoticed.
        EXPECT_FALSE(b.frames.empty()) << name;
        for (const std::string& f : b.frames) EXPECT_TRUE(inSheets(f, loaded)) << name << ": " << f;
    }
}

// The three mode files have different root classes but hold the same ModeBaseLayer table. The
// first loop checks that shared table in each file, the second the selectors that belong to the
// root class of one mode.
TEST(AssetScenes, ModeFilesHoldThePlayTableWithEveryNameAndTag) {
    const std::map<std::string, std::string> roots = {{"ModeClassic.ccbi", "ModeClassicLayer"},
                                                      {"ModeMatch.ccbi", "ModeMatchLayer"},
                                                      {"ModePool.ccbi", "ModePoolLayer"}};
    for (const auto& [file, rootClass] : roots) {
        SCOPED_TRACE(file);
        Json::Value doc = readScene(file);
        EXPECT_EQ(doc["root"]["class"].asString(), rootClass);
        Bindings b = bindingsOf(file);
        const auto& m = b.members["ModeBaseLayer"];
        for (const char* name :
             {"_nodeFruitPlate", "_nodeNubBet", "_nodeNubBonus", "_nodeNubThan", "_nodeNubEgg",
              "_nodeNubCoin", "_nodeNubPool", "_nodeNotice", "_nodeGlobalEggPool", "_nodeThanArrow",
              "_menuBetRatiox1", "_menuBetRatiox10", "_menuBetRatiox100", "_jumpMenu", "_menuBet",
              "_nodeBet"})
            EXPECT_EQ(m.count(name), 1u) << name;
        // A name filed under "<owner>" would need an owner object at load time.
        EXPECT_TRUE(b.members["<owner>"].empty());
        // at() throws for a name that is absent. A file with fewer than the 16 names has already
        // failed above, so its details are skipped and the next file still gets its turn.
        if (m.size() < 16) continue;

        const Json::Value& ring = *m.at("_nodeFruitPlate");
        // A multiset keeps repeats. If two lamps had tag 30 and all other tags were right, the set
        // of tags would still equal 24 to 47, but the count would be 25 and not 24.
        std::multiset<int> ringTags;
        for (const Json::Value& c : ring["children"])
            if (c.isMember("tag")) ringTags.insert(c["tag"].asInt());
        EXPECT_EQ(std::set<int>(ringTags.begin(), ringTags.end()), range(24, 47));
        EXPECT_EQ(ringTags.size(), 24u) << "each lamp tag once";

        EXPECT_EQ(childTags(*m.at("_nodeNubBet")), range(0, 15));
        for (const char* led : {"_nodeNubBonus", "_nodeNubCoin", "_nodeNubEgg", "_nodeNubPool"})
            EXPECT_EQ(childTags(*m.at(led)), range(0, 5)) << led;
        EXPECT_EQ(childTags(*m.at("_nodeNubThan")), range(0, 1));
        EXPECT_EQ(childTags(*m.at("_nodeThanArrow")), range(0, 2));
        EXPECT_EQ(childTags(*m.at("_jumpMenu")), range(1, 4));
        // Other tagged children are allowed in this menu, so the three tags are looked up one by
        // one and the whole set is not compared.
        std::set<int> bet = childTags(*m.at("_menuBet"));
        for (int t : {14, 15, 320}) EXPECT_EQ(bet.count(t), 1u) << t;
        EXPECT_EQ(m.at("_menuBet")->operator[]("class").asString(), "Menu");
        EXPECT_EQ(m.at("_jumpMenu")->operator[]("class").asString(), "Menu");
        // The tag of a ratio item is the ratio itself: 1, 10 or 100.
        EXPECT_EQ((*m.at("_menuBetRatiox1"))["tag"].asInt(), 1);
        EXPECT_EQ((*m.at("_menuBetRatiox10"))["tag"].asInt(), 10);
        EXPECT_EQ((*m.at("_menuBetRatiox100"))["tag"].asInt(), 100);
        for (const char* item : {"_menuBetRatiox1", "_menuBetRatiox10", "_menuBetRatiox100"})
            EXPECT_EQ((*m.at(item))["class"].asString(), "MenuItemImage") << item;

        const auto& s = b.selectors["ModeBaseLayer"];
        for (const char* sel :
             {"onBigClicked", "onSmallClicked", "onBetRatiox1Clicked", "onBetRatiox10Clicked",
              "onBetRatiox100Clicked", "onStartClicked", "onMenuClicked", "onItemAClicked", "onItemBClicked",
              "onRuleClicked", "onGetCoinClicked", "onMatchCoinClicked", "onGetEggClicked",
              "onGetTicketClicked"})
            EXPECT_EQ(s.count(sel), 1u) << sel;
        EXPECT_EQ((*s.find("onBigClicked")->second)["tag"].asInt(), 0);
        EXPECT_EQ((*s.find("onSmallClicked")->second)["tag"].asInt(), 1);
        // control buttons: bet tag = symbol, arrows tag = side; each reports the events the table uses
        const char* bets[8] = {"onAppleClicked",  "onOrangeClicked", "onLemonClicked", "onBellClicked",
                               "onWMelonClicked", "onStarClicked",   "on77Clicked",    "onBarClicked"};
        for (int f = 0; f < 8; ++f) {
            // Fatal, since the next line dereferences what find returns.
            ASSERT_EQ(s.count(bets[f]), 1u) << bets[f];
            const Json::Value& btn = *s.find(bets[f])->second;
            EXPECT_EQ(btn["class"].asString(), "ControlButton");
            EXPECT_EQ(btn["tag"].asInt(), f);
            // The mask is 51, and only its four bits must be set; further bits are allowed. An
            // events value of 115 gives 51 and passes, while 19 has bits 1, 2 and 16 only, gives
            // 19 and fails.
            EXPECT_EQ(btn["events"].asInt() & (1 | 2 | 16 | 32), 1 | 2 | 16 | 32);
        }
        EXPECT_EQ((*s.find("onLeftClicked")->second)["tag"].asInt(), 0);
        EXPECT_EQ((*s.find("onRightClicked")->second)["tag"].asInt(), 1);
    }
    const std::map<std::string, std::vector<std::string>> rootSelectors = {
        {"ModeClassic.ccbi", {"onCoinAddClicked", "onEggAddClicked", "onPrizeClicked"}},
        {"ModeMatch.ccbi", {"onMatchCoinAddClicked", "onRankClicked"}},
        {"ModePool.ccbi", {"onTicketAddClicked", "onRankClicked"}}};
    // These selectors must be filed under the root class. If a button were moved into the
    // ModeBaseLayer subtree, its selector would go to that class and the count here would be 0.
    for (const auto& [file, sels] : rootSelectors) {
        Bindings b = bindingsOf(file);
        const std::string root = readScene(file)["root"]["class"].asString();
        for (const std::string& sel : sels) EXPECT_EQ(b.selectors[root].count(sel), 1u) << file << " " << sel;
    }
}

// Table-driven check of the screens other than the play table, followed by the side panel shared
// by three files and by the child tags of a few nodes.
TEST(AssetScenes, MenuScreensCarryTheirMembersAndSelectors) {
    // members is the complete list for the root class, as its size is compared too. selectors
    // names those that must occur exactly once; others may be there as well.
    struct Case {
        std::string file, cls;
        std::vector<std::string> members, selectors;
    };
    const std::vector<Case> cases = {
        {"Logo.ccbi", "MenuLogoLayer", {"_progressbar"}, {}},
        {"MainMenu.ccbi",
         "MainMenuLayer",
         {"_menuArrow", "_nodeBg", "_nodeMode"},
         {"onLeftClicked", "onRightClicked", "MyGoodsClick", "modeselectback"}},
        {"MenuClassic.ccbi", "MenuClassicLayer", {"_nodeMenu"}, {"onGetEggClicked", "onGetCoinClicked"}},
        {"MenuMatch.ccbi", "MenuMatchLayer", {"_nodeMenu"}, {"onMatchRankClicked", "onGetMatchcoinClicked"}},
        {"MenuPool.ccbi", "MenuPoolLayer", {"_nodeMenu"}, {"onLotteryRankClicked", "onGetLotteryClicked"}},
        {"MatchMenu.ccbi",
         "MatchMenulayer",
         {"_scrollNode", "_menuNode", "_matchMenujoinOn", "_matchMenugoonOn", "_matchMenurankOn",
          "_allMatchOnSprite", "_myMatchOnSprite"},
         {"onMatchMenuAllmatchClicked", "onMatchMenuMymatchClicked", "onMatchMenuDetailClicked",
          "onMatchMenuBackClicked", "onMatchMenuJoinClicked", "onMatchMenuGoonClicked",
          "onMatchMenuRankClicked"}},
        {"Tips.ccbi", "TipsLayer", {"_ttfNode"}, {"CloseTipsClick"}},
        {"MenuCoin.ccbi", "MenuCoinLayer", {"_coinNode"}, {"onCoinBackClicked"}},
        {"MenuRank.ccbi", "MenuRankLayer", {"_rankNode"}, {"onRankBackClicked"}},
        {"Eggtask.ccbi", "EggTaskLayer", {}, {"onTaskBackClicked"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(readScene(c.file)["root"]["class"].asString(), c.cls);
        Bindings b = bindingsOf(c.file);
        EXPECT_EQ(b.members[c.cls].size(), c.members.size());
        for (const std::string& m : c.members) EXPECT_EQ(b.members[c.cls].count(m), 1u) << m;
        for (const std::string& s : c.selectors) EXPECT_EQ(b.selectors[c.cls].count(s), 1u) << s;
        // These two expect that nothing was left over for a reader's owner, so each name on these
        // screens is aimed at a class.
        EXPECT_TRUE(b.members["<owner>"].empty());
        EXPECT_TRUE(b.selectors["<owner>"].empty());
    }
    // lobby panels: the shared side menu binds to its own class
    for (const char* file : {"MenuClassic.ccbi", "MenuMatch.ccbi", "MenuPool.ccbi"}) {
        // In these files _nodeMenu occurs twice, once in the root class and once in MenuBaseLayer.
        // That is no repeat, as names are kept per class.
        Bindings b = bindingsOf(file);
        for (const char* m :
             {"_nodeMenu", "_menuMusicOn", "_menuMusicOff", "_menuEffectOn", "_menuEffectOff"})
            EXPECT_EQ(b.members["MenuBaseLayer"].count(m), 1u) << file << " " << m;
        for (const char* s : {"onCloseClicked", "onMenuItemClicked", "onHelpClicked", "onAboutClicked",
                              "onMainMenuClicked", "onExitClicked", "onMenuMusicOnClicked",
                              "onMenuMusicOffClicked", "onMenuEffectOnClicked", "onMenuEffectOffClicked"})
            EXPECT_EQ(b.selectors["MenuBaseLayer"].count(s), 1u) << file << " " << s;
    }
    // Named variables, because the node pointers used down to the end of this test point into the
    // documents that these four keep alive.
    Bindings mm = bindingsOf("MainMenu.ccbi");
    Bindings tips = bindingsOf("Tips.ccbi");
    Bindings match = bindingsOf("MatchMenu.ccbi");
    Bindings logo = bindingsOf("Logo.ccbi");
    for (auto* owner : {&mm.members["MainMenuLayer"], &tips.members["TipsLayer"],
                        &match.members["MatchMenulayer"], &logo.members["MenuLogoLayer"]})
        for (auto& [name, node] : *owner) ASSERT_NE(node, nullptr) << name;
    // The lookups below use operator[], which would put in a null pointer for an absent name and
    // then have it dereferenced. The names are therefore required first, and fatally.
    ASSERT_TRUE(mm.members["MainMenuLayer"].count("_nodeMode") &&
                mm.members["MainMenuLayer"].count("_nodeBg"));
    ASSERT_TRUE(tips.members["TipsLayer"].count("_ttfNode") &&
                match.members["MatchMenulayer"].count("_scrollNode") &&
                logo.members["MenuLogoLayer"].count("_progressbar"));
    EXPECT_EQ(childTags(*mm.members["MainMenuLayer"]["_nodeMode"]), range(0, 2));
    EXPECT_EQ(childTags(*mm.members["MainMenuLayer"]["_nodeBg"]), range(0, 2));
    // pictures one screen width apart, so page p is in view at strip x = -p * 320
    const Json::Value& strip = *mm.members["MainMenuLayer"]["_nodeMode"];
    // The x of a picture is its centre: page 0 at 160, page 1 at 480, page 2 at 800.
    for (const Json::Value& pic : strip["children"])
        EXPECT_DOUBLE_EQ(pic["position"][0].asDouble(), 160 + 320.0 * pic["tag"].asInt());
    // the notice title, the about text and the titles of pages 2 to 5
    EXPECT_EQ(childTags(*tips.members["TipsLayer"]["_ttfNode"]), (std::set<int>{1, 3, 102, 103, 104, 105}));
    EXPECT_EQ(childTags(*match.members["MatchMenulayer"]["_scrollNode"]), (std::set<int>{1}));
    EXPECT_EQ((*logo.members["MenuLogoLayer"]["_progressbar"])["class"].asString(), "Label");
}

namespace {

// The 46 effects; the two tunes are added where they are needed. The decoding test and the test of
// the folder's contents share this list, so a new sound must be entered here or the folder test
// fails.
const std::vector<std::string> kEffects = {
    "apple_l.ogg",        "apple_s.ogg",     "orange_l.ogg",        "orange_s.ogg",
    "lemon_l.ogg",        "lemon_s.ogg",     "bell_l.ogg",          "bell_s.ogg",
    "wmelon_l.ogg",       "wmelon_s.ogg",    "star_l.ogg",          "star_s.ogg",
    "77_l.ogg",           "77_s.ogg",        "bar_l.ogg",           "bar_s.ogg",
    "begin.ogg",          "button.ogg",      "coinfalls_1.ogg",     "coinfalls_2.ogg",
    "coinfalls_3.ogg",    "coinfalls_4.ogg", "dasanyuanbaoyin.ogg", "dasixibaoyin.ogg",
    "eff_get1.ogg",       "eff_get2.ogg",    "eff_get3.ogg",        "eff_xmbs.ogg",
    "eff_zhsh.ogg",       "goodluck.ogg",    "invalid.ogg",         "kaihuoche.ogg",
    "round.ogg",          "start.ogg",       "three_s.ogg",         "press_apple.ogg",
    "press_orange.ogg",   "press_lemon.ogg", "press_bell.ogg",      "press_wmelon.ogg",
    "press_star.ogg",     "press_77.ogg",    "press_bar.ogg",       "xiaosanyuanbaoyin.ogg",
    "xiaosixibaoyin.ogg", "zha.ogg"};

// What one pass over a sound file found. ok stays false until the stream has been read to its end,
// so the other fields may be partly filled when it is false. frames counts samples per channel,
// and peak is the largest absolute value in the first channel.
struct Decoded {
    bool ok = false;
    long frames = 0;
    double peak = 0;
    int channels = 0;
    long rate = 0;
};

// Reads the whole stream as floats and measures it on the way. A file that cannot be opened as Ogg
// Vorbis gives the default result, with ok false.
Decoded decode(const fs::path& file) {
    Decoded d;
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0) return d;
    // -1 asks for the current logical stream. Channels and rate are copied out, as vi belongs to
    // vf and must not be used after ov_clear.
    vorbis_info* vi = ov_info(&vf, -1);
    d.channels = vi->channels;
    d.rate = vi->rate;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // Returns the samples per channel it has decoded, at most 4096 here, then 0 at the end of
        // the stream and a negative code on an error or a gap in the data.
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        // Damage in the middle of a file is a failure too: vf is released and ok stays false.
        if (n < 0) {
            ov_clear(&vf);
            return d;
        }
        if (n == 0) break;
        // The samples swing around zero, so the absolute value is taken. Reading channel 0 alone
        // is enough for these sounds, which the test requires to be mono.
        for (long i = 0; i < n; ++i) d.peak = std::max(d.peak, static_cast<double>(std::fabs(pcm[0][i])));
        d.frames += n;
    }
    ov_clear(&vf);
    d.ok = true;
    return d;
}

}  // namespace

// Decodes the 46 effects and the two tunes, 48 files in all, and asks for one channel, a minimum
// length and a minimum loudness.
TEST(AssetSounds, EveryEffectAndTuneDecodesAsAudibleOggVorbis) {
    std::vector<std::string> all = kEffects;
    all.push_back("bg1.ogg");
    all.push_back("BG2.ogg");
    // Holds whole file contents. Two equal files fall together into one entry, so the set ends up
    // smaller than the list.
    std::set<std::string> contents;
    for (const std::string& name : all) {
        SCOPED_TRACE(name);
        fs::path p = assetDir() / "audio" / name;
        ASSERT_TRUE(fs::exists(p));
        Decoded d = decode(p);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.channels, 1);
        // At a rate of 22050 the limit is 441 frames, so a sound needs at least 442.
        EXPECT_GT(d.frames, d.rate / 50);  // at least 20 ms
        EXPECT_GT(d.peak, 0.2);
        contents.insert(readFile(p));
    }
    EXPECT_EQ(contents.size(), all.size()) << "two sounds have the same bytes";
    // 220500 frames, which is ten seconds at 22050 samples a second.
    EXPECT_GT(decode(assetDir() / "audio/bg1.ogg").frames, 10 * 22050);
}

// Compares both ways: a stray file in the folder fails, and so does a listed sound that is absent.
TEST(AssetSounds, NoFileOutsideTheCatalogue) {
    std::set<std::string> expected(kEffects.begin(), kEffects.end());
    expected.insert("bg1.ogg");
    expected.insert("BG2.ogg");
    std::set<std::string> present;
    for (const auto& e : fs::directory_iterator(assetDir() / "audio"))
        present.insert(e.path().filename().string());
    EXPECT_EQ(present, expected);
}

// Shows that decode can say no, without which its ok flag would prove little. The file begins with
// the Ogg page mark but no valid page follows.
TEST(AssetSounds, NotADecodableStreamIsRefused) {
    testing_support::TempDir dir;
    fs::path bad = fs::path(dir.path()) / "bad.ogg";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before decode opens it.
    std::ofstream(bad) << "OggS but not really";
    EXPECT_FALSE(decode(bad).ok);
}

namespace {

// Runs the generator through the shell and returns its exit code, or -1 if it did not exit
// normally, for instance when a signal ended it. Normal and error output go to one file, so
// messages can be found whichever stream they were written to.
int run(const std::string& args, std::string* output = nullptr) {
    testing_support::TempDir log;
    std::string cmd = std::string(KESTROVA_ASSETGEN) + " " + args + " > " + log.path() + "out.txt 2>&1";
    int rc = std::system(cmd.c_str());
    // Read while log is still in scope, as the file lies in that directory.
    if (output) *output = readFile(fs::path(log.path()) / "out.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Maps each regular file below root to its bytes. The keys are relative to root, so trees written
// to different places can be compared directly.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = readFile(e.path());
    return files;
}

}  // namespace

TEST(AssetGenerator, TwoRunsWriteTheSameBytes) {
    testing_support::TempDir a, b;
    std::string out;
    ASSERT_EQ(run("--out " + a.path() + "gen", &out), 0) << out;
    EXPECT_NE(out.find("sheet  plist/load/load.plist"), std::string::npos) << "progress shows each sheet";
    EXPECT_NE(out.find("sound  audio/round.ogg"), std::string::npos);
    EXPECT_NE(out.find("scene  ccb/ModeClassic.ccbi"), std::string::npos);
    ASSERT_EQ(run("--out " + b.path() + "gen"), 0);
    auto ta = tree(fs::path(a.path()) / "gen"), tb = tree(fs::path(b.path()) / "gen");
    // A floor, so that two runs that wrote little or nothing do not pass as equal.
    EXPECT_GT(ta.size(), 60u);
    // Equal counts, together with finding each name of the first tree in the second, mean that
    // both trees have the same files.
    ASSERT_EQ(ta.size(), tb.size());
    for (const auto& [name, bytes] : ta) {
        auto it = tb.find(name);
        ASSERT_NE(it, tb.end()) << name;
        // Compared inside EXPECT_TRUE, so a difference prints the file name and not two binary
        // blobs.
        EXPECT_TRUE(it->second == bytes) << name << " differs between runs";
    }
}

// No arguments, an option without its value and an unknown option. Each gives exit code 2; a run
// that starts but cannot write gives 1.
TEST(AssetGenerator, BadCommandLinesAreRefusedWithUsage) {
    for (const std::string& args : {std::string(""), std::string("--out"), std::string("--bogus x")}) {
        std::string out;
        EXPECT_EQ(run(args, &out), 2) << args;
        EXPECT_NE(out.find("usage:"), std::string::npos) << args;
    }
}

TEST(AssetGenerator, AnUnwritableOutputIsAnErrorNotASilentSuccess) {
    testing_support::TempDir dir;
    // A regular file stands where a directory would be needed, so nothing can be created below it,
    // whatever the user's permissions are.
    fs::path blocker = fs::path(dir.path()) / "file";
    std::ofstream(blocker) << "x";
    std::string out;
    EXPECT_EQ(
        run("--out " + (blocker / "sub").string() + " --stamp " + (fs::path(dir.path()) / "stamp").string(),
            &out),
        1);
    EXPECT_NE(out.find("kestrova-assetgen:"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "stamp")) << "no stamp for a failed run";
}
