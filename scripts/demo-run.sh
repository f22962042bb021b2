#!/usr/bin/env bash
# Runs a program beside the demo's services (scripts/demo-services.sh),
# which it starts first (stopping any left by a run that was killed) and
# stops once the program has ended.
#
#   scripts/demo-run.sh DIR STATE PROGRAM [ARGUMENTS...]
#
# DIR and STATE are those of demo-services.sh start; the program runs with
# the variables of DIR/env. The services run in a session of their own:
# Ctrl+C in the terminal reaches the program alone, which un-registers its
# lines from a SIP server still there to answer and ends; only then are
# the services stopped.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
[ "$#" -ge 3 ] || { echo "usage: $0 DIR STATE PROGRAM [ARGUMENTS...]" >&2; exit 64; }
dir="$1"; state="$2"; shift 2

"$here/scripts/demo-services.sh" stop "$dir"
trap '"$here/scripts/demo-services.sh" stop "$dir"' EXIT
setsid -w "$here/scripts/demo-services.sh" start "$dir" "$state"
# shellcheck disable=SC1091
. "$dir/env"
"$@"
