#!/usr/bin/env bash
# Installs what the program needs, builds the program alone (no tests or benchmarks) and starts
# it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh program
BUILD_TARGET=velunatrix ./scripts/build.sh -DVELUNATRIX_BUILD_TESTS=OFF -DVELUNATRIX_BUILD_BENCH=OFF
exec ./build/velunatrix "$@"
