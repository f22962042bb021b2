#!/usr/bin/env bash
# The driver's start options as scripts/dev.sh makes them: the sample names
# no folder of its own (none shared by the users of the machine); the
# options made from it put the core's data in a folder of the user's own,
# made for this user alone, where the driver's core keeps its settings; a
# link, or a folder that another user made there beforehand, is refused and
# nothing is written through it.
#
#   driver_options_test.sh SOURCE_DIR DRIVER
set -uo pipefail

source_dir="$1"
driver="$2"
script="$source_dir/scripts/driver-options.sh"
sample="$source_dir/samples/start-options.json"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/scripts/checks.sh
. "$(dirname "$0")/checks.sh"

value() { # options file, python expression over "o"
  python3 -c 'import json,sys; o=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"
}

# The sample alone names no folder: a fixed one would be shared.
check "the sample names no data folder" \
  test "$(value "$sample" 'o.get("data_dir", "")')" = ""
check "the sample names no file to play into" \
  test "$(value "$sample" 'o.get("audio", {}).get("player", "")')" = ""

# A user's first run: the folder made for the user alone.
export XDG_DATA_HOME="$scratch/data"
options="$(bash "$script" "$sample")"
folder="$XDG_DATA_HOME/sv-ilo/driver"
check "the options lie in the user's folder" test "$options" = "$folder/start-options.json"
check "the folder is the user's alone" test "$(stat -c '%a %u' "$folder")" = "700 $(id -u)"
check "the core's data go there" test "$(value "$options" 'o["data_dir"]')" = "$folder"
check "the audio played goes there" \
  test "$(value "$options" 'o["audio"]["player"]')" = "$folder/speaker.wav"
check "the rest is the sample's" \
  test "$(value "$options" 'o["sip_listen"]')" = "$(value "$sample" 'o["sip_listen"]')"

# The driver's core keeps a setting there. Its SIP port is the test's own.
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 - "$options" "$port" <<'PY'
import json, sys
path, port = sys.argv[1], sys.argv[2]
o = json.load(open(path))
o["sip_listen"] = "127.0.0.1:" + port
json.dump(o, open(path, "w"))
PY
events="$(printf '%s\n' '{"id":1,"cmd":"settings.set","key":"ui.theme","value":"dark"}' |
  timeout 120 "$driver" "$options")"
check "the driver took the setting" grep -q '"id":1,"ok":true' <<<"$events"
check "its core keeps it in the user's folder" grep -rqs '"dark"' "$folder"

# Run again: the same folder, the options made anew in place.
check "a second run uses the same options" test "$(bash "$script" "$sample")" = "$options"

# A link at the folder's place, even to a folder of the user's: refused.
export XDG_DATA_HOME="$scratch/linked"
mkdir -p "$XDG_DATA_HOME/sv-ilo" "$scratch/elsewhere"
ln -s "$scratch/elsewhere" "$XDG_DATA_HOME/sv-ilo/driver"
check "a link is refused" bash -c '! bash "$0" "$1" 2>/dev/null' "$script" "$sample"
check "nothing is written through the link" test -z "$(ls -A "$scratch/elsewhere")"

# A folder that another user made there beforehand: refused (as root,
# where another user's folder can be made).
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  export XDG_DATA_HOME="$scratch/squatted"
  mkdir -p "$XDG_DATA_HOME/sv-ilo/driver"
  chmod 0777 "$XDG_DATA_HOME/sv-ilo/driver"
  chown nobody "$XDG_DATA_HOME/sv-ilo/driver"
  check "another user's folder is refused" bash -c '! bash "$0" "$1" 2>/dev/null' "$script" "$sample"
  check "nothing is written into it" test -z "$(ls -A "$XDG_DATA_HOME/sv-ilo/driver")"
fi

checks_end
