// Program entry.
#include <cstdio>
#include <cstring>

#include "app/version.hpp"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::printf("%s %s (%s)\nUsage: velunatrix [FILES...]\n", vx::kProductName, vx::kVersion, vx::kBuildTag);
            return 0;
        }
    }
    std::fprintf(stderr, "Error: the window is not available in this build\n");
    return 1;
}
