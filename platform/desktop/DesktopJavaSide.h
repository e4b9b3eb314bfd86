// The Java side's role on Linux: base info for the service (a persistent device id and key, the app
// version, the platform and the account), the version name, user info kept in the user defaults, a
// network check against the service, update and feedback offers shown to the player, usage events
// appended to a log, purchases as sandbox charges at the service, and prize exchanges.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>

#include "bridge/JavaSide.h"
#include "platform/desktop/DeviceIdentity.h"

class DesktopJavaSide : public JavaSide {
public:
    struct Options {
        // Where the identity file and the event log live; made absolute against the working
        // directory when the side is built.
        std::string dataDir;
        std::string appVersion = "1.0.0";
        std::string platform = "desktop";
        // How long the service may take to accept a connection before the network counts as down.
        int networkTimeoutMs = 1500;
        // Shown by entryFeedback; empty: only logged.
        std::string feedbackUrl;
    };

    explicit DesktopJavaSide(Options options);

    std::string getBaseInfo() override;
    std::string getVersionName() override { return options_.appVersion; }
    void setUserInfo(const std::string& key, const std::string& value) override;
    void enterCharge(const std::string& id, const std::string& kind, const std::string& matchId,
                     const std::string& money) override;
    void enterVersionUpdate(const std::string& url, bool force) override;
    bool networkIsOk() override;
    void entryLogin(const std::string& name, int id) override;
    void entryFeedback() override;
    void entryJuzi() override;
    void logEvent(const std::string& text) override;

    std::string identityPath() const { return options_.dataDir + "device.json"; }
    std::string eventLogPath() const { return options_.dataDir + "events.log"; }

private:
    // {"info": {...}} as a value; null when the device has no identity.
    Json::Value baseInfoValue();

    Options options_;
    bool identityTried_ = false;
    std::optional<DeviceIdentity> identity_;
};
