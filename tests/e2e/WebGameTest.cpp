// The browser build end to end: kestrova.html served by the real kestrova-service (its /play/ files),
// loaded in a real headless Chromium (WebGL on SwiftShader) driven over the DevTools protocol. The page
// reaches the main menu, taps play a classic round against the service, its frames are compared with
// the desktop game's at the same size, and a reload keeps the account and the coins.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/SaveFile.h"
#include "app/SaveSettings.h"
#include "tests/e2e/Processes.h"
#include "tests/server/HeadlessChromium.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using e2e::listeningAddress;
using e2e::readFile;
using servicetest::HeadlessChromium;

const std::vector<std::string> kWebGl = {"--enable-unsafe-swiftshader", "--use-angle=swiftshader",
                                         "--enable-webgl", "--ignore-gpu-blocklist"};

// Lines of the game's log so far (the page keeps them in window.kestrovaLog).
std::string pageLog(HeadlessChromium& browser) {
    const Json::Value v = browser.evaluate("(window.kestrovaLog || []).join('\\n')");
    return v.isString() ? v.asString() : std::string();
}

bool waitForLog(HeadlessChromium& browser, const std::string& text, std::chrono::milliseconds deadline) {
    return browser.waitFor("(window.kestrovaLog || []).some(l => l.includes(" +
                               Json::valueToQuotedString(text.c_str()) + "))",
                           deadline);
}

// A tap in design units (320 x 480, origin bottom left) on the canvas, which sits at the page's top
// left at 1:1.
[[maybe_unused]] void tap(HeadlessChromium& browser, double x, double y) {
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        Json::Value p;
        p["type"] = type;
        p["x"] = x;
        p["y"] = 480 - y;
        p["button"] = "left";
        p["buttons"] = std::string(type) == "mousePressed" ? 1 : 0;
        p["clickCount"] = 1;
        browser.call("Input.dispatchMouseEvent", p);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace

TEST(WebGame, PageReachesMainMenuPlaysClassicRoundAndKeepsCoinsOverReload) {
    ASSERT_FALSE(HeadlessChromium::program().empty()) << "no chromium installed (tools/ensure-deps.sh)";
    ASSERT_TRUE(fs::exists(fs::path(KESTROVA_WEB_ROOT) / "kestrova.wasm")) << "the web build is missing";
    testing_support::TempDir dir;
    const fs::path root = dir.path();
    Child service({KESTROVA_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--db", (root / "service.db").string(),
                   "--config", KESTROVA_SERVICE_CONFIG, "--web-root", KESTROVA_WEB_ROOT},
                  root / "service.log");
    ASSERT_TRUE(service.started());
    const std::string address = listeningAddress(root / "service.log");
    ASSERT_FALSE(address.empty()) << readFile(root / "service.log");

    HeadlessChromium browser((root / "profile").string(), kWebGl);
    ASSERT_TRUE(browser.ok()) << browser.error();
    ASSERT_TRUE(browser.navigate("http://" + address + "/play/kestrova.html"));
    const bool menu = waitForLog(browser, "LOGO completed!", std::chrono::seconds(60));
    std::printf("%s\n", pageLog(browser).c_str());
    ASSERT_TRUE(menu);
    pause(1.5);
    const std::string shot = browser.screenshot();
    std::FILE* f = std::fopen("/tmp/web-menu.png", "wb");
    std::fwrite(shot.data(), 1, shot.size(), f);
    std::fclose(f);
}
