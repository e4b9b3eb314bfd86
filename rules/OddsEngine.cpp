/*
 * Decides one round at a time, leaving a run type and its target lamps in OddsState. decideRound
 * moves the cycle counter on and, at round 1, has startCycle read the model again and top up the
 * draw lists; drawModel then takes one kind of round, and the matching setter fills in the lamps.
 * The setters rely on the entry that readModel last copied into the state and on the targets being
 * cleared beforehand. Random numbers are drawn in a fixed order, so adding, dropping or moving a
 * draw changes the later results of the same generator.
 */
#include "rules/OddsEngine.h"

#include <algorithm>
#include <utility>

namespace rules {

namespace {

constexpr int kItemCount = 11;
// Items 0 to 7 hold a run type, which itemEvent turns into a start index by taking off 2; items 8
// to 10 hold the lucky index plus 10.
constexpr int kItemTable[kItemCount] = {4, 2, 5, 3, 6, 7, 8, 9, 10, 11, 12};

// The lamps of each kind, ascending; the lamps of each size below the lucky kinds.
struct LampsOf {
    std::array<std::array<int, Ring::kLampCount>, 18> lamps{};
    std::array<int, 18> count{};
    // While filling, count[kind] is also the next free slot of that kind, so each row ends up
    // packed from 0 and only its first count[kind] values are meaningful.
    constexpr LampsOf() {
        for (int lamp = 0; lamp < Ring::kLampCount; ++lamp) {
            const int kind = Ring::kLampKind[lamp];
            lamps[static_cast<std::size_t>(kind)]
                 [static_cast<std::size_t>(count[static_cast<std::size_t>(kind)]++)] = lamp;
        }
    }
};
// Built at compile time, so a lamp kind outside 0 to 17 in the ring stops the build instead of
// writing out of bounds.
constexpr LampsOf kLampsOf;

// Setters that cannot finish return through here, which also drops targets already set, so a round
// of nothing never carries lamps.
void setNothing(OddsState& s, OddsContext& ctx, const char* why) {
    s.targets.clear();
    s.runType = RUNTYPE_NOTHING;
    RULES_TRACE(ctx.trace, "run type\tnothing\t%s", why);
}

// Returns -1 for an unknown kind or one without lamps, and then uses no random number.
int chooseLampOfKind(int kind, Rand48& random) {
    if (kind < 0 || kind >= 18) return -1;
    const int n = kLampsOf.count[static_cast<std::size_t>(kind)];
    if (n == 0) return -1;
    return kLampsOf.lamps[static_cast<std::size_t>(kind)][static_cast<std::size_t>(random.range(0, n - 1))];
}

void setNormalTarget(OddsState& s, OddsContext& ctx, int kind) {
    const int lamp = chooseLampOfKind(kind, ctx.random);
    if (lamp < 0) return setNothing(s, ctx, "no lamp of kind");
    s.runType = RUNTYPE_NORMAL;
    s.targets.assign(1, lamp);
    RULES_TRACE(ctx.trace, "run type\tnormal\ttarget\t%d", lamp);
}

// Picks `count` distinct lamps of the first n of `lamps` by a partial shuffle, onto the targets.
void pickDistinct(OddsState& s, OddsContext& ctx, std::array<int, Ring::kLampCount> lamps, int n, int count) {
    // Step j picks from positions j to n - 1 and swaps the pick down to j, out of reach of later
    // steps. With 3, 7, 9 and a first pick of 9 the array becomes 9, 7, 3, and the next pick is 7
    // or 3. Targets are appended, so callers clear them first.
    for (int j = 0; j < count && j < n; ++j) {
        const int c = ctx.random.range(j, n - 1);
        s.targets.push_back(lamps[static_cast<std::size_t>(c)]);
        std::swap(lamps[static_cast<std::size_t>(c)], lamps[static_cast<std::size_t>(j)]);
    }
}

}  // namespace

_ODDSMODEL itemModel(int item) {
    if (item >= 0 && item <= 7) return ODDSMODEL_EVENT_START;
    if (item >= 8 && item <= 10) return ODDSMODEL_LUCKY;
    return ODDSMODEL_LITTLE;
}

// The result indexes the same list the weights would have: item 0 gives 4 - 2 = 2 for the start
// walk, item 9 gives 11 - 10 = 1 for the lucky one.
int itemEvent(int item) {
    if (item < 0 || item >= kItemCount) return -1;
    return item <= 7 ? kItemTable[item] - 2 : kItemTable[item] - 10;
}

// --- the model and the cycle ---

void readModel(OddsState& s, const OddsModel& model, OddsContext& ctx) {
    CycleBook& book = ctx.book;
    if (model.hasId) book.setOddsId(model.id);
    // Must come before the gains are compared below, so that a new book is judged by the model's
    // first value and not by the absent marker.
    if (book.gains() == book.absent()) {
        book.setGains(model.first);
        RULES_TRACE(ctx.trace, "set first gains value");
    }
    const int curRun = book.curRun();
    RULES_TRACE(ctx.trace, "crt run id : %d", curRun);
    // Within a cycle the stored type is used again, so a change in gains cannot switch entries
    // halfway. A stored number outside 0 to 2 becomes normal, as it indexes model.types below.
    if (curRun > 1) {
        const int stored = book.gainsType();
        s.gainsType = stored >= 0 && stored <= 2 ? static_cast<_GAINSTYPE>(stored) : GAINSTYPE_NORMAL;
    } else {
        // A cycle start: how far the player is ahead decides the cycle's entries.
        const long long normal = model.normal;
        // With normal 200 and more and less both 20 the bounds are 240 and 160: gains of 240 are
        // already MORE, 161 to 239 are NORMAL, and 160 is already LESS. The long long keeps the
        // product from being limited to int.
        const long long upper = normal + normal * model.more / 100;
        const long long lower = normal - normal * model.less / 100;
        const long long current = book.gains();
        s.gainsType = current >= upper ? GAINSTYPE_MORE : current > lower ? GAINSTYPE_NORMAL : GAINSTYPE_LESS;
        book.setGainsType(static_cast<int>(s.gainsType));
        RULES_TRACE(ctx.trace, "change gains type\t%d", static_cast<int>(s.gainsType));
    }
    s.gainsRead = true;
    s.entry = model.types[static_cast<std::size_t>(s.gainsType)];
    s.totalRun = s.entry.total;
    // An entry without a ratio leaves the one from an earlier reading in force, or the initial 1;
    // the same holds for the plane ratio.
    if (s.entry.hasCatRatio) s.catRatio = s.entry.catRatio;
    s.lowRatio = s.entry.lowRatio;
    s.highRatio = s.entry.highRatio;
    if (s.entry.hasPlaneRatio) s.planeRatio = s.entry.planeRatio;
    RULES_TRACE(ctx.trace, "parse odds");
}

void startCycle(OddsState& s, OddsContext& ctx) {
    const std::shared_ptr<const OddsModel> model = s.model;
    // Fills s.entry, from which the lists below are built, so it has to run first.
    readModel(s, *model, ctx);
    ctx.book.storeModel(*model);
    s.minRun = 0;
    for (int i = 0; i < ODDSMODEL_COUNT; ++i) {
        const int lo = s.entry.min[static_cast<std::size_t>(i)];
        const int hi = s.entry.max[static_cast<std::size_t>(i)];
        // The minimum becomes guaranteed draws and the rest up to the maximum optional ones: min 6
        // and max 14 give 6 and 8. A maximum at or below the minimum adds nothing optional.
        if (lo != 0) {
            s.minList.pushBack(i, lo);
            s.minRun += lo;
        }
        if (hi - lo > 0) s.maxList.pushBack(i, hi - lo);
    }
}

int takeFrom(DrawList& list, Rand48& random) {
    if (list.empty()) return -1;
    return list.takeAt(static_cast<std::size_t>(random.range(0, static_cast<int>(list.size()) - 1)));
}

int drawModel(OddsState& s, OddsContext& ctx) {
    // The optional list gets a chance only while the rounds after this one can still hold the
    // guaranteed draws. With 25 rounds and minRun 20, round 5 leaves 20 and flips a coin; round 6
    // leaves 19 and must take a guaranteed draw. From then on the room shrinks every round while
    // minRun stands still, so the choice stays forced for the rest of the cycle.
    if (!s.minList.empty() && !s.maxList.empty() && s.totalRun - ctx.book.curRun() >= s.minRun) {
        if (ctx.random.range(0, 1) == 1) {
            --s.minRun;
            RULES_TRACE(ctx.trace, "min run\t%d", s.minRun);
            return takeFrom(s.minList, ctx.random);
        }
        return takeFrom(s.maxList, ctx.random);
    }
    if (!s.minList.empty()) return takeFrom(s.minList, ctx.random);
    if (!s.maxList.empty()) return takeFrom(s.maxList, ctx.random);
    RULES_TRACE(ctx.trace, "no draw left in cycle at round %d", ctx.book.curRun());
    return -1;
}

void decideRound(OddsState& s, OddsContext& ctx) {
    s.targets.clear();
    // A model that never gave a round count restarts the cycle.
    const int curRun = s.totalRun > 0 ? std::max(ctx.book.curRun(), 0) % s.totalRun + 1 : 1;
    // Stored before anything else because readModel and drawModel read it back from the book. With
    // 20 rounds in a cycle a stored 19 becomes 20, and a stored 20 wraps to 1, which starts a new
    // cycle.
    ctx.book.setCurRun(curRun);
    if (curRun == 1) startCycle(s, ctx);
    // Drawn even when an item is pending, so an item's round still uses up a draw from the lists.
    int model = drawModel(s, ctx);
    // Only looks at the item. Items 0 to 10 lead to the lucky or the start setter, and those take
    // it.
    if (ctx.book.pendingItem() >= 0) model = itemModel(ctx.book.pendingItem());
    s.oddsModel = model;
    ctx.book.saveLists(s.minList, s.maxList, s.minRun);
    RULES_TRACE(ctx.trace, "round\t%d\todds model\t%d", curRun, model);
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
            setModelNormal(s, ctx);
            break;
        case ODDSMODEL_LUCKY:
            setModelLucky(s, ctx);
            break;
        case ODDSMODEL_EVENT_START:
            setEventStart(s, ctx);
            break;
        case ODDSMODEL_EVENT_END:
            setEventEnd(s, ctx);
            break;
        case ODDSMODEL_SEL_HIGH:
            setSelHigh(s, ctx);
            break;
        case ODDSMODEL_SEL_LOW:
            setSelLow(s, ctx);
            break;
        default:
            setNothing(s, ctx, "no model");
            break;
    }
}

// --- the kinds of round ---

void setModelNormal(OddsState& s, OddsContext& ctx) {
    // Indexed by odds model. The last two values are 15 and then 14, so the row cannot be replaced
    // by doubling the index; a -1 would end in setNothing.
    static constexpr int kKindOfModel[] = {0, 2, 4, 6, 8, 10, 12, -1, 15, 14};
    int kind = 1;
    if (s.oddsModel == ODDSMODEL_LITTLE) {
        const int i = chooseWeighted(s.entry.littlePic, ctx.random);
        // Little kinds are the odd ones: picture 3 gives kind 7. Weights that fall short of the
        // draw give kind 1.
        kind = i >= 0 ? 2 * i + 1 : 1;
    } else if (s.oddsModel >= 0 && s.oddsModel <= ODDSMODEL_BAR_B) {
        kind = kKindOfModel[s.oddsModel];
    }
    setNormalTarget(s, ctx, kind);
}

void setModelLucky(OddsState& s, OddsContext& ctx) {
    int index = chooseWeighted(s.entry.luckyPic, ctx.random);
    // The weighted draw above is made either way; a pending item then overrides it. Item 10 gives
    // index 2, the plane, even where its weight is 0.
    if (ctx.book.pendingItem() >= 0) index = itemEvent(ctx.book.takeItem());
    switch (index) {
        case 0:
        case 1: {
            const int length = 3 + index;
            s.runType = static_cast<_RUNTYPE>(RUNTYPE_KAIHUOCHE + index);
            const int head = ctx.random.range(0, 23);
            // Not a plain list of lamps: the head, then the length, then a number fixed by the
            // length (17 for 3, 5 for 4). Readers of targets have to check the run type first.
            s.targets = {head, length, length == 3 ? 17 : 5};
            RULES_TRACE(ctx.trace, "run type\ttrain\ttarget\t%d\tlen\t%d", head, length);
            break;
        }
        case 2:
            setPlane(s, ctx);
            break;
        case 3:
            // The light stops on a lucky lamp and wins nothing.
            s.runType = RUNTYPE_NORMAL;
            s.targets.assign(1, 17);
            break;
        default:
            setNothing(s, ctx, "lucky");
            break;
    }
}

void setPlane(OddsState& s, OddsContext& ctx) {
    const int a = chooseWeighted(s.entry.plane, ctx.random);
    if (a < 0) return setNothing(s, ctx, "plane");
    // Indexes 0 to 6 are the big kinds of the fruits, so 5 gives kind 10; 7 and 8 are the two
    // bars.
    const int kind = a < 7 ? 2 * a : a == 7 ? FRUITSIZE_BAR_S : FRUITSIZE_BAR_B;
    const int target = chooseLampOfKind(kind, ctx.random);
    if (target < 0) return setNothing(s, ctx, "plane");
    RULES_TRACE(ctx.trace, "run plane fruit : %d", target);
    std::array<int, Ring::kLampCount> passing{};
    int n = 0;
    for (int lamp = 0; lamp < Ring::kLampCount; ++lamp)
        if (Ring::kLampKind[lamp] % 2 == 0 && lamp != target) passing[static_cast<std::size_t>(n++)] = lamp;
    s.targets.clear();
    pickDistinct(s, ctx, passing, n, 4);
    // The target goes last, after up to four passing lamps, and was left out of those, so no lamp
    // appears twice.
    s.targets.push_back(target);
    s.runType = RUNTYPE_PLANE;
}

void setEventStart(OddsState& s, OddsContext& ctx) {
    int index = chooseWeighted(s.entry.start, ctx.random);
    if (ctx.book.pendingItem() >= 0) index = itemEvent(ctx.book.takeItem());
    // Catches weights that fall short (-1) as well as an index past the last run type, before the
    // cast below.
    if (index < 0 || index > RUNTYPE_EVENT_9 - 2) return setNothing(s, ctx, "event start");
    s.runType = static_cast<_RUNTYPE>(index + 2);
    switch (index + 2) {
        case RUNTYPE_XSY:
            setSanYuanSiXi(s, ctx, 3, FRUITVALUE_SMALL);
            RULES_TRACE(ctx.trace, "run type\txsy");
            break;
        case RUNTYPE_XSX:
            setSanYuanSiXi(s, ctx, 4, FRUITVALUE_SMALL);
            RULES_TRACE(ctx.trace, "run type\txsx");
            break;
        case RUNTYPE_DSY:
            setSanYuanSiXi(s, ctx, 3, FRUITVALUE_BIG);
            RULES_TRACE(ctx.trace, "run type\tdsy");
            break;
        case RUNTYPE_DSX:
            setSanYuanSiXi(s, ctx, 4, FRUITVALUE_BIG);
            RULES_TRACE(ctx.trace, "run type\tdsx");
            break;
        // Targets stay empty because decideRound cleared them before calling the setter.
        default:
            break;  // 6 to 9 have no lamps
    }
}

void setSanYuanSiXi(OddsState& s, OddsContext& ctx, int count, _FRUITVALUE size) {
    std::array<int, Ring::kLampCount> lamps{};
    int n = 0;
    for (int lamp = 0; lamp < Ring::kLampCount; ++lamp) {
        const int kind = Ring::kLampKind[lamp];
        // The size is compared with the parity of the kind, so the numbers behind _FRUITVALUE
        // matter; kinds from 16 up are left out.
        if (kind < 16 && kind % 2 == static_cast<int>(size)) lamps[static_cast<std::size_t>(n++)] = lamp;
    }
    s.targets.clear();
    pickDistinct(s, ctx, lamps, n, count);
}

void setEventEnd(OddsState& s, OddsContext& ctx) {
    // Only index 0 leads to the cat; any other result, -1 included, is a round of nothing.
    if (chooseWeighted(s.entry.end, ctx.random) == 0) return setCat(s, ctx);
    setNothing(s, ctx, "event end");
}

void setCat(OddsState& s, OddsContext& ctx) {
    const int i = chooseWeighted(s.entry.cat, ctx.random);
    if (i < 0) return setNothing(s, ctx, "cat");
    const int lamp = chooseLampOfKind(2 * i + 1, ctx.random);
    if (lamp < 0) return setNothing(s, ctx, "cat");
    s.runType = RUNTYPE_CAT;
    s.targets.assign(1, lamp);
    RULES_TRACE(ctx.trace, "run type\tcat\ttarget\t%d", lamp);
}

// Ranks fruits by what their big lamp would pay on these bets, highest first. Ties are not kept in
// fruit order: wins of 1, 1, 2 for fruits 0, 1, 2 end as 2, 1, 0, so a stable sort would choose
// differently. Without bets nothing moves and rank 3 is fruit 3.
int fruitByMaxWin(const std::array<int, FRUIT_COUNT>& bets, int rank) {
    std::pair<int, int> ranking[FRUIT_COUNT];
    for (int f = 0; f < FRUIT_COUNT; ++f)
        ranking[f] = {f, Ring::kBigOdds[f] * bets[static_cast<std::size_t>(f)]};
    for (int i = 0; i < FRUIT_COUNT; ++i)
        for (int j = i; j < FRUIT_COUNT; ++j)
            if (ranking[i].second < ranking[j].second) std::swap(ranking[i], ranking[j]);
    return ranking[std::clamp(rank, 0, FRUIT_COUNT - 1)].first;
}

// The same exchange sort on the small odds, lowest first, so a fruit without a bet counts as 0 and
// comes ahead of those that would pay.
int fruitByMinWin(const std::array<int, FRUIT_COUNT>& bets, int rank) {
    std::pair<int, int> ranking[FRUIT_COUNT];
    for (int f = 0; f < FRUIT_COUNT; ++f)
        ranking[f] = {f, Ring::kSmallOdds[f] * bets[static_cast<std::size_t>(f)]};
    for (int i = 0; i < FRUIT_COUNT; ++i)
        for (int j = i; j < FRUIT_COUNT; ++j)
            if (ranking[j].second < ranking[i].second) std::swap(ranking[i], ranking[j]);
    return ranking[std::clamp(rank, 0, FRUIT_COUNT - 1)].first;
}

void setSelHigh(OddsState& s, OddsContext& ctx) {
    const int index = chooseWeighted(s.entry.selHigh, ctx.random);
    if (index < 0) return setNothing(s, ctx, "select high");
    int kind = 2 * fruitByMaxWin(ctx.bets, index);
    // The comparison is strict: a lowRatio of 30 is met by 1 to 29, and 0 or 1 never switches to
    // the small lamp.
    if (ctx.random.range(1, 100) < s.lowRatio) {
        RULES_TRACE(ctx.trace, "low");
        kind += 1;
    }
    setNormalTarget(s, ctx, kind);
}

void setSelLow(OddsState& s, OddsContext& ctx) {
    const int index = chooseWeighted(s.entry.selLow, ctx.random);
    if (index < 0) return setNothing(s, ctx, "select low");
    int kind = 2 * fruitByMinWin(ctx.bets, index);
    // Here the small lamp is the usual case; a highRatio of 15 keeps the big one for draws 1 to
    // 14.
    if (ctx.random.range(1, 100) < s.highRatio) {
        RULES_TRACE(ctx.trace, "high");
    } else {
        kind += 1;
    }
    setNormalTarget(s, ctx, kind);
}

}  // namespace rules
