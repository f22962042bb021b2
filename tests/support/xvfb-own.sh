#!/bin/bash
# Runs a command on an X server of its own. Xvfb picks a free display
# itself (-displayfd) and says which once it listens, so tests started at
# the same moment never race for one number as `xvfb-run -a` does.
#   xvfb-own.sh WIDTHxHEIGHTxDEPTH command [arguments...]
set -euo pipefail
if [ "$#" -lt 2 ]; then
  echo "usage: xvfb-own.sh WIDTHxHEIGHTxDEPTH command [arguments...]" >&2
  exit 64
fi
screen="$1"; shift
dir="$(mktemp -d)"
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
if ! read -r display < "$dir/display"; then
  echo "xvfb-own: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
# What the session bus starts for the command (the accessibility bus among
# them) gets this display and a runtime folder of its own: the
# accessibility bus listens on a socket in the runtime folder, and tests
# whose sessions share one take each other's bus.
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  mkdir -m 0700 "$dir/run"
  dbus-update-activation-environment DISPLAY=":$display" XDG_RUNTIME_DIR="$dir/run"
fi
rc=0
DISPLAY=":$display" "$@" || rc=$?
exit "$rc"
