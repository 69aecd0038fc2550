// build/peer_table: ours beside the peers on the same pixels, in one process. Every row runs at
// each thread count asked for (8 and 1 unless told; ours through oneTBB's global_control, OpenCV
// through cv::setNumThreads; Cairo has no threads): one warm-up call each, then rounds of ours and
// the peer alternating (which goes first alternates too). The table gives each side's median and
// range over the rounds and the median and range of the per-round ratios (ours / peer; at or
// below 1.0 we are as fast or faster). Rows without a peer are timed against their budget, which
// is for all cores: not on one thread.
// Both sides get the editor's allocation pattern: buffers reused (our bitmap allocator keeps
// freed blocks, the peers write into buffers made once), and THP-backed malloc on both.
// Every timed call starts from cold caches: a sweep larger than the last-level cache is read
// before it (untimed). Without the sweep the rounds are not alike for the two sides: a call whose
// buffer fits in the cache finds it there or not depending on how the other side's call stored
// its own (a side that streams its stores past the cache leaves the other's lines in it), so a
// ratio would measure the other side's store policy. `--warm` times without the sweep.
// The machine is shared: the load average is printed before and after.
// `--cpu LEVEL` (baseline, avx2, avx512, avx512vbmi) holds our kernels at that vector level or
// below, so a machine with AVX-512 measures the AVX2 builds too; the header names the level.
// Usage: build/peer_table [--rounds N] [--threads 8,1] [--only TEXT] [--warm] [--cpu LEVEL] [--list]
#include <tbb/global_control.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "bench/engine/cache_sweep.hpp"
#include "bench/engine/peer_table.hpp"
#include "bench/engine/photo_fixture.hpp"
#include "engine/core/cpu.hpp"

namespace bench {

std::vector<PeerRow>& peer_rows() {
    static std::vector<PeerRow> rows;
    return rows;
}

int add_peer_row(PeerRow row) {
    peer_rows().push_back(std::move(row));
    return int(peer_rows().size()) - 1;
}

const vx::RgbaBitmap& photo_crop(std::uint32_t w, std::uint32_t h) {
    struct Kept {
        std::uint32_t w, h;
        vx::RgbaBitmap bitmap;
    };
    static std::vector<Kept*> kept;
    for (Kept* k : kept)
        if (k->w == w && k->h == h) return k->bitmap;
    const vx::RgbaBitmap& p = photo();
    w = std::min(w, p.width);
    h = std::min(h, p.height);
    auto* k = new Kept{w, h, vx::RgbaBitmap::uninitialized(w, h)};
    const std::uint32_t x0 = (p.width - w) / 2, y0 = (p.height - h) / 2;
    for (std::uint32_t y = 0; y < h; ++y) std::memcpy(k->bitmap.row(y), p.at(x0, y0 + y), std::size_t(w) * 4);
    kept.push_back(k);
    return k->bitmap;
}

vx::RgbaBitmap swap_red_blue(const vx::RgbaBitmap& rgba) {
    vx::RgbaBitmap out = rgba;
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) std::swap(out.pixels[i], out.pixels[i + 2]);
    return out;
}

}  // namespace bench

namespace {

bool g_cold = true;

double ms_of(const std::function<void()>& fn) {
    if (g_cold) bench::evict_caches();
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string spread(const std::vector<double>& v, const char* fmt) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char med[32], a[32], b[32], out[128];
    std::snprintf(med, sizeof med, fmt, median(v));
    std::snprintf(a, sizeof a, fmt, *lo);
    std::snprintf(b, sizeof b, fmt, *hi);
    std::snprintf(out, sizeof out, "%s (%s–%s)", med, a, b);
    return out;
}

double load_average() {
    double l[1] = {0.0};
    return getloadavg(l, 1) == 1 ? l[0] : -1.0;
}

std::vector<int> parse_threads(const char* s) {
    std::vector<int> t;
    for (const char* p = s; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p) break;
        if (n > 0) t.push_back(int(n));
        p = *end == ',' ? end + 1 : end;
    }
    return t;
}

// The level named on the command line, or false.
bool parse_level(const std::string& s, vx::CpuLevel& level) {
    static constexpr struct {
        const char* word;
        vx::CpuLevel level;
    } kWords[] = {{"baseline", vx::CpuLevel::Baseline},
                  {"avx2", vx::CpuLevel::Avx2},
                  {"avx512", vx::CpuLevel::Avx512},
                  {"avx512vbmi", vx::CpuLevel::Avx512Vbmi}};
    for (const auto& w : kWords)
        if (s == w.word) {
            level = w.level;
            return true;
        }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // THP-backed malloc for both sides, as the shared peer baseline runs.
    constexpr const char* kTunable = "glibc.malloc.hugetlb=1";
    if (const char* t = std::getenv("GLIBC_TUNABLES"); !t || std::strcmp(t, kTunable) != 0) {
        setenv("GLIBC_TUNABLES", kTunable, 1);
        execv("/proc/self/exe", argv);  // falls through when it cannot
    }
    int rounds = 7;
    std::vector<int> threads{8, 1};
    std::string only;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--threads" && i + 1 < argc) threads = parse_threads(argv[++i]);
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--list") list = true;
        else if (a == "--warm") g_cold = false;
        else if (vx::CpuLevel level; a == "--cpu" && i + 1 < argc && parse_level(argv[i + 1], level)) {
            ++i;
            if (level > vx::cpu_detected_level()) {
                std::fprintf(stderr, "This processor has no %s (it has %s).\n",
                             std::string(vx::cpu_level_name(level)).c_str(),
                             std::string(vx::cpu_level_name(vx::cpu_detected_level())).c_str());
                return 2;
            }
            vx::limit_cpu_level(level);
        } else {
            std::fprintf(stderr,
                         "Usage: %s [--rounds N] [--threads 8,1] [--only TEXT] [--warm] "
                         "[--cpu baseline|avx2|avx512|avx512vbmi] [--list]\n",
                         argv[0]);
            return 2;
        }
    }
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::vector<bench::PeerRow*> rows;
    for (bench::PeerRow& r : bench::peer_rows())
        if (only.empty() || lower(r.operation).find(lower(only)) != std::string::npos) rows.push_back(&r);
    if (list) {
        for (const bench::PeerRow* r : rows) std::printf("%s | %s\n", r->operation.c_str(), r->peer.c_str());
        return 0;
    }
    const vx::RgbaBitmap& p = bench::photo();
    std::printf(
        "%s, %u x %u (%.1f MP); %d rounds, ours and the peer alternating, %s; our kernels at %s (the processor "
        "has %s); load average %.1f at the start\n\n",
        bench::photo_path().c_str(), p.width, p.height, double(p.pixel_count()) / 1e6, rounds,
        g_cold ? "each call from cold caches" : "warm caches", std::string(vx::cpu_level_name(vx::cpu_level())).c_str(),
        std::string(vx::cpu_level_name(vx::cpu_detected_level())).c_str(), load_average());
    std::printf("| operation | threads | ours ms | peer | peer ms | ratio |\n|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const int n : threads) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(n));
        cv::setNumThreads(n);
        for (bench::PeerRow* r : rows) {
            if (!r->theirs && n == 1) continue;
            if (r->setup) {
                r->setup();
                r->setup = nullptr;
            }
            std::vector<double> ours, theirs, ratio;
            r->ours();
            if (r->theirs) r->theirs();
            for (int k = 0; k < rounds; ++k) {
                double a = 0.0, b = 0.0;
                if (!r->theirs) a = ms_of(r->ours);
                else if (k % 2 == 0) a = ms_of(r->ours), b = ms_of(r->theirs);
                else b = ms_of(r->theirs), a = ms_of(r->ours);
                ours.push_back(a);
                theirs.push_back(b);
                ratio.push_back(a / (r->theirs ? b : r->budget_ms));
            }
            const std::string peer_threads = r->peer_single_threaded && n != 1 ? " (1 thread)" : "";
            std::printf("| %s | %d | %s | %s%s | %s | %s |\n", r->operation.c_str(), n, spread(ours, "%.1f").c_str(),
                        r->peer.c_str(), peer_threads.c_str(), r->theirs ? spread(theirs, "%.1f").c_str() : "budget",
                        spread(ratio, "%.2f").c_str());
            std::fflush(stdout);
        }
    }
    std::printf("\nload average %.1f at the end\n", load_average());
    return 0;
}
