/*
 * Turns JSON text into a checked OddsModel, or into a message about the first fault. The text is
 * parsed under a nesting limit, then readOddsModel runs one reader per key; each fills a local
 * model through pointers to members and reports through a shared Check. The caller's model is
 * replaced only when every reader has succeeded. The built-in odds go through the same path once
 * and are then shared.
 */
#include "rules/OddsModel.h"

#include <json/reader.h>

#include <exception>
#include <sstream>

namespace rules {

namespace {

// Top-level keys in the order given to the odds model; inside "gains": first, normal, more, less.
constexpr const char* kBuiltInOdds =
    R"json({"gains":{"first":100,"normal":200,"more":20,"less":20},"model":[{"min":[0,0,0,0,0,0,0,6,0,0,1,0,2,1,20],"max":[0,0,0,0,0,0,0,14,0,0,0,0,1,0,8],"total":20},{"min":[0,0,0,0,0,0,0,6,0,0,0,1,2,2,6],"max":[1,1,0,0,0,0,0,10,0,0,0,0,0,0,15],"total":25},{"min":[0,0,0,0,0,0,0,4,0,0,1,1,2,2,6],"max":[0,0,0,0,0,0,0,10,0,0,0,0,0,3,16],"total":20}],"little_pic":[[10,15,15,15,15,15,15],[10,15,15,15,15,15,15],[10,15,15,15,15,15,15]],"lucky_pic":[[38,2,0,60],[15,2,0,83],[38,2,0,60]],"start":[[75,20,3,2,0,0,0,0],[95,5,2,1,0,0,0,0],[80,15,3,2,0,0,0,0]],"end":[[100,0],[100,0],[100,0]],"sel_high":[{"high":[5,20,30,35,4,2,2,2],"low":30},{"high":[0,0,25,25,33,7,5,5],"low":30},{"high":[5,15,30,30,5,5,5,5],"low":30}],"sel_low":[{"low":[10,30,35,15,10,0,0,0],"high":15},{"low":[10,48,40,2,0,0,0,0],"high":15},{"low":[10,30,30,26,4,0,0,0],"high":15}],"lucky_light":[{"type":[40,10,30,10,10],"low":70},{"type":[60,20,10,5,5],"low":80},{"type":[30,30,30,5,5],"low":50}],"cat":[{"fruit":[10,20,20,20,10,10,10],"ratio":1},{"fruit":[10,20,20,20,10,10,10],"ratio":1},{"fruit":[10,20,20,20,10,10,10],"ratio":1}],"sea":[[10,30,30,30],[10,30,30,30],[10,30,30,30]],"bar":[[1,1],[0,1],[1,1]],"plane":[{"fruit":[0,0,0,0,0,30,30,30,10],"ratio":1},{"fruit":[0,0,0,0,30,30,20,10,10],"ratio":1},{"fruit":[0,0,0,0,0,30,40,20,10],"ratio":1}]})json";

// Collects the first fault, worded with the key it is under.
class Check {
public:
    // Keeps a reference, so the caller's string has to outlive the Check; it is written only when
    // something fails.
    explicit Check(std::string& error) : error_(error) {}
    // Returns false so that a reader can report and leave in one statement. Later calls keep the
    // first message.
    bool fail(const std::string& key, const std::string& what) {
        if (ok_) error_ = "key \"" + key + "\": " + what;
        ok_ = false;
        return false;
    }
    bool ok() const { return ok_; }

private:
    std::string& error_;
    bool ok_ = true;
};

std::string entryName(int type) {
    return "gains type " + std::to_string(type) + ": ";
}

// Each array or object uses up one level and plain values none: a depth of 2 accepts [[1]] and
// refuses [[[1]]]. The limit also bounds the recursion itself.
bool depthWithin(const Json::Value& v, int depth) {
    if (!v.isArray() && !v.isObject()) return true;
    if (depth <= 0) return false;
    for (const Json::Value& child : v)
        if (!depthWithin(child, depth - 1)) return false;
    return true;
}

// Leaves `out` untouched on failure. isInt has to come first because asInt throws on values it
// cannot convert; a number such as 2.0 counts as an integer.
bool intIn(const Json::Value& v, int lo, int hi, int& out) {
    if (!v.isInt()) return false;
    const int n = v.asInt();
    if (n < lo || n > hi) return false;
    out = n;
    return true;
}

// N comes from the array being filled, so the struct decides how many weights a key needs. Their
// sum is not checked: chooseWeighted draws up to 100 and returns -1 when the weights do not reach
// the draw.
template <std::size_t N>
bool weights(const Json::Value& v, std::array<int, N>& out, Check& check, const std::string& key,
             const std::string& where) {
    if (!v.isArray() || v.size() != N)
        return check.fail(key, where + "needs an array of " + std::to_string(N) + " weights");
    for (Json::ArrayIndex i = 0; i < N; ++i) {
        // Slots before the faulty one are already written by then, which does no harm because the
        // whole model is dropped on failure.
        if (!v[i].isInt() || v[i].asInt() < 0)
            return check.fail(key, where + "weight " + std::to_string(i) + " must be a non-negative integer");
        out[i] = v[i].asInt();
    }
    return true;
}

// A key whose value is an array of one entry per gains type.
const Json::Value* entries(const Json::Value& model, const char* key, Check& check) {
    // The pointer returned at the end points into `model`, so it is valid only as long as that
    // value is neither changed nor destroyed.
    if (!model.isMember(key)) {
        check.fail(key, "is missing");
        return nullptr;
    }
    const Json::Value& v = model[key];
    if (!v.isArray() || v.size() != kGainsTypeCount) {
        check.fail(key,
                   "needs an array of " + std::to_string(kGainsTypeCount) + " entries, one per gains type");
        return nullptr;
    }
    return &v;
}

// Null both when the entry is not an object and when the name is absent, so callers test once. The
// object test is needed because find is not meant for other kinds of value.
const Json::Value* member(const Json::Value& entry, const char* name) {
    return entry.isObject() ? entry.find(name, name + std::char_traits<char>::length(name)) : nullptr;
}

bool readGains(const Json::Value& model, OddsModel& m, Check& check) {
    if (!model.isMember("gains") || !model["gains"].isObject())
        return check.fail("gains", "needs an object with \"first\", \"normal\", \"more\" and \"less\"");
    const Json::Value& g = model["gains"];
    // One row per number with its range and destination, so a new field needs only a new row.
    // "first" may be negative, as gains can be. "less" stops at 100, which keeps the lower bound
    // in readModel from going below 0, while "more" has a limit of its own.
    const struct {
        const char* name;
        int lo, hi;
        int* into;
    } fields[] = {{"first", -limits::kGains, limits::kGains, &m.first},
                  {"normal", 0, limits::kGains, &m.normal},
                  {"more", 0, limits::kPercentOver, &m.more},
                  {"less", 0, 100, &m.less}};
    // Stops at the first bad field, and the message names that field with its range.
    for (const auto& f : fields) {
        const Json::Value* v = member(g, f.name);
        if (!v || !intIn(*v, f.lo, f.hi, *f.into))
            return check.fail("gains",
                              std::string("needs integers \"first\", \"normal\", \"more\" and \"less\"; \"") +
                                  f.name + "\" must be one from " + std::to_string(f.lo) + " to " +
                                  std::to_string(f.hi));
    }
    return true;
}

// Reads, for each gains type, how many rounds of each odds model a cycle holds and how long the
// cycle is. A minimum above its maximum is accepted; startCycle then adds no optional draws for
// it.
bool readCounts(const Json::Value& model, OddsModel& m, Check& check) {
    const Json::Value* all = entries(model, "model", check);
    if (!all) return false;
    for (int t = 0; t < kGainsTypeCount; ++t) {
        const Json::Value& e = (*all)[t];
        OddsEntry& into = m.types[static_cast<std::size_t>(t)];
        if (!e.isObject())
            return check.fail("model", entryName(t) + "needs an object with \"min\", \"max\", \"total\"");
        // Both lists have the same shape, so one loop checks them and writes through the pointer
        // paired with the name.
        for (const auto& [name, counts] : {std::pair{"min", &into.min}, std::pair{"max", &into.max}}) {
            const Json::Value* v = member(e, name);
            if (!v || !v->isArray() || v->size() != ODDSMODEL_COUNT)
                return check.fail("model", entryName(t) + "\"" + name + "\" needs an array of " +
                                               std::to_string(ODDSMODEL_COUNT) + " counts");
            for (Json::ArrayIndex i = 0; i < ODDSMODEL_COUNT; ++i)
                if (!intIn((*v)[i], 0, limits::kCount, (*counts)[i]))
                    return check.fail("model", entryName(t) + "\"" + name + "\" count " + std::to_string(i) +
                                                   " must be an integer from 0 to " +
                                                   std::to_string(limits::kCount));
        }
        const Json::Value* total = member(e, "total");
        // At least 1, because decideRound divides by the total and takes 0 to mean that no model
        // has been read yet.
        if (!total || !intIn(*total, 1, limits::kTotal, into.total))
            return check.fail("model", entryName(t) + "\"total\" must be an integer from 1 to " +
                                           std::to_string(limits::kTotal));
    }
    return true;
}

// The pointer to member names the array to fill and also fixes the expected number of weights, so
// one function serves every key that is a bare list of weights.
template <std::size_t N>
bool readWeightKey(const Json::Value& model, const char* key, std::array<int, N> OddsEntry::*field,
                   OddsModel& m, Check& check) {
    const Json::Value* all = entries(model, key, check);
    if (!all) return false;
    for (int t = 0; t < kGainsTypeCount; ++t)
        if (!weights((*all)[t], m.types[static_cast<std::size_t>(t)].*field, check, key, entryName(t)))
            return false;
    return true;
}

// "cat" and "plane": {"fruit": weights, "ratio": optional multiplier}.
template <std::size_t N>
bool readRatioKey(const Json::Value& model, const char* key, std::array<int, N> OddsEntry::*field,
                  bool OddsEntry::*has, int OddsEntry::*ratio, OddsModel& m, Check& check) {
    const Json::Value* all = entries(model, key, check);
    if (!all) return false;
    for (int t = 0; t < kGainsTypeCount; ++t) {
        const Json::Value& e = (*all)[t];
        OddsEntry& into = m.types[static_cast<std::size_t>(t)];
        const Json::Value* fruit = member(e, "fruit");
        if (!fruit) return check.fail(key, entryName(t) + "needs an object with \"fruit\" weights");
        if (!weights(*fruit, into.*field, check, key, entryName(t) + "\"fruit\": ")) return false;
        const Json::Value* r = member(e, "ratio");
        // Absence is recorded rather than replaced by a default, because readModel then keeps the
        // ratio already in force. A ratio that is present still has to be in range.
        into.*has = r != nullptr;
        if (r && !intIn(*r, 1, limits::kRatio, into.*ratio))
            return check.fail(key, entryName(t) + "\"ratio\" must be an integer from 1 to " +
                                       std::to_string(limits::kRatio));
    }
    return true;
}

// "sel_high" / "sel_low": weights under one name, a percentage under the other.
bool readSelect(const Json::Value& model, const char* key, const char* weightsName, const char* percentName,
                std::array<int, 8> OddsEntry::*field, int OddsEntry::*percent, OddsModel& m, Check& check) {
    // The percentage bears the opposite name to the weights: "sel_high" carries "low", the chance
    // that setSelHigh turns to the small lamp, and "sel_low" carries "high". Unlike the ratios, it
    // is required.
    const Json::Value* all = entries(model, key, check);
    if (!all) return false;
    for (int t = 0; t < kGainsTypeCount; ++t) {
        const Json::Value& e = (*all)[t];
        OddsEntry& into = m.types[static_cast<std::size_t>(t)];
        const Json::Value* w = member(e, weightsName);
        if (!w) return check.fail(key, entryName(t) + "needs \"" + weightsName + "\" weights");
        if (!weights(*w, into.*field, check, key, entryName(t) + "\"" + weightsName + "\": ")) return false;
        const Json::Value* p = member(e, percentName);
        if (!p || !intIn(*p, 0, 100, into.*percent))
            return check.fail(key, entryName(t) + "\"" + percentName + "\" must be an integer from 0 to 100");
    }
    return true;
}

}  // namespace

bool readOddsModel(const Json::Value& json, OddsModel& out, std::string& error) {
    Check check(error);
    if (!json.isObject()) {
        error = "an odds model is a JSON object";
        return false;
    }
    // Checked here as well as in the parser because a caller can hand over a value that did not
    // come through parseJsonBounded.
    if (!depthWithin(json, limits::kDepth)) {
        error = "an odds model nests at most " + std::to_string(limits::kDepth) + " levels";
        return false;
    }
    // Filled locally, so a refused model leaves `out` as it was and the odds already in use stay
    // whole.
    OddsModel m;
    if (json.isMember("id")) {
        const Json::Value& id = json["id"];
        // The type test comes first, since asString throws on arrays and objects. The length is
        // counted in bytes, so text outside ASCII reaches the limit with fewer characters.
        if (!id.isString() || id.asString().empty() || id.asString().size() > limits::kIdLength)
            return check.fail("id",
                              "must be a string of 1 to " + std::to_string(limits::kIdLength) + " bytes");
        m.hasId = true;
        m.id = id.asString();
    }
    using E = OddsEntry;
    // The chain stops at the first failing reader, so with several faults the order here decides
    // which one is reported.
    const bool read = readGains(json, m, check) && readCounts(json, m, check) &&
                      readWeightKey(json, "little_pic", &E::littlePic, m, check) &&
                      readWeightKey(json, "lucky_pic", &E::luckyPic, m, check) &&
                      readWeightKey(json, "start", &E::start, m, check) &&
                      readWeightKey(json, "end", &E::end, m, check) &&
                      readRatioKey(json, "cat", &E::cat, &E::hasCatRatio, &E::catRatio, m, check) &&
                      readSelect(json, "sel_high", "high", "low", &E::selHigh, &E::lowRatio, m, check) &&
                      readSelect(json, "sel_low", "low", "high", &E::selLow, &E::highRatio, m, check) &&
                      readRatioKey(json, "plane", &E::plane, &E::hasPlaneRatio, &E::planeRatio, m, check);
    if (!read) return false;
    // A full copy, so it also holds keys that no reader takes, such as "sea" and "bar" in the
    // built-in text; unknown keys are not an error.
    m.json = std::make_shared<const Json::Value>(json);
    out = std::move(m);
    return true;
}

bool parseJsonBounded(const std::string& text, Json::Value& out, std::string& error, int depth) {
    Json::CharReaderBuilder builder;
    // Has to come before the stack limit is set below, because strictMode writes its own. It also
    // refuses comments, duplicate keys and anything after the closing bracket.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // The reader throws past its stack limit; a text nested that deep is refused here instead.
    builder.settings_["stackLimit"] = depth + 1;
    std::istringstream stream(text);
    std::string errors;
    try {
        // A syntax error comes back as false with a message of several lines, which is flattened
        // into one below; nesting past the limit arrives as an exception instead.
        if (!Json::parseFromStream(builder, stream, &out, &errors)) {
            for (char& c : errors)
                if (c == '\n') c = ' ';
            while (!errors.empty() && errors.back() == ' ') errors.pop_back();
            error = "not valid JSON: " + errors;
            return false;
        }
    } catch (const std::exception&) {
        error = "JSON nested deeper than " + std::to_string(depth) + " levels";
        return false;
    }
    return true;
}

// Text that does not parse never reaches the model checks, so `error` holds either a JSON message
// or a model message, not both.
bool readOddsModelText(const std::string& text, OddsModel& out, std::string& error) {
    Json::Value json;
    if (!parseJsonBounded(text, json, error)) return false;
    return readOddsModel(json, out, error);
}

const char* builtInOddsText() {
    return kBuiltInOdds;
}

const std::shared_ptr<const OddsModel>& builtInOddsModel() {
    // Built on the first call and kept until the program ends; the language makes this safe when
    // several threads call at once. Everyone shares the one const model, so a state that uses it
    // only holds a reference.
    static const std::shared_ptr<const OddsModel> model = [] {
        OddsModel m;
        std::string error;
        // The result is not looked at, so an edit to the built-in text must still pass every check
        // above; a refused text would leave m as default-constructed.
        readOddsModelText(kBuiltInOdds, m, error);
        return std::make_shared<const OddsModel>(std::move(m));
    }();
    return model;
}

}  // namespace rules
