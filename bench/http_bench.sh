#!/usr/bin/env bash
# Downloads one large body (64 MiB) over loopback, plain and over TLS, with the HTTP client
# (driven by the tests' net_probe) and with curl, from the same server in the same run, best
# of REPS runs each, once into /dev/null and once into a file, and prints the times and the
# ratio client/curl (goal: at most 1.5).
# Usage: bench/http_bench.sh      (NET_PROBE=path, REPS=n, SIZE=bytes override the defaults)
# Exit status: 0 when every download ran and the files agree (whether or not the goal
# holds), 1 otherwise.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
probe=${NET_PROBE:-$root/build/native/tests/net_probe}
reps=${REPS:-5}
size=${SIZE:-67108864}

for tool in openssl curl python3; do
    if ! command -v $tool >/dev/null; then
        echo "http_bench.sh: $tool is missing (scripts/install-deps.sh)" >&2
        exit 1
    fi
done
if [ ! -x "$probe" ]; then
    echo "http_bench.sh: no net_probe at $probe (build it, or set NET_PROBE=...)" >&2
    exit 1
fi

tmp=$(mktemp -d)
peer_pid=
cleanup() {
    [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# A CA of this run and a certificate for localhost; only this run trusts it.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tmp/ca.key" \
    -out "$tmp/ca.pem" -days 2 -subj "/CN=bench CA" 2>/dev/null &&
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tmp/srv.key" \
    -out "$tmp/srv.csr" -subj "/CN=localhost" 2>/dev/null &&
printf 'subjectAltName=DNS:localhost\n' >"$tmp/ext" &&
openssl x509 -req -in "$tmp/srv.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" -set_serial 1 \
    -days 2 -extfile "$tmp/ext" -out "$tmp/srv.pem" 2>/dev/null || {
    echo "http_bench.sh: cannot make the certificates" >&2
    exit 1
}

# The server takes the client's cipher order, as OpenSSL servers do unless told otherwise.
python3 "$root/tests/http_test_peer.py" --cert "$tmp/srv.pem" --key "$tmp/srv.key" \
    --client-order >"$tmp/ports" 2>"$tmp/peer.err" &
peer_pid=$!
for _ in $(seq 100); do
    [ "$(wc -l <"$tmp/ports")" -ge 2 ] && break
    sleep 0.1
done
plain_port=$(awk '$1 == "plain" { print $2 }' "$tmp/ports")
tls_port=$(awk '$1 == "tls" { print $2 }' "$tmp/ports")
if [ -z "$plain_port" ] || [ -z "$tls_port" ]; then
    echo "http_bench.sh: the server did not start:" >&2
    cat "$tmp/peer.err" >&2
    exit 1
fi

export SSL_CERT_FILE=$tmp/ca.pem
status=0

# time_best LABEL CMD...: prints the seconds of the fastest of $reps runs, or nothing when
# a run fails.
time_best() {
    local label=$1
    shift
    local best="" r t0 t1 t
    for ((r = 0; r < reps; r++)); do
        t0=$(date +%s.%N)
        "$@" >"$tmp/out" 2>&1
        local rc=$?
        t1=$(date +%s.%N)
        if [ $rc -ne 0 ]; then
            echo "http_bench.sh: $label failed (exit $rc):" >&2
            tail -5 "$tmp/out" >&2
            return
        fi
        t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$t
        fi
    done
    echo "$best"
}

printf "%-6s %-10s %10s %10s %8s  %s\n" mode into client curl ratio goal
for mode in plain tls; do
    if [ $mode = plain ]; then
        url="http://localhost:$plain_port/big?n=$size"
    else
        url="https://localhost:$tls_port/big?n=$size"
    fi
    # One download each first, so the server holds the body and the files can be compared.
    if ! "$probe" http GET "$url" --out "$tmp/client.body" >/dev/null ||
        ! curl -sS --fail --cacert "$tmp/ca.pem" -o "$tmp/curl.body" "$url" ||
        ! cmp -s "$tmp/client.body" "$tmp/curl.body" ||
        [ "$(stat -c %s "$tmp/client.body")" != "$size" ]; then
        echo "http_bench.sh: the $mode downloads fail or differ" >&2
        status=1
        continue
    fi
    for into in /dev/null file; do
        out=/dev/null
        [ $into = file ] && out=$tmp/body
        client=$(time_best "client $mode" "$probe" http GET "$url" --out "$out")
        curl_s=$(time_best "curl $mode" curl -sS --fail --cacert "$tmp/ca.pem" -o "$out" "$url")
        if [ -z "$client" ] || [ -z "$curl_s" ]; then
            status=1
            continue
        fi
        ratio=$(awk -v a="$client" -v b="$curl_s" 'BEGIN { printf "%.2f", a / b }')
        goal=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5) ? "met" : "missed" }')
        printf "%-6s %-10s %9ss %9ss %8s  %s\n" $mode $into "$client" "$curl_s" "$ratio" "$goal"
    done
done
exit $status
