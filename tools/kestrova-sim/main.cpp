// kestrova-sim: what an odds model pays back, measured by the rules kernel the game plays.
// kestrova-sim [--model builtin|FILE.json|CONFIG.json:MODE] [--stakes s0,...,s7] [--ratio 1|10|100]
//              [--double-up never|big|small] [--rounds N] [--seed S] [--threads T] [--replications R]
//              [--json] [--csv FILE] [--plot FILE.png]
#include <unistd.h>

#include <json/writer.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tools/kestrova-sim/OddsSim.h"
#include "tools/kestrova-sim/SimPlot.h"

namespace {

// Gives the reason and the option summary on stderr and returns 2, so main can return the result
// directly. A bad command line thus exits 2, while a model, run or output file that fails exits 1.
// The --help branch calls it too but returns 0 instead.
int usage(const std::string& why) {
    std::fprintf(
        stderr,
        "kestrova-sim: %s\n"
        "usage: kestrova-sim [--model builtin|FILE.json|CONFIG.json:MODE] [--stakes s0,...,s7]\n"
        "                    [--ratio 1|10|100] [--double-up never|big|small] [--rounds N] [--seed S]\n"
        "                    [--threads T] [--replications R] [--json] [--csv FILE] [--plot FILE.png]\n",
        why.c_str());
    return 2;
}

// Accepts a decimal number from lo to hi, both included. strtoll stops at the first character it
// cannot use, so "12x" leaves end at the x and fails; overflow shows in errno, which is why that
// is cleared first. out is written even when the result is false, so use it only after true.
bool toInt(const std::string& s, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && errno == 0 && *end == '\0' && out >= lo && out <= hi;
}

// Fills the stakes in the order given and wants exactly as many as the array holds. On false the
// entries before the bad one are already overwritten, so the caller must not go on with them; main
// exits.
bool parseStakes(const std::string& text, std::array<int, FRUIT_COUNT>& stakes) {
    std::stringstream in(text);
    std::string part;
    std::size_t i = 0;
    long long units = 0;
    while (std::getline(in, part, ',')) {
        if (i >= stakes.size() || !toInt(part, 0, 99, units)) return false;
        stakes[i++] = static_cast<int>(units);
    }
    if (i != stakes.size()) return false;
    // One stake above 0 is enough; a bet of nothing but zeros is refused.
    for (int s : stakes)
        if (s > 0) return true;
    return false;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    oddssim::Options options;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string modelSpec = "builtin", csvPath, plotPath;
    bool json = false;
    bool replicationsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            usage("the odds lab");
            return 0;
        }
        // Options without a value must be handled above this point, or --json in last place would
        // be refused. The ++i below also steps over the value, so it is not read as an option in
        // the next pass.
        if (i + 1 >= argc) return usage("missing value after " + arg);
        const std::string value = argv[++i];
        long long n = 0;
        if (arg == "--model") {
            modelSpec = value;
        } else if (arg == "--stakes") {
            if (!parseStakes(value, options.stakes))
                return usage("--stakes takes eight units 0 to 99, not all 0");
        } else if (arg == "--ratio") {
            // The range alone is not enough: 50 passes toInt and is refused by the three
            // comparisons.
            if (!toInt(value, 1, 100, n) || (n != 1 && n != 10 && n != 100))
                return usage("--ratio takes 1, 10 or 100");
            options.ratio = static_cast<int>(n);
        } else if (arg == "--double-up") {
            if (value == "never")
                options.doubleUp = oddssim::DoubleUp::Never;
            else if (value == "big")
                options.doubleUp = oddssim::DoubleUp::Big;
            else if (value == "small")
                options.doubleUp = oddssim::DoubleUp::Small;
            else
                return usage("--double-up takes never, big or small");
        } else if (arg == "--rounds") {
            if (!toInt(value, 1, 1LL << 40, n)) return usage("--rounds takes a positive number");
            options.rounds = n;
        } else if (arg == "--seed") {
            if (!toInt(value, 0, 0x7fffffff, n)) return usage("--seed takes 0 to 2^31 - 1");
            options.seed = static_cast<long>(n);
        } else if (arg == "--threads") {
            if (!toInt(value, 1, 1024, n)) return usage("--threads takes 1 to 1024");
            options.threads = static_cast<int>(n);
        } else if (arg == "--replications") {
            if (!toInt(value, 1, 100000, n)) return usage("--replications takes 1 to 100000");
            options.replications = static_cast<int>(n);
            replicationsGiven = true;
        } else if (arg == "--csv") {
            csvPath = value;
        } else if (arg == "--plot") {
            plotPath = value;
        } else {
            return usage("unknown option " + arg);
        }
    }
    // Without a count, at least one replication per thread, so that every core plays.
    if (!replicationsGiven) options.replications = std::max(options.replications, options.threads);
    // There must be at least one round for each replication. With --rounds 4 and 8 threads the
    // default falls to 4 replications, while an explicit --replications 8 is refused rather than
    // changed silently. The cast cannot overflow, since rounds is below an int here.
    if (options.rounds < options.replications) {
        if (replicationsGiven) return usage("--rounds must be at least --replications");
        options.replications = static_cast<int>(options.rounds);
    }
    std::string error;
    if (!oddssim::loadModel(modelSpec, options.model, error)) {
        std::fprintf(stderr, "kestrova-sim: %s\n", error.c_str());
        return 1;
    }
    // A bar on a terminal only, redrawn at most every 1 % of the run.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    // Starts at a value no percentage has, so that 0 % is drawn too.
    int shown = -1;
    if (terminal) {
        options.progress = [&](std::int64_t done, std::int64_t total) {
            // Rounds down, so 199 of 200 shows 99 and 100 appears only at the end. With rounds
            // capped at 2^40, the product stays far inside 64 bits.
            const int percent = total > 0 ? static_cast<int>(100 * done / total) : 100;
            if (percent == shown) return;
            shown = percent;
            // One mark stands for 2 %: at 37 % the precision prints 18 marks and the padded empty
            // string fills the other 32 columns.
            const int bar = percent / 2;
            std::fprintf(stderr, "\r[%.*s%*s] %3d%%", bar,
                         "##################################################", 50 - bar, "", percent);
            std::fflush(stderr);
        };
    }
    oddssim::Report report;
    const bool ok = oddssim::simulate(options, report, error);
    // Blanks out the 57 columns of the bar before the result is looked at, so that an error
    // message or the report starts on an empty line.
    if (terminal) std::fprintf(stderr, "\r%70s\r", "");
    if (!ok) {
        std::fprintf(stderr, "kestrova-sim: %s\n", error.c_str());
        return 1;
    }
    // Only the report goes to stdout; the bar and the messages use stderr, so the output can be
    // piped.
    if (json) {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "  ";
        std::cout << Json::writeString(builder, report.toJson()) << "\n";
    } else {
        std::cout << report.summary();
    }
    // The report is already printed by now, so a CSV that cannot be written does not lose it, but
    // the plot is then not drawn.
    if (!csvPath.empty() && !writeFile(csvPath, report.csv())) {
        std::fprintf(stderr, "kestrova-sim: cannot write %s\n", csvPath.c_str());
        return 1;
    }
    if (!plotPath.empty()) {
        if (!oddssim::writePlot(report, plotPath, error)) {
            std::fprintf(stderr, "kestrova-sim: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
