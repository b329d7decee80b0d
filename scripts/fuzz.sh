#!/usr/bin/env bash
# Builds the fuzz targets in fuzz/ with clang, AddressSanitizer and UBSan, and runs each of them
# (or only TARGET) for SECONDS (default 300), one process each, one after another:
#     scripts/fuzz.sh [TARGET] [SECONDS]        e.g. scripts/fuzz.sh fuzz_json 60, scripts/fuzz.sh 60
# The corpus of a target grows in build-fuzz/corpus/<target>/, seeded from fuzz/seeds/ and
# tests/fixtures/; findings land in build-fuzz/findings/<target>/. Exits 1 when a run found one.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_json fuzz_transaction fuzz_keyed_archive fuzz_asset_url fuzz_info_file fuzz_sync_status fuzz_image_dictionary fuzz_pdf_document fuzz_joined_pdf fuzz_pdf_text fuzz_invoice_record fuzz_einvoice_xml fuzz_pasteboard_values fuzz_update_feed fuzz_dragged_documents fuzz_old_library fuzz_old_settings fuzz_mail_message)
seconds=300
selected=()
for arg in "$@"; do
  if [[ $arg =~ ^[0-9]+$ ]]; then
    seconds=$arg
  elif [[ " ${targets[*]} " == *" $arg "* ]]; then
    selected+=("$arg")
  else
    echo "fuzz: unknown target '$arg' (targets: ${targets[*]})" >&2
    exit 2
  fi
done
[ ${#selected[@]} -eq 0 ] && selected=("${targets[@]}")

bash scripts/install-deps.sh --fuzz
build=${QUORVEL_FUZZ_DIR:-build-fuzz}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build "$build" --parallel "${QUORVEL_FUZZ_JOBS:-$(nproc)}" --target quorvel_fuzz

build=$(cd "$build" && pwd)
# The targets' scratch files (written for every input, and synced to disk by atomic writes) go to
# a folder in memory when there is one; any home folder use stays in the build folder.
scratch_parent="$build"
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_parent=/dev/shm
scratch=$(mktemp -d "$scratch_parent/quorvel-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/home"
export TMPDIR="$scratch" HOME="$build/home" XDG_DATA_HOME="$build/home/data" XDG_CONFIG_HOME="$build/home/config"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
command -v llvm-symbolizer >/dev/null && export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"

# Copies the seeds of one target into its corpus folder (existing corpus entries stay).
seed() {
  local target=$1 corpus=$2 dir
  local dirs=("fuzz/seeds/${target#fuzz_}")
  case $target in
    fuzz_json) dirs+=(fuzz/seeds/transaction fuzz/seeds/info_file fuzz/seeds/sync_status) ;;
    fuzz_transaction) dirs+=(tests/fixtures/sync) ;;
    fuzz_asset_url | fuzz_info_file | fuzz_sync_status) dirs+=(tests/fixtures/library) ;;
    fuzz_einvoice_xml) dirs+=(tests/fixtures/einvoice) ;;
    fuzz_joined_pdf) dirs+=(resources/export fuzz/seeds/pdf_document) ;;
    fuzz_old_settings) dirs+=(tests/fixtures/legacy/Settings.plist) ;;
  esac
  for dir in "${dirs[@]}"; do
    [ -e "$dir" ] || continue
    find "$dir" -type f ! -name '*.py' -exec cp -n -t "$corpus" {} +
  done
  if [ "$target" = fuzz_old_library ] && [ ! -e "$corpus/old_library.sqlite" ]; then
    # The old-format store of the tests, made from its SQL text.
    python3 -c 'import sqlite3, sys; db = sqlite3.connect(sys.argv[1]); db.executescript(open(sys.argv[2]).read()); db.commit()' \
      "$corpus/old_library.sqlite" tests/fixtures/legacy/old_library.sql
  fi
  if [ "$target" = fuzz_json ]; then
    find tests/fixtures -type f -name '*.json' -exec cp -n -t "$corpus" {} +
  fi
  if [ "$target" = fuzz_keyed_archive ]; then
    # The stored template texts of the tests, one Base64 archive per line after a name and a tab.
    local name text
    while IFS=$'\t' read -r name text; do
      while [ $((${#text} % 4)) -ne 0 ]; do text+="="; done
      printf '%s' "$text" | tr '_-' '/+' | base64 -d >"$corpus/fixture-$name.bplist"
    done <tests/fixtures/settings/keyed_archives.txt
  fi
}

dictionary() {
  case $1 in
    fuzz_json | fuzz_transaction | fuzz_info_file | fuzz_sync_status) echo fuzz/json.dict ;;
    fuzz_asset_url) echo fuzz/asset_url.dict ;;
    fuzz_keyed_archive) echo fuzz/keyed_archive.dict ;;
    fuzz_image_dictionary) echo fuzz/image_dictionary.dict ;;
    fuzz_pdf_text | fuzz_pdf_document | fuzz_joined_pdf) echo fuzz/pdf_text.dict ;;
  esac
}

found=0
summary=()
for target in "${selected[@]}"; do
  if [ ! -x "$build/fuzz/$target" ]; then
    # Left out at configure time (a compiler that cannot read a library's headers).
    summary+=("$target: not built, skipped")
    continue
  fi
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  seed "$target" "$corpus"
  echo "== $target for ${seconds}s (log: $log)"
  status=0
  # libFuzzer refuses an empty -dict=: targets without a dictionary get none.
  dict=$(dictionary "$target")
  dict_flag=()
  [ -n "$dict" ] && dict_flag=(-dict="$dict")
  "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=2048 \
    "${dict_flag[@]}" -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    summary+=("$target: ${execs:-?} executions in ${seconds}s, no finding")
  else
    found=1
    summary+=("$target: FINDING after ${execs:-?} executions (exit $status); see $log and $findings/")
    tail -40 "$log"
  fi
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $found
