#!/usr/bin/env bash
# Times the database binding (best of REPS runs) against its peers:
#   import  DBIMPORT of a 1,000,000-row, 5-column CSV file into a database in memory,
#           against the sqlite3 shell's `.import --csv` of the same file;
#   insert  100,000 DBEXEC INSERTs with three bound values in one transaction into a
#           database file, against Python's sqlite3 module doing the same.
# Goal: import within 1.5 x the shell, insert faster than Python.
# Usage: bench/db_bench.sh     (QUORLIN=path, REPS=n, ROWS=n override the defaults)
# Exit status: 0 when every run worked and the row counts agree (whether or not the goal
# holds), 1 otherwise.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
quorlin=${QUORLIN:-$root/build/native/quorlin}
reps=${REPS:-3}
rows=${ROWS:-1000000}
inserts=100000

for tool in python3 sqlite3; do
    if ! command -v "$tool" >/dev/null; then
        echo "db_bench.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done
if [ ! -x "$quorlin" ]; then
    echo "db_bench.sh: no interpreter at $quorlin (build it, or set QUORLIN=...)" >&2
    exit 1
fi
quorlin=$(cd "$(dirname "$quorlin")" && pwd)/$(basename "$quorlin")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

python3 - "$rows" <<'EOF'
import random, sys
rng = random.Random(1)
with open("big.csv", "w", newline="") as f:
    f.write("id,name,price,qty,code\n")
    for i in range(1, int(sys.argv[1]) + 1):
        f.write("%d,item %d,%.2f,%d,C%05d\n"
                % (i, i, rng.uniform(0, 1000), rng.randint(0, 500), i % 100000))
EOF

cat >import.bas <<'EOF'
USE DB
db = DBOPEN(":memory:")
PRINT "result"; DBIMPORT(db, "t", "big.csv")
EOF
cat >insert.bas <<EOF
USE DB
KILL "q.db"
db = DBOPEN("q.db")
n = DBEXEC(db, "CREATE TABLE t(id INTEGER, name TEXT, price REAL)")
n = DBEXEC(db, "BEGIN")
FOR i = 1 TO $inserts
  n = DBEXEC(db, "INSERT INTO t VALUES (?, ?, ?)", i, "item", i * 0.5)
NEXT
n = DBEXEC(db, "COMMIT")
q = DBQUERY(db, "SELECT count(*) FROM t")
n = DBNEXT(q)
PRINT "result"; DBVALUE(q, 1)
EOF
cat >insert.py <<EOF
import os, sqlite3
if os.path.exists("p.db"):
    os.remove("p.db")
db = sqlite3.connect("p.db", isolation_level=None)
db.execute("CREATE TABLE t(id INTEGER, name TEXT, price REAL)")
db.execute("BEGIN")
for i in range(1, $inserts + 1):
    db.execute("INSERT INTO t VALUES (?, ?, ?)", (i, "item", i * 0.5))
db.execute("COMMIT")
print("result", db.execute("SELECT count(*) FROM t").fetchone()[0])
EOF
: >q.db

status=0

# time_best LABEL CMD...: prints "SECONDS RESULT" for the fastest of $reps runs, or
# nothing when a run fails (its error output goes to stderr).
time_best() {
    local label=$1
    shift
    local best="" result="" r t0 t1 t
    for ((r = 0; r < reps; r++)); do
        t0=$(date +%s.%N)
        "$@" >out.txt 2>err.txt
        local rc=$?
        t1=$(date +%s.%N)
        if [ $rc -ne 0 ]; then
            echo "db_bench.sh: $label failed (exit $rc):" >&2
            sed 's/^/    /' err.txt out.txt | tail -20 >&2
            return
        fi
        result=$(sed -n 's/^\(result\)\{0,1\}[[:space:]]*\([0-9][0-9]*\)[[:space:]]*$/\2/p' out.txt | tail -1)
        t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$t
        fi
    done
    echo "$best ${result:-?}"
}

# compare NAME "OURS_SECONDS OURS_RESULT" "PEER_SECONDS PEER_RESULT" PEER_NAME LIMIT
compare() {
    local name=$1 ours=$2 peer=$3 peer_name=$4 limit=$5
    if [ -z "$ours" ] || [ -z "$peer" ]; then
        status=1
        return
    fi
    set -- $ours $peer
    if [ "$2" != "$4" ]; then
        echo "db_bench.sh: $name: quorlin counted $2 rows, $peer_name $4" >&2
        status=1
    fi
    awk -v n="$name" -v q="$1" -v p="$3" -v pn="$peer_name" -v lim="$limit" 'BEGIN {
        ratio = q / p
        printf "%-7s quorlin %7.3f s   %-7s %7.3f s   ratio %5.2f   goal < %s: %s\n",
               n, q, pn, p, ratio, lim, (ratio < lim ? "met" : "NOT met")
    }'
}

echo "db_bench: $rows rows imported, $inserts inserts; best of $reps; $quorlin"
compare import "$(time_best quorlin-import "$quorlin" import.bas)" \
    "$(time_best sqlite3-import sqlite3 :memory: '.import --csv big.csv t' 'SELECT count(*) FROM t')" \
    sqlite3 1.5
compare insert "$(time_best quorlin-insert "$quorlin" insert.bas)" \
    "$(time_best python-insert python3 insert.py)" python 1.0
exit $status
