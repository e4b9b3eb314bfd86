/*
 * Turns names into small array indices, bumps the counters at those indices and renders the lot as
 * Prometheus text. An update resolves its name through NameTable::index, then does relaxed atomic
 * adds on arrays sized up front, so no counter moves while other threads count. Metrics::write
 * walks the same tables by index and passes what it loads to an Exposition, which appends to one
 * string; a family call has to come before its samples. The page is no single instant: its numbers
 * are loaded one by one while updates go on.
 */
#include "server/ops/Metrics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace service::ops {

size_t NameTable::index(std::string_view name) {
    // The acquire pairs with the release store below: whoever sees a count of n also sees the
    // first n strings finished, and a published string is not written again, so this scan needs no
    // lock.
    const size_t n = count_.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; ++i)
        if (names_[i] == name) return i;
    std::lock_guard<std::mutex> lock(adding_);
    // Another thread may have added the name between the scan and the lock, so the slots from n up
    // to the new count are looked at too; otherwise one name could get two indices.
    const size_t now = count_.load(std::memory_order_relaxed);
    for (size_t i = n; i < now; ++i)
        if (names_[i] == name) return i;
    // Slots 0 to 62 take names of their own. The next new name finds now at 63 and turns slot 63
    // into "other"; later ones find 64, skip both branches and get 63 as well.
    if (now < kMaxNames - 1) {
        names_[now] = std::string(name);
        // Stored after the string is in place; the other way round, a reader could compare against
        // a half-written name.
        count_.store(now + 1, std::memory_order_release);
        return now;
    }
    // Full: the last slot counts all the rest.
    if (now == kMaxNames - 1) {
        names_[now] = "other";
        count_.store(kMaxNames, std::memory_order_release);
    }
    return kMaxNames - 1;
}

// bounds_ is declared before buckets_, so its size is known when the array is made. The bounds
// must ascend, as observe stops at the first one that fits.
Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), buckets_(new std::atomic<uint64_t>[bounds_.size() + 1]) {
    for (size_t i = 0; i <= bounds_.size(); ++i) buckets_[i].store(0, std::memory_order_relaxed);
}

void Histogram::observe(double value) {
    // A value equal to a bound belongs to that bound's bucket. With batchSize's bounds, a 3 stops
    // at index 2 (bound 4), and a 300 passes all nine bounds into index 9, +Inf.
    size_t i = 0;
    while (i < bounds_.size() && value > bounds_[i]) ++i;
    buckets_[i].fetch_add(1, std::memory_order_relaxed);
    sum_.fetch_add(value, std::memory_order_relaxed);
}

Histogram::Snapshot Histogram::snapshot() const {
    Snapshot s;
    uint64_t running = 0;
    for (size_t i = 0; i <= bounds_.size(); ++i) {
        running += buckets_[i].load(std::memory_order_relaxed);
        s.cumulative.push_back(running);
    }
    // Taken from the buckets, so the count equals the +Inf bucket even while observe runs; the sum
    // is loaded apart and may differ by observations in progress.
    s.count = running;
    s.sum = sum_.load(std::memory_order_relaxed);
    return s;
}

std::vector<double> latencyBounds() {
    return {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};
}

// All kMaxNames slots exist from the start, so an index from routes_ is in range in both vectors;
// atomics could not be moved if a vector had to grow.
Metrics::Metrics()
    : commitSeconds(latencyBounds()), batchSize({1, 2, 4, 8, 16, 32, 64, 128, 256}), statuses_(kMaxNames) {
    for (size_t i = 0; i < kMaxNames; ++i) latency_.push_back(std::make_unique<Histogram>(latencyBounds()));
}

void Metrics::request(std::string_view route, int status, double seconds) {
    const size_t r = routes_.index(route);
    // 200 goes to slot 100 and 599 to slot 499; a status out of range, such as 0, shares slot 499.
    const size_t s = status >= 100 && status <= 599 ? static_cast<size_t>(status - 100) : 499;
    statuses_[r][s].fetch_add(1, std::memory_order_relaxed);
    latency_[r]->observe(seconds);
}

void Metrics::refused(std::string_view reason) {
    at(refusals_, reason).fetch_add(1, std::memory_order_relaxed);
}

void Metrics::write(Exposition& out) const {
    const size_t routes = routes_.size();
    out.family("kestrova_requests_total", "counter",
               "Requests answered, by route (the game's method name) and status.");
    for (size_t r = 0; r < routes; ++r)
        for (size_t s = 0; s < 500; ++s) {
            const uint64_t n = statuses_[r][s].load(std::memory_order_relaxed);
            // Each route has 500 slots; only statuses that have occurred get a line.
            if (n == 0) continue;
            const std::string status = std::to_string(s + 100);
            out.sample("kestrova_requests_total", {{"method", routes_.name(r)}, {"status", status}},
                       static_cast<double>(n));
        }
    out.family("kestrova_request_duration_seconds", "histogram",
               "Seconds from a request's last byte to its answer, by route.");
    for (size_t r = 0; r < routes; ++r)
        out.histogram("kestrova_request_duration_seconds", {{"method", routes_.name(r)}}, *latency_[r]);

    // A name is listed from its first use on, so a listener whose connections have all closed
    // stays on the page at 0.
    auto counters = [&out](const Counters& c, const char* name, const char* type, const char* help,
                           const char* label) {
        out.family(name, type, help);
        for (size_t i = 0; i < c.names.size(); ++i)
            out.sample(name, {{label, c.names.name(i)}},
                       static_cast<double>(c.values[i].load(std::memory_order_relaxed)));
    };
    counters(openListeners_, "kestrova_connections_open", "gauge", "Connections open now, by listener.",
             "listener");
    counters(refusals_, "kestrova_connections_refused_total", "counter",
             "Connections the front door refused or closed, by reason.", "reason");
    out.family(
        "kestrova_answer_bytes_waiting", "gauge",
        "Answer bytes waiting for slow readers to take them (whole answers being written asynchronously).");
    out.sample("kestrova_answer_bytes_waiting", {},
               static_cast<double>(bytesWaiting.load(std::memory_order_relaxed)));
    out.family("kestrova_store_commit_seconds", "histogram", "Seconds per store commit.");
    out.histogram("kestrova_store_commit_seconds", {}, commitSeconds);
    out.family("kestrova_store_batch_size", "histogram",
               "Requests per store commit (SQLite's group commit).");
    out.histogram("kestrova_store_batch_size", {}, batchSize);
    out.family("kestrova_store_readers_busy", "gauge", "Read transactions running now.");
    out.sample("kestrova_store_readers_busy", {},
               static_cast<double>(readersBusy.load(std::memory_order_relaxed)));
    counters(logins_, "kestrova_console_logins_total", "counter",
             "Console logins, by outcome (ok, failed, blocked).", "outcome");
}

Metrics& metrics() {
    static Metrics m;
    return m;
}

std::string formatValue(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char buf[40];
    // Below 2^53 a double holds every integer exactly, so whole numbers are printed in full: 1e15
    // comes out as 1000000000000000, not 1e+15.
    if (value == std::floor(value) && std::fabs(value) < 9.007199254740992e15) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    // The shortest text that reads back as the same double.
    for (int precision = 15; precision <= 17; ++precision) {
        // 17 digits always suffice, so buf ends up with a matching text. 0.1 matches at 15; the
        // sum 0.1 + 0.2 needs 17 and prints as 0.30000000000000004.
        std::snprintf(buf, sizeof buf, "%.*g", precision, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    return buf;
}

namespace {

// Label values escape backslash, double quote and line feed; HELP texts backslash and line feed.
void escaped(std::string& out, std::string_view text, bool quotes) {
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quotes)
            out += "\\\"";
        else
            out += c;
    }
}

}  // namespace

void Exposition::family(std::string_view name, std::string_view type, std::string_view help) {
    out_ += "# HELP ";
    out_ += name;
    out_ += ' ';
    escaped(out_, help, false);
    out_ += "\n# TYPE ";
    out_ += name;
    out_ += ' ';
    out_ += type;
    out_ += '\n';
}

void Exposition::labels(Labels labels, std::string_view extraName, std::string_view extraValue) {
    // A sample without labels gets no braces. The extra pair exists for histogram's le, since an
    // initializer_list cannot be extended.
    if (labels.size() == 0 && extraName.empty()) return;
    out_ += '{';
    bool first = true;
    auto one = [&](std::string_view name, std::string_view value) {
        if (!first) out_ += ',';
        first = false;
        out_ += name;
        out_ += "=\"";
        escaped(out_, value, true);
        out_ += '"';
    };
    for (const auto& [name, value] : labels) one(name, value);
    if (!extraName.empty()) one(extraName, extraValue);
    out_ += '}';
}

void Exposition::sample(std::string_view name, Labels labels, double value) {
    out_ += name;
    // The parameter hides the method of the same name, hence this->.
    this->labels(labels);
    out_ += ' ';
    out_ += formatValue(value);
    out_ += '\n';
}

void Exposition::histogram(std::string_view name, Labels labels, const Histogram& h) {
    // One snapshot feeds all the lines below. After batch sizes 1, 3 and 300, le="2" shows 1,
    // le="4" shows 2 and le="+Inf" shows 3, the same as _count.
    const Histogram::Snapshot s = h.snapshot();
    const std::string bucket = std::string(name) + "_bucket";
    for (size_t i = 0; i <= h.bounds().size(); ++i) {
        out_ += bucket;
        const std::string le = i < h.bounds().size() ? formatValue(h.bounds()[i]) : "+Inf";
        this->labels(labels, "le", le);
        out_ += ' ';
        out_ += formatValue(static_cast<double>(s.cumulative[i]));
        out_ += '\n';
    }
    sample(std::string(name) + "_sum", labels, s.sum);
    sample(std::string(name) + "_count", labels, static_cast<double>(s.count));
}

}  // namespace service::ops
