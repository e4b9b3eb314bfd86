/*
 * Draws a simulation report as one PNG with two panels: the return to player as rounds add up, and
 * below it how often wins of each size occur. writePlot refuses an empty report, prepares the
 * canvas and gives each drawing function a panel with its pixel area and a provisional data range.
 * Each function copies that panel and sets the real range before converting any value to pixels,
 * because the axes, curves and bars all go through the same mapping. Colour, line width and font
 * are state of the shared cairo context, so the order of the drawing calls matters.
 */
#include "tools/kestrova-sim/SimPlot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace oddssim {

namespace {

// The panels in writePlot are placed by hand for this size. The lower one ends at 430 + 270 = 700
// and its caption sits at 734, inside the 760 pixels of height.
constexpr int kWidth = 900;
constexpr int kHeight = 760;

// A linear map from data to pixels; both ranges must have a non-zero width, as they are divisors.
// Cairo's y grows downwards, so py counts up from the bottom edge: with y 40, h 300 and a range of
// 0 to 1, the value 0.25 lands at 40 + 300 - 75 = 265.
struct Panel {
    double x, y, w, h;      // plot area in pixels
    double x0, x1, y0, y1;  // data range
    double px(double v) const { return x + (v - x0) / (x1 - x0) * w; }
    double py(double v) const { return y + h - (v - y0) / (y1 - y0) * h; }
};

// y is the baseline, not the top. The size is set before measuring because the extents depend on
// it, and the colour is whatever source the caller has set.
void text(cairo_t* cr, double x, double y, const char* s, double size = 12, bool centred = false) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s, &ext);
    cairo_move_to(cr, centred ? x - ext.width / 2 : x, y);
    cairo_show_text(cr, s);
}

// Text turned a quarter left, centred on (x, y): a y axis's label.
void upText(cairo_t* cr, double x, double y, const char* s, double size = 12) {
    // Moving to the point first makes the turn pivot around it; save and restore confine both to
    // this label.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, 0, 0, s, size, true);
    cairo_restore(cr);
}

// Leaves dark grey as the current colour, so the callers set black again before their labels.
void frame(cairo_t* cr, const Panel& p) {
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, p.x, p.y, p.w, p.h);
    cairo_stroke(cr);
}

// Nice tick step for a range.
double tickStep(double range, int ticks) {
    // The step is raw rounded up to 1, 2, 5 or 10 times a power of ten, so no more than the wanted
    // number of steps fits. Range 0.13 with 6 ticks gives raw 0.0217 and mag 0.01; 0.01 and 0.02
    // are too small, so the step is 0.05. The range must be positive for the logarithm.
    const double raw = range / ticks;
    const double mag = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * mag) return m * mag;
    return 10 * mag;
}

// One sample position taken over all replications: rounds is their sum, rtp the pooled return, low
// and high the ends of the interval around it.
struct Point {
    double rounds, rtp, low, high;
};

std::vector<Point> convergence(const Report& r) {
    std::vector<Point> out;
    // Ends as the length of the shortest sample list, so index k exists in each replication and
    // each point covers all of them. SIZE_MAX is only the start value for the minimum.
    std::size_t samples = r.replications.empty() ? 0 : SIZE_MAX;
    for (const Replication& rep : r.replications) samples = std::min(samples, rep.samples.size());
    const double n = static_cast<double>(r.replications.size());
    for (std::size_t k = 0; k < samples; ++k) {
        double staked = 0, won = 0, sum = 0, squares = 0, rounds = 0;
        for (const Replication& rep : r.replications) {
            const Sample& s = rep.samples[k];
            staked += s.staked;
            won += s.won;
            rounds += static_cast<double>(s.round);
            const double v = s.staked > 0 ? s.won / s.staked : 0;
            sum += v;
            squares += v * v;
        }
        const double mean = sum / n;
        // Student's interval for the mean of the replications' own returns. With 0.9 and 1.1 the
        // squares sum to 2.02, the variance is 0.02 and the standard error 0.1, which
        // tQuantile95(1) then scales. The max keeps a rounding error below zero out of the square
        // root, and a single replication gets a width of 0 instead of a division by zero.
        const double half = n > 1 ? tQuantile95(static_cast<int>(n) - 1) *
                                        std::sqrt(std::max(0.0, (squares - n * mean * mean) / (n - 1)) / n)
                                  : 0;
        // Pooling weights each replication by its stake: 90 won of 100 and 330 of 300 give 420 /
        // 400 = 1.05, while the plain mean of the two returns is 1.0. The interval is centred on
        // the pooled value.
        const double rtp = staked > 0 ? won / staked : 0;
        out.push_back({rounds, rtp, rtp - half, rtp + half});
    }
    return out;
}

// Needs at least one point, since the first and the last are read directly.
void drawConvergence(cairo_t* cr, const Report& r, const Panel& base) {
    const std::vector<Point> pts = convergence(r);
    Panel p = base;
    p.x0 = 0;
    p.x1 = pts.back().rounds;
    // 1.0 (everything staked comes back) is always in view.
    double lo = std::min(r.rtp, 1.0), hi = std::max(r.rtp, 1.0);
    // Skip the first sample when scaling: a few rounds swing far.
    for (std::size_t i = pts.size() > 4 ? 1 : 0; i < pts.size(); ++i) {
        lo = std::min(lo, pts[i].low);
        hi = std::max(hi, pts[i].high);
    }
    // The band is drawn only when the model gives both limits as numbers; one alone is ignored.
    const bool band = r.options.model.isObject() && r.options.model["rtp_min"].isNumeric() &&
                      r.options.model["rtp_max"].isNumeric();
    const double bandMin = band ? r.options.model["rtp_min"].asDouble() : 0;
    const double bandMax = band ? r.options.model["rtp_max"].asDouble() : 0;
    if (band) {
        lo = std::min(lo, bandMin);
        hi = std::max(hi, bandMax);
    }
    // The floor of 0.01 keeps the range from collapsing: if all values are 1.0, the axis still
    // runs from 0.99 to 1.01, and py and tickStep get a non-zero width.
    const double pad = std::max(0.01, (hi - lo) * 0.1);
    p.y0 = lo - pad;
    p.y1 = hi + pad;

    // The first sample may have been left out of the scaling, so its part of the curve can run
    // past the panel; the clip cuts it off there.
    cairo_save(cr);
    cairo_rectangle(cr, p.x, p.y, p.w, p.h);
    cairo_clip(cr);
    if (band) {
        cairo_set_source_rgba(cr, 0.2, 0.7, 0.3, 0.12);
        // The larger value lies higher on the page, so the rectangle starts at bandMax and its
        // height comes out positive.
        cairo_rectangle(cr, p.x, p.py(bandMax), p.w, p.py(bandMin) - p.py(bandMax));
        cairo_fill(cr);
    }
    // The interval across replications, shaded, then the pooled RTP.
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.9, 0.25);
    cairo_move_to(cr, p.px(pts[0].rounds), p.py(pts[0].high));
    for (const Point& q : pts) cairo_line_to(cr, p.px(q.rounds), p.py(q.high));
    // Walks back along the lower bounds, so that upper and lower edge enclose one area. With a
    // single replication the edges coincide and nothing is shaded.
    for (auto it = pts.rbegin(); it != pts.rend(); ++it) cairo_line_to(cr, p.px(it->rounds), p.py(it->low));
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.25, 0.7);
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, p.px(pts[0].rounds), p.py(pts[0].rtp));
    for (const Point& q : pts) cairo_line_to(cr, p.px(q.rounds), p.py(q.rtp));
    cairo_stroke(cr);
    // The dash pattern also applies to the band's limits below, until cairo_restore brings back
    // solid lines for the frame.
    const double dash[] = {5, 4};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_move_to(cr, p.x, p.py(1.0));
    cairo_line_to(cr, p.x + p.w, p.py(1.0));
    cairo_stroke(cr);
    if (band) {
        cairo_set_source_rgb(cr, 0.1, 0.55, 0.2);
        for (double v : {bandMin, bandMax}) {
            cairo_move_to(cr, p.x, p.py(v));
            cairo_line_to(cr, p.x + p.w, p.py(v));
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    frame(cr, p);

    char s[160];
    cairo_set_source_rgb(cr, 0, 0, 0);
    const double ys = tickStep(p.y1 - p.y0, 6);
    // Starts at the first multiple of the step inside the range: from 0.87 with step 0.05, 17.4 is
    // rounded up to 18 and the first label is 0.900.
    for (double v = std::ceil(p.y0 / ys) * ys; v <= p.y1; v += ys) {
        std::snprintf(s, sizeof s, "%.3f", v);
        text(cr, p.x - 48, p.py(v) + 4, s, 11);
    }
    const double xs = tickStep(p.x1, 5);
    // The small slack keeps the last label when repeated addition has drifted just above the end.
    for (double v = 0; v <= p.x1 * 1.0001; v += xs) {
        std::snprintf(s, sizeof s, "%.0f", v);
        text(cr, p.px(v), p.y + p.h + 16, s, 11, true);
    }
    if (r.replications.size() > 1)
        std::snprintf(s, sizeof s, "RTP over rounds: %.4f (95 %% interval %.4f .. %.4f, %zu replications)%s",
                      r.rtp, r.ciLow, r.ciHigh, r.replications.size(),
                      band ? "; green: the config's band" : "");
    else
        std::snprintf(s, sizeof s, "RTP over rounds: %.4f (one replication: no interval)%s", r.rtp,
                      band ? "; green: the config's band" : "");
    text(cr, p.x, p.y - 10, s, 13);
    text(cr, p.x + p.w / 2, p.y + p.h + 34, "rounds (all replications); dashed grey: 1.0", 12, true);
    upText(cr, 14, p.y + p.h / 2, "RTP (won / staked)", 12);
}

void drawDistribution(cairo_t* cr, const Report& r, const Panel& base) {
    // The average stake per round, by which each win is divided; 1 stands in when there are no
    // rounds.
    const double cost = r.rounds > 0 ? r.staked / static_cast<double>(r.rounds) : 1;
    // Win per round as a multiple of the stake: 0, then bins up to 1000x and beyond.
    const double edges[] = {0, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 1e300};
    const char* labels[] = {"0",    "<=.5",  "<=1",   "<=2",   "<=5",  "<=10", "<=20",
                            "<=50", "<=100", "<=200", "<=500", "<=1k", ">1k"};
    constexpr int kBins = 13;
    double counts[kBins] = {};
    for (const auto& [win, n] : r.wins) {
        const double m = static_cast<double>(win) / cost;
        int bin = 0;
        if (win > 0) {
            bin = 1;
            while (bin < kBins - 1 && m > edges[bin]) ++bin;
        }
        counts[bin] += static_cast<double>(n);
    }
    Panel p = base;
    p.x0 = 0;
    // Bin i covers i to i + 1 on this axis, and its bar runs from i + 0.1 to i + 0.9 to leave
    // gaps.
    p.x1 = kBins;
    // Shares on a log scale: rare large wins stay visible.
    p.y0 = -7;
    p.y1 = 0;
    const double total = static_cast<double>(std::max<std::int64_t>(1, r.rounds));
    for (int i = 0; i < kBins; ++i) {
        // An empty bin has no logarithm and gets no bar.
        if (counts[i] <= 0) continue;
        // Shares below the bottom of the axis are raised to 1e-7, so a bar cannot get a negative
        // height. A share of 0.001 is -3 on the axis, four of its seven decades up, about 154 of
        // 270 pixels.
        const double share = std::max(1e-7, counts[i] / total);
        cairo_set_source_rgb(cr, i == 0 ? 0.6 : 0.85, i == 0 ? 0.6 : 0.45, i == 0 ? 0.6 : 0.15);
        const double top = p.py(std::log10(share));
        cairo_rectangle(cr, p.px(i + 0.1), top, p.px(i + 0.9) - p.px(i + 0.1), p.y + p.h - top);
        cairo_fill(cr);
    }
    frame(cr, p);
    cairo_set_source_rgb(cr, 0, 0, 0);
    char s[160];
    for (int e = -7; e <= 0; ++e) {
        std::snprintf(s, sizeof s, "1e%d", e);
        text(cr, p.x - 40, p.py(e) + 4, s, 11);
    }
    for (int i = 0; i < kBins; ++i) text(cr, p.px(i + 0.5), p.y + p.h + 16, labels[i], 10, true);
    std::snprintf(
        s, sizeof s,
        "Win distribution: share of rounds by win / stake (%.0f coins); hit rate %.3f, largest %lld", cost,
        r.hitRate, static_cast<long long>(r.largestWin));
    text(cr, p.x, p.y - 10, s, 13);
    text(cr, p.x + p.w / 2, p.y + p.h + 34, "win per round as a multiple of the round's stake", 12, true);
    upText(cr, 14, p.y + p.h / 2, "share of rounds (log)", 12);
}

}  // namespace

// Returns false with error filled in when there is nothing to draw or the file cannot be written;
// on success error is left alone.
bool writePlot(const Report& report, const std::string& path, std::string& error) {
    if (report.replications.empty() || report.replications.front().samples.empty()) {
        error = "nothing to plot";
        return false;
    }
#if defined(__SANITIZE_ADDRESS__)
    // Cairo's text goes through fontconfig, which keeps its configuration for the life of the
    // process and never frees it: not a leak of ours.
    const __lsan::ScopedDisabler keptForTheProcess;
#endif
    // Cairo reports a failed creation through an object in an error state, not a null pointer.
    // Drawing on it does nothing, and the failure shows up in the status of the PNG write.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // What was played: the model, the stakes, the ratio, the double-up policy and the rounds.
    const Options& o = report.options;
    std::string run = "model " + std::string(!o.model.isObject()        ? "builtin"
                                             : o.model["id"].isString() ? o.model["id"].asString()
                                                                        : "(from file)");
    run += "; stakes";
    for (int units : o.stakes) run += " " + std::to_string(units);
    run += "; ratio " + std::to_string(o.ratio) + "; double-up " +
           (o.doubleUp == DoubleUp::Big     ? "big"
            : o.doubleUp == DoubleUp::Small ? "small"
                                            : "never") +
           "; " + std::to_string(report.rounds) + " rounds in " + std::to_string(report.replications.size()) +
           " replications";
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, 70, 14, run.c_str(), 12);
    // Margins are 70 pixels on the left for the axis labels and 30 on the right. The last four
    // numbers are placeholders that the drawing function replaces in its copy.
    drawConvergence(cr, report, Panel{70, 40, kWidth - 100.0, 300, 0, 1, 0, 1});
    drawDistribution(cr, report, Panel{70, 430, kWidth - 100.0, 270, 0, 1, 0, 1});
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    // Released before the status is looked at, so the failure path frees the surface too.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace oddssim
