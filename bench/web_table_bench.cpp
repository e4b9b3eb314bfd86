// Frame time of the classic play table with a round running and a 249-coin shower falling, in the
// browser build against the desktop build, in one run: first the desktop's frames (SDL's software
// renderer in a 640 x 960 offscreen window, as `kestrova --headless` draws), then the same table in
// kestrova-bench.html at 640 x 960 in headless Chromium (WebGL on SwiftShader), served by the real
// service. Both time whole Director frames with the pixels drawn (the page waits for its GL work),
// after 60 frames of warm-up, 600 frames each. Prints both, the coins falling per frame (the same on
// both, or the two did not measure the same thing) and the ratio browser / desktop.
//   build/release/bench/web_table_bench     (after tools/web/build.sh)
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fcntl.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/DrawnFrame.h"
#include "bench/ShowerTable.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "tools/browser/HeadlessChromium.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWarmUp = 60;
constexpr int kFrames = 600;

struct Figures {
    double msPerFrame = 0, p99 = 0, coins = 0, drawn = 0;
};

bool desktop(Figures& out, const fs::path& dir) {
    engine::Director& director = engine::Director::getInstance();
    director.reset();
    engine::SdlPlatform* sdl = bench::installHeadlessPlatform(director, 640, 960);
    if (!sdl) return false;
    director.setDesignResolutionSize(320, 480);
    const char* assets = std::getenv("KESTROVA_ASSETS");
    bench::ShowerTable table;
    std::string why;
    if (!table.open(assets ? assets : KESTROVA_ASSET_DIR, dir.string() + "/", &why)) {
        std::fprintf(stderr, "desktop: %s\n", why.c_str());
        return false;
    }
    std::vector<double> frames;
    double coins = 0;
    for (int i = 0; i < kWarmUp + kFrames; ++i) {
        const int falling = table.prepareFrame(true);
        const auto start = std::chrono::steady_clock::now();
        director.mainLoop(1.0f / 60);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i < kWarmUp) continue;
        frames.push_back(ms);
        coins += falling;
    }
    out.drawn = bench::lookAtLastFrame(*sdl).drawnFraction;
    double sum = 0;
    for (double f : frames) sum += f;
    std::sort(frames.begin(), frames.end());
    out.msPerFrame = sum / kFrames;
    out.p99 = frames[frames.size() * 99 / 100];
    out.coins = coins / kFrames;
    table.close();
    director.reset();
    return true;
}

// The share of the canvas that is not black, from a screenshot: the page shows its 640 x 960 drawing
// buffer in the top left 320 x 480 CSS pixels.
double drawnShare(const std::string& png) {
    SDL_RWops* rw = SDL_RWFromConstMem(png.data(), static_cast<int>(png.size()));
    SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!loaded) return 0;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!s) return 0;
    std::size_t lit = 0, all = 0;
    for (int y = 0; y < std::min(480, s->h); y += 2)
        for (int x = 0; x < std::min(320, s->w); x += 2) {
            const auto* p = static_cast<const unsigned char*>(s->pixels) + y * s->pitch + 3 * x;
            lit += (p[0] | p[1] | p[2]) > 16;
            ++all;
        }
    SDL_FreeSurface(s);
    return all ? static_cast<double>(lit) / static_cast<double>(all) : 0;
}

// The service on a free loopback port, serving the page, for as long as this lives.
class Service {
public:
    explicit Service(const fs::path& dir) : log_(dir / "service.log") {
        const std::string db = (dir / "service.db").string(), log = log_.string();
        std::vector<std::string> args = {
            KESTROVA_SERVICE_BINARY, "--listen",   "127.0.0.1:0",    "--db", db, "--config",
            KESTROVA_SERVICE_CONFIG, "--web-root", KESTROVA_WEB_ROOT};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Service() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // HOST:PORT from its "listening on" line; "" when it gave none within 10 s.
    std::string address() const {
        for (int i = 0; pid_ > 0 && i < 200; ++i) {
            std::stringstream text;
            text << std::ifstream(log_).rdbuf();
            const std::string s = text.str();
            const auto at = s.find("listening on ");
            if (at != std::string::npos && s.find('\n', at) != std::string::npos)
                return s.substr(at + 13, s.find('\n', at) - at - 13);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
};

bool browser(Figures& out, const fs::path& dir) {
    using servicetest::HeadlessChromium;
    if (!fs::exists(fs::path(KESTROVA_WEB_ROOT) / "kestrova-bench.wasm")) {
        std::fprintf(stderr, "browser: no %s/kestrova-bench.wasm (tools/web/build.sh)\n", KESTROVA_WEB_ROOT);
        return false;
    }
    Service service(dir);
    const std::string address = service.address();
    if (address.empty()) return false;
    HeadlessChromium page((dir / "profile").string(), HeadlessChromium::webGlSwitches());
    if (!page.ok() || !page.navigate("http://" + address + "/play/kestrova-bench.html")) return false;
    if (!page.waitFor("(window.kestrovaEvents || []).some(e => e.name.startsWith('bench'))",
                      std::chrono::seconds(120)))
        return false;
    const Json::Value r =
        page.evaluate("JSON.stringify(window.kestrovaEvents.find(e => e.name.startsWith('bench')))");
    Json::Value result;
    if (!r.isString() || !Json::Reader().parse(r.asString(), result) || result["name"] != "bench") {
        std::fprintf(stderr, "browser: %s\n", r.isString() ? r.asString().c_str() : "no result");
        return false;
    }
    out.msPerFrame = result["msPerFrame"].asDouble();
    out.p99 = result["p99"].asDouble();
    out.coins = result["coins"].asDouble();
    out.drawn = drawnShare(page.screenshot());
    return true;
}

}  // namespace

int main() {
    engine::Log::setEcho(false);
    std::string pattern = (fs::temp_directory_path() / "kestrova-web-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path dir = pattern;
    Figures d, b;
    const bool ok = desktop(d, dir) && browser(b, dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ok) {
        std::fprintf(stderr, "the bench could not run both builds\n");
        return 1;
    }
    std::printf("table with a 249-coin shower, 640 x 960, %d frames each\n", kFrames);
    std::printf("  desktop (SDL software): %.3f ms/frame, p99 %.3f ms, %.1f coins falling, %.0f%% drawn\n",
                d.msPerFrame, d.p99, d.coins, 100 * d.drawn);
    std::printf(
        "  browser (WebGL, SwiftShader): %.3f ms/frame, p99 %.3f ms, %.1f coins falling, %.0f%% drawn\n",
        b.msPerFrame, b.p99, b.coins, 100 * b.drawn);
    std::printf("  ratio browser / desktop: %.2f (mean), %.2f (p99)\n", b.msPerFrame / d.msPerFrame,
                b.p99 / d.p99);
    // Measured what the name says: both drew the table and kept a shower of about 249 coins falling.
    if (d.drawn < 0.75 || b.drawn < 0.75 || d.coins < 100 || b.coins < 100) {
        std::fprintf(stderr, "one of the two did not draw the table with its shower\n");
        return 1;
    }
    return 0;
}
