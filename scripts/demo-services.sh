#!/usr/bin/env bash
# The services that `scripts/dev.sh run` puts beside the program, on
# loopback only: a SIP server (Kamailio) for the demo lines on
# 127.0.0.1:5060 with its answering peer (sipp on 127.0.0.1:5062, audio
# on 6000), a STUN server (coturn) on 127.0.0.1:3478 that answers the
# diagnostics' network test, and the local stand-in of the hosted service
# with its demo data on https://127.0.0.1:8443, whose settings point the
# network test at that STUN server.
#
#   scripts/demo-services.sh start DIR [STATE]
#                                         starts them all, writes DIR/env
#                                         (variables for the program); with
#                                         STATE, a folder, the service keeps
#                                         its enrolled computers and their
#                                         settings there across runs
#   scripts/demo-services.sh stop DIR    stops them all
#
# What the demo lines can call (the README lists it too): "svstd_echotest",
# the diagnostics' echo test, answers and sends the caller's audio back;
# Support (200) answers the same way; Bob Tremblay (102, 514-555-0102) is
# busy; Alice Martin (101, 514-555-0101) is the demo line "alice". The
# forwarding feature codes are taken, and the forward they set is
# followed as long as the server runs; "*11" takes a line's call to those
# numbers from another phone of the line.
#
# Other ports, for tests that run beside a demo: SVILO_DEMO_SIP_PORT,
# SVILO_DEMO_SERVICE_PORT, SVILO_DEMO_PEER_PORT, SVILO_DEMO_STUN_PORT and
# SVILO_DEMO_MEDIA_PORT (the peer's audio, and the three ports above it);
# another build of the service: SVILO_DEMO_SERVICE_PROGRAM.
set -Eeuo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cmd="${1:-}"; dir="${2:-}"; state="${3:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [STATE]" >&2; exit 64; }

SIP_PORT="${SVILO_DEMO_SIP_PORT:-5060}"
SERVICE_PORT="${SVILO_DEMO_SERVICE_PORT:-8443}"
PEER_PORT="${SVILO_DEMO_PEER_PORT:-5062}"
MEDIA_PORT="${SVILO_DEMO_MEDIA_PORT:-6000}"
STUN_PORT="${SVILO_DEMO_STUN_PORT:-3478}"
# The activation code stays on screen this long, to be read (or the
# activation key typed instead), before the stand-in claims it.
CLAIM_AFTER=30
SERVICE_PROGRAM="${SVILO_DEMO_SERVICE_PROGRAM:-$here/build/service/svilo-service}"
REALM=127.0.0.1
# The demo lines of the service's data set, with their passwords.
USERS=("alice:alice-secret" "support:support-secret")

md5() { printf '%s' "$1" | md5sum | cut -d' ' -f1; }

# A service that did not come up: what it wrote, then the failure.
failed() { # name, log file
  echo "demo: the $1 did not start; its log ($2):" >&2
  tail -n 20 "$2" >&2 2>/dev/null || true
  return 1
}

# Fails when something listens on 127.0.0.1:port already (proto udp|tcp).
port_free() { # proto, port, what
  local flag=-Hlun
  [ "$1" = tcp ] && flag=-Hltn
  if [ -n "$(ss "$flag" "sport = :$2" 2>/dev/null)" ]; then
    echo "demo: $1 port $2 ($3) is taken by another program" \
         "(another demo still running? scripts/demo-services.sh stop DIR ends it)" >&2
    return 1
  fi
}

# Waits up to 10 s until the process of pid file f listens on the port.
listening() { # proto, port, pid file
  local flag=-Hlun i
  [ "$1" = tcp ] && flag=-Hltn
  for i in $(seq 100); do
    kill -0 "$(cat "$3")" 2>/dev/null || return 1
    [ -n "$(ss "$flag" "sport = :$2" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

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
  kamailio -f "$dir/sip/kamailio.cfg" -A DEMO -A "DEMO_PEER=\"sip:127.0.0.1:$PEER_PORT\"" \
    -DD -E -m 32 -M 8 -Y "$dir/sip" -P "$dir/sip/kamailio.pid" -w "$dir/sip" \
    > "$dir/sip/kamailio.log" 2>&1 9>&- &
  echo $! > "$dir/sip.pid"
  listening udp "$SIP_PORT" "$dir/sip.pid" || failed "SIP server" "$dir/sip/kamailio.log"
}

# The answering peer: answers at once and echoes the audio it gets.
start_peer() {
  mkdir -p "$dir/peer"
  sipp -sf "$here/scripts/demo-peer.xml" -i 127.0.0.1 -p "$PEER_PORT" -bind_local \
    -mi 127.0.0.1 -mp "$MEDIA_PORT" -rtp_echo -nostdin \
    -trace_err -error_file "$dir/peer/errors.log" \
    > /dev/null 2> "$dir/peer/log" 9>&- &
  echo $! > "$dir/peer.pid"
  listening udp "$PEER_PORT" "$dir/peer.pid" || failed "answering peer" "$dir/peer/log"
}

# The STUN server of the network test: coturn answering Binding requests
# only (no relays, no TLS, no users).
start_stun() {
  mkdir -p "$dir/stun"
  turnserver -n --listening-ip=127.0.0.1 --listening-port="$STUN_PORT" \
    --stun-only --no-cli --no-tls --no-dtls --no-rfc5780 \
    --log-file=stdout --simple-log --pidfile="$dir/stun/turnserver.pid" \
    --userdb="$dir/stun/users.db" > "$dir/stun/log" 2>&1 9>&- &
  echo $! > "$dir/stun.pid"
  listening udp "$STUN_PORT" "$dir/stun.pid" || failed "STUN server" "$dir/stun/log"
}

start_service() {
  mkdir -p "$dir/service"
  local keep=()
  if [ -n "$state" ]; then
    mkdir -p -m 0700 "$state"
    keep=(--state "$state/service-state.json")
  fi
  "$SERVICE_PROGRAM" --port "$SERVICE_PORT" --dir "$dir/service" \
    --sip-port "$SIP_PORT" --stun-server "127.0.0.1:$STUN_PORT" \
    --claim-after "$CLAIM_AFTER" "${keep[@]}" \
    > "$dir/service/out" 2> "$dir/service/log" 9>&- &
  echo $! > "$dir/service.pid"
  local i
  for i in $(seq 100); do
    grep -q '^ca_file ' "$dir/service/out" 2>/dev/null && break
    kill -0 "$(cat "$dir/service.pid")" 2>/dev/null || break
    sleep 0.1
  done
  local ca
  ca="$(sed -n 's/^ca_file //p' "$dir/service/out")"
  [ -n "$ca" ] || failed "local service" "$dir/service/log"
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

# Ends the process of a pid file, when it still is one of this demo's
# (its command line names the demo's folder; a pid left by a run that was
# killed may belong to another program by now). One that has ended
# already is passed over without a word.
stop_pid() {
  local f="$1" pid
  [ -f "$f" ] || return 0
  pid="$(cat "$f")"
  if { tr '\0' ' ' < "/proc/$pid/cmdline"; } 2>/dev/null | grep -qF "$dir/"; then
    kill "$pid" 2>/dev/null || true
  fi
  rm -f "$f"
}

stop_all() {
  stop_pid "$dir/service.pid"
  stop_pid "$dir/sip.pid"
  stop_pid "$dir/peer.pid"
  stop_pid "$dir/stun.pid"
}

case "$cmd" in
  start)
    mkdir -p "$dir"
    port_free udp "$SIP_PORT" "the SIP server"
    port_free udp "$PEER_PORT" "the answering peer"
    port_free udp "$MEDIA_PORT" "the answering peer's audio"
    port_free udp "$STUN_PORT" "the STUN server"
    port_free tcp "$SERVICE_PORT" "the local service"
    # One that does not come up ends the others.
    trap 'stop_all' ERR
    start_peer
    start_sip
    start_stun
    start_service
    trap - ERR
    echo "demo: SIP server on 127.0.0.1:$SIP_PORT, service on https://127.0.0.1:$SERVICE_PORT" \
         "(activation key DEMO-KEY-0001; codes are claimed after ${CLAIM_AFTER} s);" \
         "call svstd_echotest (echo test), 200 (Support), 102 (busy);" \
         "STUN on 127.0.0.1:$STUN_PORT" >&2
    ;;
  stop)
    stop_all
    ;;
  *)
    echo "usage: $0 start|stop DIR [STATE]" >&2; exit 64 ;;
esac
