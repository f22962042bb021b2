#!/usr/bin/env bash
# qmllint over the screens' module (the build tree's target
# svilo_qml_qmllint), held to the warnings still known in
# app/qml/lint-known.txt: a warning that the list doesn't have, or more of
# one than it counts, fails. The list counts each warning by file and text,
# without its line, so that edits elsewhere in a file don't move it; once
# a file's warnings are mended its lines go.
#
#   scripts/qml-lint.sh BUILD-DIR           check
#   scripts/qml-lint.sh BUILD-DIR --update  rewrite the list from this run
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
tree="${1:?usage: scripts/qml-lint.sh BUILD-DIR [--update]}"
known="$here/app/qml/lint-known.txt"
output="$(mktemp)"
found="$(mktemp)"
trap 'rm -f "$output" "$found"' EXIT

# The target fails on any warning: its exit says nothing more than the
# text does, so the text is what is read. A failure that is not qmllint's
# (no tree, a broken build) shows as no line from it.
cmake --build "$tree" --target svilo_qml_qmllint > "$output" 2>&1 || true
if ! grep -q 'qmllint' "$output"; then
  cat "$output"
  echo "qml-lint: qmllint did not run" >&2
  exit 1
fi
# "Warning: /path/app/qml/<file>:<line>:<column>: <text>" -> "<file>: <text>",
# counted.
sed -nE 's|^Warning: .*/app/qml/([^:]+):[0-9]+:[0-9]+: (.*)$|\1: \2|p' "$output" \
  | sort | uniq -c | sed -E 's/^ *([0-9]+) /\1 /' > "$found"

if [ "${2:-}" = --update ]; then
  cp "$found" "$known"
  echo "qml-lint: $(awk '{n += $1} END {print n + 0}' "$found") known warnings written to $known"
  exit 0
fi

# Each warning of this run beyond the count the list gives it.
new="$(awk 'FILENAME == ARGV[1] { count = $1; $1 = ""; allowed[$0] = count; next }
            { count = $1; $1 = ""; if (count > allowed[$0] + 0)
                print count - allowed[$0] "x" $0 }' "$known" "$found")"
total="$(awk '{n += $1} END {print n + 0}' "$found")"
if [ -n "$new" ]; then
  grep '^Warning' -A2 "$output" || true
  echo "qml-lint: new warnings (count, file, text):" >&2
  echo "$new" >&2
  exit 1
fi
echo "qml-lint: $total warnings, none beyond the $(awk '{n += $1} END {print n + 0}' "$known") known (app/qml/lint-known.txt)"
