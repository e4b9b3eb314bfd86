/*
 * Builds a text page from three nested layers: Tips reads the scene file and finds the TipsLayer
 * at its root, which shows a title and adds a TipsScrollViewLayer as the body. The index given to
 * Tips::scene travels through load() to build(), and both switch on it, so a further scrolling
 * page needs a case in each. load() has to run after the scene file is read, because titles are
 * looked up under the holder bound during that read. The button and the back key both close
 * through CloseTipsClick, where the index decides how the page is left.
 */
#include "ui/TipsLayer.h"

#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"

namespace {

// These tags must match the children of the title holder in the scene file; a tag that finds no
// label leaves that title or text unshown without an error.
constexpr int kNoticeTitleTag = 1;
constexpr int kAboutTag = 3;
// A pushed page's own title under the title holder: this plus the page's index.
constexpr int kPageTitleTagBase = 100;

// Adjacent literals join with nothing between them, so only an explicit \n starts a new line; the
// other source breaks are invisible to the player.
const char* const kHelpText =
    "【游戏帮助】\n"
    "一、押分\n"
    "转盘四周有24盏灯，对应苹果、橙子、柠檬、铃铛、西瓜、星星、77和BAR八种水果。点击下方的水果按钮即可押分，"
    "每按一次押1分，按住不放可以连续押分，每种水果最多押99分。押分时立即扣除相应的金币。"
    "点击倍率按钮可以切换押分倍率。押好后按“开始”，灯光绕转盘跑动，停在哪盏灯上，"
    "就按该水果的押分×灯的赔率×倍率得分。不押分直接按“开始”会重复上一局的押分。\n"
    "二、猜大小\n"
    "中奖后可以按“大”或“小”把赢得的分数押上去猜大小：猜中翻倍，猜错清零。"
    "不想猜时再次押分或按“开始”，赢得的分数自动收入金币。\n"
    "三、幸运奖\n"
    "灯光停在幸运灯上会触发幸运奖：小火车、大火车、小三元、大三元、小四喜、大四喜、猫和飞机，"
    "一次点亮多盏灯，所有点亮的灯都按押分计奖。使用炸灯道具可以在下一局必出幸运奖。\n"
    "四、三种模式\n"
    "经典模式用金币游戏；比赛模式在规定时间内用比赛币游戏并按成绩排名；"
    "彩池模式用彩票游戏，中奖得彩蛋，每次押分的一部分进入共享彩池。\n"
    "五、彩蛋任务\n"
    "每天完成彩蛋任务（例如押中指定水果若干次）可以领取彩蛋。彩蛋可以在奖品中心兑换实物奖品，"
    "任务每天零点重置。";

// The final \n matters: questionsText() appends the contact directly, and it would otherwise run
// on from the last answer.
const char* const kQuestionsText =
    "【常见问题】\n"
    "问：怎样获得奖品？\n"
    "答：在彩池模式中奖或完成每日彩蛋任务都可以获得彩蛋。彩蛋累积到奖品所需的数量后，"
    "进入奖品中心选择奖品并点击兑换即可。\n"
    "问：兑换后怎样领取奖品？\n"
    "答：兑换前请在奖品中心的“更多”菜单中打开“用户信息”，填写收货人姓名、手机和发货地址，"
    "我们核对后会在七个工作日内寄出。"
    "虚拟奖品（如话费）会直接充值到您填写的号码。\n"
    "问：兑换记录在哪里查看？\n"
    "答：在奖品中心的“我的奖品”页可以看到每次兑换，点开一条记录可以看到兑换时间和发货进度。\n"
    "问：金币用完了怎么办？\n"
    "答：可以在金币商城购买，或者参加每日赚金赛获得免费金币。\n"
    "问：奖品长时间没有收到怎么办？\n"
    "答：请联系客服，并提供您的账号和兑换时间。\n";

// Accepts null, so callers can pass the result of create() unchecked; the page then shows its
// title without a body.
void addBody(engine::Layer* layer, engine::Node* body) {
    if (!body) return;
    body->setPosition(VisibleRect::offsetWidth(25), VisibleRect::offsetHeight(32));
    layer->addChild(body, 0, TipsLayer::kBodyTag);
}

}  // namespace

// --- Tips ---

engine::Scene* Tips::scene(const std::string& text, int index) {
    engine::Scene* scene = engine::Scene::create();
    if (Tips* tips = create(text, index)) scene->addChild(tips);
    return scene;
}

Tips* Tips::create(const std::string& text, int index) {
    auto* tips = new Tips();
    // On failure release() drops the reference made by new; on success autorelease() hands it to
    // the pool, so the caller must attach the result to keep it.
    if (!tips->init(text, index)) {
        tips->release();
        return nullptr;
    }
    tips->autorelease();
    return tips;
}

bool Tips::init(const std::string& text, int index) {
    if (!Layer::init()) return false;
    // Only page 1 takes its text from the caller. Index 2 with an empty text goes on, while index
    // 1 with one fails here and scene() returns a scene without children.
    RETURN_IF(index == 1 && text.empty(), false, "Tips: empty notice, no screen");
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    // The loader has to be registered before the read, so that the file's root can be created as a
    // TipsLayer. With another root the cast below gives null, and init still succeeds with an
    // empty page.
    library->registerNodeLoader("TipsLayer", engine::ClassNodeLoader<TipsLayer>::loader());
    engine::SceneFileReader* reader = engine::SceneFileReader::create(library);
    auto* layer = dynamic_cast<TipsLayer*>(reader->readNodeGraphFromFile("ccb/Tips.ccbi", this));
    if (layer) {
        addChild(layer);
        layer->load(text, index);
    }
    return true;
}

// --- TipsLayer ---

TipsLayer* TipsLayer::create() {
    return engine::createAutoreleased<TipsLayer>();
}

bool TipsLayer::init() {
    if (!Layer::init()) return false;
    setKeypadEnabled(true);
    return true;
}

std::string TipsLayer::helpText() {
    return kHelpText;
}

std::string TipsLayer::questionsText() {
    // The contact is read on each call, so a changed setting appears the next time the page is
    // built.
    const std::string contact =
        engine::UserDefaults::getInstance().getStringForKey(kContactKey, kDefaultContact);
    return std::string(kQuestionsText) + contact;
}

bool TipsLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_ttfNode", engine::Node, ttfNode_);
    return false;
}

engine::MenuCallback TipsLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    if (std::string(selectorName) == "CloseTipsClick")
        return [this](engine::Ref* sender) { CloseTipsClick(sender); };
    return {};
}

void TipsLayer::onNodeLoaded(engine::Node* node, engine::NodeLoader*) {
    // The whole file is read: a title holder it lacks is reported, and the page shows without it.
    if (node == this) ENGINE_ASSERT_BOX(ttfNode_, "_ttfNode");
}

void TipsLayer::onEnter() {
    Layer::onEnter();
    setTouchEnabled(true);
}

void TipsLayer::load(const std::string& text, int index) {
    setIndex(index);
    setPassstring(text);
    // Pages 2 to 5 find their title by offset: index 4 looks for tag 104. The notice uses its own
    // tag in the switch.
    if (index >= 2 && index <= 5) showTitle(kPageTitleTagBase + index);
    switch (index) {
        case 1: {
            showTitle(kNoticeTitleTag);
            addBody(this, TipsScrollViewLayer::create(1, passstring_));
            break;
        }
        // This page has no scrolling body: its text is a label already in the scene file. The
        // version is appended to whatever the label holds, so load() must run once per page or the
        // version appears twice.
        case 3: {
            if (auto* about =
                    ttfNode_ ? dynamic_cast<engine::Label*>(ttfNode_->getChildByTag(kAboutTag)) : nullptr) {
                about->setColor(engine::Color3B{0, 0, 0});
                about->setVisible(true);
                about->setFontSize(VisibleRect::getFontSize());
                about->setString(about->getString() + SystemData::sharedSystemData()->getVersionName());
                engine::log("about : %s", about->getString().c_str());
            }
            break;
        }
        case 2:
        case 4:
        case 5:
            addBody(this, TipsScrollViewLayer::create(index));
            break;
        default:
            break;
    }
}

void TipsLayer::showTitle(int tag) {
    auto* title = ttfNode_ ? dynamic_cast<engine::Label*>(ttfNode_->getChildByTag(tag)) : nullptr;
    if (!title) return;
    title->setFontSize(VisibleRect::getTitleFontSize());
    title->setVisible(true);
}

void TipsLayer::CloseTipsClick(engine::Ref*) {
    // A second press while the first one's scene change is under way does nothing.
    if (popScene_) return;
    popScene_ = true;
    if (index_ == 1) {
        goNextScene();
        return;
    }
    engine::Director::getInstance().popScene();
}

void TipsLayer::keyBackClicked() {
    CloseTipsClick(this);
}

void TipsLayer::goNextScene() {
    Router::openMainMenu(0);
}

// --- TipsScrollViewLayer ---

TipsScrollViewLayer* TipsScrollViewLayer::create(int index) {
    return engine::createAutoreleased<TipsScrollViewLayer>(index);
}

TipsScrollViewLayer* TipsScrollViewLayer::create(int index, const std::string& text) {
    return engine::createAutoreleased<TipsScrollViewLayer>(index, text);
}

bool TipsScrollViewLayer::init(int index) {
    // Null means no text was given, which differs from an empty one: index 1 then gets no label at
    // all.
    return build(nullptr, index);
}

bool TipsScrollViewLayer::init(int index, const std::string& text) {
    return build(&text, index);
}

engine::ScrollView* TipsScrollViewLayer::getScrollView() const {
    return dynamic_cast<engine::ScrollView*>(getChildByTag(kScrollTag));
}

bool TipsScrollViewLayer::build(const std::string* given, int index) {
    if (!Layer::init()) return false;
    const float width = VisibleRect::offsetWidth(270);
    const float viewHeight = VisibleRect::offsetHeight(400);

    bool hasText = true;
    std::string text;
    switch (index) {
        case 1:
            if (given)
                text = *given;
            else
                hasText = false;
            break;
        case 2:
            text = TipsLayer::helpText();
            break;
        case 4:
            text = VisibleRect::getAgreementText();
            break;
        case 5:
            text = TipsLayer::questionsText();
            break;
        default:
            hasText = false;
            break;
    }

    auto* container = engine::Layer::create();
    float textHeight = 0;
    if (hasText) {
        // The width is fixed and the height left at 0, so the label wraps its text and its height
        // is measured afterwards.
        auto* label = engine::Label::create(text, VisibleRect::getFontType(), VisibleRect::getFontSize(),
                                            engine::Size(width, 0), engine::TextHAlign::Left);
        label->setColor(engine::Color3B{0, 0, 0});
        label->setAnchorPoint({0, 0});
        label->setPosition(0, 0);
        container->addChild(label);
        // The scroll offset below comes from this height, with y counted upwards from the bottom.
        // For a box of 400 and a text of 1000 the offset is 400 - 1000 = -600, which puts the
        // text's top at 400, the top of the box. A text of 100 gets +300 and also starts at the
        // top.
        textHeight = label->getContentSize().height;
    }
    container->setContentSize(engine::Size(width, textHeight));
    container->setAnchorPoint({0, 0});
    container->setPosition(0, 0);

    auto* view = engine::ScrollView::create(engine::Size(width, viewHeight), container);
    view->setAnchorPoint({0, 0});
    view->setPosition(0, 0);
    view->setContentSize(container->getContentSize());
    view->setDirection(engine::ScrollDirection::Vertical);
    view->setDelegate(this);
    // The first line at the top of the box.
    view->setContentOffsetInDuration(engine::Vec2(0, viewHeight - textHeight), 0.2f);
    view->updateInset();
    // Dragging is on only when the text is taller than the box; at equal height or without text
    // the view stays still.
    view->setTouchEnabled(textHeight > viewHeight);
    addChild(view, 0, kScrollTag);
    return true;
}
