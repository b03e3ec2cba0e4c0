#!/bin/sh
# Builds the node database fuzz target with clang and runs it for a while.
#   tests/storage/run_fuzz.sh [SECONDS [BUILD_DIR]]
# Defaults: 30 seconds, build-fuzz beside the sources. Exits non-zero when
# the fuzzer finds a crash, a leak or a hang (the input is left in the
# corpus directory's parent as crash-*, leak-* or timeout-*).
set -eu
seconds=${1:-30}
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$src/build-fuzz}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKOH_FUZZ=ON -DKOH_SANITIZE=ON >/dev/null
ninja -C "$build" nodedb_fuzz
corpus="$build/tests/storage/nodedb_corpus"
mkdir -p "$corpus"
cd "$build"
exec "$build/tests/nodedb_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus"
