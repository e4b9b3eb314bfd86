// The generated scene files read through the engine's own scene-file reader, with test loaders for
// the screens' classes: each class takes exactly the members its screen binds, of the kind the screen
// needs, and resolves exactly its selectors; anything else would raise the "Assert error" box or leave a
// button dead. Also the scene preview tool, run on the play table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/SpriteSheet.h"
#include "engine/scene/ControlButton.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/NodeLoader.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "tests/engine/platform/PngPixels.h"
#include "tests/support/Harness.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The engine type a member must have. onAssignMember turns each value into the matching bindAs
// instance, so a new kind needs a case there and one in kindName.
enum class Kind { Node, Menu, MenuItem, Sprite, Label };

// Gives the word used in failure messages.
const char* kindName(Kind k) {
    switch (k) {
        case Kind::Node:
            return "node";
        case Kind::Menu:
            return "menu";
        case Kind::MenuItem:
            return "menu item";
        case Kind::Sprite:
            return "sprite";
        case Kind::Label:
            return "label";
    }
    return "?";
}

// One name a class must receive. With {} for childTags the optional is empty and the tags are not
// checked; an empty set would instead require that no child has a tag.
struct Member {
    std::string name;
    Kind kind;
    std::optional<std::set<int>> childTags;  // when set: the tags the bound node's children carry
    bool exactTags = true;                   // false: other tagged children may be there too
};

// What one custom class takes from its scene. Menu and control selectors are kept apart because
// the reader asks for them through different resolver methods, so a name in the wrong list is
// refused.
struct ClassBindings {
    std::string cls;
    std::vector<Member> members;
    std::vector<std::string> menuSelectors;
    std::vector<std::string> controlSelectors;
};

// A scene file with all its custom classes, each listed once; the test compares this list with the
// nodes that were really made.
struct SceneCase {
    std::string file;
    std::vector<ClassBindings> classes;
};

// Both ends are included, so range(0, 5) holds six tags.
std::set<int> range(int from, int to) {
    std::set<int> s;
    for (int i = from; i <= to; ++i) s.insert(i);
    return s;
}

// The table shared by the three mode files: 16 members, 14 menu selectors and 10 control
// selectors. _menuBet alone allows further tagged children, hence the false in its entry.
ClassBindings playTable() {
    return {
        "ModeBaseLayer",
        {{"_nodeFruitPlate", Kind::Node, range(24, 47)},
         {"_nodeNubBet", Kind::Node, range(0, 15)},
         {"_nodeNubBonus", Kind::Node, range(0, 5)},
         {"_nodeNubThan", Kind::Node, range(0, 1)},
         {"_nodeNubEgg", Kind::Node, range(0, 5)},
         {"_nodeNubCoin", Kind::Node, range(0, 5)},
         {"_nodeNubPool", Kind::Node, range(0, 5)},
         {"_nodeNotice", Kind::Node, {}},
         {"_nodeGlobalEggPool", Kind::Node, {}},
         {"_nodeThanArrow", Kind::Node, range(0, 2)},
         {"_menuBetRatiox1", Kind::MenuItem, {}},
         {"_menuBetRatiox10", Kind::MenuItem, {}},
         {"_menuBetRatiox100", Kind::MenuItem, {}},
         {"_jumpMenu", Kind::Menu, range(1, 4)},
         {"_menuBet", Kind::Menu, std::set<int>{14, 15, 320}, false},
         {"_nodeBet", Kind::Node, range(0, 7)}},
        {"onBigClicked", "onSmallClicked", "onBetRatiox1Clicked", "onBetRatiox10Clicked",
         "onBetRatiox100Clicked", "onStartClicked", "onMenuClicked", "onItemAClicked", "onItemBClicked",
         "onRuleClicked", "onGetCoinClicked", "onMatchCoinClicked", "onGetEggClicked", "onGetTicketClicked"},
        {"onAppleClicked", "onOrangeClicked", "onLemonClicked", "onBellClicked", "onWMelonClicked",
         "onStarClicked", "on77Clicked", "onBarClicked", "onLeftClicked", "onRightClicked"}};
}

// The side menu shared by the three lobby files. It has a _nodeMenu of its own beside that of the
// root class, and since each class has its own record, both are checked separately.
ClassBindings sidePanel() {
    return {"MenuBaseLayer",
            {{"_nodeMenu", Kind::Menu, {}},
             {"_menuMusicOn", Kind::MenuItem, {}},
             {"_menuMusicOff", Kind::MenuItem, {}},
             {"_menuEffectOn", Kind::MenuItem, {}},
             {"_menuEffectOff", Kind::MenuItem, {}}},
            {"onCloseClicked", "onMenuItemClicked", "onHelpClicked", "onAboutClicked", "onMainMenuClicked",
             "onExitClicked", "onHistoryClicked", "onMenuMusicOnClicked", "onMenuMusicOffClicked",
             "onMenuEffectOnClicked", "onMenuEffectOffClicked"},
            {}};
}

// Built once and kept for the whole run. The loaders and layers hold plain pointers to the
// ClassBindings in it, which stay good because a function's static object never moves and the
// vector is const.
const std::vector<SceneCase>& sceneCases() {
    static const std::vector<SceneCase> cases = {
        {"ccb/Logo.ccbi", {{"MenuLogoLayer", {{"_progressbar", Kind::Label, {}}}, {}, {}}}},
        {"ccb/MainMenu.ccbi",
         {{"MainMenuLayer",
           {{"_menuArrow", Kind::Menu, {}},
            {"_nodeBg", Kind::Node, range(0, 2)},
            {"_nodeMode", Kind::Node, range(0, 2)}},
           {"onLeftClicked", "onRightClicked", "MyGoodsClick", "modeselectback"},
           {}}}},
        {"ccb/ModeClassic.ccbi",
         {{"ModeClassicLayer", {}, {"onCoinAddClicked", "onEggAddClicked", "onPrizeClicked"}, {}},
          playTable()}},
        {"ccb/ModeMatch.ccbi",
         {{"ModeMatchLayer", {}, {"onMatchCoinAddClicked", "onRankClicked"}, {}}, playTable()}},
        {"ccb/ModePool.ccbi",
         {{"ModePoolLayer", {}, {"onTicketAddClicked", "onRankClicked"}, {}}, playTable()}},
        {"ccb/MenuClassic.ccbi",
         {{"MenuClassicLayer", {{"_nodeMenu", Kind::Menu, {}}}, {"onGetEggClicked", "onGetCoinClicked"}, {}},
          sidePanel()}},
        {"ccb/MenuMatch.ccbi",
         {{"MenuMatchLayer",
           {{"_nodeMenu", Kind::Menu, {}}},
           {"onMatchRankClicked", "onGetMatchcoinClicked"},
           {}},
          sidePanel()}},
        {"ccb/MenuPool.ccbi",
         {{"MenuPoolLayer",
           {{"_nodeMenu", Kind::Menu, {}}},
           {"onLotteryRankClicked", "onGetLotteryClicked"},
           {}},
          sidePanel()}},
        {"ccb/MatchMenu.ccbi",
         {{"MatchMenulayer",
           {{"_scrollNode", Kind::Node, std::set<int>{1}},
            {"_menuNode", Kind::Node, {}},
            {"_matchMenujoinOn", Kind::MenuItem, {}},
            {"_matchMenugoonOn", Kind::MenuItem, {}},
            {"_matchMenurankOn", Kind::MenuItem, {}},
            {"_allMatchOnSprite", Kind::Sprite, {}},
            {"_myMatchOnSprite", Kind::Sprite, {}}},
           {"onMatchMenuAllmatchClicked", "onMatchMenuMymatchClicked", "onMatchMenuDetailClicked",
            "onMatchMenuBackClicked", "onMatchMenuJoinClicked", "onMatchMenuGoonClicked",
            "onMatchMenuRankClicked"},
           {}}}},
        {"ccb/Tips.ccbi",
         {{"TipsLayer",
           {{"_ttfNode", Kind::Node, std::set<int>{1, 3, 102, 103, 104, 105}}},
           {"CloseTipsClick"},
           {}}}},
        {"ccb/MenuCoin.ccbi",
         {{"MenuCoinLayer", {{"_coinNode", Kind::Node, std::set<int>{1, 2, 3}}}, {"onCoinBackClicked"}, {}}}},
        {"ccb/MenuRank.ccbi",
         {{"MenuRankLayer", {{"_rankNode", Kind::Node, std::set<int>{2, 3}}}, {"onRankBackClicked"}, {}}}},
        {"ccb/Eggtask.ccbi", {{"EggTaskLayer", {}, {"onTaskBackClicked"}, {}}}},
        {"ccb/MenuHistory.ccbi",
         {{"MenuHistoryLayer", {{"_emptyLabel", Kind::Label, {}}}, {"onHistoryBackClicked"}, {}}}},
        {"ccb/MenuHistoryDetail.ccbi",
         {{"MenuHistoryDetailLayer",
           {{"_titleLabel", Kind::Label, {}},
            {"_nodeFruitPlate", Kind::Node, range(24, 47)},
            {"_nodeNubBet", Kind::Node, range(0, 15)},
            {"_nodeNubBonus", Kind::Node, range(0, 5)},
            {"_nodeNubCoin", Kind::Node, range(0, 5)},
            {"_nodeCoinCaption", Kind::Node, range(0, 2)},
            {"_nodeRatio", Kind::Node, std::set<int>{1, 10, 100}},
            {"_nodeInfo", Kind::Node, {}}},
           {"onDetailBackClicked"},
           {}}}},
        {"ccb/PrizeList.ccbi",
         {{"PrizeLayer",
           {{"_prizeNode", Kind::Node, std::set<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}}},
           {"onBackClicked", "onPrizeClicked", "onMyPrizeClicked", "onMoreClicked"},
           {}}}},
        {"ccb/PrizeDetail.ccbi",
         {{"DetailLayer", {{"_detailNode", Kind::Node, std::set<int>{1, 2, 3}}}, {"onBackClicked"}, {}}}},
        {"ccb/MenuItem.ccbi",
         {{"MenuItemLayer",
           {{"_prizeNode", Kind::Node, std::set<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}}},
           {"onBackClicked", "onPrizeClicked", "onMyPrizeClicked", "onMoreClicked"},
           {}}}},
    };
    return cases;
}

// What one custom-class node of a scene took and resolved while the file was read.
struct Record {
    std::string cls;
    std::map<std::string, engine::RefPtr<engine::Node>> members;
    // Multisets, so a selector resolved for two nodes is counted twice and the size check notices
    // it.
    std::multiset<std::string> menuSelectors, controlSelectors;
    // selector name -> the control events it was called with / how often a menu selector ran
    std::map<std::string, std::set<int>> controlEvents;
    // Filled only when a callback runs, so it stays empty until pressEverything has gone over the
    // tree.
    std::map<std::string, int> menuCalls;
};

// Binds through the engine's own bindMember into a slot of the wanted type. False means the name
// was not taken. If the slot stays empty although the call returned true, nothing is recorded, and
// the test later finds the member missing from the bound names.
template <class T>
bool bindAs(const char* memberName, const std::string& name, engine::Node* node, Record& record) {
    engine::RefPtr<T> slot;
    if (!engine::bindMember<T>(memberName, name.c_str(), node, slot, __func__, __LINE__)) return false;
    if (slot) record.members[name] = slot.get();
    return true;
}

// A screen class as the game's would be: it binds its own names (of the right kind) and refuses the rest.
class RecordingLayer : public engine::Layer,
                       public engine::MemberVariableAssigner,
                       public engine::SelectorResolver {
public:
    static RecordingLayer* create(const ClassBindings* expected, Record* record) {
        return engine::createAutoreleased<RecordingLayer>(expected, record);
    }
    using engine::Layer::init;
    // Both pointers are borrowed: the bindings and the record must outlive the layer. They are set
    // before the base class is initialised.
    bool init(const ClassBindings* expected, Record* record) {
        expected_ = expected;
        record_ = record;
        return Layer::init();
    }

    // Finds the name in the expected list and binds it as the type its kind asks for. Returning
    // from the first match means a name should be listed once per class.
    bool onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) override {
        for (const Member& m : expected_->members) {
            if (m.name != memberName) continue;
            switch (m.kind) {
                case Kind::Node:
                    return bindAs<engine::Node>(memberName, m.name, node, *record_);
                case Kind::Menu:
                    return bindAs<engine::Menu>(memberName, m.name, node, *record_);
                case Kind::MenuItem:
                    return bindAs<engine::MenuItem>(memberName, m.name, node, *record_);
                case Kind::Sprite:
                    return bindAs<engine::Sprite>(memberName, m.name, node, *record_);
                case Kind::Label:
                    return bindAs<engine::Label>(memberName, m.name, node, *record_);
            }
        }
        // A name outside the list is refused, and the test expects that no such refusal turns up
        // as a message box.
        return false;
    }
    // An expected selector is recorded when it is resolved and counted again each time its
    // callback runs, so the test can tell a selector that was found from a button that works. An
    // unexpected name gets an empty callback.
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref*, const char* name) override {
        const std::string selector = name;
        if (!contains(expected_->menuSelectors, selector)) return {};
        record_->menuSelectors.insert(selector);
        // The pointer is copied to a local so that the lambda captures the record and not this.
        // The callback then depends on the record alone, which must outlive the menu item that
        // holds it.
        Record* record = record_;
        return [record, selector](engine::Ref*) { ++record->menuCalls[selector]; };
    }
    // Works like the menu resolver, but the callback keeps the event numbers. They form a set, so
    // an event that arrives twice counts once.
    engine::ControlCallback onResolveControlSelector(engine::Ref*, const char* name) override {
        const std::string selector = name;
        if (!contains(expected_->controlSelectors, selector)) return {};
        record_->controlSelectors.insert(selector);
        Record* record = record_;
        return [record, selector](engine::Ref*, int event) { record->controlEvents[selector].insert(event); };
    }

private:
    static bool contains(const std::vector<std::string>& list, const std::string& name) {
        for (const std::string& s : list)
            if (s == name) return true;
        return false;
    }
    const ClassBindings* expected_ = nullptr;
    Record* record_ = nullptr;
};

// Stands in for the game's loader of one custom class. For each node of that class it adds a
// record and makes a layer that writes to it, so the number of records equals the number of custom
// nodes made.
class RecordingLoader : public engine::LayerLoader {
public:
    static RecordingLoader* loader(const ClassBindings* expected, std::vector<Record>* records) {
        auto* l = new RecordingLoader();
        l->expected_ = expected;
        l->records_ = records;
        l->autorelease();
        return l;
    }
    engine::Node* createNode(engine::Node*, engine::SceneFileReader&) override {
        // The caller reserves room, so a record never moves while its layer points at it.
        if (records_->size() == records_->capacity()) return nullptr;
        records_->emplace_back();
        // The class name is set before the layer exists, so a record can be matched with its
        // ClassBindings even if nothing gets bound.
        records_->back().cls = expected_->cls;
        return RecordingLayer::create(expected_, &records_->back());
    }

private:
    const ClassBindings* expected_ = nullptr;
    std::vector<Record>* records_ = nullptr;
};

const char* const kStartupSheets[] = {"plist/load/load.plist", "plist/coin/coin.plist",
                                      "plist/event/event.plist", "plist/number/number.plist"};

// Every menu item activated and every control button sent each event, so the callbacks show in the records.
void pressEverything(engine::Node* node) {
    // A node may be neither an item nor a button; the two casts simply find nothing then, and the
    // walk goes on to its children.
    if (auto* item = dynamic_cast<engine::MenuItem*>(node)) item->activate();
    if (auto* button = dynamic_cast<engine::ControlButton*>(node)) {
        // Sends the eight single-bit events 1, 2, 4 and so on up to 128, one at a time, so each
        // one received is noted under its own number.
        for (int event = 1; event <= 128; event <<= 1) button->sendActionsForControlEvents(event);
    }
    // Walks the live child list, which works because the recording callbacks only write to records
    // and leave the tree as it is.
    for (engine::Node* child : node->getChildren()) pressEverything(child);
}

// Tags of the direct children; -1 is treated as having no tag.
std::set<int> childTags(engine::Node* node) {
    std::set<int> tags;
    for (engine::Node* child : node->getChildren())
        if (child->getTag() != -1) tags.insert(child->getTag());
    return tags;
}

}  // namespace

// For each scene: load the start-up sheets, register a recording loader per class, read the file,
// press everything, then compare the records with the table. The order matters, as the callback
// counts exist only after the pressing.
TEST(AssetSceneBinding, EverySceneBindsItsMembersAndSelectorsThroughTheReader) {
    for (const SceneCase& c : sceneCases()) {
        SCOPED_TRACE(c.file);
        // A new harness per scene, so the message boxes and log lines looked at below belong to
        // this file.
        testing_support::Harness h;
        for (const char* sheet : kStartupSheets)
            ASSERT_TRUE(engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet)) << sheet;

        std::vector<Record> records;
        // Must come before the file is read, because createNode adds no record beyond the reserved
        // room. 16 is ample, since the listed scenes have at most two custom classes.
        records.reserve(16);
        engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
        // cls is a reference into the static table, so the address given to the loader stays good
        // after this loop.
        for (const ClassBindings& cls : c.classes)
            library->registerNodeLoader(cls.cls, RecordingLoader::loader(&cls, &records));

        // No owner, as the screens read their files: every name must reach its own class.
        engine::RefPtr<engine::Node> root =
            engine::SceneFileReader::create(library)->readNodeGraphFromFile(c.file);
        ASSERT_TRUE(root);
        // front() would be wrong on an empty list, but the text after << is evaluated only when
        // the check fails, and then there is at least one box.
        EXPECT_TRUE(h.messageBoxes().empty()) << h.messageBoxes().front();
        // Looks for lines that carry the reader's own prefix and prints the first such line in
        // full; other log lines do not matter here.
        for (const std::string& line : h.logLines()) {
            EXPECT_EQ(line.find("scene file:"), std::string::npos) << line;
        }
        pressEverything(root.get());

        // Each listed class has exactly one node in its file, and no other custom class is there.
        std::multiset<std::string> made;
        // Multisets again, so two nodes of one class differ from a single one.
        for (const Record& r : records) made.insert(r.cls);
        std::multiset<std::string> listed;
        for (const ClassBindings& cls : c.classes) listed.insert(cls.cls);
        // Fatal, since the find_if below is dereferenced without a check and relies on each listed
        // class having a record.
        ASSERT_EQ(made, listed);

        for (const ClassBindings& cls : c.classes) {
            SCOPED_TRACE(cls.cls);
            const Record& r = *std::find_if(records.begin(), records.end(),
                                            [&](const Record& x) { return x.cls == cls.cls; });

            std::set<std::string> expectedMembers, boundMembers;
            for (const Member& m : cls.members) expectedMembers.insert(m.name);
            for (const auto& [name, node] : r.members) boundMembers.insert(name);
            EXPECT_EQ(boundMembers, expectedMembers);
            for (const Member& m : cls.members) {
                auto it = r.members.find(m.name);
                // An unbound member has already been reported by the comparison of names, so only
                // bound ones with listed tags go on.
                if (it == r.members.end() || !m.childTags) continue;
                const std::set<int> tags = childTags(it->second.get());
                // For an exact entry both a missing and an extra tag fail. For _menuBet only 14,
                // 15 and 320 are required.
                if (m.exactTags) {
                    EXPECT_EQ(tags, *m.childTags) << m.name << " (" << kindName(m.kind) << ")";
                } else {
                    for (int t : *m.childTags) EXPECT_EQ(tags.count(t), 1u) << m.name << " child " << t;
                }
            }

            // The sets show which name is missing or extra; the size check after them catches a
            // name that is right but resolved twice.
            EXPECT_EQ(std::set<std::string>(r.menuSelectors.begin(), r.menuSelectors.end()),
                      std::set<std::string>(cls.menuSelectors.begin(), cls.menuSelectors.end()));
            EXPECT_EQ(r.menuSelectors.size(), cls.menuSelectors.size()) << "each menu selector on one item";
            // Each item is activated once, so each selector must have run once. A selector that
            // never ran has no entry and counts as 0.
            for (const std::string& s : cls.menuSelectors)
                EXPECT_EQ(r.menuCalls.count(s) ? r.menuCalls.at(s) : 0, 1) << s;

            EXPECT_EQ(std::set<std::string>(r.controlSelectors.begin(), r.controlSelectors.end()),
                      std::set<std::string>(cls.controlSelectors.begin(), cls.controlSelectors.end()));
            for (const std::string& s : cls.controlSelectors) {
                // An absent selector gives an empty set, so the loop below reports its four events
                // where at() would throw.
                const std::set<int> events =
                    r.controlEvents.count(s) ? r.controlEvents.at(s) : std::set<int>{};
                // Only these four of the eight events sent are required; a button may react to
                // others too.
                for (int event : {1, 2, 16, 32})
                    EXPECT_EQ(events.count(event), 1u) << s << " event " << event;
            }
        }
        // Releases this scene's autoreleased objects while records still exists, because the
        // layers point into it. root is declared after records, so it is also destroyed first.
        engine::AutoreleasePool::current().drain();
    }
}

namespace {

// The environment variable is used if it is set and not empty, otherwise the directory fixed at
// build time.
fs::path assetDir() {
    const char* dir = std::getenv("KESTROVA_ASSETS");
    return dir && *dir ? fs::path(dir) : fs::path(KESTROVA_TEST_ASSET_DIR);
}

// Runs the preview tool and returns its exit code, or -1 if it did not exit normally. The log lies
// in the caller's directory and is overwritten by each run, so output always belongs to the latest
// one.
int runPreview(const std::string& args, const testing_support::TempDir& dir, std::string* output = nullptr) {
    const std::string log = dir.path() + "preview.log";
    const std::string cmd = std::string(KESTROVA_SCENEPREVIEW) + " " + args + " > " + log + " 2>&1";
    const int rc = std::system(cmd.c_str());
    if (output) {
        std::ifstream in(log);
        *output = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

// Checks the tool's report and then the picture itself, with loose limits that a blank or mostly
// empty window would miss.
TEST(ScenePreview, DrawsThePlayTableAsAFullWindowPicture) {
    testing_support::TempDir dir;
    const std::string png = dir.path() + "classic.png";
    std::string out;
    ASSERT_EQ(runPreview((assetDir() / "ccb/ModeClassic.ccbi").string() + " " + png, dir, &out), 0) << out;
    // The numbers follow from the table above: 16 members of ModeBaseLayer, and 14 menu selectors
    // plus 10 control selectors plus the 3 of ModeClassicLayer, which makes 27.
    EXPECT_NE(out.find("16 members, 27 selectors"), std::string::npos) << out;

    PngPixels pixels(png);
    ASSERT_EQ(pixels.width(), 640);
    ASSERT_EQ(pixels.height(), 960);
    std::set<std::uint32_t> colours;
    int dark = 0;
    // Every fourth pixel in both directions gives 160 x 240 = 38400 samples. The limit for black
    // ones below is a quarter of that, 9600.
    for (int y = 0; y < 960; y += 4)
        for (int x = 0; x < 640; x += 4) {
            const PngPixels::Pixel p = pixels.at(x, y);
            // Packs the three channels into one number, so each distinct colour is one entry in
            // the set.
            colours.insert(p.r << 16 | p.g << 8 | p.b);
            dark += pixels.isBlack(x, y) ? 1 : 0;
        }
    EXPECT_GT(colours.size(), 2000u) << "a drawn table has many colours";
    EXPECT_LT(dark, 160 * 240 / 4) << "most of the window is covered";
    // the start button (green) sits at design (160, 44): twice that in pixels, y from the top
    int green = 0;
    // The button's centre is at x = 2 * 160 = 320 and y = 960 - 2 * 44 = 872. The block of 10 x 10
    // pixels read here lies to the left of it and slightly higher, still on the button.
    for (int y = 860; y < 870; ++y)
        for (int x = 250; x < 260; ++x) {
            const PngPixels::Pixel p = pixels.at(x, y);
            // Green must lead both other channels by more than 40. More than 80 of the 100 pixels
            // have to pass, which leaves room for shading.
            green += (p.g > p.r + 40 && p.g > p.b + 40) ? 1 : 0;
        }
    EXPECT_GT(green, 80);
}

// Exit code 2 goes with a wrong command line and the usage text, 1 with a proper command line
// whose scene cannot be read or loaded.
TEST(ScenePreview, BadCommandLinesGetUsageAndUnreadableFilesAnError) {
    testing_support::TempDir dir;
    const std::string png = dir.path() + "x.png";
    struct Case {
        std::string args;
        int code;
        std::string message;
    };
    const std::string broken = dir.path() + "broken.ccbi";
    // Unfinished JSON: the file can be read but not parsed, which separates "could not be loaded"
    // from "cannot read".
    std::ofstream(broken) << "{ \"root\": ";
    const std::vector<Case> cases = {
        {"", 2, "usage:"},
        {"only-one.ccbi", 2, "usage:"},
        {"a.ccbi b.png --assets", 2, "usage:"},
        {"a.ccbi b.png --bogus", 2, "usage:"},
        {(dir.path() + "missing.ccbi") + " " + png, 1, "cannot read"},
        {broken + " " + png + " --assets " + assetDir().string(), 1, "could not be loaded"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(runPreview(c.args, dir, &out), c.code) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
    }
    // Looked at after the last case, so it covers each case that was given this picture name.
    EXPECT_FALSE(fs::exists(png)) << "no picture for a failed run";
}

TEST(ScenePreview, FramesShowTheirSheetPixelsExactly) {
    // Each frame of the mode sheet alone on the screen at design scale (two pixels a unit), upright and
    // mirrored: every opaque texel of its region must come out as its 2 x 2 block, with no row or column
    // of a neighbour in the sheet.
    const fs::path sheetPath = assetDir() / "plist/mode/mode.plist";
    std::ifstream in(sheetPath);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto sheet = engine::parseSpriteSheet(xml, sheetPath.string());
    ASSERT_TRUE(sheet);
    PngPixels texture((assetDir() / "plist/mode" / sheet->textureFileName).string());
    ASSERT_GT(texture.width(), 0);

    // keys is JSON text appended to the sprite's entry; x and y tell the comparison below which
    // way that text turns the picture.
    struct Mirror {
        const char* keys;
        bool x, y;
    };
    const Mirror mirrors[] = {
        {"", false, false}, {R"(, "flipX": true)", true, false}, {R"(, "flipY": true)", false, true}};
    testing_support::TempDir dir;
    int checked = 0;
    for (const auto& frame : sheet->frames) {
        const int w = static_cast<int>(frame.rect.size.width), h = static_cast<int>(frame.rect.size.height);
        // The sprite's lower left corner is at (10, 10) on a screen of 320 x 480 units. With the
        // largest sizes let through it reaches 310 and 470, so it is never cut off.
        if (w > 300 || h > 460) continue;
        // mirrored copies of the first picture of each mode are enough for the flipped paths
        const bool mirrorToo =
            frame.name.size() > 6 && frame.name.compare(frame.name.size() - 6, 6, "_1.png") == 0;
        for (const Mirror& m : mirrors) {
            if ((m.x || m.y) && !mirrorToo) continue;
            SCOPED_TRACE(frame.name + m.keys);
            const std::string scene = dir.path() + "one.ccbi";
            // Writes a scene with this one sprite over the previous one. Anchor [0, 0] puts the
            // lower left corner on the position, and the temporary stream is closed before the
            // tool starts.
            std::ofstream(scene)
                << R"({"version": 1, "spriteSheets": ["plist/mode/mode.plist"], "root": {"class": "Layer",
                "children": [{"class": "Sprite", "frame": ")"
                << frame.name << R"(", "anchor": [0, 0], "position": [10, 10])" << m.keys << "}]}}";
            const std::string png = dir.path() + "one.png";
            std::string out;
            // --nearest makes each texel a plain 2 x 2 block without blending, which the pixel
            // comparison depends on.
            ASSERT_EQ(runPreview(scene + " " + png + " --nearest --assets " + assetDir().string(), dir, &out),
                      0)
                << out;
            PngPixels shot(png);
            ASSERT_EQ(shot.height(), 960);
            // Left edge: 10 units are 20 pixels. The scene counts y from the bottom and the
            // picture from the top, so a frame 100 units high starts at 2 * (480 - 10 - 100) =
            // 740.
            const int left = 20, top = 2 * (480 - 10 - h);
            const int fx = static_cast<int>(frame.rect.origin.x), fy = static_cast<int>(frame.rect.origin.y);
            int wrong = 0, opaque = 0;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    // Texel of the frame's region, with fx and fy as its corner in the sheet.
                    const PngPixels::Pixel t = texture.at(fx + i, fy + j);
                    // A texel that is partly transparent is mixed with the background and has no
                    // fixed result, so only full alpha is compared.
                    if (t.a != 255) continue;
                    ++opaque;
                    // Mirroring moves a texel, not its colour: with w = 40, column 0 appears at
                    // column 39. j counts from the top in both pictures, so the vertical case
                    // works alike.
                    const int sx = m.x ? w - 1 - i : i, sy = m.y ? h - 1 - j : j;
                    // k runs over the block: k % 2 is the column and k / 2 the row, giving (0,0),
                    // (1,0), (0,1) and (1,1).
                    for (int k = 0; k < 4; ++k) {
                        const PngPixels::Pixel p = shot.at(left + 2 * sx + k % 2, top + 2 * sy + k / 2);
                        // Two levels per channel are allowed for rounding. The first pixel that is
                        // further off marks the whole texel as wrong and ends its block, so wrong
                        // counts texels and can be set against opaque.
                        if (std::abs(p.r - t.r) > 2 || std::abs(p.g - t.g) > 2 || std::abs(p.b - t.b) > 2) {
                            ++wrong;
                            break;
                        }
                    }
                }
            EXPECT_GT(opaque, 100) << "a frame with hardly any opaque texel proves nothing";
            EXPECT_EQ(wrong, 0) << "of " << opaque << " opaque texels";
            ++checked;
        }
    }
    // The 15 mode pictures upright, plus two mirrored copies of classic_1, match_1 and pool_1. It
    // also fails if the size limit above starts to skip some of them.
    EXPECT_GE(checked, 15 + 6);
}

namespace {

// "N of M draws copied 1:1" from the preview's report line.
std::pair<int, int> oneToOneCopies(const std::string& out) {
    // -1 stands for a number that was not found; the caller requires draws above 0, so a missing
    // report line fails there.
    int copied = -1, draws = -1;
    const auto at = out.find(" draws copied 1:1");
    if (at == std::string::npos) return {copied, draws};
    // The numbers stand between the last semicolon before the phrase and the phrase itself. If
    // there is no semicolon, npos + 1 wraps to 0 and the scan starts at the beginning of the text.
    const auto start = out.rfind(';', at);
    std::sscanf(out.c_str() + start + 1, "%d of %d", &copied, &draws);
    return {copied, draws};
}

}  // namespace

// Every screen's scene file drawn as a player sees it after its first frames (each region scaled once
// and then copied 1:1) against the same frames with every region stretched at each draw: the same
// picture, at the default window and at 480 x 720 (one and a half pixels a unit).
TEST(ScenePreview, ArtScaledOnceLooksTheSameAsArtStretchedEveryFrame) {
    testing_support::TempDir dir;
    std::vector<fs::path> scenes;
    // Takes the files from the folder, so a new scene is covered without an entry here. They are
    // sorted because a directory is listed in no fixed order.
    for (const auto& entry : fs::directory_iterator(assetDir() / "ccb"))
        if (entry.path().extension() == ".ccbi") scenes.push_back(entry.path());
    std::sort(scenes.begin(), scenes.end());
    ASSERT_GE(scenes.size(), 10u);
    for (const char* window : {"640x960", "480x720"}) {
        for (const fs::path& scene : scenes) {
            SCOPED_TRACE(scene.filename().string() + " at " + window);
            // Both runs share these options, so --stretch is their only difference. Three frames
            // are drawn because the copies are scaled first and used afterwards.
            const std::string common =
                " --frames 3 --window " + std::string(window) + " --assets " + assetDir().string();
            const std::string kept = dir.path() + "kept.png", stretched = dir.path() + "stretched.png";
            std::string keptOut, stretchedOut;
            ASSERT_EQ(runPreview(scene.string() + " " + kept + common, dir, &keptOut), 0) << keptOut;
            ASSERT_EQ(
                runPreview(scene.string() + " " + stretched + common + " --stretch", dir, &stretchedOut), 0)
                << stretchedOut;
            const auto [copied, draws] = oneToOneCopies(keptOut);
            ASSERT_GT(draws, 0) << keptOut;
            EXPECT_EQ(copied, draws) << "every draw of a still scene is a 1:1 copy by its third frame";
            // Shows that --stretch took effect; otherwise the two pictures would be equal without
            // proving anything.
            EXPECT_LT(oneToOneCopies(stretchedOut).first, draws) << stretchedOut;

            const PngPixels a(kept), b(stretched);
            ASSERT_EQ(a.width(), b.width());
            ASSERT_EQ(a.height(), b.height());
            // atoi stops at the x, so "640x960" gives the width 640.
            ASSERT_EQ(a.width(), std::atoi(window));
            long sum = 0, far = 0, drawn = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const PngPixels::Pixel p = a.at(x, y), q = b.at(x, y);
                    // d is the worst channel and sum adds up all three. A pixel that differs by
                    // (3, 0, 40) adds 43 to sum, and its d of 40 makes it count as far off.
                    const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                    sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
                    far += d > 32 ? 1 : 0;
                    drawn += a.isBlack(x, y) ? 0 : 1;
                }
            const double pixels = static_cast<double>(a.width()) * a.height();
            // Two black pictures would match perfectly, so at least a tenth of the window must be
            // drawn.
            EXPECT_GT(drawn, pixels / 10) << "a screen is drawn";
            // At 640 x 960 there are 614400 pixels, so sum may reach 921600 over three channels.
            // The mean catches a slight shift over the whole picture.
            EXPECT_LE(static_cast<double>(sum) / pixels / 3, 0.5) << "mean difference per channel";
            // Catches small but strong errors that the mean would hide: at most 1228 pixels of the
            // large window and 691 of the small one.
            EXPECT_LE(static_cast<double>(far) / pixels, 0.002) << "pixels off by more than 32";
        }
    }
}
