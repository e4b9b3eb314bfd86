// One real JVM per test process, started on first use with the test classes on its class path, and
// small helpers to poke the test class qel.dov.Kestrova from C++.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace jvm_support {

// Starts the JVM (once per process) and hands it to the bridge.
JNIEnv* env();

void callStatic(const char* method);
std::string callStaticString(const char* method);
std::string callStaticString(const char* method, const std::string& argument);
void callStatic(const char* method, const std::string& a, const std::string& b);
void callStatic(const char* method, int value);
void setStaticString(const char* field, const std::string& value);
void setStaticBool(const char* field, bool value);
int getStaticInt(const char* field);
// The calls the test class recorded since the last take.
std::vector<std::string> takeCalls();

}  // namespace jvm_support
