/*
 * Finds out what an odds model pays back by simulating it, and keeps the figures on disk for the
 * next run. The model is turned into text without its id, the text is hashed with the other inputs
 * into a file name, and a file of that name that reads well takes the place of the simulation.
 * Otherwise the odds lab plays the rounds and the result is written back. Callers get figures, not
 * a verdict: a return outside its band still counts as a successful run, and RtpCheck::inside()
 * has to be asked.
 */
#include "server/config/RtpBands.h"

#include <json/writer.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "rules/OddsModel.h"
#include "rules/lab/OddsSim.h"

namespace service {

namespace {

// Bumped whenever what a simulation reports could change, so old cached figures are not used.
constexpr const char* kSimVersion = "rtp-v1";
constexpr int kReplications = 10;

// jsoncpp keeps object members sorted by key, so two models that differ only in id or in the order
// of their keys give the same text and share one result.
std::string modelText(const Json::Value& model) {
    Json::Value copy = model;
    copy.removeMember("id");  // the id names a model; it does not change what it pays
    return Json::FastWriter().write(copy);
}

std::string cacheKey(const std::string& text, int64_t rounds) {
    // Each input that can move the figures is part of the key, the built-in odds included, so a
    // change to one of them leads to another file name. The bars keep neighbouring numbers apart.
    const std::string all = std::string(kSimVersion) + "|" + std::to_string(rounds) + "|" +
                            std::to_string(kReplications) + "|" + rules::builtInOddsText() + "|" + text;
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    // Taking the bytes as unsigned keeps the hash equal on platforms where plain char is signed.
    // The multiplication wraps at 64 bits, as FNV-1a expects.
    for (unsigned char c : all) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    // Sixteen hex digits and the terminating zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// A file that is absent, does not parse or lacks a figure counts as a miss, and check is then left
// as it was. The rounds are not read back, since the caller has set them and they are part of the
// key.
bool readCache(const std::string& path, RtpCheck& check) {
    std::ifstream in(path);
    if (!in) return false;
    Json::Value j;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &j, &errors) || !j["rtp"].isNumeric() ||
        !j["ci_low"].isNumeric() || !j["ci_high"].isNumeric())
        return false;
    check.rtp = j["rtp"].asDouble();
    check.ciLow = j["ci_low"].asDouble();
    check.ciHigh = j["ci_high"].asDouble();
    check.cached = true;
    return true;
}

// Failures are not reported: without the file the next run simply simulates again.
void writeCache(const std::string& dir, const std::string& path, const RtpCheck& check) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    Json::Value j;
    j["rtp"] = check.rtp;
    j["ci_low"] = check.ciLow;
    j["ci_high"] = check.ciHigh;
    j["rounds"] = static_cast<Json::Int64>(check.rounds);
    // Whole or not at all: another service may read it at the same moment.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        // The inner block closes the stream, so the buffered text reaches the file before it is
        // renamed. The process id in the name keeps two services from writing to the same
        // temporary file.
        std::ofstream out(temp);
        out << Json::FastWriter().write(j);
        if (!out) return;
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

}  // namespace

std::string RtpCheck::describe() const {
    char line[320];
    std::snprintf(
        line, sizeof line,
        "odds.%s: RTP %.4f (95 %% interval %.4f .. %.4f) over %lld rounds with one unit on each symbol, "
        "%s its band %.4f .. %.4f%s",
        mode.c_str(), rtp, ciLow, ciHigh, static_cast<long long>(rounds), inside() ? "inside" : "outside",
        band.min, band.max, cached ? " (cached)" : "");
    return line;
}

std::string defaultRtpCacheDir() {
    // Set but empty, this variable gives an empty directory and so turns the cache off. The two
    // variables below are passed over when empty.
    if (const char* dir = std::getenv("KESTROVA_RTP_CACHE")) return dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/kestrova";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/kestrova";
    return "";
}

bool simulateModelRtp(const Json::Value& model, int64_t rounds, const std::string& cacheDir, RtpCheck& check,
                      std::string& error) {
    const std::string text = modelText(model);
    check.rounds = rounds;
    check.cached = false;
    const std::string path = cacheDir.empty() ? "" : cacheDir + "/" + cacheKey(text, rounds) + ".json";
    if (!path.empty() && readCache(path, check)) return true;
    oddssim::Options options;
    options.model = model;
    options.rounds = rounds;
    options.replications = kReplications;
    options.threads = 1;
    oddssim::Report report;
    if (!oddssim::simulate(options, report, error)) return false;
    check.rtp = report.rtp;
    check.ciLow = report.ciLow;
    check.ciHigh = report.ciHigh;
    if (!path.empty()) writeCache(cacheDir, path, check);
    return true;
}

bool checkRtpBands(const ServiceConfig& config, int64_t rounds, const std::string& cacheDir,
                   std::vector<RtpCheck>& checks, std::string& error) {
    checks.clear();
    std::map<std::string, RtpCheck> byModel;  // the same model in several modes is played once
    for (const auto& [mode, band] : config.rtpBands) {
        const auto model = config.odds.find(mode);
        // A band without a model for its mode is skipped and gets no entry in checks.
        if (model == config.odds.end()) continue;
        const std::string text = modelText(model->second);
        RtpCheck check;
        check.mode = mode;
        check.band = band;
        check.rounds = rounds;
        // Only the figures are taken over; mode and band stay this entry's own, so one model can
        // be inside the band of one mode and outside that of another.
        if (const auto seen = byModel.find(text); seen != byModel.end()) {
            check.rtp = seen->second.rtp;
            check.ciLow = seen->second.ciLow;
            check.ciHigh = seen->second.ciHigh;
            check.cached = seen->second.cached;
            checks.push_back(check);
            continue;
        }
        const std::string path = cacheDir.empty() ? "" : cacheDir + "/" + cacheKey(text, rounds) + ".json";
        if (path.empty() || !readCache(path, check)) {
            oddssim::Options options;
            options.model = model->second;
            options.rounds = rounds;
            options.replications = kReplications;
            // hardware_concurrency() may return 0 when the count is unknown, which becomes one
            // thread. With 64 cores it is 10, as there are no more replications than that to share
            // out.
            options.threads = static_cast<int>(
                std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(kReplications)));
            oddssim::Report report;
            std::string why;
            // Stops at the first model that fails; checks then still holds the modes done before
            // it.
            if (!oddssim::simulate(options, report, why)) {
                error = "odds." + mode + ": " + why;
                return false;
            }
            check.rtp = report.rtp;
            check.ciLow = report.ciLow;
            check.ciHigh = report.ciHigh;
            if (!path.empty()) writeCache(cacheDir, path, check);
        }
        byModel[text] = check;
        checks.push_back(check);
    }
    return true;
}

}  // namespace service
