// The Java side reached over JNI: class "qel/dov/Kestrova", whose static KestrovaActivity() gives the
// activity object every instance method is called on. A failed lookup (class, method, activity) or a
// Java exception calls nothing further, logs a line and yields the empty result.
#pragma once

#include <string>

#include "bridge/JavaSide.h"

struct JavaVM_;

class JniJavaSide : public JavaSide {
public:
    // The VM every call goes through: kept by JNI_OnLoad, or set by whoever created the VM.
    static void setJavaVM(JavaVM_* vm);
    static JavaVM_* getJavaVM();

    std::string getBaseInfo() override;
    std::string getVersionName() override;
    void setUserInfo(const std::string& key, const std::string& value) override;
    void enterCharge(const std::string& id, const std::string& kind, const std::string& matchId,
                     const std::string& money) override;
    void enterVersionUpdate(const std::string& url, bool force) override;
    bool networkIsOk() override;
    void entryLogin(const std::string& name, int id) override;
    void entryFeedback() override;
    void entryJuzi() override;
    void logEvent(const std::string& text) override;
};

// Java strings cross JNI as modified UTF-8: NUL is C0 80 and a character beyond U+FFFF is two
// three-byte surrogates. These convert from and to standard UTF-8; malformed bytes become U+FFFD.
std::string toModifiedUtf8(const std::string& utf8);
std::string fromModifiedUtf8(const std::string& modified);
