#include "app/SaveSettings.h"

namespace {
SaveSettings& settingsInForce() {
    static SaveSettings settings;
    return settings;
}
}  // namespace

const SaveSettings& SaveSettings::current() {
    return settingsInForce();
}

bool SaveSettings::replace(const SaveSettings& settings) {
    if (settings.scrambleKey.size() != 5) return false;
    settingsInForce() = settings;
    return true;
}

void SaveSettings::restoreDefaults() {
    settingsInForce() = SaveSettings{};
}
