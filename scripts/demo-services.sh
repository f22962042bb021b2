#!/usr/bin/env bash
# The services that `scripts/dev.sh run` puts beside the program, on
# loopback only: a SIP server (Kamailio) for the demo lines on
# 127.0.0.1:5060 and the local stand-in of the hosted service with its
# demo data on https://127.0.0.1:8443.
#
#   scripts/demo-services.sh start DIR [STATE]
#                                         starts both, writes DIR/env
#                                         (variables for the program); with
#                                         STATE, a folder, the service keeps
#                                         its enrolled computers and their
#                                         settings there across runs
#   scripts/demo-services.sh stop DIR    stops both
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cmd="${1:-}"; dir="${2:-}"; state="${3:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 64; }

SIP_PORT=5060
SERVICE_PORT=8443
REALM=127.0.0.1
# The demo lines of the service's data set, with their passwords.
USERS=("alice:alice-secret" "support:support-secret")

md5() { printf '%s' "$1" | md5sum | cut -d' ' -f1; }

start_sip() {
  local db="$dir/sip/db"
  mkdir -p "$db"
  for t in version subscriber location presentity active_watchers watchers pua xcap; do
    cp "/usr/share/kamailio/dbtext/kamailio/$t" "$db/$t"
  done
  local id=1 entry user pass
  for entry in "${USERS[@]}"; do
    user="${entry%%:*}"; pass="${entry#*:}"
    printf '%s:%s:%s:%s:%s:%s\n' "$id" "$user" "$REALM" "$pass" \
      "$(md5 "$user:$REALM:$pass")" "$(md5 "$user@$REALM:$REALM:$pass")" >> "$db/subscriber"
    id=$((id + 1))
  done
  sed -e "s|@PORT@|$SIP_PORT|g" -e "s|@DBDIR@|$db|g" -e "s|@DEBUG@|1|g" \
    "$here/tests/support/kamailio.cfg.in" > "$dir/sip/kamailio.cfg"
  kamailio -f "$dir/sip/kamailio.cfg" -DD -E -m 32 -M 8 -Y "$dir/sip" \
    -P "$dir/sip/kamailio.pid" -w "$dir/sip" > "$dir/sip/kamailio.log" 2>&1 &
  echo $! > "$dir/sip.pid"
}

start_service() {
  mkdir -p "$dir/service"
  local keep=()
  if [ -n "$state" ]; then
    mkdir -p -m 0700 "$state"
    keep=(--state "$state/service-state.json")
  fi
  "$here/build/service/svilo-service" --port "$SERVICE_PORT" --dir "$dir/service" \
    --sip-port "$SIP_PORT" "${keep[@]}" > "$dir/service/out" 2> "$dir/service/log" &
  echo $! > "$dir/service.pid"
  local i
  for i in $(seq 100); do
    grep -q '^ca_file ' "$dir/service/out" 2>/dev/null && break
    kill -0 "$(cat "$dir/service.pid")" 2>/dev/null || break
    sleep 0.1
  done
  local ca
  ca="$(sed -n 's/^ca_file //p' "$dir/service/out")"
  [ -n "$ca" ] || { echo "demo: the local service did not start (see $dir/service/log)" >&2; return 1; }
  {
    echo "export SV_PROV_URL=https://127.0.0.1:$SERVICE_PORT"
    echo "export SVILO_PROV_URL=https://127.0.0.1:$SERVICE_PORT"
    echo "export SVILO_CA_FILE=$ca"
    echo "export SVILO_IAM_URL=https://127.0.0.1:$SERVICE_PORT"
    echo "export SVILO_SMS_API_URL=https://127.0.0.1:$SERVICE_PORT"
    echo "export SVILO_SMS_MMS_URL=https://127.0.0.1:$SERVICE_PORT/client/chat-mms-send.php"
    # The demo lines live on loopback, which the core uses only when named:
    # without it, calls find no local address for their audio.
    echo "export SVILO_NET_INTERFACE=127.0.0.1"
  } > "$dir/env"
}

stop_pid() {
  local f="$1"
  [ -f "$f" ] || return 0
  kill "$(cat "$f")" 2>/dev/null || true
  rm -f "$f"
}

case "$cmd" in
  start)
    mkdir -p "$dir"
    start_sip
    start_service
    echo "demo: SIP server on 127.0.0.1:$SIP_PORT, service on https://127.0.0.1:$SERVICE_PORT" \
         "(activation key DEMO-KEY-0001; codes are claimed at once)" >&2
    ;;
  stop)
    stop_pid "$dir/service.pid"
    stop_pid "$dir/sip.pid"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2; exit 64 ;;
esac
