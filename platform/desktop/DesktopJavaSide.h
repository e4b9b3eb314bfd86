// The Java side's role on Linux: base info for the service (a persistent device id and key, the app
// version, the platform and the account), the version name, user info kept in the user defaults, a
// network check against the service, usage events appended to a log, purchases as sandbox charges at
// the service, and prize exchanges. Feedback and the player's shipping details are entered in a form
// (DesktopForm) and sent to the service; the details are also kept in the user defaults, where the
// prize centre's user page reads them. A prize exchange asks for the details first when no shipping
// address is kept.
#pragma once

#include <json/value.h>

#include <functional>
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
    void entryUserInfo() override;

    std::string identityPath() const { return options_.dataDir + "device.json"; }
    std::string eventLogPath() const { return options_.dataDir + "events.log"; }

private:
    // {"info": {...}} as a value; null when the device has no identity.
    Json::Value baseInfoValue();
    // The details form; then, once the service kept them, `then` (may be empty).
    void openDetailsForm(const std::string& note, std::function<void()> then);
    void exchange(const std::string& name, int id);

    Options options_;
    bool identityTried_ = false;
    std::optional<DeviceIdentity> identity_;
};
