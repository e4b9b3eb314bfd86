// libkestrova.so as the app's Java side meets it: a JVM started in this process loads the very file
// with System.loadLibrary("kestrova") from java.library.path and calls every entry point through it.
// This program links none of the game: what it sees of the core, it sees through the library. The
// save file the library writes is read back with the format rules written out here.
#include <gtest/gtest.h>
#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Creates the VM on the first call and returns the same environment afterwards. It is bound to the
// creating thread, so the tests call it from that one only.
JNIEnv* jvm() {
    static JNIEnv* env = nullptr;
    if (env) return env;
    static std::string classPath = std::string("-Djava.class.path=") + KESTROVA_TEST_CLASSES;
    // System.loadLibrary searches this directory, which makes the VM pick up the built
    // libkestrova.so by its plain name.
    static std::string libraryPath = std::string("-Djava.library.path=") + KESTROVA_LIBRARY_DIR;
    JavaVMOption options[3];
    options[0].optionString = classPath.data();
    options[1].optionString = libraryPath.data();
    options[2].optionString = const_cast<char*>("-Xcheck:jni");
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 3;
    args.options = options;
    JavaVM* vm = nullptr;
    void* created = nullptr;
    // Nothing here can run without a VM, so the process ends instead of reporting one failed test.
    if (JNI_CreateJavaVM(&vm, &created, &args) != JNI_OK) std::abort();
    env = static_cast<JNIEnv*>(created);
    return env;
}

jclass kestrova() {
    jclass cls = jvm()->FindClass("qel/dov/Kestrova");
    if (!cls) {
        jvm()->ExceptionDescribe();
        jvm()->ExceptionClear();
        ADD_FAILURE() << "qel.dov.Kestrova not loaded";
    }
    return cls;
}

// Calls a static helper of the test class; false when it threw.
bool call(const char* method, const char* signature, ...) {
    // The variable arguments go to Java as they are. Neither the compiler nor this function
    // compares them with the signature, so a caller must pass exactly the JNI types it names.
    jclass cls = kestrova();
    if (!cls) return false;
    jmethodID m = jvm()->GetStaticMethodID(cls, method, signature);
    if (!m) return false;
    va_list args;
    va_start(args, signature);
    jvm()->CallStaticVoidMethodV(cls, m, args);
    va_end(args);
    if (!jvm()->ExceptionCheck()) return true;
    jvm()->ExceptionDescribe();
    // Clearing the exception lets the next JNI call work; the caller learns of it through the
    // false result.
    jvm()->ExceptionClear();
    return false;
}

// Returns the marker "<threw>" or "<null>" for those two outcomes, so a test expecting an empty
// string passes only when Java really returned one.
std::string getString(const std::string& key) {
    jclass cls = kestrova();
    jmethodID m = jvm()->GetStaticMethodID(cls, "getString", "(Ljava/lang/String;)Ljava/lang/String;");
    jstring arg = jvm()->NewStringUTF(key.c_str());
    auto value = static_cast<jstring>(jvm()->CallStaticObjectMethod(cls, m, arg));
    // DeleteLocalRef is one of the few JNI calls permitted while an exception is pending, so it
    // can come before the check.
    jvm()->DeleteLocalRef(arg);
    if (jvm()->ExceptionCheck()) {
        jvm()->ExceptionDescribe();
        jvm()->ExceptionClear();
        return "<threw>";
    }
    if (!value) return "<null>";
    const char* chars = jvm()->GetStringUTFChars(value, nullptr);
    std::string out = chars;
    jvm()->ReleaseStringUTFChars(value, chars);
    return out;
}

// The text goes to NewStringUTF unconverted, which is right for the ASCII keys and values used
// here.
bool saveString(const std::string& key, const std::string& value) {
    jstring k = jvm()->NewStringUTF(key.c_str());
    jstring v = jvm()->NewStringUTF(value.c_str());
    const bool ok = call("saveString", "(Ljava/lang/String;Ljava/lang/String;)V", k, v);
    jvm()->DeleteLocalRef(k);
    jvm()->DeleteLocalRef(v);
    return ok;
}

// Base64 (line breaks skipped), then XOR with "q7Kv2" cycled every five bytes.
std::string unscramble(const std::string& stored) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    int bits = 0, value = 0;
    for (char c : stored) {
        const auto at = alphabet.find(c);
        // Padding signs are skipped along with line breaks, since neither is in the alphabet.
        if (at == std::string::npos) continue;
        // Each character adds six bits, and a byte is taken from the top as soon as eight are
        // waiting. For "TW" the values 19 and 22 give 19 * 64 + 22 = 1238 with 12 bits; shifting
        // right by 4 yields 77, the letter M, and 4 bits wait for the next character.
        value = (value << 6) | static_cast<int>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    const std::string key = "q7Kv2";
    // XOR undoes itself, so the step that scrambled the text also restores it. Byte 5 is paired
    // with 'q' again, as byte 0 was.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % 5]);
    return bytes;
}

// Compares the whole set of names in the dynamic symbol table, so an additional export fails the
// test just as a missing one does.
TEST(Library, ExportsJniOnLoadAndTheSixEntryPointsOnly) {
    const std::string command =
        std::string("nm -D --defined-only ") + KESTROVA_LIBRARY_DIR + "/libkestrova.so";
    // The deleter is pclose, which closes the pipe and waits for nm even when an assertion leaves
    // the test early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream in(line);
        std::string address, type, name;
        // A defined symbol is printed as address, type and name; a line without all three is
        // passed over.
        if (in >> address >> type >> name) names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{
                         "JNI_OnLoad", "Java_qel_dov_Kestrova_cppExit", "Java_qel_dov_Kestrova_cppGetString",
                         "Java_qel_dov_Kestrova_cppRefreshPrizeList", "Java_qel_dov_Kestrova_cppRestart",
                         "Java_qel_dov_Kestrova_cppSaveString", "Java_qel_dov_Kestrova_cppSetCoin"}));
}

TEST(Library, TheJavaSideLoadsItAndCallsEveryEntryPoint) {
    // The library writes where the process stands until the app gives it a writable directory.
    const fs::path dir = fs::temp_directory_path() / ("kestrova-library-" + std::to_string(::getpid()));
    // The process id in the name keeps test processes running at the same time out of each other's
    // save file.
    fs::create_directories(dir);
    const fs::path before = fs::current_path();
    // Has to come before the first call into the library, or its files would land in the directory
    // the test was started from.
    fs::current_path(dir);

    ASSERT_TRUE(call("reset", "()V")) << "System.loadLibrary(\"kestrova\") failed";
    ASSERT_TRUE(saveString("nick", "xiaoming"));
    EXPECT_EQ(getString("nick"), "xiaoming");
    // A key without a value reads as an empty string, not as a Java null.
    EXPECT_EQ(getString("never_stored"), "");
    ASSERT_TRUE(saveString("password", "pw-9876"));
    EXPECT_EQ(getString("password"), "pw-9876");

    // The value passes through variable arguments, where nothing converts it, so it is cast to the
    // jint that "(I)V" demands.
    ASSERT_TRUE(call("setCoin", "(I)V", static_cast<jint>(250)));
    std::ifstream in(dir / "aclassic", std::ios::binary);
    // A file that was not written reads as empty text and fails the check below. For 250 the
    // expected number is 1513920027: only the low byte of the mask changes, 0xE1 ^ 0xFA = 0x1B.
    const std::string text = unscramble(std::string(std::istreambuf_iterator<char>(in), {}));
    // 250 under the mask 0x5A3C96E1.
    EXPECT_NE(text.find("\"coin\":" + std::to_string(250 ^ 0x5A3C96E1)), std::string::npos) << text;

    // For these three calls the test asks only that they return without a Java exception.
    EXPECT_TRUE(call("refreshPrizeList", "()V"));
    EXPECT_TRUE(call("restart", "()V"));
    EXPECT_TRUE(call("exit", "()V"));

    // The process steps out of the directory before it is deleted, so it is not left with a
    // working directory that is gone.
    fs::current_path(before);
    fs::remove_all(dir);
}

}  // namespace
