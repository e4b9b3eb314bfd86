// What the service counts while it runs, and the writer of Prometheus' text exposition format that
// /metrics (on the console's listener only) answers with.
//
// One registry per process (metrics()): the HTTP layer, the stores and the console each bump their
// counters with one call, and the page reads them all. Every update is a relaxed atomic, so a
// serving thread never waits on another to count. Label values come only from names the code
// itself gives (method names the game knows, route names, refusal reasons): a client cannot grow
// the page, and past kMaxNames names the rest are counted under "other".
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service::ops {

inline constexpr size_t kMaxNames = 64;

// Names given indices once and for good; lookups do not lock.
class NameTable {
public:
    // The name's index, added when new; once the table is full, the index of "other".
    size_t index(std::string_view name);
    size_t size() const { return count_.load(std::memory_order_acquire); }
    const std::string& name(size_t i) const { return names_[i]; }

private:
    std::array<std::string, kMaxNames> names_;
    std::atomic<size_t> count_{0};
    std::mutex adding_;
};

// Cumulative buckets as Prometheus reads them: upper bounds ascending, +Inf implied.
class Histogram {
public:
    explicit Histogram(std::vector<double> bounds);
    void observe(double value);

    struct Snapshot {
        std::vector<uint64_t> cumulative;  // one per bound, then +Inf (= count)
        double sum = 0;
        uint64_t count = 0;
    };
    Snapshot snapshot() const;
    const std::vector<double>& bounds() const { return bounds_; }

private:
    std::vector<double> bounds_;
    std::unique_ptr<std::atomic<uint64_t>[]> buckets_;  // per bucket, not cumulative; the last is +Inf
    std::atomic<double> sum_{0};
};

// Seconds from a request's last byte to its answer handed to the socket.
std::vector<double> latencyBounds();

class Metrics {
public:
    Metrics();

    // A request answered: the route (a method name, "health", "console", ...), its status, seconds.
    void request(std::string_view route, int status, double seconds);
    // A connection refused or closed by the front door, by reason ("too many connections", ...).
    void refused(std::string_view reason);
    // Connections open per listener ("game" or "console").
    void connectionOpened(std::string_view listener) {
        at(openListeners_, listener).fetch_add(1, std::memory_order_relaxed);
    }
    void connectionClosed(std::string_view listener) {
        at(openListeners_, listener).fetch_sub(1, std::memory_order_relaxed);
    }
    // Answer bytes handed to a slow reader's socket asynchronously and not yet written out.
    std::atomic<int64_t> bytesWaiting{0};
    // The store: seconds per commit (SQLite: one batch; PostgreSQL: one transaction), requests per
    // commit, and read transactions running now.
    Histogram commitSeconds;
    Histogram batchSize;
    std::atomic<int64_t> readersBusy{0};
    // Console logins by outcome: "ok", "failed", "blocked".
    void consoleLogin(std::string_view outcome) {
        at(logins_, outcome).fetch_add(1, std::memory_order_relaxed);
    }

    // The page without the store's figures (those are the caller's: see OpsPages).
    void write(class Exposition& out) const;

private:
    struct Counters {
        NameTable names;
        std::array<std::atomic<int64_t>, kMaxNames> values{};
    };
    static std::atomic<int64_t>& at(Counters& c, std::string_view name) {
        return c.values[c.names.index(name)];
    }

    NameTable routes_;
    // Per route, per status 100..599 (others counted as 599).
    std::vector<std::array<std::atomic<uint64_t>, 500>> statuses_;
    std::vector<std::unique_ptr<Histogram>> latency_;
    Counters refusals_;
    Counters openListeners_;
    Counters logins_;
};

Metrics& metrics();

// Adds one to a gauge for its scope (a reader busy, ...).
class Busy {
public:
    explicit Busy(std::atomic<int64_t>& gauge) : gauge_(gauge) {
        gauge_.fetch_add(1, std::memory_order_relaxed);
    }
    ~Busy() { gauge_.fetch_sub(1, std::memory_order_relaxed); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    std::atomic<int64_t>& gauge_;
};

// Observes the store's commit time when it goes out of scope (a failed commit included).
class CommitTimer {
public:
    CommitTimer() : start_(std::chrono::steady_clock::now()) {}
    ~CommitTimer() {
        metrics().commitSeconds.observe(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
    }
    CommitTimer(const CommitTimer&) = delete;
    CommitTimer& operator=(const CommitTimer&) = delete;

private:
    std::chrono::steady_clock::time_point start_;
};

using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Prometheus' text format, version 0.0.4: a family's HELP and TYPE lines, then its samples.
class Exposition {
public:
    void family(std::string_view name, std::string_view type, std::string_view help);
    void sample(std::string_view name, Labels labels, double value);
    // name_bucket{...,le="..."}, name_sum, name_count; the family line is the caller's.
    void histogram(std::string_view name, Labels labels, const Histogram& h);
    const std::string& text() const { return out_; }

    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

private:
    void labels(Labels labels, std::string_view extraName = {}, std::string_view extraValue = {});
    std::string out_;
};

// A number as the format writes it: integers without a fraction, +Inf, -Inf, NaN.
std::string formatValue(double value);

}  // namespace service::ops
