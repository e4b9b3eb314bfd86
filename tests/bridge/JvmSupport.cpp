/*
 * Starts a Java VM inside the test process and reaches the static methods and fields of the Java
 * test class through JNI. Each helper finds the class afresh, resolves the member by name and JNI
 * signature, and then calls, sets or reads it; the calling helpers also turn a pending Java
 * exception into a test failure. The VM and environment pointers are shared state filled by env(),
 * which testClass() goes through, so whichever helper runs first starts the VM. Strings are
 * converted to and from JNI's modified UTF-8 on the way.
 */
#include "tests/bridge/JvmSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "bridge/JniJavaSide.h"

extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

// Lets System.loadLibrary("kestrova") find the entry points linked into this test program, the way
// a statically linked JNI library is found.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad_kestrova(JavaVM* vm, void* reserved) {
    JNI_OnLoad(vm, reserved);
    // The VM takes a statically linked library only if this hook reports JNI 1.8 or later, so that
    // version is returned here whatever JNI_OnLoad answered.
    return JNI_VERSION_1_8;
}

namespace jvm_support {

namespace {

JavaVM* g_vm = nullptr;
// A JNIEnv belongs to one thread, so the helpers must run on the thread that first called env().
JNIEnv* g_env = nullptr;

// Gives a new local reference, which the caller deletes, or null after recording a test failure.
jclass testClass() {
    jclass cls = env()->FindClass("qel/dov/Kestrova");
    if (!cls) {
        env()->ExceptionDescribe();
        // A failed FindClass leaves an exception pending, and most JNI calls are not allowed until
        // it is cleared.
        env()->ExceptionClear();
        ADD_FAILURE() << "test class qel.dov.Kestrova not found";
    }
    return cls;
}

// Reads g_env directly, so env() must have run before. The failure is recorded without leaving the
// caller, which can still release its references.
void checkException(const char* what) {
    if (g_env->ExceptionCheck()) {
        g_env->ExceptionDescribe();
        g_env->ExceptionClear();
        ADD_FAILURE() << "Java exception in " << what;
    }
}

// Uses up the local reference it is given. A Java null comes back as an empty string, so callers
// cannot tell the two apart.
std::string toString(jstring value) {
    if (!value) return std::string();
    const char* chars = g_env->GetStringUTFChars(value, nullptr);
    // The text is copied before the release below, after which chars is no longer valid.
    std::string result = fromModifiedUtf8(chars);
    g_env->ReleaseStringUTFChars(value, chars);
    g_env->DeleteLocalRef(value);
    return result;
}

}  // namespace

JNIEnv* env() {
    if (g_env) return g_env;
    std::string classPath = std::string("-Djava.class.path=") + KESTROVA_TEST_CLASSES;
    JavaVMOption options[2];
    // The option only points into classPath, which therefore has to live until JNI_CreateJavaVM
    // returns.
    options[0].optionString = classPath.data();
    options[1].optionString = const_cast<char*>("-Xcheck:jni");
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = options;
    // With JNI_FALSE the VM refuses to start on an option it does not know, instead of dropping it
    // silently.
    args.ignoreUnrecognized = JNI_FALSE;
    void* envPointer = nullptr;
    if (JNI_CreateJavaVM(&g_vm, &envPointer, &args) != JNI_OK) {
        std::fprintf(stderr, "cannot start the JVM\n");
        std::abort();
    }
    g_env = static_cast<JNIEnv*>(envPointer);
    JniJavaSide::setJavaVM(g_vm);
    return g_env;
}

void callStatic(const char* method) {
    jclass cls = testClass();
    jmethodID m = env()->GetStaticMethodID(cls, method, "()V");
    ASSERT_NE(m, nullptr) << method;
    env()->CallStaticVoidMethod(cls, m);
    checkException(method);
    env()->DeleteLocalRef(cls);
}

std::string callStaticString(const char* method) {
    jclass cls = testClass();
    jmethodID m = env()->GetStaticMethodID(cls, method, "()Ljava/lang/String;");
    // ASSERT_NE returns without a value and so fits only void functions; here the failure is
    // recorded by hand and an empty string returned.
    if (!m) {
        ADD_FAILURE() << method;
        return std::string();
    }
    auto value = static_cast<jstring>(env()->CallStaticObjectMethod(cls, m));
    checkException(method);
    env()->DeleteLocalRef(cls);
    return toString(value);
}

std::string callStaticString(const char* method, const std::string& argument) {
    jclass cls = testClass();
    jmethodID m = env()->GetStaticMethodID(cls, method, "(Ljava/lang/String;)Ljava/lang/String;");
    if (!m) {
        ADD_FAILURE() << method;
        return std::string();
    }
    jstring arg = env()->NewStringUTF(toModifiedUtf8(argument).c_str());
    auto value = static_cast<jstring>(env()->CallStaticObjectMethod(cls, m, arg));
    checkException(method);
    env()->DeleteLocalRef(arg);
    env()->DeleteLocalRef(cls);
    return toString(value);
}

void callStatic(const char* method, const std::string& a, const std::string& b) {
    jclass cls = testClass();
    jmethodID m = env()->GetStaticMethodID(cls, method, "(Ljava/lang/String;Ljava/lang/String;)V");
    ASSERT_NE(m, nullptr) << method;
    jstring ja = env()->NewStringUTF(toModifiedUtf8(a).c_str());
    jstring jb = env()->NewStringUTF(toModifiedUtf8(b).c_str());
    env()->CallStaticVoidMethod(cls, m, ja, jb);
    checkException(method);
    env()->DeleteLocalRef(ja);
    env()->DeleteLocalRef(jb);
    env()->DeleteLocalRef(cls);
}

void callStatic(const char* method, int value) {
    jclass cls = testClass();
    jmethodID m = env()->GetStaticMethodID(cls, method, "(I)V");
    ASSERT_NE(m, nullptr) << method;
    env()->CallStaticVoidMethod(cls, m, static_cast<jint>(value));
    checkException(method);
    env()->DeleteLocalRef(cls);
}

void setStaticString(const char* field, const std::string& value) {
    jclass cls = testClass();
    jfieldID f = env()->GetStaticFieldID(cls, field, "Ljava/lang/String;");
    ASSERT_NE(f, nullptr) << field;
    jstring s = env()->NewStringUTF(toModifiedUtf8(value).c_str());
    env()->SetStaticObjectField(cls, f, s);
    env()->DeleteLocalRef(s);
    env()->DeleteLocalRef(cls);
}

void setStaticBool(const char* field, bool value) {
    jclass cls = testClass();
    jfieldID f = env()->GetStaticFieldID(cls, field, "Z");
    ASSERT_NE(f, nullptr) << field;
    env()->SetStaticBooleanField(cls, f, value ? JNI_TRUE : JNI_FALSE);
    env()->DeleteLocalRef(cls);
}

int getStaticInt(const char* field) {
    jclass cls = testClass();
    jfieldID f = env()->GetStaticFieldID(cls, field, "I");
    if (!f) {
        ADD_FAILURE() << field;
        // A missing field also records a failure, so this -1 does not pass unnoticed as a real
        // value.
        return -1;
    }
    const int value = env()->GetStaticIntField(cls, f);
    env()->DeleteLocalRef(cls);
    return value;
}

std::vector<std::string> takeCalls() {
    std::vector<std::string> calls;
    std::istringstream lines(callStaticString("takeCalls"));
    // A closing newline adds no empty entry: "a\nb\n" gives two calls, and an empty string gives
    // none.
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    return calls;
}

}  // namespace jvm_support
