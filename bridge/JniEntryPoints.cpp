// The core's entry points called by the app's Java side (class qel.dov.Kestrova), on the thread that
// runs the frame loop.
#include <jni.h>

#include "app/VisibleRect.h"
#include "bridge/JniJavaSide.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "engine/resource/CredentialStore.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/NotificationCenter.h"

namespace {

// The password lives in the credential store, never in the user defaults.
constexpr const char* kPasswordKey = "password";

std::string fromJava(JNIEnv* env, jstring value) {
    if (!value) return std::string();
    const char* chars = env->GetStringUTFChars(value, nullptr);
    if (!chars) return std::string();
    std::string text = fromModifiedUtf8(chars);
    env->ReleaseStringUTFChars(value, chars);
    return text;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    JniJavaSide::setJavaVM(vm);
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL Java_qel_dov_Kestrova_cppSaveString(JNIEnv* env, jobject, jstring key, jstring value) {
    const std::string k = fromJava(env, key);
    const std::string v = fromJava(env, value);
    // Only the key is logged: values may be secrets.
    engine::log("cppSaveString key: %s", k.c_str());
    if (k == kPasswordKey) {
        engine::CredentialStore::getInstance().set(k, v);
        return;
    }
    engine::UserDefaults::getInstance().setStringForKey(k, v);
}

JNIEXPORT jstring JNICALL Java_qel_dov_Kestrova_cppGetString(JNIEnv* env, jobject, jstring key) {
    const std::string k = fromJava(env, key);
    const std::string value = k == kPasswordKey ? engine::CredentialStore::getInstance().get(k)
                                                : engine::UserDefaults::getInstance().getStringForKey(k, "");
    return env->NewStringUTF(toModifiedUtf8(value).c_str());
}

JNIEXPORT void JNICALL Java_qel_dov_Kestrova_cppSetCoin(JNIEnv*, jobject, jint amount) {
    engine::log("cppSetCoin %d", static_cast<int>(amount));
    SystemData::addClassicCoins(amount);
}

JNIEXPORT void JNICALL Java_qel_dov_Kestrova_cppRefreshPrizeList(JNIEnv*, jobject) {
    engine::log("cppRefreshPrizeList");
    engine::NotificationCenter::getInstance().postNotification("refresh_prize_list");
}

JNIEXPORT void JNICALL Java_qel_dov_Kestrova_cppRestart(JNIEnv*, jobject) {
    engine::log("cppRestart");
    // Music the player switched off stays off.
    if (VisibleRect::sharedVisibleRect()->getIsOpenMusic()) VisibleRect::setIsOpenMusic(true);
}

JNIEXPORT void JNICALL Java_qel_dov_Kestrova_cppExit(JNIEnv*, jobject) {
    engine::log("cppExit");
    engine::Director::getInstance().end();
}

}  // extern "C"
