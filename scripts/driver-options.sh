#!/usr/bin/env bash
# The driver's start options for this user: the sample's, with the core's
# data (its settings, state and logs, and the audio it plays) in a folder
# of the user's own, "sv-ilo/driver" in the user's data folder
# ($XDG_DATA_HOME, else ~/.local/share). The folder is made for this user
# alone (mode 0700); one that is a link or that another user made is
# never used. Writes the options into that folder and prints their path.
#
#   scripts/driver-options.sh samples/start-options.json
set -euo pipefail

sample="${1:?usage: driver-options.sh SAMPLE}"
data="${XDG_DATA_HOME:-${HOME:?}/.local/share}"
folder="$data/sv-ilo/driver"

mkdir -p "$data/sv-ilo"
mkdir -m 0700 "$folder" 2>/dev/null || true
if [ -L "$folder" ] || [ ! -d "$folder" ] || [ ! -O "$folder" ]; then
  echo "driver-options.sh: $folder is not a folder of this user's own: not used" >&2
  exit 1
fi
chmod 0700 "$folder"

# Made afresh and renamed into place: a file or link that stood at the
# name is replaced, never written through.
options="$folder/start-options.json"
python3 - "$sample" "$folder" > "$options.new" <<'PY'
import json
import sys

sample, folder = sys.argv[1], sys.argv[2]
with open(sample, encoding="utf-8") as f:
    options = json.load(f)
options["data_dir"] = folder
options.setdefault("audio", {})["player"] = folder + "/speaker.wav"
json.dump(options, sys.stdout, indent=2, ensure_ascii=False)
print()
PY
mv -f "$options.new" "$options"
echo "$options"
