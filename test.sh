#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need, builds everything and runs every
# test. A stage whose program or script is missing fails the run, naming what is missing.
set -euo pipefail
cd "$(dirname "$0")"
# need FILE WHAT: FILE must be an executable, else the run stops here.
need() {
  [ -x "$1" ] || { echo "test.sh: $1 is missing or not executable, so $2 cannot run" >&2; exit 1; }
}
./scripts/install-deps.sh all
./scripts/build.sh -DVELUNATRIX_BUILD_TESTS=ON -DVELUNATRIX_BUILD_BENCH=ON
# A build that left no test programs registers no tests: that is a failure, not a pass.
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)" --timeout 300
# The real program under a virtual display.
need build/velunatrix "the screenshot checks"
need scripts/screenshot-check.sh "the screenshot checks"
./scripts/screenshot-check.sh
