/*
 * Carries calls from C++ to the Java class over JNI and converts text both ways between standard
 * UTF-8 and the modified UTF-8 that JNI uses. Each public call hands callJava a method name, a
 * signature, an empty result and a lambda; callJava gets the environment, class, object and method
 * id, then runs the lambda. Failures on that path end in a log line and the empty result, with no
 * Java exception left pending. All of it depends on the VM pointer stored by setJavaVM, which has
 * to come before the first call.
 */
#include "bridge/JniJavaSide.h"

#include <jni.h>

#include <vector>

#include "engine/base/Log.h"

namespace {

// Written with slashes, the form FindClass takes. The same class supplies the static methods and
// the ones called on the activity object.
constexpr const char* kClassPath = "qel/dov/Kestrova";
// Null until setJavaVM runs; until then calls return their empty result. The VM pointer is valid
// for the whole process, while a JNIEnv belongs to one thread, so only the VM is kept.
JavaVM* g_vm = nullptr;

// ---- modified UTF-8 ----------------------------------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

// Picks the shortest form for the value: U+20AC falls in the three-byte range and becomes E2 82
// AC. Surrogates are not rejected here, because toModifiedUtf8 relies on each half being written
// as three bytes.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads one sequence of up to four bytes at text[i]; advances i. Overlong forms are accepted only for
// C0 80 (the modified encoding of NUL); surrogates come back as they are, for the caller to pair.
char32_t readSequence(const std::string& text, std::size_t& i) {
    // The cast to unsigned keeps bytes from 0x80 up from turning negative where char is signed,
    // which would upset the comparisons and shifts below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        // A stray continuation byte, or a lead of F8 and above, costs one byte. Every path moves i
        // forward, so the callers' loops end on any input.
        ++i;
        return kReplacement;
    }
    // Checked before any continuation byte is read, so a cut-off sequence never reads past the
    // end. E2 82 at the end of the text gives two replacement characters, one for each byte.
    if (i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Only the lead is skipped, so the byte that broke the sequence is read again as a
            // possible start: E2 41 gives a replacement followed by "A".
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    const bool modifiedNul = length == 2 && cp == 0;
    const bool overlong =
        (length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    // From here the sequence is well formed, so it is consumed whole even when its value is
    // refused: C1 81 decodes to 0x41, is overlong and yields a single replacement.
    i += length;
    if ((overlong && !modifiedNul) || cp > 0x10FFFF) return kReplacement;
    return cp;
}

// The high half of a pair holds the upper ten bits of the code point less 0x10000, the low half
// the lower ten.
bool isHighSurrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDBFF;
}
bool isLowSurrogate(char32_t cp) {
    return cp >= 0xDC00 && cp <= 0xDFFF;
}

// ---- calls -------------------------------------------------------------------------------------

JNIEnv* currentEnv() {
    if (!g_vm) return nullptr;
    void* env = nullptr;
    const jint state = g_vm->GetEnv(&env, JNI_VERSION_1_6);
    // A thread the VM does not know yet is attached on its first call; later calls on it get their
    // environment straight from GetEnv.
    if (state == JNI_EDETACHED) {
        if (g_vm->AttachCurrentThread(&env, nullptr) != JNI_OK) return nullptr;
    } else if (state != JNI_OK) {
        return nullptr;
    }
    return static_cast<JNIEnv*>(env);
}

// A pending Java exception is cleared and reported as failure, so that no later JNI call sees it.
bool threw(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

// Frees every local reference made during one call, whichever way the call ends.
class LocalFrame {
public:
    // Room for 16 local references is ample: the largest call, enterCharge, makes six (class,
    // activity and four strings).
    explicit LocalFrame(JNIEnv* env) : env_(env), pushed_(env->PushLocalFrame(16) == 0) {}
    ~LocalFrame() {
        // Popped only if the push succeeded; otherwise this would release a frame belonging to
        // someone else.
        if (pushed_) env_->PopLocalFrame(nullptr);
    }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;
    bool ok() const { return pushed_; }

private:
    JNIEnv* env_;
    bool pushed_;
};

// Returns null with an exception pending when the string cannot be created; makeStrings checks for
// that.
jstring newJavaString(JNIEnv* env, const std::string& text) {
    return env->NewStringUTF(toModifiedUtf8(text).c_str());
}

// A null Java string reads as "". The text is converted into its own std::string before the
// characters are released, so the result does not depend on the Java object.
std::string readJavaString(JNIEnv* env, jstring value) {
    if (!value) return std::string();
    const char* chars = env->GetStringUTFChars(value, nullptr);
    if (!chars) return std::string();
    std::string result = fromModifiedUtf8(chars);
    env->ReleaseStringUTFChars(value, chars);
    return result;
}

enum class Kind { Instance, Static };

// Class lookup, then (for instance methods) the activity object, then the method lookup; invoke runs
// only when all of them succeeded. Any failure logs and yields empty.
template <class R, class Invoke>
R callJava(Kind kind, const char* name, const char* signature, R empty, Invoke invoke) {
    JNIEnv* env = currentEnv();
    RETURN_IF(!env, empty, "jni: no Java VM, %s not called", name);
    LocalFrame frame(env);
    // A failed push leaves an exception pending, so threw is called here just to clear it; its
    // answer is dropped by the comma.
    RETURN_IF(!frame.ok(), (threw(env), empty), "jni: no room for local references, %s not called", name);

    jclass cls = env->FindClass(kClassPath);
    // threw comes first in these checks so that it always runs: a failed lookup both returns null
    // and raises an exception, and testing the pointer first would leave that exception pending.
    RETURN_IF(threw(env) || !cls, empty, "jni: class %s not found, %s not called", kClassPath, name);

    jobject activity = nullptr;
    if (kind == Kind::Instance) {
        // The activity is fetched anew for each instance call, so no reference to it outlives the
        // frame. It must be an instance of cls, since the method id below is looked up there.
        jmethodID getActivity = env->GetStaticMethodID(cls, "KestrovaActivity", "()Ljava/lang/Object;");
        RETURN_IF(threw(env) || !getActivity, empty, "jni: KestrovaActivity not found, %s not called", name);
        activity = env->CallStaticObjectMethod(cls, getActivity);
        RETURN_IF(threw(env) || !activity, empty, "jni: no activity object, %s not called", name);
    }
    // Logged before the method lookup, so this line alone does not show that the Java method ran.
    engine::log("jni-java %s", name);

    // The name and signature must match the Java declaration exactly, or the lookup fails and the
    // call is dropped with a log line.
    jmethodID method = kind == Kind::Instance ? env->GetMethodID(cls, name, signature)
                                              : env->GetStaticMethodID(cls, name, signature);
    RETURN_IF(threw(env) || !method, empty, "jni: method %s %s not found", name, signature);

    R result = invoke(env, cls, activity, method);
    // Whatever the lambda returned after an exception is meaningless, so it is replaced by empty.
    if (threw(env)) {
        engine::log("jni: %s threw an exception", name);
        result = empty;
    }
    engine::log("jni-java finished");
    return result;
}

// Arguments converted up front; a string that cannot be made stops the call (the JVM is out of memory).
template <class... Texts>
bool makeStrings(JNIEnv* env, std::vector<jstring>& out, const Texts&... texts) {
    (out.push_back(newJavaString(env, texts)), ...);
    // One null is enough to give up: the exception is cleared and the lambda returns before it
    // reaches the Java method.
    for (jstring s : out)
        if (!s) return (threw(env), false);
    return true;
}

}  // namespace

void JniJavaSide::setJavaVM(JavaVM_* vm) {
    g_vm = vm;
}
JavaVM_* JniJavaSide::getJavaVM() {
    return g_vm;
}

std::string JniJavaSide::getBaseInfo() {
    return callJava(Kind::Instance, "getBaseInfo", "()Ljava/lang/String;", std::string(),
                    [](JNIEnv* env, jclass, jobject activity, jmethodID m) {
                        auto value = static_cast<jstring>(env->CallObjectMethod(activity, m));
                        // With an exception pending the string functions must not be called. It is
                        // left pending on purpose, for callJava to log and clear.
                        if (env->ExceptionCheck()) return std::string();
                        return readJavaString(env, value);
                    });
}

std::string JniJavaSide::getVersionName() {
    return callJava(Kind::Instance, "getVersionName", "()Ljava/lang/String;", std::string(),
                    [](JNIEnv* env, jclass, jobject activity, jmethodID m) {
                        auto value = static_cast<jstring>(env->CallObjectMethod(activity, m));
                        if (env->ExceptionCheck()) return std::string();
                        return readJavaString(env, value);
                    });
}

void JniJavaSide::setUserInfo(const std::string& key, const std::string& value) {
    // The Java method returns nothing; the bool only gives callJava a result type and is ignored
    // here, as in the other void calls.
    callJava(Kind::Instance, "setUserInfo", "(Ljava/lang/String;Ljava/lang/String;)V", false,
             [&](JNIEnv* env, jclass, jobject activity, jmethodID m) {
                 std::vector<jstring> s;
                 if (!makeStrings(env, s, key, value)) return false;
                 env->CallVoidMethod(activity, m, s[0], s[1]);
                 return true;
             });
}

void JniJavaSide::enterCharge(const std::string& id, const std::string& kind, const std::string& matchId,
                              const std::string& money) {
    callJava(Kind::Instance, "enterCharge",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", false,
             [&](JNIEnv* env, jclass, jobject activity, jmethodID m) {
                 std::vector<jstring> s;
                 if (!makeStrings(env, s, id, kind, matchId, money)) return false;
                 // The strings come out in the order given to makeStrings, which has to follow the
                 // parameter order of the Java method.
                 env->CallVoidMethod(activity, m, s[0], s[1], s[2], s[3]);
                 return true;
             });
}

void JniJavaSide::enterVersionUpdate(const std::string& url, bool force) {
    callJava(Kind::Instance, "enterVersionUpdate", "(Ljava/lang/String;Z)V", false,
             [&](JNIEnv* env, jclass, jobject activity, jmethodID m) {
                 std::vector<jstring> s;
                 if (!makeStrings(env, s, url)) return false;
                 env->CallVoidMethod(activity, m, s[0], static_cast<jboolean>(force ? JNI_TRUE : JNI_FALSE));
                 return true;
             });
}

// False also covers every failure to ask, so callers cannot tell "no network" from a call that
// never reached Java.
bool JniJavaSide::networkIsOk() {
    return callJava(Kind::Instance, "networkIsOk", "()Z", false,
                    [](JNIEnv* env, jclass, jobject activity, jmethodID m) {
                        return env->CallBooleanMethod(activity, m) == JNI_TRUE;
                    });
}

void JniJavaSide::entryLogin(const std::string& name, int id) {
    callJava(Kind::Instance, "entryLogin", "(Ljava/lang/String;I)V", false,
             [&](JNIEnv* env, jclass, jobject activity, jmethodID m) {
                 std::vector<jstring> s;
                 if (!makeStrings(env, s, name)) return false;
                 env->CallVoidMethod(activity, m, s[0], static_cast<jint>(id));
                 return true;
             });
}

void JniJavaSide::entryFeedback() {
    callJava(Kind::Instance, "entryFeedback", "()V", false,
             [](JNIEnv* env, jclass, jobject activity, jmethodID m) {
                 env->CallVoidMethod(activity, m);
                 return true;
             });
}

void JniJavaSide::entryJuzi() {
    callJava(Kind::Instance, "entryJuzi", "()V", false,
             [](JNIEnv* env, jclass, jobject activity, jmethodID m) {
                 env->CallVoidMethod(activity, m);
                 return true;
             });
}

void JniJavaSide::logEvent(const std::string& text) {
    // The one static call: it needs no activity object, so it works even when the activity getter
    // would return null.
    callJava(Kind::Static, "logEvent", "(Ljava/lang/String;)V", false,
             [&](JNIEnv* env, jclass cls, jobject, jmethodID m) {
                 std::vector<jstring> s;
                 if (!makeStrings(env, s, text)) return false;
                 env->CallStaticVoidMethod(cls, m, s[0]);
                 return true;
             });
}

// NUL becomes C0 80, as a plain zero byte would end the text early once it is passed on through
// c_str(). The result can be longer than the input, so the reserve is just a starting size.
std::string toModifiedUtf8(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = readSequence(utf8, i);
        // Surrogate code points have no place in standard UTF-8.
        if (isHighSurrogate(cp) || isLowSurrogate(cp)) cp = kReplacement;
        if (cp == 0) {
            out += "\xC0\x80";
        } else if (cp >= 0x10000) {
            // Code points above U+FFFF are split into a surrogate pair. For U+1F600, v is 0xF600,
            // giving D83D and DE00, written as ED A0 BD ED B8 80: six bytes instead of four.
            const char32_t v = cp - 0x10000;
            appendUtf8(out, 0xD800 + (v >> 10));
            appendUtf8(out, 0xDC00 + (v & 0x3FF));
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

std::string fromModifiedUtf8(const std::string& modified) {
    std::string out;
    out.reserve(modified.size());
    std::size_t i = 0;
    while (i < modified.size()) {
        char32_t cp = readSequence(modified, i);
        if (isHighSurrogate(cp)) {
            // Looks ahead with a separate index, so i moves on only if a low half really follows.
            // Otherwise the high half alone is replaced and the next sequence is read again in its
            // own right.
            std::size_t next = i;
            const char32_t low = next < modified.size() ? readSequence(modified, next) : 0;
            if (isLowSurrogate(low)) {
                // Reverses the split: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i = next;
            } else {
                cp = kReplacement;
            }
        } else if (isLowSurrogate(cp)) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}
