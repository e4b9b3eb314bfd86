/*
 * Decides the outcome of a round: run() steps the round number through a cycle, draws a model from
 * two lists of draws, lets a pending event item replace it, and turns the model into a run type
 * with target lamps. At round 1 of a cycle the odds object is parsed again, by how the gains
 * stand, and new draws join the lists. Round number, gains type and lists are kept through
 * GameData, so a cycle goes on after a restart; item counts have their own KVFile. Stakes must be
 * set before run(), since some models rank symbols by them.
 */
#include "core/Odds.h"

#include <json/reader.h>

#include <cstdlib>
#include <memory>

#include "app/KVFile.h"
#include "app/SaveSettings.h"
#include "core/GameData.h"
#include "engine/base/Log.h"

namespace {

// Set once init() has succeeded, so a failed start leaves it null and the next sharedOdds() tries
// again.
Odds* sharedInstance = nullptr;

// Top-level keys in the order given to the odds model; inside "gains": first, normal, more, less.
constexpr const char* kBuiltInOdds = R"json({"gains":{"first":100,"normal":200,"more":20,"less":20},"model":[{"min":[0,0,0,0,0,0,0,6,0,0,1,0,2,1,20],"max":[0,0,0,0,0,0,0,14,0,0,0,0,1,0,8],"total":20},{"min":[0,0,0,0,0,0,0,6,0,0,0,1,2,2,6],"max":[1,1,0,0,0,0,0,10,0,0,0,0,0,0,15],"total":25},{"min":[0,0,0,0,0,0,0,4,0,0,1,1,2,2,6],"max":[0,0,0,0,0,0,0,10,0,0,0,0,0,3,16],"total":20}],"little_pic":[[10,15,15,15,15,15,15],[10,15,15,15,15,15,15],[10,15,15,15,15,15,15]],"lucky_pic":[[38,2,0,60],[15,2,0,83],[38,2,0,60]],"start":[[75,20,3,2,0,0,0,0],[95,5,2,1,0,0,0,0],[80,15,3,2,0,0,0,0]],"end":[[100,0],[100,0],[100,0]],"sel_high":[{"high":[5,20,30,35,4,2,2,2],"low":30},{"high":[0,0,25,25,33,7,5,5],"low":30},{"high":[5,15,30,30,5,5,5,5],"low":30}],"sel_low":[{"low":[10,30,35,15,10,0,0,0],"high":15},{"low":[10,48,40,2,0,0,0,0],"high":15},{"low":[10,30,30,26,4,0,0,0],"high":15}],"lucky_light":[{"type":[40,10,30,10,10],"low":70},{"type":[60,20,10,5,5],"low":80},{"type":[30,30,30,5,5],"low":50}],"cat":[{"fruit":[10,20,20,20,10,10,10],"ratio":1},{"fruit":[10,20,20,20,10,10,10],"ratio":1},{"fruit":[10,20,20,20,10,10,10],"ratio":1}],"sea":[[10,30,30,30],[10,30,30,30],[10,30,30,30]],"bar":[[1,1],[0,1],[1,1]],"plane":[{"fruit":[0,0,0,0,0,30,30,30,10],"ratio":1},{"fruit":[0,0,0,0,30,30,20,10,10],"ratio":1},{"fruit":[0,0,0,0,0,30,40,20,10],"ratio":1}]})json";

constexpr int kChargeItems = 11;
// Indexed by item position. getChargeEvt() subtracts 2 from the first eight values, giving an
// index for setEventStart(), and 10 from the last three, giving a case of setModelLucky().
constexpr int kChargeTable[kChargeItems] = {4, 2, 5, 3, 6, 7, 8, 9, 10, 11, 12};
constexpr const char* kChargeFile = "charge_event";

// Looked up at every call instead of kept, because the game state can be purged and rebuilt while
// this instance lives on.
GameData& data() { return *GameData::sharedGameData(); }

// isInt() also turns down numbers that do not fit an int, so asInt() cannot fail after it.
bool isCount(const Json::Value& v) { return v.isInt() && v.asInt() >= 0; }

// An array of exactly that many non-negative integers.
bool isWeightArray(const Json::Value& v, std::size_t length) {
    if (!v.isArray() || v.size() != length) return false;
    for (const Json::Value& w : v) {
        if (!isCount(w)) return false;
    }
    return true;
}

// The elements must have been checked with isWeightArray() first: asInt() fails on a string or an
// object.
std::vector<int> toInts(const Json::Value& v) {
    std::vector<int> out;
    out.reserve(v.size());
    for (const Json::Value& w : v) out.push_back(w.asInt());
    return out;
}

Json::Value parseBuiltIn() {
    Json::Value odds;
    Json::Reader reader;
    // A null value on failure makes init() give up, as it tests for a non-empty object. The false
    // tells the reader not to collect comments.
    if (!reader.parse(kBuiltInOdds, odds, false)) return Json::Value();
    return odds;
}

Json::Value drawsToJson(const DrawList& draws) {
    Json::Value out(Json::arrayValue);
    for (const auto& [model, count] : draws.entries()) {
        Json::Value pair(Json::arrayValue);
        pair.append(model);
        pair.append(count);
        out.append(pair);
    }
    return out;
}

// Reads stored [model, count] pairs; stops at the first empty or malformed one.
void drawsFromJson(const Json::Value& stored, DrawList& into) {
    // With nothing stored the list keeps what it held; it is cleared once there are pairs to take
    // its place.
    if (!stored.isArray() || stored.empty()) return;
    into.clear();
    for (const Json::Value& pair : stored) {
        if (!pair.isArray() || pair.size() < 2 || !pair[0].isInt() || !pair[1].isInt()) break;
        const int model = pair[0].asInt();
        const int count = pair[1].asInt();
        // A count of 0 must not get in: take() hands out the model before it looks at the count,
        // so such an entry would still yield one draw.
        if (model < 0 || model >= ODDSMODEL_COUNT || count <= 0) break;
        into.pushBack(model, count);
    }
}

}  // namespace

// --- draw lists ---

struct DrawList::Node {
    // Nodes form a treap: the in-order walk gives the list order, and a parent's priority is not
    // below its children's. They are immutable once made, so copies of a list can share them.
    Entry entry;
    std::uint32_t priority;
    // Entries in this subtree, itself included; an entry counts once however many draws it holds.
    // take() finds a position by it.
    std::size_t size;
    Ptr left, right;
};

std::size_t DrawList::sizeOf(const Ptr& node) { return node ? node->size : 0; }

std::size_t DrawList::size() const { return sizeOf(root_); }

DrawList::Ptr DrawList::make(Entry entry, std::uint32_t priority, Ptr left, Ptr right) {
    // Must be computed before the children are moved into the node, since a moved-from pointer is
    // null and would count as 0.
    const std::size_t size = 1 + sizeOf(left) + sizeOf(right);
    return std::make_shared<const Node>(Node{entry, priority, size, std::move(left), std::move(right)});
}

// All of a, then all of b; only the nodes on the merged path are new.
DrawList::Ptr DrawList::merge(const Ptr& a, const Ptr& b) {
    if (!a) return b;
    if (!b) return a;
    // The higher priority becomes the root, which keeps the tree shallow on average as priorities
    // are pseudo-random. On a tie b goes on top; the list order is the same either way.
    if (a->priority > b->priority) return make(a->entry, a->priority, a->left, merge(a->right, b));
    return make(b->entry, b->priority, merge(a, b->left), b->right);
}

DrawList::Ptr DrawList::take(const Ptr& node, std::size_t index, int& model) {
    // Entries before this node in its subtree. The nodes from the root down to the index are
    // rebuilt and the rest is shared, so older copies of the list stay as they were. The index
    // must be below the node's size, or the walk would reach a null child.
    const std::size_t left = sizeOf(node->left);
    if (index < left) return make(node->entry, node->priority, take(node->left, index, model), node->right);
    if (index > left)
        return make(node->entry, node->priority, node->left, take(node->right, index - left - 1, model));
    model = node->entry.first;
    // An entry with draws left keeps its place with one less; the last draw removes it and joins
    // its children. From (7,6), (9,1), index 0 leaves (7,5), (9,1), while index 1 leaves (7,6).
    if (node->entry.second > 1)
        return make({model, node->entry.second - 1}, node->priority, node->left, node->right);
    return merge(node->left, node->right);
}

// Appends an entry even when the model is already in the list, so one model can stand there
// several times. The priority comes from the list's own generator and takes no number from
// lrand48.
void DrawList::pushBack(int model, int count) {
    priorities_ += 0x9e3779b97f4a7c15ULL;  // splitmix64
    std::uint64_t z = priorities_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    root_ = merge(root_, make({model, count}, static_cast<std::uint32_t>(z ^ (z >> 31)), nullptr, nullptr));
}

int DrawList::takeAt(std::size_t index) {
    // The index counts entries, not draws; beyond the end gives -1 and leaves the list alone,
    // which also covers an empty list.
    if (index >= size()) return -1;
    int model = -1;
    root_ = take(root_, index, model);
    return model;
}

std::vector<DrawList::Entry> DrawList::entries() const {
    std::vector<Entry> out;
    out.reserve(size());
    // In-order walk with an explicit stack: go down the left side, take the node, then turn to its
    // right subtree. This is the order drawsFromJson() needs to rebuild the same sequence.
    std::vector<const Node*> stack;
    const Node* at = root_.get();
    while (at || !stack.empty()) {
        while (at) {
            stack.push_back(at);
            at = at->left.get();
        }
        at = stack.back();
        stack.pop_back();
        out.push_back(at->entry);
        at = at->right.get();
    }
    return out;
}

// --- lifecycle ---

Odds* Odds::sharedOdds() {
    if (sharedInstance) return sharedInstance;
    auto* odds = new Odds();
    if (!odds->init()) {
        // Null is a possible result for callers: neither the stored nor the built-in odds gave a
        // usable object.
        delete odds;
        return nullptr;
    }
    sharedInstance = odds;
    return sharedInstance;
}

void Odds::purgeOdds() {
    delete sharedInstance;
    sharedInstance = nullptr;
}

bool Odds::isSharedOdds() { return sharedInstance != nullptr; }

const char* Odds::builtInOddsText() { return kBuiltInOdds; }

Odds::~Odds() { engine::log("release odds"); }

bool Odds::init() {
    // Odds stored at the last cycle start win over the built-in ones, so odds from the server
    // outlive a restart once a cycle has begun with them.
    oddsObject_ = data().getValueForKey("odds");
    if (!oddsObject_.isObject() || oddsObject_.empty()) oddsObject_ = parseBuiltIn();
    if (!oddsObject_.isObject() || oddsObject_.empty()) return false;
    // Has to come before initOdds(): parseGains() reads the round number to tell a cycle start
    // from a running cycle.
    if (data().getIntForKey("cur_run", saveAbsent()) == saveAbsent()) data().saveDataByKey("cur_run", 0);
    // The result is not looked at; resetOddsRun() parses again at the next cycle start and falls
    // back to the built-in odds there.
    initOdds(oddsObject_);
    return true;
}

void Odds::setOddsJson(const Json::Value& odds) {
    RETURN_IF(!odds.isObject(), , "server odds ignored: not an object");
    // Kept but not parsed: the running cycle goes on with its weights, and the new object takes
    // effect when resetOddsRun() runs at round 1.
    oddsObject_ = odds;
    engine::log("use server odds");
}

RoundResult Odds::run() {
    setRunTypeAndRet();
    // What the targets mean depends on the run type: lamps in most cases, three mixed numbers for
    // the trains, and an empty list for a round without lamps.
    return {runType_, targets_};
}

int Odds::getCrtRunID() { return data().getIntForKey("cur_run", saveAbsent()); }
void Odds::setCrtRunID(int id) { data().saveDataByKey("cur_run", id); }
int Odds::getCrtGainsValue() { return data().getIntForKey("cur_gains", saveAbsent()); }
void Odds::setCrtGainsValue(int value) { data().saveDataByKey("cur_gains", value); }

int Odds::getRandom(int a, int b) { return randomInRange(lrand48(), a, b); }

// --- event items ---

namespace {
// The pending counts; empty when the file cannot be opened. Opening and releasing writes the file.
template <class Change>
std::vector<int> withChargeFile(Change change) {
    std::vector<int> counts;
    // Remembered so that only an instance opened here is released at the end; one opened by other
    // code must survive the call.
    const bool otherOpen = KVFile::isSharedKVFile();
    KVFile* file = KVFile::sharedKVFile(kChargeFile);
    if (!file) return counts;
    // A KVFile on another file is left untouched. The caller then sees no counts, which reads as
    // no item pending.
    if (otherOpen && file->getFileName() != kChargeFile) return counts;
    Json::Value stored = file->getValueForKey(kChargeFile);
    if (stored.isArray()) {
        // Capped at the table's length, so a pending index is valid for kChargeTable. A
        // non-integer element becomes 0 to keep the positions aligned.
        for (Json::ArrayIndex i = 0; i < stored.size() && i < kChargeItems; ++i)
            counts.push_back(stored[i].isInt() ? stored[i].asInt() : 0);
    }
    // The callback may alter the counts and tells by its result whether to store them. They are
    // copied into the array that was read, so elements beyond the cap are kept.
    if (change(counts)) {
        for (Json::ArrayIndex i = 0; i < counts.size(); ++i) stored[i] = counts[i];
        file->setValueForKey(kChargeFile, stored);
    }
    if (!otherOpen) KVFile::purgeKVFile();
    return counts;
}

// The lowest position wins, so items are used up in table order and not in the order they came. -1
// when none is pending.
int firstPending(const std::vector<int>& counts) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

bool Odds::isCharged() {
    // Looks without using an item up. The file is opened for this, so every call costs file
    // access.
    return firstPending(withChargeFile([](std::vector<int>&) { return false; })) >= 0;
}

_ODDSMODEL Odds::getChargeModel() {
    const int index = firstPending(withChargeFile([](std::vector<int>&) { return false; }));
    // The split at 7 and 8 must match the one in getChargeEvt(): the model chosen here decides
    // which method reads the index made there.
    if (index >= 0 && index <= 7) return ODDSMODEL_EVENT_START;
    if (index >= 8 && index <= 10) return ODDSMODEL_LUCKY;
    return ODDSMODEL_LITTLE;
}

// Uses up one item, unlike isCharged() and getChargeModel(), so it may run once per round. If
// position 2 is the first pending, the table gives 5 and the result is 3, which setEventStart()
// turns into run type 5. Position 9 gives 11 - 10 = 1, the second case of setModelLucky().
int Odds::getChargeEvt() {
    int index = -1;
    withChargeFile([&](std::vector<int>& counts) {
        index = firstPending(counts);
        if (index < 0) return false;
        --counts[static_cast<std::size_t>(index)];
        return true;
    });
    if (index < 0) return -1;
    return index <= 7 ? kChargeTable[index] - 2 : kChargeTable[index] - 10;
}

// --- reading the odds object ---

const Json::Value* Odds::entryOf(const Json::Value& key) const {
    // Most keys hold an array with one entry per gains type. gainsType_ must be settled first, and
    // an array too short for it gives null. The pointer leads into the caller's object and lives
    // no longer than that.
    if (!key.isArray() || key.size() <= static_cast<Json::ArrayIndex>(gainsType_)) return nullptr;
    return &key[static_cast<Json::ArrayIndex>(gainsType_)];
}

bool Odds::parseWeights(const Json::Value& key, std::size_t length, std::vector<int>& into) {
    const Json::Value* entry = entryOf(key);
    // On failure the old weights stay in place, as the target is written after the check.
    if (!entry || !isWeightArray(*entry, length)) return false;
    into = toInts(*entry);
    return true;
}

bool Odds::initOdds(const Json::Value& odds) {
    if (!odds.isObject()) return false;
    if (odds.isMember("id") && odds["id"].isString()) data().setStrForKey("odds_id", odds["id"].asString());
    using Parse = bool (Odds::*)(const Json::Value&);
    // "gains" has to be first, because it sets gainsType_, by which the other parsers pick their
    // entry.
    static const std::pair<const char*, Parse> kKeys[] = {
        {"gains", &Odds::parseGains},         {"model", &Odds::parseOddsModel},
        {"little_pic", &Odds::parseLittlePic}, {"lucky_pic", &Odds::parseLuckyPic},
        {"start", &Odds::parseEventStart},    {"end", &Odds::parseEventEnd},
        {"cat", &Odds::parseCat},             {"sel_high", &Odds::parseSelHigh},
        {"sel_low", &Odds::parseSelLow},      {"plane", &Odds::parsePlane},
    };
    for (const auto& [key, parse] : kKeys) {
        // Stops at the first absent, empty or malformed key. Keys parsed before it have already
        // replaced their values, so after false the members can be a mix of old and new.
        if (!odds.isMember(key) || odds[key].empty()) return false;
        if (!(this->*parse)(odds[key])) {
            engine::log("odds key %s malformed", key);
            return false;
        }
    }
    engine::log("parse odds");
    return true;
}

bool Odds::parseGains(const Json::Value& gains) {
    if (!gains.isObject()) return false;
    std::vector<int> read;
    // The reading order fixes the positions in gains_: 0 first, 1 normal, 2 more and 3 less, the
    // last two being percentages of normal.
    for (const char* key : {"first", "normal", "more", "less"}) {
        if (!gains.isMember(key) || !gains[key].isInt()) return false;
        read.push_back(gains[key].asInt());
    }
    gains_ = read;
    if (getCrtGainsValue() == saveAbsent()) {
        setCrtGainsValue(gains_[0]);
        engine::log("set first gains value");
    }
    const int curRun = getCrtRunID();
    engine::log("crt run id : %d", curRun);
    // Within a cycle the stored type is used again, so the cycle keeps its entries although the
    // gains change, also after a restart. Other values than 0 to 2 are refused since the type
    // serves as an array index. Rounds 0 and 1 count as a cycle start.
    if (curRun > 1) {
        const int stored = data().getIntForKey("gains_type", 0);
        gainsType_ = stored >= 0 && stored <= 2 ? static_cast<_GAINSTYPE>(stored) : GAINSTYPE_NORMAL;
        return true;
    }
    // A cycle start: how far the player is ahead decides the cycle's entries.
    const long long normal = gains_[1];
    // With normal 200 and both percentages 20 the limits are 240 and 160: gains of 240 or more
    // give MORE, 161 to 239 NORMAL, 160 or less LESS. A new player with first 100 thus starts at
    // LESS. The wide type keeps the products from overflowing.
    const long long upper = normal + normal * gains_[2] / 100;
    const long long lower = normal - normal * gains_[3] / 100;
    const long long current = getCrtGainsValue();
    gainsType_ = current >= upper ? GAINSTYPE_MORE : current > lower ? GAINSTYPE_NORMAL : GAINSTYPE_LESS;
    data().saveDataByKey("gains_type", static_cast<int>(gainsType_));
    engine::log("change gains type\t%d", static_cast<int>(gainsType_));
    return true;
}

bool Odds::parseOddsModel(const Json::Value& model) {
    const Json::Value* entry = entryOf(model);
    if (!entry || !entry->isObject()) return false;
    const Json::Value& mins = (*entry)["min"];
    const Json::Value& maxs = (*entry)["max"];
    if (!isWeightArray(mins, ODDSMODEL_COUNT) || !isWeightArray(maxs, ODDSMODEL_COUNT)) return false;
    // The round count may be left out if an earlier parse gave one, which then stays. Without
    // either, the model is refused, because the cycle length would be unknown.
    const bool hasTotal = entry->isMember("total");
    if (hasTotal && (!(*entry)["total"].isInt() || (*entry)["total"].asInt() <= 0)) return false;
    if (!hasTotal && totalRun_ <= 0) return false;
    // Cleared after all checks have passed, so a malformed entry leaves the old model whole.
    model_.clear();
    for (Json::ArrayIndex i = 0; i < ODDSMODEL_COUNT; ++i) {
        // Stored in pairs: model i has its min at 2i and its max at 2i + 1, as resetOddsRun()
        // reads them.
        model_.push_back(mins[i].asInt());
        model_.push_back(maxs[i].asInt());
    }
    if (hasTotal) totalRun_ = (*entry)["total"].asInt();
    return true;
}

// The lengths here are the numbers of outcomes the drawing methods can handle: seven symbols, four
// lucky cases, eight event run types, and cat or nothing.
bool Odds::parseLittlePic(const Json::Value& weights) { return parseWeights(weights, 7, littlePic_); }
bool Odds::parseLuckyPic(const Json::Value& weights) { return parseWeights(weights, 4, luckyPic_); }
bool Odds::parseEventStart(const Json::Value& weights) { return parseWeights(weights, 8, start_); }
bool Odds::parseEventEnd(const Json::Value& weights) { return parseWeights(weights, 2, end_); }

bool Odds::parseCat(const Json::Value& cat) {
    const Json::Value* entry = entryOf(cat);
    if (!entry || !entry->isObject() || !isWeightArray((*entry)["fruit"], 7)) return false;
    if (entry->isMember("ratio") && !(*entry)["ratio"].isInt()) return false;
    cat_ = toInts((*entry)["fruit"]);
    // The ratio is optional; when absent, the value from an earlier parse stays.
    if (entry->isMember("ratio")) catRatio_ = (*entry)["ratio"].asInt();
    return true;
}

bool Odds::parsePlane(const Json::Value& plane) {
    const Json::Value* entry = entryOf(plane);
    if (!entry || !entry->isObject() || !isWeightArray((*entry)["fruit"], 9)) return false;
    if (entry->isMember("ratio") && !(*entry)["ratio"].isInt()) return false;
    plane_ = toInts((*entry)["fruit"]);
    if (entry->isMember("ratio")) ratioPlane_ = (*entry)["ratio"].asInt();
    return true;
}

// The eight "high" weights are for ranks in the order of getFruitByMaxWin(), not for fixed
// symbols. "low" is the percentage for turning to the small lamp.
bool Odds::parseSelHigh(const Json::Value& selHigh) {
    const Json::Value* entry = entryOf(selHigh);
    if (!entry || !entry->isObject() || !isWeightArray((*entry)["high"], 8) || !(*entry)["low"].isInt()) return false;
    selHigh_ = toInts((*entry)["high"]);
    lowRatio_ = (*entry)["low"].asInt();
    return true;
}

// Mirror image of parseSelHigh(): weights for ranks by smallest win, and "high" for staying on the
// big lamp.
bool Odds::parseSelLow(const Json::Value& selLow) {
    const Json::Value* entry = entryOf(selLow);
    if (!entry || !entry->isObject() || !isWeightArray((*entry)["low"], 8) || !(*entry)["high"].isInt()) return false;
    selLow_ = toInts((*entry)["low"]);
    highRatio_ = (*entry)["high"].asInt();
    return true;
}

// --- the cycle ---

void Odds::resetOddsRun() {
    // Parsed again even when unchanged, because the gains may now call for other entries. A
    // malformed object is replaced by the built-in one, which is then also what gets stored.
    if (!initOdds(oddsObject_)) {
        oddsObject_ = parseBuiltIn();
        initOdds(oddsObject_);
    }
    data().setDeferredValueForKey(
        "odds", [odds = std::make_shared<const Json::Value>(oddsObject_)] { return *odds; });
    // Draws left from the last cycle stay ahead; min run counts only this cycle's guaranteed ones.
    minRun_ = 0;
    for (int i = 0; i < ODDSMODEL_COUNT && 2 * i + 1 < static_cast<int>(model_.size()); ++i) {
        // min is the number of guaranteed draws, and max minus min the number of optional ones.
        // With min 6 and max 14, 6 draws go to minList_ and 8 to maxList_. With min 20 and max 8
        // there are 20 guaranteed draws and no optional ones.
        const int lo = model_[static_cast<std::size_t>(2 * i)];
        const int hi = model_[static_cast<std::size_t>(2 * i + 1)];
        if (lo != 0) {
            minList_.pushBack(i, lo);
            minRun_ += lo;
        }
        if (hi - lo > 0) maxList_.pushBack(i, hi - lo);
    }
}

void Odds::saveModelToFile() {
    // The lists grow round by round; rendered to JSON only when the file is written, from a copy
    // that costs nothing (the tree's nodes are shared, never changed).
    data().setDeferredValueForKey("min", [list = minList_] { return drawsToJson(list); });
    data().setDeferredValueForKey("max", [list = maxList_] { return drawsToJson(list); });
    data().setIntForKey("min_run", minRun_);
    // Writes the file at once, or leaves it to the outermost Batch when one is alive.
    data().flush();
}

void Odds::readModelFromFile() {
    minRun_ = data().getIntForKey("min_run", 0);
    // Reading back what this instance wrote gives the same lists: only a new game state is read.
    if (listsReadFrom_ == data().getSerial()) return;
    listsReadFrom_ = data().getSerial();
    drawsFromJson(data().getValueForKey("min"), minList_);
    drawsFromJson(data().getValueForKey("max"), maxList_);
}

int Odds::getModel(DrawList& list) {
    if (list.empty()) return -1;
    // Picks evenly among entries, not draws: of (7,6) and (9,1) each has a chance of one half. The
    // counts set how often a model can come, not how likely it is next.
    const auto at = static_cast<std::size_t>(getRandom(0, static_cast<int>(list.size()) - 1));
    return list.takeAt(at);
}

int Odds::getModelByOdds() {
    // An optional draw is allowed while the rounds after this one can still hold the guaranteed
    // draws. With 25 rounds and 17 guaranteed, round 1 leaves 24, so a coin toss picks the list.
    if (!minList_.empty() && !maxList_.empty() && totalRun_ - getCrtRunID() >= minRun_) {
        if (getRandom(0, 1) == 1) {
            --minRun_;
            engine::log("min run\t%d", minRun_);
            return getModel(minList_);
        }
        return getModel(maxList_);
    }
    // Here minRun_ need not go down: once the rounds left fall below it they keep shrinking, so
    // guaranteed draws go on until the cycle ends or minList_ is empty.
    if (!minList_.empty()) return getModel(minList_);
    if (!maxList_.empty()) return getModel(maxList_);
    engine::log("no draw left in cycle at round %d", getCrtRunID());
    return -1;
}

void Odds::setRunTypeAndRet() {
    targets_.clear();
    // A model that never gave a round count restarts the cycle (and so reads a sound object).
    const int curRun = totalRun_ > 0 ? std::max(getCrtRunID(), 0) % totalRun_ + 1 : 1;
    // Stored before resetOddsRun(), since parseGains() takes a round number above 1 for a running
    // cycle and would keep the old gains type.
    setCrtRunID(curRun);
    // Has to precede the reset, which appends to the lists; read afterwards, the stored lists
    // would replace the new draws.
    readModelFromFile();
    if (curRun == 1) resetOddsRun();
    int model = getModelByOdds();
    // The draw has already been taken, so a round given by an item uses up a draw of the cycle as
    // well.
    if (isCharged()) model = getChargeModel();
    // setModelNormal() reads the model from the member, so it must be set before the switch.
    setOddsModel(model);
    saveModelToFile();
    engine::log("round\t%d\todds model\t%d", curRun, model);
    switch (model) {
        case ODDSMODEL_APPLE:
        case ODDSMODEL_ORANGE:
        case ODDSMODEL_LEMON:
        case ODDSMODEL_BELL:
        case ODDSMODEL_WMELON:
        case ODDSMODEL_STAR:
        case ODDSMODEL_77:
        case ODDSMODEL_LITTLE:
        case ODDSMODEL_BAR_S:
        case ODDSMODEL_BAR_B:
            setModelNormal();
            break;
        case ODDSMODEL_LUCKY:
            setModelLucky();
            break;
        case ODDSMODEL_EVENT_START:
            setEventStart();
            break;
        case ODDSMODEL_EVENT_END:
            setEventEnd();
            break;
        case ODDSMODEL_SEL_HIGH:
            setSelHigh();
            break;
        case ODDSMODEL_SEL_LOW:
            setSelLow();
            break;
        default:
            setNothing("no model");
            break;
    }
}

// --- choosing lamps ---

int Odds::getOddsByRandom(const std::vector<int>& weights) {
    // Weights are percentages. With 10, 15, 15, a draw of 10 gives index 0, 11 to 25 index 1, and
    // 26 to 40 index 2. A weight of 0 is not chosen, a sum below 100 leaves the rest to -1, and
    // entries after the sum has reached 100 are out of reach.
    const int r = getRandom(1, 100);
    int sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        sum += weights[i];
        if (sum >= r) return static_cast<int>(i);
    }
    return -1;
}

void Odds::setNothing(const char* why) {
    // Drops lamps set so far, so that a round of this type carries no targets.
    targets_.clear();
    setRunType(RUNTYPE_NOTHING);
    engine::log("run type\tnothing\t%s", why);
}

int Odds::chooseLampOfKind(int kind) {
    // Several lamps can share a kind; each is equally likely. -1 when the ring has none of it.
    std::vector<int> lamps;
    for (int lamp = 0; lamp < Ring::kLampCount; ++lamp) {
        if (Ring::kLampKind[lamp] == kind) lamps.push_back(lamp);
    }
    if (lamps.empty()) return -1;
    return lamps[static_cast<std::size_t>(getRandom(0, static_cast<int>(lamps.size()) - 1))];
}

void Odds::setNormalTarget(int kind) {
    const int lamp = chooseLampOfKind(kind);
    if (lamp < 0) return setNothing("no lamp of kind");
    setRunType(RUNTYPE_NORMAL);
    targets_ = {lamp};
    engine::log("run type\tnormal\ttarget\t%d", lamp);
}

// Partial shuffle: positions before j are already drawn, so no lamp comes twice. The list is taken
// by value because it gets reordered. Lamps are appended to targets_, which the caller clears, and
// fewer than count are added when the list is shorter.
void Odds::pickDistinct(std::vector<int> lamps, int count) {
    const int n = static_cast<int>(lamps.size());
    for (int j = 0; j < count && j < n; ++j) {
        const int c = getRandom(j, n - 1);
        targets_.push_back(lamps[static_cast<std::size_t>(c)]);
        std::swap(lamps[static_cast<std::size_t>(c)], lamps[static_cast<std::size_t>(j)]);
    }
}

void Odds::setModelNormal() {
    // An even kind is the big lamp of symbol kind / 2, and the odd kind after it the small one.
    // The -1 holds the place of LITTLE, which is handled before the table is read.
    static constexpr int kKindOfModel[] = {0, 2, 4, 6, 8, 10, 12, -1, 15, 14};
    int kind = 1;
    if (oddsModel_ == ODDSMODEL_LITTLE) {
        const int i = getOddsByRandom(littlePic_);
        // Index 3 gives kind 7, the small lamp of symbol 3. Weights that add up to less than 100
        // can give -1, which falls back to kind 1.
        kind = i >= 0 ? 2 * i + 1 : 1;
    } else if (oddsModel_ >= 0 && oddsModel_ <= ODDSMODEL_BAR_B) {
        kind = kKindOfModel[oddsModel_];
    }
    setNormalTarget(kind);
}

void Odds::setModelLucky() {
    int index = getOddsByRandom(luckyPic_);
    // Replaces the drawn index and uses the item up. setRunTypeAndRet() has chosen this model from
    // the same first pending item, so the index suits this switch.
    if (isCharged()) index = getChargeEvt();
    switch (index) {
        case 0:
        case 1: {
            const int length = 3 + index;
            setRunType(static_cast<_RUNTYPE>(RUNTYPE_KAIHUOCHE + index));
            // For a train the targets are not a plain list of lamps: a random ring position, the
            // length 3 or 4, and a number fixed by the length.
            targets_ = {getRandom(0, 23), length, length == 3 ? 17 : 5};
            engine::log("run type\ttrain\ttarget\t%d\tlen\t%d", targets_[0], length);
            break;
        }
        case 2:
            setPlane();
            break;
        case 3:
            // The light stops on a lucky lamp and wins nothing.
            setRunType(RUNTYPE_NORMAL);
            targets_ = {17};
            break;
        default:
            setNothing("lucky");
            break;
    }
}

void Odds::setPlane() {
    const int a = getOddsByRandom(plane_);
    if (a < 0) return setNothing("plane");
    // Indexes 0 to 6 are the big lamps of the symbols, so 5 gives kind 10; 7 and 8 are the two bar
    // lamps.
    const int kind = a < 7 ? 2 * a : a == 7 ? FRUITSIZE_BAR_S : FRUITSIZE_BAR_B;
    const int target = chooseLampOfKind(kind);
    if (target < 0) return setNothing("plane");
    engine::log("run plane fruit : %d", target);
    std::vector<int> passing;
    for (int lamp = 0; lamp < Ring::kLampCount; ++lamp) {
        if (Ring::kLampKind[lamp] % 2 == 0 && lamp != target) passing.push_back(lamp);
    }
    targets_.clear();
    // Four other lamps of even kind come first and the drawn one last; the order carries meaning,
    // so keep it. The target was left out of the candidates to avoid having it twice.
    pickDistinct(passing, 4);
    targets_.push_back(target);
    setRunType(RUNTYPE_PLANE);
}

void Odds::setEventStart() {
    int index = getOddsByRandom(start_);
    if (isCharged()) index = getChargeEvt();
    // Also catches the -1 of a draw without result. The rest maps index 0 to run type 2, and so on
    // up to RUNTYPE_EVENT_9.
    if (index < 0 || index > RUNTYPE_EVENT_9 - 2) return setNothing("event start");
    setRunType(static_cast<_RUNTYPE>(index + 2));
    switch (index + 2) {
        case RUNTYPE_XSY:
            setSanYuanSiXi(3, FRUITVALUE_SMALL);
            engine::log("run type\txsy");
            break;
        case RUNTYPE_XSX:
            setSanYuanSiXi(4, FRUITVALUE_SMALL);
            engine::log("run type\txsx");
            break;
        case RUNTYPE_DSY:
            setSanYuanSiXi(3, FRUITVALUE_BIG);
            engine::log("run type\tdsy");
            break;
        case RUNTYPE_DSX:
            setSanYuanSiXi(4, FRUITVALUE_BIG);
            engine::log("run type\tdsx");
            break;
        default:
            break;  // 6 to 9 have no lamps
    }
}

void Odds::setSanYuanSiXi(int count, _FRUITVALUE size) {
    std::vector<int> lamps;
    for (int lamp = 0; lamp < Ring::kLampCount; ++lamp) {
        const int kind = Ring::kLampKind[lamp];
        // Kinds 0 to 15 are the big and small lamps of the eight symbols; other lamps cannot be
        // part of the set. The size's enum value is compared with the parity of the kind.
        if (kind < 16 && kind % 2 == static_cast<int>(size)) lamps.push_back(lamp);
    }
    targets_.clear();
    pickDistinct(lamps, count);
}

void Odds::setEventEnd() {
    // Index 0 is the cat; the other index, or no result, ends in a round without lamps. Weights of
    // 100 and 0 therefore always give the cat.
    if (getOddsByRandom(end_) == 0) return setCat();
    setNothing("event end");
}

void Odds::setCat() {
    const int i = getOddsByRandom(cat_);
    if (i < 0) return setNothing("cat");
    // The odd kind, so the cat lands on a small lamp: index 2 gives kind 5.
    const int lamp = chooseLampOfKind(2 * i + 1);
    if (lamp < 0) return setNothing("cat");
    setRunType(RUNTYPE_CAT);
    targets_ = {lamp};
    engine::log("run type\tcat\ttarget\t%d", lamp);
}

// Ranks symbols by what their big lamp would pay on the current stakes, largest first: 2 staked at
// odds of 10 come before 3 at odds of 5. Without stakes all products are 0, nothing is swapped,
// and the rank is the symbol itself.
int Odds::getFruitByMaxWin(int rank) {
    std::pair<int, int> ranking[FRUIT_COUNT];
    for (int f = 0; f < FRUIT_COUNT; ++f)
        ranking[f] = {f, Ring::kBigOdds[f] * data().getBetByFruit(static_cast<_FRUIT>(f))};
    for (int i = 0; i < FRUIT_COUNT; ++i)
        for (int j = i; j < FRUIT_COUNT; ++j)
            if (ranking[i].second < ranking[j].second) std::swap(ranking[i], ranking[j]);
    return ranking[std::clamp(rank, 0, FRUIT_COUNT - 1)].first;
}

// Smallest win first, by the odds of the small lamps, so symbols without a stake come ahead of
// staked ones.
int Odds::getFruitByMinWin(int rank) {
    std::pair<int, int> ranking[FRUIT_COUNT];
    for (int f = 0; f < FRUIT_COUNT; ++f)
        ranking[f] = {f, Ring::kSmallOdds[f] * data().getBetByFruit(static_cast<_FRUIT>(f))};
    for (int i = 0; i < FRUIT_COUNT; ++i)
        for (int j = i; j < FRUIT_COUNT; ++j)
            if (ranking[j].second < ranking[i].second) std::swap(ranking[i], ranking[j]);
    return ranking[std::clamp(rank, 0, FRUIT_COUNT - 1)].first;
}

void Odds::setSelHigh() {
    const int index = getOddsByRandom(selHigh_);
    if (index < 0) return setNothing("select high");
    // The drawn index is a rank, turned into the symbol and then into its big lamp's kind; adding
    // 1 below moves to the small lamp. With lowRatio_ at 30, draws of 1 to 29 do so.
    int kind = 2 * getFruitByMaxWin(index);
    if (getRandom(1, 100) < lowRatio_) {
        engine::log("low");
        kind += 1;
    }
    setNormalTarget(kind);
}

void Odds::setSelLow() {
    const int index = getOddsByRandom(selLow_);
    if (index < 0) return setNothing("select low");
    int kind = 2 * getFruitByMinWin(index);
    // The test is the other way round than in setSelHigh(): with highRatio_ at 15, draws of 1 to
    // 14 stay on the big lamp and the rest move to the small one.
    if (getRandom(1, 100) < highRatio_) {
        engine::log("high");
    } else {
        kind += 1;
    }
    setNormalTarget(kind);
}
