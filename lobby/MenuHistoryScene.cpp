/*
 * Builds two screens about past rounds: a list, and the page of one round picked from it. Each
 * static scene() reads a layout through readLayer, which creates the layer and binds its nodes,
 * and only then fills in the data, so showRounds and showRound count on the binding being done.
 * The list keeps a reversed copy of the rounds in rows_, and the table callbacks index that copy.
 * A tap passes one record and its one-based number to the page, which is pushed over the list, so
 * going back pops to the same rows.
 */
#include "lobby/MenuHistoryScene.h"

#include <ctime>
#include <numeric>

#include "app/GameScene.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "core/RoundHistory.h"
#include "engine/base/Log.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "ui/MyTableView.h"

namespace {

// The list's place on the screen (the scene file leaves it free), one row of history_row.png each.
constexpr float kListX = 20, kListY = 30, kListW = 280, kListH = 370, kRowH = 62;
// Double-ups listed on a round's page; more are summed up in one line.
constexpr int kGuessLines = 5;

// Classic is the fallback: a mode other than match and pool gets the plain coin word.
const char* coinWord(_MODETYPE mode) {
    return mode == MODETYPE_MATCH ? "比赛币" : mode == MODETYPE_POOL ? "彩券" : "金币";
}

// The stakes are kept before the ratio: stakes of 2 and 3 at ratio 10 come to 50. Starting from
// 0LL makes the sum and the product long long.
long long staked(const rules::RoundRecord& round) {
    return std::accumulate(round.stakes.begin(), round.stakes.end(), 0LL) * round.ratio;
}

// The label goes in at z 1, so it draws over a row frame added at 0. The anchor decides which
// point of the text sits on x, y: the default is its lower left corner, {1, 0} aligns it to the
// right, {0.5, 1} hangs it from its top centre.
engine::Label* addLabel(engine::Node* parent, const std::string& text, float size, float x, float y,
                        const engine::Color3B& colour, int tag, const engine::Vec2& anchor = {0, 0}) {
    engine::Label* label = engine::Label::create(text, VisibleRect::getFontType(), size);
    label->setAnchorPoint(anchor);
    label->setPosition(x, y);
    label->setColor(colour);
    parent->addChild(label, 1, tag);
    return label;
}

// The digits of an LED display (children tagged by place, 0 the units) from the family's frames.
void showDigits(engine::Node* display, const char* family, long long value, int firstTag = 0, int places = -1,
                int tagStep = 1) {
    if (!display) return;
    auto& cache = engine::SpriteFrameCache::getInstance();
    // A negative value would give a negative remainder and so a frame name with a minus sign in
    // it; it is shown as 0 instead.
    value = value < 0 ? 0 : value;
    // With places at -1 the loop runs until a tag has no child, so the layout decides the width.
    // Leading places get zeros and places beyond the width are dropped: 42 on four digits reads
    // 0042, 1234 on two reads 34.
    for (int i = 0; places < 0 || i < places; ++i) {
        auto* digit = dynamic_cast<engine::Sprite*>(display->getChildByTag(firstTag + i * tagStep));
        if (!digit) break;
        const std::string frame =
            std::string("num_led_") + family + "_" + std::to_string(value % 10) + ".png";
        // An unknown frame leaves this digit as it was; the value is still divided, so the next
        // place keeps its right digit.
        if (cache.hasSpriteFrame(frame)) digit->setSpriteFrame(cache.getSpriteFrameByName(frame));
        value /= 10;
    }
}

// Takes the null that a scene() returns when its layout cannot be read; the current screen then
// stays.
void pushFaded(engine::Scene* scene) {
    if (scene) engine::Director::getInstance().pushScene(engine::TransitionFade::create(0.5f, scene));
}

// Registers the loader under the class name the layout uses, so that node is created as a Layer of
// the wanted type. The cast turns both a missing root and a root of another class into null, which
// callers must test. The pointer is not retained here; callers add it to their scene at once.
template <class Layer>
Layer* readLayer(const char* loaderName, const char* file, engine::Node* owner) {
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    library->registerNodeLoader(loaderName, engine::ClassNodeLoader<Layer>::loader());
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    return dynamic_cast<Layer*>(reader->readNodeGraphFromFile(file, owner));
}

// The rounds of the current mode's table, oldest first.
std::vector<rules::RoundRecord> currentRounds() {
    // The live state comes first; the save file is read only when no table is open.
    if (GameData::isSharedGameData()) return GameData::sharedGameData()->getHistory().rounds();
    GameScene* scene = GameScene::isSharedGameScene() ? GameScene::sharedGameScene() : nullptr;
    // Without a game scene the file is the classic one, with match id 0.
    const _MODETYPE mode = scene ? scene->getModeType() : MODETYPE_CLASSIC;
    return RoundHistory::ofFile(GameData::saveFileName(mode, scene ? scene->getMatchID() : 0));
}

}  // namespace

namespace history_text {

std::string when(long long time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&t, &local);
    // The pattern gives 11 characters plus the terminator, well within the buffer.
    char text[32];
    std::strftime(text, sizeof text, "%m-%d %H:%M", &local);
    return text;
}

std::string runName(int run) {
    switch (run) {
        case RUNTYPE_NORMAL:
            return "单灯";
        case RUNTYPE_XSY:
            return "小三元";
        case RUNTYPE_XSX:
            return "小四喜";
        case RUNTYPE_DSY:
            return "大三元";
        case RUNTYPE_DSX:
            return "大四喜";
        case RUNTYPE_KAIHUOCHE:
            return "开火车";
        case RUNTYPE_DAHUOCHE:
            return "大火车";
        case RUNTYPE_PLANE:
            return "飞机";
        case RUNTYPE_CAT:
            return "小猫";
        case RUNTYPE_NOTHING:
            return "未中";
        default:
            // Every run code without a case of its own lands here, so a new run type shows under
            // this name until it gets one.
            return "幸运灯";
    }
}

}  // namespace history_text

// --- MenuHistoryLayer ---

engine::Scene* MenuHistoryLayer::scene() {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = readLayer<MenuHistoryLayer>("MenuHistoryLayer", "ccb/MenuHistory.ccbi", scene);
    RETURN_IF(!layer, nullptr, "MenuHistoryLayer: no ccb/MenuHistory.ccbi");
    scene->addChild(layer, 0, kLayerTag);
    // Comes after the read because showRounds switches the bound empty label.
    layer->showRounds(currentRounds());
    return scene;
}

MenuHistoryLayer* MenuHistoryLayer::create() {
    return engine::createAutoreleased<MenuHistoryLayer>();
}

bool MenuHistoryLayer::init() {
    if (!Layer::init()) return false;
    // keyBackClicked depends on key events being enabled.
    setKeypadEnabled(true);
    return true;
}

engine::MenuCallback MenuHistoryLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    // Wrapping the name in a string compares the text, not the pointers. Other names get an empty
    // callback.
    if (std::string(selectorName) == "onHistoryBackClicked")
        return [this](engine::Ref* sender) { onBackClicked(sender); };
    return {};
}

bool MenuHistoryLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_emptyLabel", engine::Label, emptyLabel_);
    return false;
}

void MenuHistoryLayer::keyBackClicked() {
    onBackClicked(this);
}

void MenuHistoryLayer::onBackClicked(engine::Ref*) {
    // A second tap or back key before the layer is gone would pop the scene beneath too. The flag
    // is never reset, so one layer pops once.
    if (popScene_) return;
    popScene_ = true;
    engine::Director::getInstance().popScene();
}

void MenuHistoryLayer::showRounds(const std::vector<rules::RoundRecord>& rounds) {
    // Reverses the order: rounds A, B, C become C, B, A, and row 0 is the latest.
    rows_.assign(rounds.rbegin(), rounds.rend());
    // Set before the early return, so the label is shown for an empty history and hidden
    // otherwise.
    if (emptyLabel_) emptyLabel_->setVisible(rows_.empty());
    if (rows_.empty()) return;
    MyTableView* table = MyTableView::create(
        this, engine::Size(VisibleRect::offsetWidth(kListW), VisibleRect::offsetHeight(kListH)));
    if (!table) return;
    table->setDirection(engine::ScrollDirection::Vertical);
    table->setVerticalFillOrder(engine::TableViewFillOrder::TopDown);
    table->setDelegate(this);
    table->setPosition(VisibleRect::offsetWidth(kListX), VisibleRect::offsetHeight(kListY));
    addChild(table, 0, kTableTag);
    // Comes last: the reload asks the cell callbacks, which read rows_, and uses the direction and
    // fill order set above.
    table->reloadData();
}

engine::TableView* MenuHistoryLayer::getTableView() const {
    // Null when the history was empty, since no table is added then.
    return dynamic_cast<engine::TableView*>(getChildByTag(kTableTag));
}

engine::Size MenuHistoryLayer::cellSizeForTable(engine::TableView*) {
    // In design units, a view of 370 over rows of 62 shows just under six rows.
    return engine::Size(VisibleRect::offsetWidth(kListW), VisibleRect::offsetHeight(kRowH));
}

unsigned MenuHistoryLayer::numberOfCellsInTableView(engine::TableView*) {
    return static_cast<unsigned>(rows_.size());
}

engine::TableViewCell* MenuHistoryLayer::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    if (idx >= rows_.size()) return nullptr;
    engine::TableViewCell* cell = table->dequeueCell();
    if (!cell) cell = engine::TableViewCell::create();
    // A reused cell still carries the labels of its earlier row; without this they would pile up
    // under the new ones.
    cell->removeAllChildrenWithCleanup(true);
    const rules::RoundRecord& round = rows_[idx];
    if (auto* frame = engine::Sprite::createWithSpriteFrameName("history_row.png")) {
        frame->setAnchorPoint({0, 0});
        frame->setPosition(0, 2);
        cell->addChild(frame, 0, kFrameTag);
    }
    const engine::Color3B dark{60, 40, 20}, blue{0, 60, 200}, red{200, 30, 30};
    const float size = VisibleRect::getFontSize();
    addLabel(cell, std::to_string(idx + 1) + ".  " + history_text::when(round.time), size, 12, 34, dark,
             kWhenTag);
    // Anchored at its right edge, so names of different lengths all end at x 268.
    addLabel(cell, history_text::runName(round.run), size, 268, 34, blue, kRunTag, {1, 0});
    const std::string figures = "押 " + std::to_string(staked(round)) + "   赢 " + std::to_string(round.win) +
                                "   余 " + std::to_string(round.after);
    // Red marks a round with a win above 0, even when the win is smaller than the stake.
    addLabel(cell, figures, size, 12, 10, round.win > 0 ? red : dark, kFiguresTag);
    return cell;
}

void MenuHistoryLayer::tableCellTouched(engine::TableView*, engine::TableViewCell* cell) {
    if (!cell || cell->getIdx() >= rows_.size()) return;
    // The same idx + 1 as in the row's text, so the page title repeats the number the player
    // tapped.
    pushFaded(MenuHistoryDetailLayer::scene(rows_[cell->getIdx()], static_cast<int>(cell->getIdx()) + 1));
}

// --- MenuHistoryDetailLayer ---

engine::Scene* MenuHistoryDetailLayer::scene(const rules::RoundRecord& round, int number) {
    engine::Scene* scene = engine::Scene::create();
    auto* layer =
        readLayer<MenuHistoryDetailLayer>("MenuHistoryDetailLayer", "ccb/MenuHistoryDetail.ccbi", scene);
    RETURN_IF(!layer, nullptr, "MenuHistoryDetailLayer: no ccb/MenuHistoryDetail.ccbi");
    scene->addChild(layer, 0, kLayerTag);
    layer->showRound(round, number);
    return scene;
}

MenuHistoryDetailLayer* MenuHistoryDetailLayer::create() {
    return engine::createAutoreleased<MenuHistoryDetailLayer>();
}

bool MenuHistoryDetailLayer::init() {
    if (!Layer::init()) return false;
    setKeypadEnabled(true);
    return true;
}

engine::MenuCallback MenuHistoryDetailLayer::onResolveMenuItemSelector(engine::Ref*,
                                                                       const char* selectorName) {
    if (std::string(selectorName) == "onDetailBackClicked")
        return [this](engine::Ref* sender) { onBackClicked(sender); };
    return {};
}

bool MenuHistoryDetailLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_titleLabel", engine::Label, title_);
    ENGINE_BIND_MEMBER("_nodeFruitPlate", engine::Node, ring_);
    ENGINE_BIND_MEMBER("_nodeNubBet", engine::Node, stakes_);
    ENGINE_BIND_MEMBER("_nodeNubBonus", engine::Node, win_);
    ENGINE_BIND_MEMBER("_nodeNubCoin", engine::Node, coin_);
    ENGINE_BIND_MEMBER("_nodeCoinCaption", engine::Node, coinCaption_);
    ENGINE_BIND_MEMBER("_nodeRatio", engine::Node, ratio_);
    ENGINE_BIND_MEMBER("_nodeInfo", engine::Node, info_);
    return false;
}

void MenuHistoryDetailLayer::keyBackClicked() {
    onBackClicked(this);
}

void MenuHistoryDetailLayer::onBackClicked(engine::Ref*) {
    if (popScene_) return;
    popScene_ = true;
    engine::Director::getInstance().popScene();
}

// Meant for one call on a freshly read layout: lamps and the ratio face are only switched on,
// never off, and the text lines are added without removing earlier ones. Each bound node is
// optional, and a part whose node is missing is left out.
void MenuHistoryDetailLayer::showRound(const rules::RoundRecord& round, int number) {
    if (title_) title_->setString("第 " + std::to_string(number) + " 局   " + history_text::when(round.time));
    // The lit picture of a lamp is tagged 24 above its number: lamp 5 lights child 29. A lamp
    // without such a child is passed over.
    if (ring_)
        for (int lamp : round.lamps)
            if (engine::Node* lit = ring_->getChildByTag(lamp + 24)) lit->setVisible(true);
    // Each symbol owns two neighbouring tags, units first: symbol 3 uses 6 and 7. The stakes
    // appear here before the ratio, unlike in the stake line below.
    for (int f = 0; f < FRUIT_COUNT; ++f) showDigits(stakes_.get(), "s_b", round.stakes[f], 2 * f, 2);
    const bool pool = round.mode == MODETYPE_POOL;
    showDigits(win_.get(), pool ? "s_c" : "s_a", round.win);
    showDigits(coin_.get(), pool ? "s_f" : "s_a", round.after);
    if (ratio_)
        if (engine::Node* face = ratio_->getChildByTag(round.ratio)) face->setVisible(true);
    // Sets every caption both ways, so only the one tagged with the round's mode stays visible.
    if (coinCaption_)
        for (engine::Node* caption : coinCaption_->getChildren())
            caption->setVisible(caption->getTag() == static_cast<int>(round.mode));
    if (!info_) return;
    const engine::Color3B gold{255, 224, 96}, white{255, 255, 255};
    const float size = VisibleRect::getFontSize();
    const float x = info_->getContentSize().width / 2;
    float y = info_->getContentSize().height;
    const engine::Vec2 top{0.5f, 1};
    // Captures y by reference, so each call moves the next line down by the font size plus 6. The
    // first line hangs from the top edge of the inner area, centred on its width.
    const auto line = [&](const std::string& text, const engine::Color3B& colour, int tag) {
        addLabel(info_.get(), text, size, x, y, colour, tag, top);
        y -= size + 6;
    };
    const char* coins = coinWord(round.mode);
    line("跑灯：" + history_text::runName(round.run), gold, kRunLine);
    line("押注 " + std::to_string(staked(round)) + " " + coins + "（倍率 x" + std::to_string(round.ratio) +
             "）",
         white, kStakeLine);
    line("之前 " + std::to_string(round.before) + "   之后 " + std::to_string(round.after), white, kCoinLine);
    // With seven guesses, five are listed under tags 10 to 14 and the closing line, tagged 15,
    // counts the other 2.
    const int shown = std::min(static_cast<int>(round.guesses.size()), kGuessLines);
    for (int i = 0; i < shown; ++i) {
        const rules::DoubleUpGuess& g = round.guesses[static_cast<std::size_t>(i)];
        line("比倍 " + std::to_string(i + 1) + "：押" + (g.big ? "大" : "小") + " " +
                 std::to_string(g.stake) + "，开 " + std::to_string(g.result) + (g.won ? "，赢" : "，输"),
             g.won ? gold : white, kFirstGuessLine + i);
    }
    // The test also keeps the unsigned subtraction below from wrapping.
    if (round.guesses.size() > static_cast<std::size_t>(kGuessLines))
        line("另有 " + std::to_string(round.guesses.size() - kGuessLines) + " 次比倍", white,
             kFirstGuessLine + shown);
}
