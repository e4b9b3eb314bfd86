/*
 * Connects the rules that decide a round's result with the places their data is stored. run()
 * first brings the draw lists and the run counter of the current game state into state_, then lets
 * the rules decide on it and returns the run type and targets they left there. The rules reach
 * storage through Book, which passes reads and writes on to GameData, except for the event item
 * counts, which sit in a KVFile of their own. Most other methods build a fresh context and hand
 * state_ to the rules function that does the work.
 */
#include "core/Odds.h"

#include <json/writer.h>

#include <charconv>
#include <cstdlib>
#include <memory>

#include "app/KVFile.h"
#include "app/SaveSettings.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "rules/OddsModel.h"

namespace {

Odds* sharedInstance = nullptr;

constexpr int kChargeItems = 11;
constexpr const char* kChargeFile = "charge_event";

// Fetched anew at each use and not to be kept: the game state can be purged and another one built
// in its place.
GameData& data() {
    return *GameData::sharedGameData();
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
    // An absent or empty value leaves the list as it was instead of clearing it.
    if (!stored.isArray() || stored.empty()) return;
    into.clear();
    for (const Json::Value& pair : stored) {
        if (!pair.isArray() || pair.size() < 2 || !pair[0].isInt() || !pair[1].isInt()) break;
        const int model = pair[0].asInt();
        const int count = pair[1].asInt();
        // Keeps a damaged file from bringing in a model outside the enum or an empty entry. Pairs
        // before the bad one stay: [[0,3],[0,0],[0,1]] yields just three draws of model 0.
        if (model < 0 || model >= ODDSMODEL_COUNT || count <= 0) break;
        into.pushBack(model, count);
    }
}

// The pending counts; empty when the file cannot be opened. Opening and releasing writes the file.
template <class Change>
std::vector<int> withChargeFile(Change change) {
    std::vector<int> counts;
    // Must be asked before sharedKVFile(), which may itself open the instance; the answer decides
    // whether it is released at the end.
    const bool otherOpen = KVFile::isSharedKVFile();
    KVFile* file = KVFile::sharedKVFile(kChargeFile);
    if (!file) return counts;
    // The shared instance may already hold another file. Its contents are then left alone and the
    // caller sees no counts.
    if (otherOpen && file->getFileName() != kChargeFile) return counts;
    Json::Value stored = file->getValueForKey(kChargeFile);
    if (stored.isArray()) {
        for (Json::ArrayIndex i = 0; i < stored.size() && i < kChargeItems; ++i)
            counts.push_back(stored[i].isInt() ? stored[i].asInt() : 0);
    }
    if (change(counts)) {
        // Writes into the array that was read, so entries beyond kChargeItems keep their values.
        for (Json::ArrayIndex i = 0; i < counts.size(); ++i) stored[i] = counts[i];
        file->setValueForKey(kChargeFile, stored);
    }
    // Releases only what was opened here; an instance that was open before still belongs to
    // whoever opened it.
    if (!otherOpen) KVFile::purgeKVFile();
    return counts;
}

// The lowest index with a positive count wins: {0, 2, 1} gives 1. Without any, also for an empty
// list, the result is -1.
int firstPending(const std::vector<int>& counts) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// The lists grow with play and are written at every player action: written straight to the text.
void Odds::writeDrawsJson(const DrawList& draws, std::string& out) {
    DrawListText().write(draws, out);
}

// --- lifecycle ---

Odds* Odds::sharedOdds() {
    if (sharedInstance) return sharedInstance;
    auto* odds = new Odds();
    if (!odds->init()) {
        delete odds;
        return nullptr;
    }
    // Set only once init() has succeeded, so isSharedOdds() never reports a half-built instance
    // and a failed attempt can be repeated.
    sharedInstance = odds;
    return sharedInstance;
}

void Odds::purgeOdds() {
    delete sharedInstance;
    sharedInstance = nullptr;
}

bool Odds::isSharedOdds() {
    return sharedInstance != nullptr;
}

const char* Odds::builtInOddsText() {
    return rules::builtInOddsText();
}

Odds::~Odds() {
    engine::log("release odds");
}

bool Odds::init() {
    const Json::Value stored = data().getValueForKey("odds");
    // The built-in model goes in first, so that absent, empty or refused stored odds still leave a
    // usable one.
    state_.model = rules::builtInOddsModel();
    if (stored.isObject() && !stored.empty()) {
        rules::OddsModel model;
        std::string error;
        if (rules::readOddsModel(stored, model, error))
            state_.model = std::make_shared<const rules::OddsModel>(std::move(model));
        else
            engine::log("stored odds refused, built-in used: %s", error.c_str());
    }
    // The sentinel as fallback marks a counter that was never stored. It becomes a stored 0 before
    // readModel() gets a context that reads it.
    if (data().getIntForKey("cur_run", saveAbsent()) == saveAbsent()) data().saveDataByKey("cur_run", 0);
    rules::OddsContext ctx = context();
    rules::readModel(state_, *state_.model, ctx);
    return true;
}

void Odds::setOddsJson(const Json::Value& odds) {
    RETURN_IF(!odds.isObject(), , "server odds ignored: not an object");
    // Parsed into a local first, so refused odds leave the current model untouched. Accepted ones
    // replace only the model pointer; readModel() is not run here as it is in init().
    rules::OddsModel model;
    std::string error;
    RETURN_IF(!rules::readOddsModel(odds, model, error), , "server odds refused: %s", error.c_str());
    state_.model = std::make_shared<const rules::OddsModel>(std::move(model));
    engine::log("use server odds");
}

RoundResult Odds::run() {
    setRunTypeAndRet();
    return {state_.runType, state_.targets};
}

// These four accessors go through book_, so callers and the rules share the same stored "cur_run"
// and "cur_gains".
int Odds::getCrtRunID() {
    return book_.curRun();
}
void Odds::setCrtRunID(int id) {
    book_.setCurRun(id);
}
int Odds::getCrtGainsValue() {
    return book_.gains();
}
void Odds::setCrtGainsValue(int value) {
    book_.setGains(value);
}

int Odds::getRandom(int a, int b) {
    return randomInRange(lrand48(), a, b);
}

rules::OddsContext Odds::context() {
    // Refilled from the table on each call, so the rules see the stakes of this moment. Build a
    // context for each operation instead of keeping one.
    for (int f = 0; f < FRUIT_COUNT; ++f)
        bets_[static_cast<std::size_t>(f)] = data().getBetByFruit(static_cast<_FRUIT>(f));
    return rules::OddsContext{book_, random_, bets_, &trace_};
}

// --- the save files' side ---

int Odds::Book::absent() const {
    return saveAbsent();
}
int Odds::Book::curRun() {
    return data().getIntForKey("cur_run", saveAbsent());
}
void Odds::Book::setCurRun(int run) {
    data().saveDataByKey("cur_run", run);
}
int Odds::Book::gains() {
    return data().getIntForKey("cur_gains", saveAbsent());
}
void Odds::Book::setGains(int gains) {
    data().saveDataByKey("cur_gains", gains);
}
// Falls back to 0, whereas curRun() and gains() fall back to the sentinel that absent() reports.
int Odds::Book::gainsType() {
    return data().getIntForKey("gains_type", 0);
}
void Odds::Book::setGainsType(int type) {
    data().saveDataByKey("gains_type", type);
}
void Odds::Book::setOddsId(const std::string& id) {
    data().setStrForKey("odds_id", id);
}

void Odds::Book::storeModel(const rules::OddsModel& model) {
    // Rendered only when the file is written, from the one shared object; its text once per model.
    auto text = std::make_shared<std::string>();
    // The captured pointer keeps the JSON tree alive until the write, even if state_.model has
    // been replaced by then.
    data().setDeferredValueForKey(
        "odds", [json = model.json] { return *json; },
        [json = model.json, text](std::string& out) {
            // The string is held by shared pointer, so copies of this callback share the text, and
            // an empty one means it has not been rendered yet.
            if (text->empty()) {
                *text = Json::FastWriter().write(*json);
                text->pop_back();  // the writer's final newline
            }
            out += *text;
        });
}

void Odds::Book::saveLists(const DrawList& min, const DrawList& max, int minRun) {
    // The lists grow round by round; rendered to JSON only when the file is written, from a copy
    // that costs nothing (the tree's nodes are shared, never changed).
    data().setDeferredValueForKey(
        "min", [list = min] { return drawsToJson(list); },
        [list = min, text = minText_](std::string& out) { text->write(list, out); });
    data().setDeferredValueForKey(
        "max", [list = max] { return drawsToJson(list); },
        [list = max, text = maxText_](std::string& out) { text->write(list, out); });
    data().setIntForKey("min_run", minRun);
    // Comes after both lists and "min_run" are set, so that one write covers all three and they
    // match when read back.
    data().flush();
}

// Only looks: the callback returns false, so no count is changed. Gives -1 when nothing is pending
// or the counts cannot be reached.
int Odds::Book::pendingItem() {
    return firstPending(withChargeFile([](std::vector<int>&) { return false; }));
}

// Uses up one item: counts {0, 2, 1} become {0, 1, 1} and the result is 1. The index stays -1 when
// the callback never runs, as with a file that cannot be opened.
int Odds::Book::takeItem() {
    int index = -1;
    withChargeFile([&](std::vector<int>& counts) {
        index = firstPending(counts);
        if (index < 0) return false;
        --counts[static_cast<std::size_t>(index)];
        return true;
    });
    return index;
}

// --- event items ---

bool Odds::isCharged() {
    return book_.pendingItem() >= 0;
}
_ODDSMODEL Odds::getChargeModel() {
    return rules::itemModel(book_.pendingItem());
}
// Takes the item, while isCharged() and getChargeModel() only look. Ask for the model first: once
// the last item of one kind is taken, the next pending one may be of another kind.
int Odds::getChargeEvt() {
    return rules::itemEvent(book_.takeItem());
}

// --- building blocks ---

bool Odds::initOdds(const Json::Value& odds) {
    rules::OddsModel model;
    std::string error;
    // Refused odds return before state_ is touched. Unlike setOddsJson(), accepted ones go through
    // readModel() at once.
    RETURN_IF(!rules::readOddsModel(odds, model, error), false, "odds refused: %s", error.c_str());
    rules::OddsContext ctx = context();
    rules::readModel(state_, model, ctx);
    return true;
}

void Odds::resetOddsRun() {
    rules::OddsContext ctx = context();
    rules::startCycle(state_, ctx);
}

void Odds::saveModelToFile() {
    book_.saveLists(state_.minList, state_.maxList, state_.minRun);
}

void Odds::readModelFromFile() {
    // Read on each call, ahead of the early return below, while the lists are parsed once per game
    // state.
    state_.minRun = data().getIntForKey("min_run", 0);
    // Reading back what this instance wrote gives the same lists: only a new game state is read.
    if (listsReadFrom_ == data().getSerial()) return;
    listsReadFrom_ = data().getSerial();
    drawsFromJson(data().getValueForKey("min"), state_.minList);
    drawsFromJson(data().getValueForKey("max"), state_.maxList);
}

int Odds::getModel(DrawList& list) {
    return rules::takeFrom(list, random_);
}

int Odds::getModelByOdds() {
    rules::OddsContext ctx = context();
    return rules::drawModel(state_, ctx);
}

void Odds::setRunTypeAndRet() {
    // Reads nothing the cycle counter's write changes, so it may come first.
    readModelFromFile();
    rules::OddsContext ctx = context();
    rules::decideRound(state_, ctx);
}

// Treats the weights as percentages and returns the index where their running sum reaches the
// draw. With {20, 30, 50} a draw of 20 gives 0, 21 gives 1 and 51 gives 2. Weights adding up to
// less than 100 leave a remainder that gives -1: {20, 30} with a draw of 51.
int Odds::getOddsByRandom(const std::vector<int>& weights) {
    const int r = getRandom(1, 100);
    long long sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        sum += weights[i];
        if (sum >= r) return static_cast<int>(i);
    }
    return -1;
}

// The context is built just for its stakes, so the ranking follows what is on the table now.
int Odds::getFruitByMinWin(int rank) {
    return rules::fruitByMinWin(context().bets, rank);
}
int Odds::getFruitByMaxWin(int rank) {
    return rules::fruitByMaxWin(context().bets, rank);
}

// Defines an Odds method that forwards to the rules function of the same name, so both must be
// spelled alike. Steps with further arguments, such as setSanYuanSiXi(), are written out by hand.
#define ODDS_STEP(name)                     \
    void Odds::name() {                     \
        rules::OddsContext ctx = context(); \
        rules::name(state_, ctx);           \
    }
ODDS_STEP(setModelNormal)
ODDS_STEP(setModelLucky)
ODDS_STEP(setEventStart)
ODDS_STEP(setEventEnd)
ODDS_STEP(setCat)
ODDS_STEP(setPlane)
ODDS_STEP(setSelHigh)
ODDS_STEP(setSelLow)
#undef ODDS_STEP

void Odds::setSanYuanSiXi(int count, _FRUITVALUE size) {
    rules::OddsContext ctx = context();
    rules::setSanYuanSiXi(state_, ctx, count, size);
}
