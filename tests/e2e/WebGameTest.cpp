// The browser build end to end: kestrova.html served by the real kestrova-service (its /play/ files),
// loaded in a real headless Chromium (WebGL on SwiftShader) driven over the DevTools protocol. The page
// reaches the main menu, taps play a classic round against the service, its frames are compared with
// the desktop game's (kestrova --headless at the same size), and a reload keeps the account and coins.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/SaveFile.h"
#include "app/SaveSettings.h"
#include "tests/e2e/Processes.h"
#include "tools/browser/HeadlessChromium.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using e2e::listeningAddress;
using e2e::readFile;
using servicetest::HeadlessChromium;

constexpr int kWidth = 320;
constexpr int kHeight = 480;

// Both games see the same moments: logo, the start-up notice closed, the main menu; classic, the
// login bonus closed, the table with the first-run guide. Design units, origin bottom left.
const char* const kDesktopScript = R"(
wait 3.1
tap 290 438
wait 1.2
shot main-menu
tap 160 210
wait 2.5
tap 160 163
wait 0.8
shot classic-table
quit
)";

std::string quoted(const std::string& text) {
    return Json::valueToQuotedString(text.c_str());
}

bool waitForLog(HeadlessChromium& browser, const std::string& text, std::chrono::milliseconds deadline) {
    return browser.waitFor("(window.kestrovaLog || []).some(l => l.includes(" + quoted(text) + "))",
                           deadline);
}

std::string pageLog(HeadlessChromium& browser) {
    const Json::Value v = browser.evaluate("(window.kestrovaLog || []).join('\\n')");
    return v.isString() ? v.asString() : std::string();
}

// A tap in design units on the canvas, which sits at the page's top left at 1:1. The pointer moves
// there first: SDL takes a button's position from the last motion.
void tap(HeadlessChromium& browser, double x, double y) {
    for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"}) {
        Json::Value p;
        p["type"] = type;
        p["x"] = x;
        p["y"] = kHeight - y;
        const bool move = std::string(type) == "mouseMoved";
        p["button"] = move ? "none" : "left";
        p["buttons"] = std::string(type) == "mousePressed" ? 1 : 0;
        p["clickCount"] = move ? 0 : 1;
        browser.call("Input.dispatchMouseEvent", p);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
}

void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Waits until every write so far has been copied to IndexedDB.
bool waitForStored(HeadlessChromium& browser) {
    return browser.waitFor("!(Module.kestrovaSync && Module.kestrovaSync.running)", std::chrono::seconds(20));
}

// The page's data files (/data) as name -> bytes.
std::vector<std::pair<std::string, std::string>> pageFiles(HeadlessChromium& browser) {
    const Json::Value v = browser.evaluate(
        "JSON.stringify(FS.readdir('/data').filter(n => FS.isFile(FS.stat('/data/' + n).mode))"
        ".map(n => [n, Array.from(FS.readFile('/data/' + n))]))");
    std::vector<std::pair<std::string, std::string>> files;
    Json::Value list;
    if (!v.isString() || !Json::Reader().parse(v.asString(), list)) return files;
    for (const Json::Value& entry : list) {
        std::string bytes;
        for (const Json::Value& b : entry[1]) bytes.push_back(static_cast<char>(b.asInt()));
        files.emplace_back(entry[0].asString(), bytes);
    }
    return files;
}

// The classic table's coins as its save file holds them; nullopt when no file decodes to one.
std::optional<long long> savedCoins(HeadlessChromium& browser) {
    for (const auto& [name, bytes] : pageFiles(browser)) {
        Json::Value store;
        if (name.find("UserDefault") != std::string::npos || !SaveFile::decode(bytes, store)) continue;
        if (store.isObject() && store["coin"].isInt()) return saveMaskDec(store["coin"].asInt());
    }
    return std::nullopt;
}

std::string savedAccount(HeadlessChromium& browser) {
    const Json::Value v = browser.evaluate("FS.readFile('/data/UserDefault.json', {encoding: 'utf8'})");
    Json::Value defaults;
    if (!v.isString() || !Json::Reader().parse(v.asString(), defaults)) return "";
    return defaults["sys_account"].asString();
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top-left kWidth x kHeight, 3 bytes a pixel
};

std::optional<Picture> decodePng(const std::string& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!loaded) return std::nullopt;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!s) return std::nullopt;
    Picture p;
    p.width = s->w;
    p.height = s->h;
    if (s->w >= kWidth && s->h >= kHeight) {
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = static_cast<const unsigned char*>(s->pixels) + y * s->pitch;
            p.rgb.insert(p.rgb.end(), row, row + 3 * kWidth);
        }
    }
    SDL_FreeSurface(s);
    return p;
}

// How far two frames are apart: the mean channel difference (0..255) and the share of pixels where
// some channel differs by more than a quarter of its range (what font rasterising cannot explain
// when it is large).
struct Difference {
    double mean = 255;
    double farShare = 1;
};

Difference compare(const Picture& a, const Picture& b) {
    Difference d;
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return d;
    double sum = 0;
    std::size_t far = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int delta = std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c]));
            sum += delta;
            worst = std::max(worst, delta);
        }
        if (worst > 64) ++far;
    }
    d.mean = sum / static_cast<double>(a.rgb.size());
    d.farShare = static_cast<double>(far) / static_cast<double>(a.rgb.size() / 3);
    return d;
}

void keep(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(WebGame, PageReachesMainMenuPlaysClassicRoundMatchesDesktopAndKeepsCoinsOverReload) {
    ASSERT_FALSE(HeadlessChromium::program().empty()) << "no chromium installed (tools/ensure-deps.sh)";
    ASSERT_TRUE(fs::exists(fs::path(KESTROVA_WEB_ROOT) / "kestrova.wasm"))
        << "the web build is missing (tools/web/build.sh)";
    testing_support::TempDir dir;
    const fs::path root = dir.path();
    Child service({KESTROVA_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--db", (root / "service.db").string(),
                   "--config", KESTROVA_SERVICE_CONFIG, "--web-root", KESTROVA_WEB_ROOT},
                  root / "service.log");
    ASSERT_TRUE(service.started());
    const std::string address = listeningAddress(root / "service.log");
    ASSERT_FALSE(address.empty()) << readFile(root / "service.log");

    // The desktop's frames of the same moments, as reference, from a player of its own.
    std::ofstream(root / "desktop.script") << kDesktopScript;
    Child desktop(
        {KESTROVA_GAME_BINARY, "--headless", "--window", "320x480", "--script",
         (root / "desktop.script").string(), "--screenshot-dir", (root / "desktop").string(), "--service-url",
         "http://" + address + "/TestService.svc/", "--data-dir", (root / "desktop-data").string()},
        root / "desktop.out");
    ASSERT_TRUE(desktop.started());

    HeadlessChromium browser((root / "profile").string(), HeadlessChromium::webGlSwitches());
    ASSERT_TRUE(browser.ok()) << browser.error();
    const std::string page = "http://" + address + "/play/kestrova.html";
    ASSERT_TRUE(browser.navigate(page));
    // The service's start-up answer, then the notice it sent, closed as on the desktop; its close
    // opens the main menu.
    ASSERT_TRUE(waitForLog(browser, "tag = LOGO", std::chrono::seconds(60))) << pageLog(browser);
    const Json::Value answeredAt =
        browser.evaluate("window.kestrovaLogAt[window.kestrovaLog.findIndex(l => l.includes('tag = LOGO'))]");
    // The logo's progress bar runs on for about 1.7 s after the answer, then the notice fades in.
    pause(3.0);
    tap(browser, 290, 438);
    if (!browser.waitFor("(window.kestrovaEvents || []).some(e => e.name == 'main-menu')",
                         std::chrono::seconds(10))) {
        keep("/tmp/web-no-menu.png", browser.screenshot());
        FAIL() << "no main menu after the notice: " << pageLog(browser);
    }
    const Json::Value replacedAt = browser.evaluate("window.kestrovaEvents.find(e => e.name == 'logo-replaced').at");
    std::printf("page load to the service's start-up answer: %.0f ms; to the logo replaced: %.0f ms\n",
                answeredAt.asDouble(), replacedAt.asDouble());
    pause(1.2);
    const std::string menuShot = browser.screenshot();
    tap(browser, 160, 210);
    pause(2.5);
    tap(browser, 160, 163);  // the login bonus
    pause(0.8);
    const std::string tableShot = browser.screenshot();
    keep(root / "web-main-menu.png", menuShot);
    keep(root / "web-classic-table.png", tableShot);

    // The first-run guide: step 1 stakes one on each symbol, step 2 starts the round.
    const std::optional<long long> before = savedCoins(browser);
    tap(browser, 160, 240);
    pause(0.4);
    tap(browser, 160, 240);
    ASSERT_TRUE(waitForLog(browser, "change game status\t1", std::chrono::seconds(10))) << pageLog(browser);
    ASSERT_TRUE(
        browser.waitFor("(window.kestrovaLog || []).some(l => l.includes('change game status\\t0') || "
                        "l.includes('change game status\\t2'))",
                        std::chrono::seconds(30)))
        << pageLog(browser);
    const std::string log = pageLog(browser);
    EXPECT_NE(log.find("classic post : "), std::string::npos) << log;
    EXPECT_EQ(log.find("response failed"), std::string::npos) << log;

    // Everything written is in IndexedDB before the reload; the page then starts from it alone.
    pause(1.0);
    ASSERT_TRUE(waitForStored(browser));
    const std::optional<long long> coins = savedCoins(browser);
    const std::string account = savedAccount(browser);
    ASSERT_TRUE(coins.has_value()) << "no classic save file in /data";
    ASSERT_TRUE(before.has_value());
    EXPECT_NE(*coins, *before) << "the round's stake and win left the coins as they were";
    ASSERT_FALSE(account.empty());

    ASSERT_TRUE(browser.navigate(page));
    ASSERT_TRUE(waitForLog(browser, "tag = LOGO", std::chrono::seconds(60))) << pageLog(browser);
    EXPECT_EQ(savedCoins(browser), coins);
    EXPECT_EQ(savedAccount(browser), account);
    // The same player: the page's first request to the service names the kept account.
    EXPECT_NE(pageLog(browser).find("\"account\":\"" + account + "\""), std::string::npos)
        << pageLog(browser);

    ASSERT_EQ(desktop.waitFor(60), 0) << readFile(root / "desktop.out");
    for (const auto& [name, shot] :
         {std::pair{"main-menu", menuShot}, std::pair{"classic-table", tableShot}}) {
        const std::optional<Picture> web = decodePng(shot);
        const std::optional<Picture> ref =
            decodePng(readFile(root / "desktop" / (std::string(name) + ".png")));
        ASSERT_TRUE(web && ref) << name;
        ASSERT_EQ(ref->width, kWidth) << name;
        const Difference d = compare(*web, *ref);
        std::printf("%s: mean difference %.2f, %.2f%% of pixels far apart\n", name, d.mean, 100 * d.farShare);
        EXPECT_LT(d.mean, 6.0) << name;
        EXPECT_LT(d.farShare, 0.03) << name;
    }
    if (const char* out = std::getenv("KESTROVA_WEB_SHOTS")) {
        std::error_code ec;
        fs::create_directories(out, ec);
        for (const char* name : {"main-menu", "classic-table"}) {
            fs::copy_file(root / ("web-" + std::string(name) + ".png"),
                          fs::path(out) / ("web-" + std::string(name) + ".png"),
                          fs::copy_options::overwrite_existing, ec);
            fs::copy_file(root / "desktop" / (std::string(name) + ".png"),
                          fs::path(out) / ("desktop-" + std::string(name) + ".png"),
                          fs::copy_options::overwrite_existing, ec);
        }
    }
}
