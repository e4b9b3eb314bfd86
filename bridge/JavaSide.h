// What the core asks of the app's Java side. Two implementations: the real JNI calls (JniJavaSide) and
// the desktop host (platform/desktop) that plays the Java side's role on Linux.
// Every call happens on the engine's main thread. A call that cannot reach the far side yields the
// empty result: "" for texts, false for the network check.
#pragma once

#include <string>

class JavaSide {
public:
    virtual ~JavaSide() = default;

    virtual std::string getBaseInfo() = 0;
    virtual std::string getVersionName() = 0;
    virtual void setUserInfo(const std::string& key, const std::string& value) = 0;
    virtual void enterCharge(const std::string& id, const std::string& kind, const std::string& matchId,
                             const std::string& money) = 0;
    virtual void enterVersionUpdate(const std::string& url, bool force) = 0;
    virtual bool networkIsOk() = 0;
    virtual void entryLogin(const std::string& name, int id) = 0;
    virtual void entryFeedback() = 0;
    virtual void entryJuzi() = 0;
    virtual void logEvent(const std::string& text) = 0;
    // The player's shipping details (name, phone, QQ, address) to be entered. The phone's Java side
    // keeps its own account screen, so by default nothing happens; the desktop host shows a form.
    virtual void entryUserInfo() {}
};
