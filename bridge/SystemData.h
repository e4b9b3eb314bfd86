// The process-wide bridge to the app's Java side: the signed-in system account (from which save-file
// names are formed), the calls out to the Java side, and the save file's text scrambling.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

class JavaSide;

class SystemData {
public:
    // Created on first use; lives until purgeSystemData().
    static SystemData* sharedSystemData();
    static void purgeSystemData();

    // The Java side every SystemData talks to. It outlives purgeSystemData(); installing a new one
    // replaces the old. Until one is installed the JNI side is used (empty results without a JVM).
    static void setJavaSide(std::shared_ptr<JavaSide> side);
    static std::shared_ptr<JavaSide> javaSide();

    virtual ~SystemData() = default;
    virtual std::string getSysAccount() const;
    virtual void setSysAccount(const std::string& account);

    // "a" + account + suffix: the save-file name of a mode.
    std::string getUserProfile(const std::string& suffix) const;

    std::string getBaseInfo();
    // The "info" member of the base info; null when the text is empty, not JSON or has no "info".
    Json::Value getBaseNodeInfo();
    std::string getVersionName();
    void setUserInfo(const std::string& key, const std::string& value);
    void entryCharge(const std::string& id, const std::string& kind, const std::string& matchId,
                     const std::string& money);
    void enterVersionUpdate(const std::string& url, bool force);
    bool getNetworkIsOk();
    void entryLogin(const std::string& name, int id);
    void entryFeedback();
    void entryJuzi();
    void entryUserInfo();
    void logEvent(const std::string& text);

    // Posted after addClassicCoins wrote the classic file.
    static constexpr const char* kCoinsChanged = "classic_coins_changed";
    // The Java side's coin grant: amount (negative lowers) added to the classic save file of the
    // account, through the live game state when it holds that file. False when it cannot be written.
    static bool addClassicCoins(int amount);

    // Ends the game from the main menu: drops the game state and this singleton, silences the
    // effects and ends the director.
    void onMainmenuExitGame();

    // Save-file scrambling: byte i of the text XOR byte (i mod 5) of the key; the length is kept.
    // A key shorter than five bytes is cycled over its own length; an empty key changes nothing.
    static std::string MakeCode(const std::string& text, const std::string& key);
    // Base64-decodes the text (skipping line breaks, stopping a group at '='), then unscrambles it.
    static std::string InverseCode(const std::string& text, const std::string& key);
    static char MakeCodeChar(char c, char k) { return static_cast<char>(c ^ k); }
    static char InverseCodeChar(char c, char k) { return static_cast<char>(c ^ k); }

private:
    SystemData() = default;
    std::string sysAccount_;
};
