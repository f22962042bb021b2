#!/usr/bin/env bash
# Ctrl+C of the demo's run: the terminal's interrupt goes to the whole
# foreground process group. The program alone gets it; the demo's SIP
# server still answers while the program ends (its lines un-register
# there), and the services are stopped once the program has ended.
#
#   demo_end_test.sh SOURCE_DIR SERVICE_PROGRAM
set -uo pipefail

source_dir="$1"
export SVILO_DEMO_SERVICE_PROGRAM="$2"
scratch="$(mktemp -d)"
run_pid=""
cleanup() {
  [ -n "$run_pid" ] && kill -KILL -- "-$run_pid" 2>/dev/null
  bash "$source_dir/scripts/demo-services.sh" stop "$scratch/demo" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
# shellcheck source=tests/scripts/checks.sh
. "$(dirname "$0")/checks.sh"

free_port() { # proto (udp|tcp): a port free now, with the three above it
  python3 - "$1" <<'PY'
import socket, sys
kind = socket.SOCK_DGRAM if sys.argv[1] == "udp" else socket.SOCK_STREAM
while True:
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    if port + 3 < 65536:
        print(port)
        break
PY
}
export SVILO_DEMO_SIP_PORT="$(free_port udp)"
export SVILO_DEMO_PEER_PORT="$(free_port udp)"
export SVILO_DEMO_MEDIA_PORT="$(free_port udp)"
export SVILO_DEMO_STUN_PORT="$(free_port udp)"
export SVILO_DEMO_SERVICE_PORT="$(free_port tcp)"

# Waits up to 60 s for a command to succeed.
wait_for() { # command...
  local i
  for i in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The program's stand-in: tells it started, and on SIGINT asks the SIP
# server for an answer (an OPTIONS request, up to 20 s), notes whether it
# came, and ends.
cat > "$scratch/program" <<'EOF_PROGRAM'
#!/usr/bin/env bash
notes="$1"
ends() {
  python3 - "$SVILO_DEMO_SIP_PORT" > "$notes/answer" <<'PY'
import socket, sys
port = int(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
me = s.getsockname()[1]
request = (f"OPTIONS sip:127.0.0.1:{port} SIP/2.0\r\n"
           f"Via: SIP/2.0/UDP 127.0.0.1:{me};branch=z9hG4bK-ending;rport\r\n"
           "Max-Forwards: 70\r\n"
           f"From: <sip:ending@127.0.0.1>;tag=ending\r\n"
           f"To: <sip:127.0.0.1:{port}>\r\n"
           "Call-ID: ending@127.0.0.1\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n")
s.settimeout(20)
try:
    s.sendto(request.encode(), ("127.0.0.1", port))
    print(s.recv(4096).split(b"\r\n")[0].decode())
except OSError:
    print("none")
PY
  exit 0
}
trap ends INT
cat "$SVILO_CA_FILE" > /dev/null && touch "$notes/started"
sleep infinity & wait $!
EOF_PROGRAM
chmod +x "$scratch/program"
mkdir -p "$scratch/notes"

# The run in a process group of its own, as the terminal's foreground job
# (a job started with & has the interrupt ignored: the terminal's job gets
# it as the default has it).
python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' bash "$source_dir/scripts/demo-run.sh" "$scratch/demo" "$scratch/state" \
  "$scratch/program" "$scratch/notes" > "$scratch/run.log" 2>&1 &
run_pid=$!
check "the program starts beside the demo" wait_for test -f "$scratch/notes/started"
services="$(cat "$scratch/demo/"*.pid 2>/dev/null)"
check "the demo's services run" test "$(wc -w <<<"$services")" = 4

# Ctrl+C: the interrupt to the run's whole process group.
kill -INT -- "-$run_pid"
check "the run ends after Ctrl+C" wait_for bash -c '! kill -0 "$0" 2>/dev/null' "$run_pid"
wait "$run_pid" 2>/dev/null
check "the SIP server answered while the program ended" \
  grep -q '^SIP/2.0 200' "$scratch/notes/answer"
gone() { local pid; for pid in $services; do ! kill -0 "$pid" 2>/dev/null || return 1; done; }
check "the services are stopped once the program has ended" wait_for gone
run_pid=""

[ "$failed" = 0 ] || cat "$scratch/run.log" "$scratch/notes/answer" >&2
checks_end
