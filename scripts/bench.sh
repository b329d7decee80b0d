#!/usr/bin/env bash
# Builds in Release and runs every benchmark (or those named: scripts/bench.sh bench_store).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${QUORVEL_BENCH_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$build"/bench/bench_*; do [ -x "$f" ] && names+=("$(basename "$f")"); done
fi
for name in "${names[@]}"; do
  echo "== $name"
  "$build/bench/$name"
done
