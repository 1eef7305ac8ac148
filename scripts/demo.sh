#!/usr/bin/env bash
# The whole client on one machine: the fake Connect service (with its sign-in
# page) and the test host on 127.0.0.1, and the client pointed at them with
# fresh configuration and data folders. Ctrl+C, or closing the client, stops
# everything it started.
#   scripts/demo.sh CLIENT [client arguments...]
# (scripts/dev.sh demo builds the client first.)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
client="${1:?usage: $0 CLIENT [arguments...]}"
shift
python=/usr/bin/python3
start_limit=30

work="$(mktemp -d "${TMPDIR:-/tmp}/vopa-demo.XXXXXX")"
pids=()

stop_everything() {
    local pid
    trap - EXIT INT TERM
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap stop_everything EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "demo: $1" >&2
    [ -n "${2:-}" ] && [ -f "$2" ] && sed 's/^/    /' "$2" >&2
    exit 1
}

# The first line of `file` that matches the extended regular expression
# `pattern`; waits for it as long as the process `pid` lives, at most
# start_limit seconds.
wait_for_line() {
    local file="$1" pattern="$2" pid="$3" line deadline=$((SECONDS + start_limit))
    while [ $SECONDS -lt $deadline ]; do
        line="$(grep -m1 -E -e "$pattern" "$file" 2>/dev/null || true)"
        if [ -n "$line" ]; then
            echo "$line"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# A port on 127.0.0.1 that nothing listens on.
closed_port() {
    "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

[ -x "$client" ] || fail "no client program at $client"
mkdir -p "$work/certs" "$work/config" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export PYTHONDONTWRITEBYTECODE=1

cd "$root/testing/peers"
"$python" -m fake_connect --port 0 --cert-dir "$work/certs" \
    --device host:token-h --device viewer:token-v:account:viewer@example.test \
    --anonymous-sign-on --auth-port 0 --sign-in-as viewer \
    </dev/null >"$work/service.log" 2>&1 &
pids+=($!)
service_port="$(wait_for_line "$work/service.log" '^[0-9]+$' "${pids[-1]}")" ||
    fail "the fake Connect service did not start" "$work/service.log"
auth_port="$(wait_for_line "$work/service.log" '^auth_port [0-9]+$' "${pids[-1]}")" ||
    fail "the sign-in page did not start" "$work/service.log"
auth_port="${auth_port#auth_port }"
echo "Connect service: localhost:$service_port, sign-in page https://localhost:$auth_port"

"$python" -m test_host --service-port "$service_port" --ca "$work/certs/ca.pem" --token token-h \
    --lan-port 0 --cert-dir "$work/certs" --name "Demo host" \
    </dev/null >"$work/host.log" 2>&1 &
pids+=($!)
lan_port="$(wait_for_line "$work/host.log" '^lan_port [0-9]+$' "${pids[-1]}")" ||
    fail "the test host did not listen" "$work/host.log"
lan_port="${lan_port#lan_port }"
wait_for_line "$work/host.log" '^signed_on$' "${pids[-1]}" >/dev/null ||
    fail "the test host did not sign on" "$work/host.log"
echo "Test host: signed on as \"host\" of the viewer account, LAN port $lan_port"
cd "$root"

cat <<EOF

Sign in: File, Sign In... (or the status button), then the link in the dialog;
  the sign-in page signs you in as viewer@example.test and the host's tile appears.
Add the host by hand: File, Add New Computer..., address 127.0.0.1:$lan_port.
Double-click a tile to open it. Ctrl+C here, or File, Exit, stops everything.
Logs: $work/data (removed when the demo ends).

EOF

# Where the runtime folder moves, the desktop's sound server stays reachable.
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -z "${PULSE_SERVER:-}" ] && [ -S "$XDG_RUNTIME_DIR/pulse/native" ]; then
    export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
fi
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ]; then
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
fi

XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
XDG_RUNTIME_DIR="$work/runtime" \
VOPA_SERVICE_ADDR="localhost:$service_port" VOPA_AUTH_ADDR="localhost:$auth_port" \
SSL_CERT_FILE="$work/certs/ca.pem" VOPA_CRASH_ADDR="http://127.0.0.1:$(closed_port)" \
    "$client" "$@" &
pids+=($!)
echo "Client: pid ${pids[-1]}"

status=0
wait "${pids[-1]}" || status=$?
echo "Client: exited with $status"
exit "$status"
