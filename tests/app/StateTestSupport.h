// Shared by the game-state and app tests: a temp writable directory, captured log lines and a
// recording audio backend, set up per test and torn down after it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace state_test {

class LogLines {
public:
    LogLines() {
        engine::Log::setEcho(false);
        engine::Log::setCapture([this](const std::string& line) { lines_.push_back(line); });
    }
    ~LogLines() {
        engine::Log::setCapture({});
        engine::Log::setEcho(true);
    }
    const std::vector<std::string>& lines() const { return lines_; }
    bool has(const std::string& line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    long count(const std::string& line) const { return std::count(lines_.begin(), lines_.end(), line); }
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};

// A fresh writable directory and user defaults for each test.
class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance().setWritablePath(dir.path());
        engine::UserDefaults::getInstance().load(dir.path() + "UserDefault.json");
        engine::AudioEngine::getInstance()->setBackend(nullptr);
        audio()->clear();
    }
    engine::RecordingAudioBackend* audio() { return engine::AudioEngine::getInstance()->recording(); }
    // The effect files played since the last clear.
    std::vector<std::string> effects() { return audio()->effectFiles(); }

    testing_support::TempDir dir;
    LogLines log;
};

}  // namespace state_test
