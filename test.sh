#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need, builds everything and runs every
# test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh all
./scripts/build.sh -DVELUNATRIX_BUILD_TESTS=ON -DVELUNATRIX_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
# The real program under a virtual display.
if [ -x build/velunatrix ] && [ -x scripts/screenshot-check.sh ]; then
  ./scripts/screenshot-check.sh
fi
