#!/bin/sh
# Runs a test as "nobody" when it is started as root, with a home of its
# own, so that a folder without write permission is one for the test too.
# Started by anyone else, it runs the test as it is.
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
home=$(mktemp -d)
chown nobody:nogroup "$home"
trap 'rm -rf "$home"' EXIT
env -u XDG_RUNTIME_DIR HOME="$home" TMPDIR="$home" \
  setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
