// kestrova-service --listen HOST:PORT --db FILE --config FILE [--threads N] [--clock-offset SECONDS]
// Prints "listening on HOST:PORT" once it accepts connections; SIGTERM or SIGINT stop it cleanly.
#include "server/config/ServiceConfig.h"
#include "server/game/Clock.h"
#include "server/game/GameService.h"
#include "server/http/HttpService.h"
#include "server/store/SqliteStore.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

int usage(const char* why) {
    std::fprintf(stderr,
                 "kestrova-service: %s\n"
                 "usage: kestrova-service --listen HOST:PORT --db FILE --config FILE [--threads N] "
                 "[--clock-offset SECONDS]\n",
                 why);
    return 2;
}

bool toInt(const std::string& s, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && errno == 0 && *end == '\0' && out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
    std::string listen, db, configPath;
    long long threads = 32, clockOffset = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage(("missing value after " + arg).c_str());
        const std::string value = argv[++i];
        if (arg == "--listen") listen = value;
        else if (arg == "--db") db = value;
        else if (arg == "--config") configPath = value;
        else if (arg == "--threads") {
            if (!toInt(value, 1, 1024, threads)) return usage("--threads takes 1 to 1024");
        } else if (arg == "--clock-offset") {
            if (!toInt(value, -(1LL << 40), 1LL << 40, clockOffset)) return usage("--clock-offset takes seconds");
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    if (listen.empty() || db.empty() || configPath.empty()) return usage("--listen, --db and --config are needed");
    const size_t colon = listen.rfind(':');
    long long port = 0;
    if (colon == std::string::npos || !toInt(listen.substr(colon + 1), 0, 65535, port))
        return usage("--listen takes HOST:PORT");
    const std::string host = listen.substr(0, colon);

    // Signals are taken by one thread with sigwait; every other thread inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        const service::ServiceConfig config = service::ServiceConfig::fromFile(configPath);
        service::SqliteStore store(db);
        service::SystemClock clock(clockOffset);
        service::GameService game(config, store, clock);
        service::HttpOptions options;
        options.threads = static_cast<size_t>(threads);
        service::HttpService http(game, options);

        const int bound = http.bind(host, static_cast<int>(port));
        if (bound < 0) {
            std::fprintf(stderr, "kestrova-service: cannot listen on %s\n", listen.c_str());
            return 1;
        }
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            http.stop();
        });
        std::printf("listening on %s:%d\n", host.c_str(), bound);
        std::fflush(stdout);
        const bool ok = http.run();
        // Wake the waiter if the server ended on its own; a pending signal is also fine.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        std::fprintf(stderr, "kestrova-service: stopped\n");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova-service: %s\n", e.what());
        return 2;
    }
}
