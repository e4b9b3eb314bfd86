/*
 * Turns integers into digit sprites on the play table's display nodes. The constructor fetches the
 * digit frames once. The show methods pick a node and, where the look depends on the mode, a digit
 * family; drawNumber() then splits the value into decimal places and drawDigit() swaps the frame
 * on the child for each place. Missing nodes, children and frames are skipped, so drawing stays
 * harmless after releaseFrames().
 */
#include "core/LedDisplays.h"

#include <cstdint>
#include <string>

#include "engine/base/Log.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/Sprite.h"

namespace {
// Indexed by Family, so the order must follow that enum: kFamilyBA is 3 and gives "b_a", whose
// digit 7 is "num_led_b_a_7.png".
constexpr const char* kFamilyNames[] = {"s_a", "s_b", "s_c", "b_a", "s_f", "s_g"};
}

LedDisplays::LedDisplays() {
    auto& cache = engine::SpriteFrameCache::getInstance();
    for (int family = 0; family < kFamilyCount; ++family) {
        int missing = 0;
        for (int d = 0; d < 10; ++d) {
            const std::string name =
                std::string("num_led_") + kFamilyNames[family] + "_" + std::to_string(d) + ".png";
            if (cache.hasSpriteFrame(name)) {
                digitFrames_[family][d] = cache.getSpriteFrameByName(name);
            } else {
                ++missing;
            }
        }
        if (missing) engine::log("led digits %s: %d frames missing", kFamilyNames[family], missing);
    }
}

void LedDisplays::releaseFrames() {
    for (auto& family : digitFrames_) {
        for (auto& frame : family) frame.reset();
    }
}

void LedDisplays::drawDigit(engine::Node* display, int tag, Family family, int digit) {
    // The cast gives null for an absent child as well as for one that is not a sprite, so one test
    // below covers both.
    auto* sprite = dynamic_cast<engine::Sprite*>(display->getChildByTag(tag));
    engine::SpriteFrame* frame = digitFrames_[family][static_cast<std::size_t>(digit)].get();
    if (sprite && frame) sprite->setSpriteFrame(frame);
}

void LedDisplays::drawNumber(engine::Node* display, Family family, int value) {
    if (!display) return;
    // No LED shows a sign: a negative amount (never expected) shows as zeros rather than as a gain.
    if (value < 0) engine::log("negative value on a display\t%d", value);
    std::int64_t v = value < 0 ? 0 : value;
    // The children set the width: on three of them 7 shows as 007, and 1234 as 234 because the
    // higher places are dropped.
    for (int i = 0; i < static_cast<int>(display->getChildrenCount()) && display->getChildByTag(i); ++i) {
        drawDigit(display, i, family, static_cast<int>(v % 10));
        v /= 10;
    }
}

void LedDisplays::showBet(_FRUIT fruit, int bet) {
    engine::Node* display = node(kBet);
    if (!display || fruit < 0 || fruit >= FRUIT_COUNT) return;
    // The second modulo keeps the digit within 0 to 9 for a negative stake too, as it indexes the
    // frames: -3 gives 7. Hundreds are not shown, so 120 appears as 20.
    const int units = ((bet % 10) + 10) % 10;
    const int tens = ((bet / 10) % 10 + 10) % 10;
    if (display->getChildByTag(2 * fruit)) drawDigit(display, 2 * fruit, kFamilySB, units);
    if (display->getChildByTag(2 * fruit + 1)) drawDigit(display, 2 * fruit + 1, kFamilySB, tens);
}

void LedDisplays::showCoin(int coin, _MODETYPE mode) {
    drawNumber(node(kCoin), mode == MODETYPE_POOL ? kFamilySF : kFamilySA, coin);
}

void LedDisplays::showBonus(int bonus, _MODETYPE mode) {
    drawNumber(node(kBonus), mode == MODETYPE_POOL ? kFamilySC : kFamilySA, bonus);
}

void LedDisplays::showEgg(int egg, _MODETYPE mode) {
    drawNumber(node(kEgg), mode == MODETYPE_MATCH ? kFamilySG : kFamilySC, egg);
}

void LedDisplays::showThan(int than) {
    drawNumber(node(kThan), kFamilyBA, than);
}

void LedDisplays::showPool(int pool) {
    drawNumber(node(kPool), kFamilySC, pool);
}
