#!/usr/bin/env bash
# Hands three files to the running quorvel through quorvel-share under a virtual X display and a
# private message bus, from a clean home: the helper's dialog (screenshot kept), the hand-off
# folder it writes, and the one batch the application imports from it; Cancel writes nothing.
# Usage: xvfb_share.sh <quorvel> <quorvel-share> <output folder>
set -euo pipefail

quorvel=$(realpath "$1")
share=$(realpath "$2")
out=$(realpath -m "$3")
mkdir -p "$out"
rm -f "$out"/share-*.png

if [ -z "${XVFB_SHARE_INNER:-}" ]; then
  export XVFB_SHARE_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "${app_pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$HOME"
export QUORVEL_TEST_COMMANDS=1 QT_QPA_PLATFORM=xcb
# The build keeps the two programs in different folders; installed, they sit side by side.
export PATH="$(dirname "$quorvel"):$PATH"

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/state.json" ] && cat "$work/state.json" >&2
  [ -f "$work/app.log" ] && tail -30 "$work/app.log" >&2
  exit 1
}

send() { timeout 10 "$quorvel" --test-command "$1" >/dev/null 2>&1; }

# Polls the running instance's state until the Python test on it (reading the state from stdin)
# succeeds.
wait_state() {
  local test=$1 seconds=${2:-20} deadline
  deadline=$((SECONDS + seconds))
  while [ $SECONDS -lt $deadline ]; do
    rm -f "$work/state.json"
    if send "dump|$work/state.json" && [ -f "$work/state.json" ] \
      && python3 -c "import json, sys; s = json.load(sys.stdin); sys.exit(0 if ($test) else 1)" <"$work/state.json"; then
      return 0
    fi
    sleep 0.2
  done
  fail "state never matched: $test"
}

env --default-signal "$quorvel" >"$work/app.log" 2>&1 &
app_pid=$!
wait_state 'any(w["name"] == "fleWindow" for w in s["windows"])'
send "click|newLibraryButton"
wait_state 'any(p["name"] == "createLibraryPanel" for p in s["panels"])'
library="$HOME/Documents/Household.quorvel"
send "accept-panel|createLibraryPanel|$library"
wait_state 'any(w["name"] == "libraryWindow" for w in s["windows"]) and s.get("library", {}).get("loading") is False'

# A one-page PDF with text, a small PNG and a plain mail.
mkdir -p "$work/items"
python3 - "$work/items" <<'PY'
import struct, sys, zlib
folder = sys.argv[1]
text = b"BT /F1 18 Tf 72 720 Td (Rechnung 2024-03-12 Summe 12,50 EUR) Tj ET"
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
           b" /Resources << /Font << /F1 5 0 R >> >> >>",
           b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream",
           b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
pdf, offsets = b"%PDF-1.4\n", []
for number, body in enumerate(objects, 1):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
pdf += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(folder + "/a.pdf", "wb").write(pdf)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
width, height = 240, 120
rows = b"".join(b"\x00" + b"\xff\xff\xff" * width for _ in range(height))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(folder + "/b.png", "wb").write(png)
open(folder + "/msg.eml", "wb").write(b"From: Shop <shop@example.com>\r\nTo: me@example.com\r\n"
    b"Subject: Your receipt\r\nDate: Tue, 12 Mar 2024 10:00:00 +0100\r\nMIME-Version: 1.0\r\n"
    b"Content-Type: text/plain; charset=utf-8\r\n\r\nThank you. Total 12,50 EUR\r\n")
PY

# Cancel writes nothing and says so by its exit status.
cd "$work/items"
status=0
"$share" --test-press cancel a.pdf || status=$?
[ "$status" = 1 ] || fail "Cancel ended with status $status"
[ ! -e "$XDG_RUNTIME_DIR/quorvel-share" ] || [ -z "$(ls -A "$XDG_RUNTIME_DIR/quorvel-share")" ] \
  || fail "Cancel wrote a hand-off folder"

# Post hands the three over.
"$share" --test-note "Trip to Köln" --test-screenshot "$out/share-dialog.png" --test-press post \
  a.pdf b.png msg.eml || fail "quorvel-share failed"
[ -s "$out/share-dialog.png" ] || fail "no screenshot of the dialog"
folders=("$XDG_RUNTIME_DIR"/quorvel-share/*.quorvelshare)
[ ${#folders[@]} = 1 ] && [ -d "${folders[0]}" ] || fail "not one hand-off folder: ${folders[*]}"
folder=${folders[0]}
[ "$(stat -c %a "$folder")" = 700 ] || fail "the hand-off folder is not private"
[ "$(ls "$folder/Files" | tr '\n' ' ')" = "a.pdf b.png msg.eml " ] || fail "Files holds: $(ls "$folder/Files")"
python3 - "$folder" "$work/items" <<'PY' || fail "share.json or Info.plist is not as written"
import json, plistlib, sys, urllib.parse
folder, items = sys.argv[1], sys.argv[2]
record = json.load(open(folder + "/share.json"))
assert record["note"] == "Trip to Köln", record
assert len(record["items"]) == 3, record
for item, name in zip(record["items"], ["a.pdf", "b.png", "msg.eml"]):
    assert set(item) == {"id", "registeredTypeIdentifiers", "identifier", "extension", "url:", "name"}, item
    assert item["name"] == name, item
    assert urllib.parse.unquote(item["url:"]) == "file://" + items + "/" + name, item
assert [i["identifier"] for i in record["items"]] == ["com.adobe.pdf", "public.png", "com.apple.mail.email"]
assert plistlib.load(open(folder + "/Info.plist", "rb"))["note"] == "Trip to Köln"
PY

# The running application imports the three in one batch, each with the note; a document is listed
# before its import ends, and the window does not close while one runs.
wait_state 'len(s.get("documents", [])) == 3 and len({d["batch"] for d in s["documents"]}) == 1
  and all(d["notes"] == "Trip to Köln" for d in s["documents"]) and s["library"]["imports"] == 0' 180
send "quit"
wait "$app_pid" || fail "quorvel exited with status $?"
echo "share hand-off passed; screenshot in $out"
