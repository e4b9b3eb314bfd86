// kestrova-service --listen HOST:PORT --db FILE|postgresql://... --config FILE [--threads N]
//                  [--db-pool N] [--clock-offset SECONDS] [--max-connections N] [--max-per-address N]
//                  [--new-accounts-per-hour N] [--sync full|normal]
//                  [--console-listen [HOST:]PORT] [--log FILE] [--log-level error|warn|info]
//                  [--web-root DIR]   (the browser build's page, at /play/kestrova.html)
// kestrova-service --check-config FILE
// kestrova-service --backup FILE --db FILE    (while the service runs) / --restore FILE --db FILE
// kestrova-service --add-operator NAME --db FILE   (the password is the first line of stdin)
// kestrova-service --remove-operator NAME --db FILE
// The operator console is served only when --console-listen is given; a bare port is on loopback.
// Prints "listening on HOST:PORT" once it accepts connections; SIGTERM or SIGINT stop accepting, let
// requests in flight finish for up to 5 s and exit; SIGHUP opens the log file again (after logrotate).
// /metrics is on the console's listener only; /ready on both.
// A mode whose odds model pays back outside its RTP band refuses start-up (docs/service.md).
#include "server/config/RtpBands.h"
#include "server/config/ServiceConfig.h"
#include "server/console/Console.h"
#include "server/console/Operators.h"
#include "server/game/Clock.h"
#include "server/game/GameService.h"
#include "server/http/HttpService.h"
#include "server/ops/Backup.h"
#include "server/ops/Log.h"
#include "server/ops/OpsPages.h"
#include "server/store/OpenStore.h"
#include "server/store/PgStore.h"

#include <pthread.h>
#include <sys/resource.h>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: kestrova-service --listen HOST:PORT --db FILE|postgresql://... --config FILE "
    "[--threads N] [--db-pool N] [--clock-offset SECONDS]\n"
    "                        [--max-connections N] [--max-per-address N] [--new-accounts-per-hour N]\n"
    "                        [--sync full|normal]\n"
    "                        [--console-listen [HOST:]PORT] [--log FILE] [--log-level error|warn|info]\n"
    "                        [--web-root DIR]\n"
    "       kestrova-service --check-config FILE\n"
    "       kestrova-service --backup FILE --db FILE | --restore FILE --db FILE\n"
    "       kestrova-service --add-operator NAME --db FILE  (password on stdin)\n"
    "       kestrova-service --remove-operator NAME --db FILE\n";

int usage(const char* why) {
    std::fprintf(stderr, "kestrova-service: %s\n%s", why, kUsage);
    return 2;
}

bool toInt(const std::string& s, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && errno == 0 && *end == '\0' && out >= lo && out <= hi;
}

// Every banded mode's model simulated; false (each reason printed) when one is outside or cannot be run.
bool bandsHold(const service::ServiceConfig& config, int64_t rounds, const std::string& cacheDir,
               FILE* report) {
    std::vector<service::RtpCheck> checks;
    std::string error;
    if (!service::checkRtpBands(config, rounds, cacheDir, checks, error)) {
        std::fprintf(stderr, "kestrova-service: %s\n", error.c_str());
        return false;
    }
    bool ok = true;
    for (const service::RtpCheck& check : checks) {
        if (!check.inside()) {
            std::fprintf(stderr, "kestrova-service: refused: %s\n", check.describe().c_str());
            ok = false;
        } else if (report) {
            std::fprintf(report, "%s\n", check.describe().c_str());
        }
    }
    for (const auto& [mode, model] : config.odds)
        if (report && !config.rtpBands.count(mode))
            std::fprintf(report, "odds.%s: no RTP band, not checked\n", mode.c_str());
    return ok;
}

// Every connection is a descriptor: the soft limit is raised to the hard one, and the cap kept below
// it with room for the database and the log, so one connection too many is told 503, not dropped.
size_t connectionCap(size_t wanted) {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return wanted;
    if (lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
        getrlimit(RLIMIT_NOFILE, &lim);
    }
    const size_t reserve = 64;
    if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur > wanted + reserve) return wanted;
    return lim.rlim_cur > 2 * reserve ? static_cast<size_t>(lim.rlim_cur) - reserve
                                      : static_cast<size_t>(lim.rlim_cur) / 2;
}

// --check-config: the whole config read, and every band checked afresh (no cache).
int checkConfig(const std::string& path) {
    try {
        const service::ServiceConfig config = service::ServiceConfig::fromFile(path);
        if (!bandsHold(config, config.rtpRounds, "", stdout)) return 1;
        std::printf("config %s: ok\n", path.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova-service: %s\n", e.what());
        return 2;
    }
}

// --add-operator: the password is read from stdin, so it is never in the process list or a shell history.
int addOperatorCommand(const std::string& name, const std::string& db) {
    std::string password;
    if (!std::getline(std::cin, password)) {
        std::fprintf(stderr, "kestrova-service: no password on stdin\n");
        return 2;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    try {
        const std::unique_ptr<service::Store> store = service::openStore(db, service::StoreOptions{});
        service::SystemClock clock;
        service::addOperator(*store, name, password, clock.now());
        std::printf("operator %s saved\n", name.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova-service: %s\n", e.what());
        return 2;
    }
}

int removeOperatorCommand(const std::string& name, const std::string& db) {
    try {
        const std::unique_ptr<service::Store> store = service::openStore(db, service::StoreOptions{});
        service::SystemClock clock;
        if (!service::removeOperator(*store, name, clock.now())) {
            std::fprintf(stderr, "kestrova-service: no operator %s\n", name.c_str());
            return 2;
        }
        std::printf("operator %s removed\n", name.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova-service: %s\n", e.what());
        return 2;
    }
}

// --backup and --restore: SQLite files only; PostgreSQL has pg_dump and pg_restore (docs/operations.md).
int backupCommand(bool restore, const std::string& file, const std::string& db) {
    if (service::PgStore::isUrl(db)) {
        std::fprintf(
            stderr,
            "kestrova-service: a PostgreSQL database is backed up with pg_dump (docs/operations.md)\n");
        return 2;
    }
    try {
        const service::ops::Books books =
            restore ? service::ops::restoreSqlite(file, db) : service::ops::backupSqlite(db, file);
        std::printf("%s %s: books %s (%s)\n", restore ? "restored" : "backup", file.c_str(),
                    books.balance() ? "balance" : "hold, goods bought with eggs aside",
                    books.describe().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova-service: %s\n", e.what());
        return 2;
    }
}

// "HOST:PORT", or a bare port on the loopback address.
bool splitHostPort(const std::string& text, std::string& host, long long& port) {
    if (text.find(':') == std::string::npos) {
        host = "127.0.0.1";
        return toInt(text, 0, 65535, port);
    }
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || !toInt(text.substr(colon + 1), 0, 65535, port)) return false;
    host = text.substr(0, colon);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--check-config") return checkConfig(argv[2]);
    std::string listen, db, configPath, sync = "full", consoleListen, newOperator, goneOperator, backup,
                                        restore;
    std::string logPath, webRoot;
    service::ops::LogLevel logLevel = service::ops::LogLevel::warn;
    long long threads = 16, dbPool = 8, clockOffset = 0, maxConnections = 4096, maxPerAddress = 256,
              newAccountsPerHour = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) return usage(("missing value after " + arg).c_str());
        const std::string value = argv[++i];
        if (arg == "--listen")
            listen = value;
        else if (arg == "--db")
            db = value;
        else if (arg == "--config")
            configPath = value;
        else if (arg == "--console-listen")
            consoleListen = value;
        else if (arg == "--add-operator")
            newOperator = value;
        else if (arg == "--remove-operator")
            goneOperator = value;
        else if (arg == "--backup")
            backup = value;
        else if (arg == "--restore")
            restore = value;
        else if (arg == "--log")
            logPath = value;
        else if (arg == "--web-root")
            webRoot = value;
        else if (arg == "--log-level") {
            if (!service::ops::parseLogLevel(value, logLevel))
                return usage("--log-level takes error, warn or info");
        } else if (arg == "--threads") {
            if (!toInt(value, 1, 1024, threads)) return usage("--threads takes 1 to 1024");
        } else if (arg == "--db-pool") {
            if (!toInt(value, 1, 256, dbPool)) return usage("--db-pool takes 1 to 256");
        } else if (arg == "--max-connections") {
            if (!toInt(value, 1, 1000000, maxConnections))
                return usage("--max-connections takes 1 to 1000000");
        } else if (arg == "--max-per-address") {
            if (!toInt(value, 1, 1000000, maxPerAddress))
                return usage("--max-per-address takes 1 to 1000000");
        } else if (arg == "--new-accounts-per-hour") {
            if (!toInt(value, 0, 1000000, newAccountsPerHour))
                return usage("--new-accounts-per-hour takes 0 to 1000000");
        } else if (arg == "--sync") {
            if (value != "full" && value != "normal") return usage("--sync takes full or normal");
            sync = value;
        } else if (arg == "--clock-offset") {
            if (!toInt(value, -(1LL << 40), 1LL << 40, clockOffset))
                return usage("--clock-offset takes seconds");
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    if (!newOperator.empty()) {
        if (db.empty()) return usage("--add-operator needs --db");
        return addOperatorCommand(newOperator, db);
    }
    if (!goneOperator.empty()) {
        if (db.empty()) return usage("--remove-operator needs --db");
        return removeOperatorCommand(goneOperator, db);
    }
    if (!backup.empty() || !restore.empty()) {
        if (db.empty() || (!backup.empty() && !restore.empty()))
            return usage("--backup or --restore, with --db");
        return backupCommand(!restore.empty(), restore.empty() ? backup : restore, db);
    }
    if (listen.empty() || db.empty() || configPath.empty())
        return usage("--listen, --db and --config are needed");
    std::string consoleHost;
    long long consolePort = 0;
    if (!consoleListen.empty() && !splitHostPort(consoleListen, consoleHost, consolePort))
        return usage("--console-listen takes [HOST:]PORT");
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
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        service::ops::log().open(logPath, logLevel);
        const service::ServiceConfig config = service::ServiceConfig::fromFile(configPath);
        // Before any thread or the database: the check forks its simulations.
        if (!bandsHold(config, config.rtpStartupRounds, service::defaultRtpCacheDir(), nullptr)) return 1;
        service::StoreOptions storeOptions;
        storeOptions.poolSize = static_cast<size_t>(dbPool);
        storeOptions.fullSync = sync == "full";
        storeOptions.connectTimeoutSeconds = config.dbConnectTimeoutSeconds;
        storeOptions.statementTimeoutMs = config.dbStatementTimeoutMs;
        const std::unique_ptr<service::Store> opened = service::openStore(db, storeOptions);
        service::Store& store = *opened;
        service::SystemClock clock(clockOffset);
        service::GameService game(config, store, clock);
        game.setNewAccountLimit(static_cast<int>(newAccountsPerHour), 3600);
        service::restoreNotices(store, game);
        service::restoreCatalogue(store, game);
        service::restoreMatches(store, config, game);
        service::restoreOdds(store, config, game);
        service::HttpOptions options;
        options.threads = static_cast<size_t>(threads);
        options.maxConnections = connectionCap(static_cast<size_t>(maxConnections));
        options.maxPerAddress = static_cast<size_t>(maxPerAddress);
        options.trustedProxies = config.trustedProxies;
        options.webRoot = webRoot;
        // The config is loaded by the time anything listens; the store is asked each time.
        options.ready = [&store] { return service::ops::storeAnswers(store); };
        service::HttpService http(game, options);

        const int bound = http.bind(host, static_cast<int>(port));
        if (bound < 0) {
            std::fprintf(stderr, "kestrova-service: cannot listen on %s\n", listen.c_str());
            return 1;
        }
        game.setListenBase(service::listenBaseOf(host, bound));

        std::unique_ptr<service::Console> console;
        std::unique_ptr<service::HttpService> consoleHttp;
        std::thread consoleThread;
        std::string consoleLine;
        if (!consoleListen.empty()) {
            service::ConsoleOptions consoleSettings;
            // In this process, one model after another: the service's threads are running by now.
            consoleSettings.simulate = [cacheDir = service::defaultRtpCacheDir()](
                                           const Json::Value& model, int64_t rounds, service::RtpCheck& check,
                                           std::string& error) {
                return service::simulateModelRtp(model, rounds, cacheDir, check, error);
            };
            console = std::make_unique<service::Console>(config, store, clock, game, consoleSettings);
            service::HttpOptions consoleOptions;
            consoleOptions.threads = 4;
            consoleOptions.maxConnections = 256;
            consoleOptions.bodyLimit = service::kConsoleBodyLimit;  // pictures; the game port keeps its own
            consoleOptions.listener = "console";
            consoleOptions.trustedProxies = options.trustedProxies;
            consoleOptions.ready = options.ready;
            consoleOptions.metrics = [&store, &clock] {
                return service::ops::metricsPage(store, clock.now());
            };
            consoleHttp = std::make_unique<service::HttpService>(
                game, [c = console.get()](const service::WebRequest& r) { return c->handle(r); },
                consoleOptions);
            const int consoleBound = consoleHttp->bind(consoleHost, static_cast<int>(consolePort));
            if (consoleBound < 0) {
                std::fprintf(stderr, "kestrova-service: cannot listen on %s\n", consoleListen.c_str());
                return 1;
            }
            consoleThread = std::thread([&] { consoleHttp->run(); });
            consoleLine = "console on " + consoleHost + ":" + std::to_string(consoleBound) + "\n";
        }
        std::thread waiter([&] {
            int sig = 0;
            while (sigwait(&stopSignals, &sig) == 0 && sig == SIGHUP)
                if (!service::ops::log().reopen())
                    std::fprintf(stderr, "kestrova-service: cannot reopen the log\n");
            http.stop();
        });
        // Answers kept for request ids are dropped once their time is over, a minute at most late.
        std::mutex purgeMutex;
        std::condition_variable purgeWake;
        bool purgeStop = false;
        std::thread purger([&] {
            std::unique_lock<std::mutex> lock(purgeMutex);
            while (!purgeStop) {
                lock.unlock();
                try {
                    game.purgeStoredAnswers();
                } catch (const std::exception& e) {
                    service::ops::logf(service::ops::LogLevel::error,
                                       "kestrova-service: kept answers not purged: %s",
                                       service::logText(e.what(), 1000).c_str());
                }
                lock.lock();
                purgeWake.wait_for(lock, std::chrono::seconds(60), [&] { return purgeStop; });
            }
        });
        // The listening line comes first: scripts wait for it.
        std::printf("listening on %s:%d\n%s", host.c_str(), bound, consoleLine.c_str());
        std::fflush(stdout);
        const bool ok = http.run();
        {
            std::lock_guard<std::mutex> lock(purgeMutex);
            purgeStop = true;
        }
        purgeWake.notify_all();
        purger.join();
        if (consoleHttp) {
            consoleHttp->stop();
            consoleThread.join();
        }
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
