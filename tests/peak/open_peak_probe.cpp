// Opens one file the way the program does and reports what that cost: the resident peak before
// and after (VmHWM, kB) and the wall time. The peak-memory test runs it as a child process, so
// nothing the test itself allocated (the crafted files among it) counts.
//
//   open_peak_probe open PATH         open_project, for editing
//   open_peak_probe thumbnail PATH... the thumbnails of the files, one thread each at once
//   open_peak_probe settings FOLDER   the three settings files, FOLDER as XDG_CONFIG_HOME
//
// Prints "idle_kb=N peak_kb=N ms=F ok=N" on standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/settings.hpp"
#include "engine/core/parallel.hpp"
#include "engine/io/picture_scan.hpp"
#include "engine/io/project.hpp"

namespace {

long peak_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: open_peak_probe open|thumbnail|settings PATH...\n");
        return 2;
    }
    const std::string mode = argv[1];
    // The worker pool and the allocator as an idle program has them.
    vx::parallel_rows(64, [](std::size_t, std::size_t) {});
    const long idle = peak_kb();
    const auto t0 = std::chrono::steady_clock::now();
    int ok = 0;
    if (mode == "open") {
        ok = vx::open_project(argv[2]).ok();
    } else if (mode == "thumbnail") {
        std::vector<std::thread> threads;
        std::vector<int> made(std::size_t(argc - 2), 0);
        for (int i = 2; i < argc; ++i)
            threads.emplace_back([&made, i, path = std::string(argv[i])] {
                made[std::size_t(i - 2)] = vx::load_thumbnail(path).has_value();
            });
        for (std::thread& t : threads) t.join();
        for (int m : made) ok += m;
    } else if (mode == "settings") {
        setenv("XDG_CONFIG_HOME", argv[2], 1);
        unsetenv("APPDATA");
        (void)vx::read_appearance();
        (void)vx::read_recent();
        ok = vx::read_window_geometry().has_value();
    } else {
        return 2;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("idle_kb=%ld peak_kb=%ld ms=%.1f ok=%d\n", idle, peak_kb(), ms, ok);
    return 0;
}
