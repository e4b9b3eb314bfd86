// kestrova-bench.html: the play table with a round running and a 249-coin shower, frame after frame in
// the page, at the window size of the desktop's table bench (640 x 960). Each timed frame is a whole
// Director frame and the GL work it queued (glFinish), so the figure is pixels drawn, not commands
// sent. The result goes to window.kestrovaEvents as {name: "bench", ...}.
#include <GLES2/gl2.h>
#include <emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/ShowerTable.h"
#include "engine/backend/web/WebSession.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

namespace {

constexpr int kWarmUp = 60;
constexpr int kFrames = 600;

bench::ShowerTable g_table;
std::vector<double> g_frames;
double g_coins = 0;
int g_seen = 0;

// JavaScript, as the page runs it:
// clang-format off
EM_JS(void, kestrova_bench_done, (double mean, double p99, double coins, int frames), {
    (window.kestrovaEvents = window.kestrovaEvents || []).push({
        name : 'bench',
        at : performance.now(),
        msPerFrame : mean,
        p99 : p99,
        coins : coins,
        frames : frames
    });
});
// clang-format on

// JavaScript, as the page runs it:
// clang-format off
EM_JS(void, kestrova_bench_failed, (const char* why), {
    (window.kestrovaEvents = window.kestrovaEvents || [])
        .push({name : 'bench-failed', why : UTF8ToString(why)});
});
// clang-format on

void frame() {
    engine::Director& director = engine::Director::getInstance();
    const int coins = g_table.prepareFrame(true);
    const double start = emscripten_get_now();
    director.mainLoop(1.0f / 60);
    glFinish();
    const double ms = emscripten_get_now() - start;
    if (++g_seen <= kWarmUp) return;
    g_frames.push_back(ms);
    g_coins += coins;
    if (static_cast<int>(g_frames.size()) < kFrames) return;
    emscripten_cancel_main_loop();
    double sum = 0;
    for (double f : g_frames) sum += f;
    std::vector<double> sorted = g_frames;
    std::sort(sorted.begin(), sorted.end());
    const double n = static_cast<double>(g_frames.size());
    kestrova_bench_done(sum / n, sorted[sorted.size() * 99 / 100], g_coins / n, kFrames);
    g_table.close();
}

}  // namespace

int main() {
    engine::Log::setEcho(false);
    engine::Director& director = engine::Director::getInstance();
    if (!engine::WebSession::installPlatform(director, 640, 960)) {
        kestrova_bench_failed("no canvas");
        return 0;
    }
    director.setDesignResolutionSize(320, 480);
    std::string why;
    if (!g_table.open("/assets", "/tmp/", &why)) {
        kestrova_bench_failed(why.c_str());
        return 0;
    }
    emscripten_set_main_loop(frame, 0, 0);
    emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
    return 0;
}
