/*
 * Reads scene documents with SceneFileReader and checks the resulting node tree, the bound members
 * and selectors, and what is logged or raised as a message box. SceneFileStage supplies the
 * harness, the document owner and a loader library that knows TestPanel. While a document is read,
 * the loaders create nodes and apply their keys, and names for members and selectors are offered
 * to the custom panel or to the owner. Faulty documents are written into the data directory first
 * and then read by file name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/ControlButton.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/SceneFileReader.h"
#include "tests/engine/widgets/WidgetTestSupport.h"

using namespace engine;
using testing_support::Harness;

namespace {

// A custom class that binds its own members and selectors, as the game's table layer does.
class TestPanel : public Layer,
                  public MemberVariableAssigner,
                  public SelectorResolver,
                  public NodeLoaderListener {
public:
    static TestPanel* create() { return createAutoreleased<TestPanel>(); }
    bool onAssignMember(Ref* target, const char* memberName, Node* node) override {
        ENGINE_BIND_MEMBER("_title", Label, title);
        ENGINE_BIND_MEMBER("_menu", Menu, menu);
        // Reached for a name that neither binding takes, such as "_bogus" in panel.ccbi; the
        // refusal then shows up as an assert message box.
        return false;
    }
    MenuCallback onResolveMenuItemSelector(Ref*, const char* name) override {
        // The callback captures a bare this, so it must not be called after the panel is gone.
        if (std::string(name) == "onStartClicked") return [this](Ref* s) { calls.push_back("start"); };
        // An empty callback means "not resolved here". onMenuClicked gets this answer and is then
        // resolved by Owner.
        return {};
    }
    ControlCallback onResolveControlSelector(Ref*, const char* name) override {
        // The event codes are kept in the order they arrive, so a test can compare a whole touch
        // sequence at once.
        if (std::string(name) == "onAppleClicked") return [this](Ref*, int e) { events.push_back(e); };
        return {};
    }
    // Keeps the child count as it stands at the moment of the call. Were the listener told before
    // the children were attached, this would stay 0.
    void onNodeLoaded(Node* node, NodeLoader*) override { childrenWhenLoaded = node->getChildrenCount(); }

    RefPtr<Label> title;
    RefPtr<Menu> menu;
    std::vector<std::string> calls;
    std::vector<int> events;
    std::size_t childrenWhenLoaded = 0;
    std::string panelTitle;
};

// Adds one key to what LayerLoader understands and makes TestPanel nodes in place of plain layers.
class TestPanelLoader : public LayerLoader {
public:
    static TestPanelLoader* loader() {
        // The loader is handed out autoreleased, so whoever wants to keep it has to hold a
        // reference; the stage passes it straight to the library.
        auto* l = new TestPanelLoader();
        l->autorelease();
        return l;
    }
    Node* createNode(Node*, SceneFileReader&) override { return TestPanel::create(); }
    bool onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                          SceneFileReader& reader) override {
        if (key == "panelTitle") {
            // The cast holds because createNode of this loader makes nothing but TestPanel nodes.
            static_cast<TestPanel*>(node)->panelTitle = value.asString();
            return true;
        }
        // Other keys must go on to the base class, or the panel would lose the common ones such as
        // its position.
        return LayerLoader::onHandleProperty(node, parent, key, value, reader);
    }
};

// The document owner: takes the top-level members and resolves the rest of the selectors.
class Owner : public Ref, public MemberVariableAssigner, public SelectorResolver {
public:
    static Owner* create() {
        auto* o = new Owner();
        o->autorelease();
        return o;
    }
    bool onAssignMember(Ref* target, const char* memberName, Node* node) override {
        // The target handed over has to be the very object being asked, not the node that is to be
        // bound.
        EXPECT_EQ(target, this);
        ENGINE_BIND_MEMBER("_background", Sprite, background);
        ENGINE_BIND_MEMBER("_tail", Node, tail);
        return false;
    }
    MenuCallback onResolveMenuItemSelector(Ref*, const char* name) override {
        if (std::string(name) == "onMenuClicked") return [this](Ref*) { ++menuClicks; };
        return {};
    }
    RefPtr<Sprite> background;
    RefPtr<Node> tail;
    int menuClicks = 0;
};

// The harness is declared first, so it exists before the owner and the library are made and is
// destroyed after them. The constructor body then fills the data directory and registers the
// custom loader, both of which have to be done before read() is called.
struct SceneFileStage {
    Harness h;
    RefPtr<Owner> owner = Owner::create();
    RefPtr<NodeLoaderLibrary> library = NodeLoaderLibrary::newDefaultLibrary();
    SceneFileStage() {
        widget_tests::installSheet(h);
        widget_tests::copyFile(widget_tests::fixturePath("panel.ccbi"), h.dataDir() + "panel.ccbi");
        library->registerNodeLoader("TestPanel", TestPanelLoader::loader());
    }
    // Makes a new reader for each call and always passes the owner; a test that needs a null owner
    // has to create its own reader. The result is a plain pointer, so tests that run frames put
    // the node on the stage first. It is null when the document is refused.
    Node* read(const std::string& file) {
        return SceneFileReader::create(library)->readNodeGraphFromFile(file, owner);
    }
};

// Counts the boxes that contain the text, not its occurrences: a box that has it twice still
// counts once.
int countBoxes(const Harness& h, const std::string& part) {
    int n = 0;
    for (const auto& b : h.messageBoxes())
        if (b.find(part) != std::string::npos) ++n;
    return n;
}

}  // namespace

TEST(SceneFile, CustomClassBindsItsMembersAndSelectorsAndTheOwnerGetsTheRest) {
    SceneFileStage s;
    Node* root = s.read("panel.ccbi");
    ASSERT_NE(root, nullptr);
    widget_tests::stage(s.h, root);

    // The numbers in a path are not positions in the child lists: the panel has 5 children, yet 7
    // and 10 are found below it. The cast fails if the document's TestPanel was not built by the
    // registered loader.
    auto* panel = dynamic_cast<TestPanel*>(s.h.find({1, 3}));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->panelTitle, "shop");  // a key only the custom loader knows
    EXPECT_EQ(panel->getPosition(), Vec2(10, 20));
    EXPECT_EQ(panel->childrenWhenLoaded, 5u);  // told after its subtree was built

    ASSERT_TRUE(panel->title);
    EXPECT_EQ(panel->title->getString(), "欢迎");
    EXPECT_EQ(panel->title->getColor(), (Color3B{255, 255, 0}));
    // The bound member must be the node in the tree itself, not a second label with the same text.
    EXPECT_EQ(panel->title.get(), s.h.find({1, 3, 4}));
    ASSERT_TRUE(panel->menu);
    EXPECT_EQ(panel->menu.get(), s.h.find({1, 3, 7}));
    ASSERT_TRUE(s.owner->background);
    // 24 x 16 is the untrimmed size of apple.png; the whole sheet image would give 40 x 20.
    EXPECT_EQ(s.owner->background->getContentSize(), Size(24, 16));
    ASSERT_TRUE(s.owner->tail);
    EXPECT_EQ(s.owner->tail->getScaleY(), 3);
    EXPECT_EQ(s.owner->tail->getRotation(), 90);
    EXPECT_FALSE(s.owner->tail->isVisible());
    EXPECT_EQ(s.owner->tail->getOpacity(), 100);
    EXPECT_EQ(s.h.find({1, 3, 10})->getLocalZOrder(), 5);

    // Menu space: the panel is at (10, 20) and the menu at its origin.
    s.h.tap(110, 120);
    EXPECT_EQ(panel->calls, (std::vector<std::string>{"start"}));
    // With the panel's (10, 20) taken off, the two taps land at (100, 100) and (200, 100) in menu
    // space. The first selector is known to the panel, the second only to the owner.
    s.h.tap(210, 120);
    EXPECT_EQ(s.owner->menuClicks, 1);

    // The touch starts on the button, moves by one unit to cause a drag inside, then leaves it and
    // ends outside. The mask is 1 + 2 + 16 + 32, so the first three steps are reported, and the
    // release outside adds nothing to the list.
    s.h.press(110, 320);
    s.h.moveTo(111, 320);
    s.h.moveTo(150, 320);
    s.h.release(150, 320);
    s.h.frames(1);
    // Mask 51: touch down, drag inside, drag exit, touch up inside; up outside is not asked for.
    EXPECT_EQ(panel->events, (std::vector<int>{1, 2, 16}));
}

TEST(SceneFile, RefusedOrWrongKindMemberRaisesAssertErrorAndTheRestStillLoads) {
    SceneFileStage s;
    // The same panel.ccbi carries both faults, so the binding test above loads through them as
    // well.
    Node* root = s.read("panel.ccbi");
    ASSERT_NE(root, nullptr);
    // "_menu" on a Sprite is the wrong kind; "_bogus" is a name the panel does not take.
    EXPECT_EQ(countBoxes(s.h, "Assert error|_menu function:"), 1)
        << ::testing::PrintToString(s.h.messageBoxes());
    EXPECT_EQ(countBoxes(s.h, "Assert error|_bogus function:"), 1);
    // A total of two shows that neither fault is reported twice and that nothing else in the
    // document raises a box.
    EXPECT_EQ(s.h.messageBoxes().size(), 2u);
    // The later "_menu" (a real Menu) and the nodes after the faults are bound.
    widget_tests::stage(s.h, root);
    auto* panel = dynamic_cast<TestPanel*>(s.h.find({1, 3}));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->menu.get(), s.h.find({1, 3, 7}));
    EXPECT_TRUE(s.owner->tail);
}

TEST(SceneFile, UnreadableOrInvalidDocumentsYieldNoNodeAndALogLine) {
    // Each row passes the checks of the rows before it and fails a later one: reading, parsing,
    // the kind of the top value, the root, the version, the root's class. The version row has a
    // usable root, so the number alone must cause the refusal.
    struct Case {
        const char* what;
        const char* content;  // null: no file at all
        const char* logged;
    } cases[] = {
        {"missing file", nullptr, "scene file: cannot read bad.ccbi"},
        {"not json", "{\"root\": {", "scene file: bad.ccbi is not valid JSON"},
        {"not an object", "[1, 2]", "is not a document object"},
        {"no root", "{\"version\": 1}", "has no root node"},
        {"future version", "{\"version\": 2, \"root\": {\"class\": \"Node\"}}", "unsupported version"},
        {"root without class", "{\"root\": {\"tag\": 1}}", "root has no class"},
    };
    for (const auto& c : cases) {
        // A new stage for each case keeps its log and message boxes apart from those of the other
        // cases.
        SceneFileStage s;
        if (c.content) {
            // The stream is a temporary, closed at the end of this statement, so the content is on
            // disk before read() opens the file.
            std::ofstream(s.h.dataDir() + "bad.ccbi") << c.content;
        }
        EXPECT_EQ(s.read("bad.ccbi"), nullptr) << c.what;
        EXPECT_TRUE(s.h.hasLog(c.logged)) << c.what;
        // A document that cannot be used is logged only; message boxes are for members that a
        // target refuses.
        EXPECT_TRUE(s.h.messageBoxes().empty()) << c.what;
    }
}

TEST(SceneFile, UnknownClassesKeysAndBadValuesAreLoggedAndSkipped) {
    SceneFileStage s;
    std::ofstream(s.h.dataDir() + "odd.ccbi") << R"({"root": {"class": "Layer", "children": [
        {"class": "Mystery", "tag": 1, "children": [{"class": "Node", "tag": 2}]},
        {"class": "Node", "tag": 3, "shiny": true, "position": "left", "scale": 2},
        {"tag": 4},
        {"class": "Label", "tag": 5, "text": "ok", "align": "diagonal"}
    ]}})";
    Node* root = s.read("odd.ccbi");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(s.h.hasLog("scene file: no loader for class Mystery"));
    // An unknown class still yields a node with its tag, and its children are built below it, so
    // one missing loader does not lose a subtree.
    ASSERT_NE(root->getChildByTag(1), nullptr);
    EXPECT_NE(root->getChildByTag(1)->getChildByTag(2), nullptr);
    EXPECT_TRUE(s.h.hasLog("scene file: unknown property shiny in Node"));
    EXPECT_TRUE(s.h.hasLog("bad value for position in Node"));
    EXPECT_EQ(root->getChildByTag(3)->getScale(), 2);  // the good keys of that node still apply
    // An entry with no class at all is dropped, unlike one with an unknown class.
    EXPECT_EQ(root->getChildByTag(4), nullptr);
    EXPECT_TRUE(s.h.hasLog("has no class"));
    EXPECT_TRUE(s.h.hasLog("bad value for align in Label"));
    // The bad align value costs the label that one key, not its place in the tree.
    EXPECT_NE(root->getChildByTag(5), nullptr);
}

TEST(SceneFile, MembersWithoutAnOwnerAreLoggedNotAsserted) {
    SceneFileStage s;
    std::ofstream(s.h.dataDir() + "lonely.ccbi") << R"({"root": {"class": "Node", "member": "_x"}})";
    // The reader is created directly because s.read() would pass the owner, and the root is a
    // plain Node, so nobody is left to take "_x".
    Node* root = SceneFileReader::create(s.library)->readNodeGraphFromFile("lonely.ccbi", nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(s.h.hasLog("member _x has no target"));
    EXPECT_TRUE(s.h.messageBoxes().empty());
}

// The example in the format document is a document the reader takes.
TEST(SceneFile, TheDocumentedExampleLoads) {
    SceneFileStage s;
    const auto doc = FileUtils::getInstance().getContents(std::string(WIDGET_DOCS) + "/scene-files.md");
    ASSERT_TRUE(doc);
    // The heading, the blank line and the opening fence must stand in the document exactly like
    // this, or the example is not found.
    const std::string marker = "## Example\n\n```json\n";
    const auto start = doc->find(marker);
    ASSERT_NE(start, std::string::npos);
    // The search starts behind the marker, since the marker itself contains the opening fence.
    const auto end = doc->find("```", start + marker.size());
    const std::string json = doc->substr(start + marker.size(), end - start - marker.size());
    Node* root = SceneFileReader::create(s.library)->readNodeGraphFromString(json, s.owner, "example");
    ASSERT_NE(root, nullptr);
    // A root alone would not prove the example right, because unknown keys and bad values are
    // skipped with a log line and the load goes on.
    EXPECT_FALSE(s.h.hasLog("not valid JSON"));
    EXPECT_FALSE(s.h.hasLog("unknown property"));
    EXPECT_FALSE(s.h.hasLog("bad value"));
    ASSERT_NE(root->getChildByTag(5), nullptr);
    EXPECT_NE(dynamic_cast<ControlButton*>(root->getChildByTag(5)->getChildByTag(0)), nullptr);
}

TEST(SceneFile, SpriteFromAnImageFile) {
    SceneFileStage s;
    std::ofstream(s.h.dataDir() + "file.ccbi") << R"({"root": {"class": "Sprite", "file": "sheet.png"}})";
    Node* root = s.read("file.ccbi");
    ASSERT_NE(root, nullptr);
    // The "file" key takes the whole image, so the size is that of the PNG and not of a frame in
    // it.
    EXPECT_EQ(root->getContentSize(), Size(40, 20));
}
