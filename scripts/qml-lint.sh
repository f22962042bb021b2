#!/usr/bin/env bash
# qmllint over the screens' module (the build tree's target
# svilo_qml_qmllint): any warning fails. A line that qmllint misreads
# carries qmllint's own "// qmllint disable <kind>" with the reason beside
# it; nothing is silenced for a whole file or kind.
#
#   scripts/qml-lint.sh BUILD-DIR
set -euo pipefail

tree="${1:?usage: scripts/qml-lint.sh BUILD-DIR}"
output="$(mktemp)"
trap 'rm -f "$output"' EXIT

# The target fails on any warning: its exit says nothing more than the
# text does, so the text is what is read. A failure that is not qmllint's
# (no tree, a broken build) shows as no line from it.
cmake --build "$tree" --target svilo_qml_qmllint > "$output" 2>&1 || true
if ! grep -q 'qmllint' "$output"; then
  cat "$output"
  echo "qml-lint: qmllint did not run" >&2
  exit 1
fi
count="$(grep -c '^Warning: ' "$output" || true)"
if [ "$count" -gt 0 ]; then
  grep '^Warning' -A2 "$output" || true
  echo "qml-lint: $count warnings in the screens' module" >&2
  exit 1
fi
echo "qml-lint: the screens' module lints clean"
