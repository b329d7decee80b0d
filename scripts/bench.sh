#!/usr/bin/env bash
# Builds in Release and runs every benchmark (or those named: scripts/bench.sh bench_store).
# Every benchmark runs even when one fails; the exit status says whether any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${QUORVEL_BENCH_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  # Only the executables: the build folder also holds folders such as bench_store_autogen.
  for f in "$build"/bench/bench_*; do
    if [ -f "$f" ] && [ -x "$f" ]; then
      names+=("$(basename "$f")")
    fi
  done
fi
failed=()
for name in "${names[@]}"; do
  echo "== $name"
  if ! "$build/bench/$name"; then
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
