/*
 * Starts Chromium as a child process joined by two pipes and turns method calls into DevTools
 * commands. The constructor forks, opens a page and attaches to it; the session id it gets back
 * marks the object as usable and is added to each page command. Everything goes through send,
 * which writes one message and blocks until the answer with the same id arrives or the deadline
 * passes. Bytes read beyond that answer stay in pending_ for the next command. The id counter,
 * this buffer and the error text are shared without a lock, so one thread at a time may use an
 * object.
 */
#include "tools/browser/HeadlessChromium.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace servicetest {

namespace {

// An empty indentation makes JsonCpp write everything on one line. Control characters inside
// strings come out escaped, so the text holds no raw NUL that could be taken for the end of a
// message.
std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return Json::writeString(w, v);
}

bool parse(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    return r->parse(text.data(), text.data() + text.size(), &out, &errors);
}

}  // namespace

// The first path that this process may execute wins, so the order of the list is the order of
// preference.
std::string HeadlessChromium::program() {
    for (const char* p : {"/usr/lib/chromium/chromium", "/usr/bin/chromium-browser"})
        if (access(p, X_OK) == 0) return p;
    return std::string();
}

// Meant for the constructor's extraArgs: they land behind its own switches, so --headless=new here
// follows the plain --headless there.
std::vector<std::string> HeadlessChromium::webGlSwitches() {
    return {"--enable-unsafe-swiftshader",
            "--use-angle=swiftshader",
            "--ignore-gpu-blocklist",
            "--disable-renderer-backgrounding",
            "--disable-background-timer-throttling",
            "--disable-backgrounding-occluded-windows",
            "--headless=new"};
}

// Each early return leaves sessionId_ empty, which is what ok() tests. pid_ and the descriptors
// keep their -1 until they are really set, so the destructor knows what there is to clean up.
HeadlessChromium::HeadlessChromium(const std::string& profileDir, const std::vector<std::string>& extraArgs) {
    const std::string exe = program();
    if (exe.empty()) {
        error_ = "no chromium installed";
        return;
    }
    int in[2], out[2];  // in: we write, the browser reads on fd 3; out: it writes on fd 4
    if (pipe(in) != 0 || pipe(out) != 0) {
        error_ = "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // Makes the child the leader of a new process group, so that the destructor can signal the
        // browser and its helpers together through -pid_.
        setpgid(0, 0);
        // Above 4 first, so that moving them to 3 and 4 cannot close one another.
        const int r = fcntl(in[0], F_DUPFD, 10), w = fcntl(out[1], F_DUPFD, 10);
        dup2(r, 3);
        dup2(w, 4);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        // Drops the temporary copies from 10 up and the inherited ends of both pipes. If the
        // browser kept the write end of its own command pipe, it would never see end of file when
        // this process closes its side.
        for (int fd = 5; fd < 1024; ++fd) close(fd);
        std::vector<std::string> args = {exe,
                                         "--headless",
                                         "--no-sandbox",  // the tests may run as root in a container
                                         "--disable-gpu",
                                         "--no-first-run",
                                         "--no-default-browser-check",
                                         "--disable-extensions",
                                         "--remote-debugging-pipe",
                                         "--window-size=1280,900",
                                         "--lang=zh-CN",
                                         "--user-data-dir=" + profileDir};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        args.push_back("about:blank");
        // These pointers lead into the strings of args, so args must not change between here and
        // execv.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit leaves without running the parent's exit handlers
        // or flushing its copied stdio buffers a second time.
        _exit(127);
    }
    // The parent gives up the child's ends. While it still held the write end of the answer pipe,
    // read in send could not report end of file after the browser's death.
    close(in[0]);
    close(out[1]);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    if (pid_ < 0) {
        error_ = "fork failed";
        return;
    }
    Json::Value params;
    params["url"] = "about:blank";
    // Sent to the browser itself, as there is no session yet. The answer comes only after the
    // browser has started, so this deadline covers the start too.
    const Json::Value target = send("Target.createTarget", params, false, std::chrono::seconds(60));
    if (!target.isObject() || !target.isMember("targetId")) return;
    Json::Value attach;
    attach["targetId"] = target["targetId"];
    // Flat sessions let a page command carry its sessionId at the top level of the message, which
    // is how send writes it.
    attach["flatten"] = true;
    const Json::Value session = send("Target.attachToTarget", attach, false, std::chrono::seconds(30));
    if (!session.isObject() || !session.isMember("sessionId")) return;
    sessionId_ = session["sessionId"].asString();
    call("Page.enable");
}

HeadlessChromium::~HeadlessChromium() {
    if (pid_ > 0) {
        if (toBrowser_ >= 0)
            send("Browser.close", Json::Value(Json::objectValue), false, std::chrono::seconds(5));
        int status = 0;
        // waitpid with WNOHANG returns 0 while the browser is still running, so this waits for at
        // most 50 steps of 100 ms, about five seconds, and stops early once it has exited.
        for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(-pid_, SIGKILL);  // its own group: the renderers and helpers with it
        // Collects the browser if the loop gave up on it. If the loop already did so, the call
        // fails and the result is ignored.
        waitpid(pid_, &status, 0);
    }
    if (toBrowser_ >= 0) close(toBrowser_);
    if (fromBrowser_ >= 0) close(fromBrowser_);
}

Json::Value HeadlessChromium::send(const std::string& method, const Json::Value& params, bool onPage,
                                   std::chrono::milliseconds deadline) {
    const int id = nextId_++;
    Json::Value msg;
    msg["id"] = id;
    msg["method"] = method;
    msg["params"] = params;
    if (onPage) msg["sessionId"] = sessionId_;
    std::string text = compact(msg);
    text.push_back('\0');
    // A pipe may accept only part of a long message, so writing goes on from the first byte not
    // yet taken.
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(toBrowser_, text.data() + done, text.size() - done);
        if (n <= 0) {
            error_ = "the browser is gone (" + method + ")";
            return Json::Value();
        }
        done += static_cast<size_t>(n);
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        size_t nul;
        // Messages already buffered are examined before any waiting, since one read may have
        // brought several.
        while ((nul = pending_.find('\0')) != std::string::npos) {
            Json::Value answer;
            const bool parsed = parse(pending_.substr(0, nul), answer);
            pending_.erase(0, nul + 1);
            // Command 8 may meet the late answer to command 7, which had run out of time; its id
            // differs and it is dropped. Events have no id and are dropped as well, so nothing can
            // be learned from them later.
            if (!parsed || !answer.isMember("id") || answer["id"].asInt() != id)
                continue;  // events, other answers
            if (answer.isMember("error")) {
                error_ = method + ": " + compact(answer["error"]);
                return Json::Value();
            }
            return answer["result"];
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error_ = method + ": no answer before the deadline";
            return Json::Value();
        }
        pollfd p{fromBrowser_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the clock decides whether
        // time is up.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[65536];
        const ssize_t n = read(fromBrowser_, buf, sizeof buf);
        if (n <= 0) {
            error_ = "the browser is gone (" + method + ")";
            return Json::Value();
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
}

Json::Value HeadlessChromium::call(const std::string& method, const Json::Value& params,
                                   std::chrono::milliseconds deadline) {
    return send(method, params, true, deadline);
}

// Null can also mean that the script gave undefined or that the call failed. A script that throws
// leaves error_ as it was. Promises are not awaited, so a script has to return a finished value.
Json::Value HeadlessChromium::evaluate(const std::string& script) {
    Json::Value params;
    params["expression"] = script;
    params["returnByValue"] = true;
    const Json::Value r = call("Runtime.evaluate", params);
    if (!r.isObject() || r.isMember("exceptionDetails")) return Json::Value();
    return r["result"]["value"];
}

bool HeadlessChromium::waitFor(const std::string& script, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        const Json::Value v = evaluate(script);
        // Only a real boolean true ends the wait; 1 or a non-empty string counts as not yet. A
        // script that throws gives null and is simply tried again.
        if (v.isBool() && v.asBool()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    error_ = "waited in vain for: " + script;
    return false;
}

// True means the navigation was accepted, not that the page has finished loading; waitFor can wait
// for a condition in the new page.
bool HeadlessChromium::navigate(const std::string& url) {
    Json::Value params;
    params["url"] = url;
    const Json::Value r = call("Page.navigate", params);
    return r.isObject() && !r.isMember("errorText");
}

std::string HeadlessChromium::screenshot() {
    // The whole page: the viewport stretched to the document's height for the shot.
    const Json::Value height = evaluate("Math.max(900, document.documentElement.scrollHeight)");
    Json::Value metrics;
    metrics["width"] = 1280;
    // The script sets the lower limit of 900 and this line the upper one: a document 12000 pixels
    // high is cut at 8000. Without a numeric answer the height is 900.
    metrics["height"] = height.isNumeric() ? std::min(height.asInt(), 8000) : 900;
    metrics["deviceScaleFactor"] = 1;
    metrics["mobile"] = false;
    call("Emulation.setDeviceMetricsOverride", metrics);
    Json::Value params;
    params["format"] = "png";
    const Json::Value r = call("Page.captureScreenshot", params);
    // Runs before the result is checked, so the normal viewport comes back after a failed shot
    // too.
    call("Emulation.clearDeviceMetricsOverride");
    if (!r.isObject() || !r["data"].isString()) return std::string();
    // Base64 to bytes.
    const std::string in = r["data"].asString();
    std::string out;
    // bits is the number of collected bits minus 8, so a byte is ready once it reaches 0. For
    // "TWFu", T (19) gives -2 and W (22) gives 4; 19 * 64 + 22 = 1238, shifted right by 4, is 77,
    // the letter M. Padding and line breaks are skipped, and bits left over at the end are never
    // written.
    int val = 0, bits = -8;
    for (unsigned char c : in) {
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else
            continue;
        val = (val << 6) | d;
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((val >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

}  // namespace servicetest
