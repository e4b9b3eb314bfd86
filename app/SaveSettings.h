// The fixed values behind the save files: the five-byte scramble key, the 32-bit integer mask, the
// digest key and the sentinel that tells "never stored" from any real value. Each has one default; a
// deployment (or a test) may replace them before the first save file is touched, never afterwards, since
// every file and every masked value in memory depends on them.
#pragma once

#include <cstdint>
#include <string>

struct SaveSettings {
    // Exactly five ASCII bytes; byte i of a save text is XOR-ed with byte (i mod 5).
    std::string scrambleKey = "q7Kv2";
    // XOR mask of stakes, bonus and bet ratio in memory and of coins and counters in the files.
    std::int32_t mask = 0x5A3C96E1;
    // A negative number no coin or counter ever takes.
    std::int32_t absentSentinel = -1999999999;
    // Key of the save files' digest. It ships with the game: no secret from the player.
    std::string digestKey = "kestrova save digest v1";

    // The settings in force.
    static const SaveSettings& current();
    // Replaces them; a key that is not five bytes is refused (false) and nothing changes.
    static bool replace(const SaveSettings& settings);
    // Back to the defaults.
    static void restoreDefaults();
};

// The one integer mask of the program; enc and dec are the same XOR.
inline int saveMaskEnc(int value) {
    return value ^ SaveSettings::current().mask;
}
inline int saveMaskDec(int value) {
    return value ^ SaveSettings::current().mask;
}
inline int saveAbsent() {
    return SaveSettings::current().absentSentinel;
}
