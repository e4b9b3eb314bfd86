// Stands in for the app's Java side in tests that run without a JVM (the Android side cannot exist
// here): records each call and returns the values the test set.
#pragma once

#include <string>
#include <vector>

#include "bridge/JavaSide.h"

class FakeJavaSide : public JavaSide {
public:
    std::string baseInfo;
    std::string versionName;
    bool network = false;
    std::vector<std::string> calls;

    std::string getBaseInfo() override { return record("getBaseInfo"), baseInfo; }
    std::string getVersionName() override { return record("getVersionName"), versionName; }
    void setUserInfo(const std::string& key, const std::string& value) override {
        record("setUserInfo|" + key + "|" + value);
    }
    void enterCharge(const std::string& id, const std::string& kind, const std::string& matchId,
                     const std::string& money) override {
        record("enterCharge|" + id + "|" + kind + "|" + matchId + "|" + money);
    }
    void enterVersionUpdate(const std::string& url, bool force) override {
        record("enterVersionUpdate|" + url + "|" + (force ? "true" : "false"));
    }
    bool networkIsOk() override { return record("networkIsOk"), network; }
    void entryLogin(const std::string& name, int id) override {
        record("entryLogin|" + name + "|" + std::to_string(id));
    }
    void entryFeedback() override { record("entryFeedback"); }
    void entryJuzi() override { record("entryJuzi"); }
    void logEvent(const std::string& text) override { record("logEvent|" + text); }

private:
    void record(const std::string& call) { calls.push_back(call); }
};
