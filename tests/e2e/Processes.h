// The game and its service as child processes of an end-to-end test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "YYYY-MM-DD HH:MM:SS" in the service's zone, `seconds` from now.
inline std::string serviceTime(int utcOffsetMinutes, int seconds) {
    const std::time_t t = std::time(nullptr) + utcOffsetMinutes * 60 + seconds;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// The shipped config with only its fixed matches, running from an hour ago until tomorrow, written
// to `path`; null (nothing written) when the shipped config does not parse.
inline Json::Value writeFixedMatchConfig(const fs::path& shipped, const fs::path& path) {
    Json::Value config;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::istringstream in(readFile(shipped));
    if (!Json::parseFromStream(reader, in, &config, &errors)) return Json::Value();
    const int offset = config.get("utc_offset_minutes", 0).asInt();
    Json::Value matches(Json::arrayValue);
    for (Json::Value m : config["matches"]) {
        if (m["schedule"].asString() != "fixed") continue;
        m["start"] = serviceTime(offset, -3600);
        m["end"] = serviceTime(offset, 86400);
        matches.append(m);
    }
    config["matches"] = matches;
    std::ofstream(path) << Json::writeString(Json::StreamWriterBuilder(), config);
    return config;
}

// A child process with stdout and stderr sent to a file, started in `cwd` when one is given; stopped
// (SIGTERM) when destroyed.
class Child {
public:
    Child(const std::vector<std::string>& args, const fs::path& output, const fs::path& cwd = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            wait();
        }
    }
    bool started() const { return pid_ > 0; }
    // The exit status (or 128 + signal).
    int wait() {
        if (exited_) return status_;
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_) record(status);
        return status_;
    }
    // The exit status, or -1 when it did not end within `seconds` (it is then killed).
    int waitFor(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!ended()) {
            if (std::chrono::steady_clock::now() > deadline) {
                killNow();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return status_;
    }
    // True once the process has ended (its status is then kept for wait()).
    bool ended() {
        if (exited_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) record(status);
        return exited_;
    }
    void stop() {
        if (pid_ > 0 && !exited_) ::kill(pid_, SIGTERM);
        wait();
    }
    // As a power cut or a killed app: no handler runs.
    void killNow() {
        if (pid_ > 0 && !exited_) ::kill(pid_, SIGKILL);
        wait();
    }

private:
    void record(int status) {
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

// The address a service printed in its "listening on" line; empty after ~10 s without one.
inline std::string listeningAddress(const fs::path& log) {
    for (int i = 0; i < 200; ++i) {
        const std::string text = readFile(log);
        const auto at = text.find("listening on ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            return text.substr(at + 13, text.find('\n', at) - at - 13);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

}  // namespace e2e
