#!/usr/bin/env bash
# The desktop entries and the MIME type as a desktop reads them: both entries are valid, and in a
# fresh data folder the URL scheme goes to quorvel and the import files' type is known.
# Usage: desktop_entries.sh <resources/desktop folder>
set -euo pipefail
resources=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for entry in quorvel.desktop quorvel-share.desktop; do
  desktop-file-validate "$resources/$entry" || { echo "FAIL: $entry is not valid" >&2; exit 1; }
done

data=$work/data
mkdir -p "$data/applications" "$data/mime/packages" "$work/config"
cp "$resources/quorvel.desktop" "$resources/quorvel-share.desktop" "$data/applications/"
cp "$resources/quorvel-import.xml" "$data/mime/packages/"
update-desktop-database "$data/applications"
update-mime-database "$data/mime" 2>/dev/null
ask() { env -i PATH="$PATH" HOME="$work" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/config" xdg-mime "$@"; }

for scheme in quorvel quorvel-space quorvel2 quorvel-sync; do
  answer=$(ask query default "x-scheme-handler/$scheme")
  [ "$answer" = quorvel.desktop ] || { echo "FAIL: x-scheme-handler/$scheme goes to '$answer'" >&2; exit 1; }
done
answer=$(ask query default application/x-quorvel-import)
[ "$answer" = quorvel.desktop ] || { echo "FAIL: import files go to '$answer'" >&2; exit 1; }
answer=$(ask query default message/rfc822)
[ "$answer" = quorvel-share.desktop ] || { echo "FAIL: mail goes to '$answer'" >&2; exit 1; }
grep -q '^application/x-quorvel-import:\*\.quorvelimport$' "$data/mime/globs" \
  || { echo "FAIL: the import file type has no glob" >&2; exit 1; }
echo "desktop entries passed"
