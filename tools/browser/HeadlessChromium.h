// A real headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe:
// NUL-separated JSON on fds 3 and 4), with one page attached: navigate, run script in it, wait for
// a condition, take a screenshot. In its own process group with a fresh profile, ended with it.
#pragma once

#include <json/json.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace servicetest {

class HeadlessChromium {
public:
    // The browser's program: /usr/lib/chromium/chromium (Debian), else "" when none is installed.
    static std::string program();

    // What a page drawing with WebGL needs without a GPU (SwiftShader, which Chromium only allows when
    // asked), with animation frames at the display's rate though no window is ever shown.
    static std::vector<std::string> webGlSwitches();

    // extraArgs go on the browser's command line after ours (a later switch wins).
    explicit HeadlessChromium(const std::string& profileDir, const std::vector<std::string>& extraArgs = {});
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // Started, with a page attached; error() says why not.
    bool ok() const { return !sessionId_.empty(); }
    const std::string& error() const { return error_; }

    // A command to the page; its "result", or null (error() set) on an error answer or the deadline.
    Json::Value call(const std::string& method, const Json::Value& params = Json::Value(Json::objectValue),
                     std::chrono::milliseconds deadline = std::chrono::seconds(30));
    // The script's value (returned by value); null when it threw.
    Json::Value evaluate(const std::string& script);
    // Polls the script until it is true; false at the deadline.
    bool waitFor(const std::string& script, std::chrono::milliseconds deadline = std::chrono::seconds(30));
    bool navigate(const std::string& url);
    // The page as PNG bytes; "" when it could not be taken.
    std::string screenshot();

private:
    Json::Value send(const std::string& method, const Json::Value& params, bool onPage,
                     std::chrono::milliseconds deadline);

    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::string pending_;
    int nextId_ = 1;
    std::string sessionId_;
    std::string error_;
};

}  // namespace servicetest
