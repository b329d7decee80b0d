#!/usr/bin/env bash
# Drives the real quorvel under a virtual X display from a clean home: first launch, a new library
# through the creation panel, quit and restart, --choose-library, a forwarded second start, and
# SIGTERM, SIGINT and SIGHUP closing the library as Quit does.
# Screenshots go to the output folder. Usage: xvfb_session.sh <quorvel> <output folder>
set -euo pipefail

quorvel=$(realpath "$1")
out=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.json

if [ -z "${XVFB_SESSION_INNER:-}" ]; then
  export XVFB_SESSION_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$@"
fi

work=$(mktemp -d)
# The app (and its PDF worker) may still write into the home while it ends: wait before removing it.
cleanup() {
  if [ -n "${app_pid:-}" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run XDG_DOCUMENTS_DIR=$work/home/Documents
# A new user's home: no Documents folder yet, one folder of their own. The app starts in the home
# folder, as a desktop launcher starts it.
mkdir -p "$HOME/Letters" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$HOME"
# A German locale, so the creation form starts with that region's tax rates as chips.
export QUORVEL_TEST_COMMANDS=1 QT_QPA_PLATFORM=xcb LANG=de_DE.UTF-8

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/state.json" ] && cat "$work/state.json" >&2
  [ -f "$work/app.log" ] && tail -20 "$work/app.log" >&2
  exit 1
}

# Sends commands to the running instance (a second start forwards them and exits at once).
send() { timeout 10 "$quorvel" --test-command "$1" >/dev/null 2>&1; }

# Polls the running instance's state until it matches the extended regular expression.
wait_state() {
  # Generous: a loaded machine (a parallel suite) can take many seconds for one step.
  local pattern=$1 deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    rm -f "$work/state.json"
    if send "dump|$work/state.json" && [ -f "$work/state.json" ] && tr -d '\n ' <"$work/state.json" | grep -Eq "$pattern"; then
      return 0
    fi
    sleep 0.1
  done
  fail "state never matched $pattern"
}

wait_exit() {
  local deadline=$((SECONDS + 60))
  while kill -0 "$app_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "quorvel did not quit"
    sleep 0.1
  done
  wait "$app_pid" || fail "quorvel exited with status $?"
}

# A script's background jobs start with SIGINT ignored; the app keeps a signal ignored at start,
# so it runs with the default dispositions here, as from a desktop launcher or a terminal.
start() {
  env --default-signal "$quorvel" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
}

# 1. A clean home shows the first-launch window.
start
wait_state '"name":"fleWindow"'
send "screenshot|fleWindow|$out/first-launch.png"

# 2. "New Library…" shows the panel with the creation form, listing the home folder (there is no
# Documents folder, and none is made); Return in the rate field adds the rate and leaves the panel
# open; confirming creates and opens the library.
send "click|newLibraryButton"
wait_state '"directory":"'"$HOME"'","entries":\[[^]]*"Letters"[^]]*\],"name":"createLibraryPanel"'
[ ! -e "$HOME/Documents" ] || fail "the panel made a Documents folder"
send "type-return|newTaxRate|7,5"
wait_state '"name":"createLibraryPanel","taxRates":\["7[^"]*","7,5[^"]*","19[^"]*"\]'
send "screenshot|createLibraryPanel|$out/creation-form.png"
library="$HOME/Documents/Household.quorvel"
send "accept-panel|createLibraryPanel|$library"
wait_state '"library":\{[^}]*"path":"'"$library"'"'
wait_state '"name":"libraryWindow"'
send "screenshot|libraryWindow|$out/library-window.png"

[ -f "$library/README.txt" ] || fail "README.txt missing"
[ -f "$library/info.json" ] || fail "info.json missing"
creator=$(sed -n 's/.*"createClientId" *: *"\([0-9a-z]*\)".*/\1/p' "$library/info.json")
[ -n "$creator" ] || fail "no createClientId in info.json"
first="$library/transactions/$creator/1/0.dat"
[ -f "$first" ] || fail "first transaction missing"
# A header line and exactly the two initial records.
[ "$(grep -c '' "$first")" = 3 ] || fail "first transaction does not hold two records"
grep -q '"_type":"settings"' "$first" || fail "no settings record"
grep -q '"_type":"local"' "$first" || fail "no device settings record"
grep -q '"sTemplateExport"' "$first" || fail "no default export template"

# 3. A second start forwards its arguments to the running one and exits.
# A PDF of one page with text (a header alone is refused as damaged).
cp "$here/../../fuzz/seeds/pdf_text/lines.pdf" "$work/receipt.pdf"
"$quorvel" "$work/receipt.pdf" || fail "second start failed"
wait_state '"received":\[.*receipt\.pdf'
grep -q "receipt.pdf" "$work/state.json" || fail "arguments not forwarded"
# Quit is refused while an import runs (the window says so): the forwarded file is imported first.
wait_state '"imports":0'

# 4. Quitting and starting again reopens the library.
send "quit"
wait_exit
[ -f "$library/info.json" ] || fail "library gone after quit"
start
wait_state '"library":\{[^}]*"path":"'"$library"'"'
wait_state '"name":"libraryWindow"'
# The loading state the app-level benchmark polls: once loaded, the window without its spinner and
# the list with its one document (the receipt forwarded in step 3).
wait_state '"loading":false'
rm -f "$work/status.json"
send "status|$work/status.json"
[ -f "$work/status.json" ] || fail "status: no answer"
grep -Eq '^\{"listed":1,"spinner":false,"window":true\}$' "$work/status.json" \
  || fail "status: $(cat "$work/status.json")"
send "quit"
wait_exit

# 5. --choose-library shows the chooser instead.
start --choose-library
wait_state '"directory":"'"$HOME/Documents"'","entries":\[[^]]*"Household.quorvel"[^]]*\],"name":"chooseLibraryPanel"'
send "screenshot|chooseLibraryPanel|$out/chooser.png"
send "quit"
wait_exit

# 6. A quit signal closes the library like Quit: its close lines are logged, the lock and the
# running mark are gone and the exit status is 0.
log_file="$XDG_DATA_HOME/Quorvel/logs/quorvel.log"
for signal in TERM INT HUP; do
  start
  wait_state '"name":"libraryWindow"'
  lock=$(find "$XDG_DATA_HOME/Quorvel/data" -name library.lock | head -1)
  [ -n "$lock" ] || fail "no lock file while the library is open"
  [ -f "$XDG_DATA_HOME/Quorvel/running" ] || fail "no running mark"
  kill -s "$signal" "$app_pid"
  wait_exit
  grep -q "SIG$signal received" "$log_file" || fail "SIG$signal: no log line of the signal"
  grep -q " did close" "$log_file" || fail "SIG$signal: the library did not close"
  grep -q "#app Terminated" "$log_file" || fail "SIG$signal: no terminate line"
  [ ! -e "$lock" ] || fail "SIG$signal: the lock file is left"
  [ ! -e "$XDG_DATA_HOME/Quorvel/running" ] || fail "SIG$signal: the running mark is left"
done
echo "xvfb session passed; screenshots in $out"
