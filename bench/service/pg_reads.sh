#!/usr/bin/env bash
# GetGameMain with 4 instances on one PostgreSQL behind nginx, two builds of the service taking
# turns on the same cluster, and the CPU each request cost PostgreSQL's backends and the
# instances (from /proc, over the measured seconds): a change to the read path measured against
# the tree before it in one run, where the machine's load moves both alike.
# usage: bench/service/pg_reads.sh BEFORE_BINARY AFTER_BINARY [pairs] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
[ $# -ge 2 ] || { echo "usage: $0 BEFORE_BINARY AFTER_BINARY [pairs] [seconds]" >&2; exit 2; }
builds=("$(realpath "$1")" "$(realpath "$2")")
pairs="${3:-5}"
secs="${4:-6}"
conns=64
threads=4
devices=64  # per wrk thread
nginx_workers=4  # the proxy in front of the instances, as in scale.sh
export KESTROVA_SERVICE_BINARY="${builds[0]}"
source "$here/cluster.sh"

cp "$root/server/config/default.json" "$work/config.json"
python3 "$here/bodies.py" "$root/server/config/default.json" "$work" DEVICE key-of-DEVICE-0123456789
cp "$work/GetGameMain.json" "$work/GetVersionAndNotice.json"
run_wrk() {  # method seconds: prints "RATE COUNT"
  BENCH_BODY="$work/$1.json" BENCH_PATH="/TestService.svc/$1" BENCH_DEVICES=$devices \
    wrk -t"$threads" -c"$conns" -d"$2s" -s "$here/Devices.lua" "http://127.0.0.1:$nginx_port" >"$work/wrk.out"
  awk '/^Requests\/sec:/ {rate=$2} / requests in / {n=$1} END {print rate, n}' "$work/wrk.out"
}
ticks() {  # pgrep pattern: the CPU ticks its processes have used
  for p in $(pgrep -f "$1" || true); do awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || true; done |
    awk '{s += $1} END {print s + 0}'
}
hz="$(getconf CLK_TCK)"
for i in $(seq "$pairs"); do
  for b in 0 1; do
    binary="${builds[$b]}"
    db="reads_${i}_$b"
    psql -h 127.0.0.1 -p "$pg_port" -U kestrova -d postgres -qc "CREATE DATABASE $db" >/dev/null
    ports=()
    for _ in 1 2 3 4; do start_instance "postgresql://kestrova@127.0.0.1:$pg_port/$db"; done
    write_nginx "${ports[@]}"
    run_wrk GetVersionAndNotice 1 >/dev/null  # every device started up as the game does
    run_wrk GetGameMain 3 >/dev/null
    pg0="$(ticks "postgres: kestrova $db")"; sv0="$(ticks "$binary")"
    read -r rate n < <(run_wrk GetGameMain "$secs")
    pg1="$(ticks "postgres: kestrova $db")"; sv1="$(ticks "$binary")"
    stop_instances
    # Answers that were not 200 would be a refusal path's rate, not the read's.
    if grep -q 'Non-2xx' "$work/wrk.out"; then echo "refused answers:" >&2; cat "$work/wrk.out" >&2; exit 1; fi
    echo "$b $rate $n $((pg1 - pg0)) $((sv1 - sv0))" >>"$work/figures"
    printf 'pair %d %-6s %10.0f req/s\n' "$i" "$([ "$b" = 0 ] && echo before || echo after)" "$rate" >&2
  done
done
python3 - "$work/figures" "$hz" <<'PY'
import statistics, sys
hz = float(sys.argv[2])
rows = {0: [], 1: []}
for line in open(sys.argv[1]):
    b, rate, n, pg, sv = line.split()
    rows[int(b)].append((float(rate), 1e6 * int(pg) / hz / int(n), 1e6 * int(sv) / hz / int(n)))
def cell(xs):
    return f"{statistics.median(xs):9.1f} ({min(xs):.1f}-{max(xs):.1f})"
med = {}
for b, name in ((0, "before"), (1, "after")):
    cols = list(zip(*rows[b]))
    med[b] = [statistics.median(c) for c in cols]
    print(f"{name:<7} GetGameMain req/s {cell(cols[0])}  PostgreSQL us/req {cell(cols[1])}  "
          f"instances us/req {cell(cols[2])}")
print(f"after/before: rate {med[1][0] / med[0][0]:.2f}, PostgreSQL CPU {med[1][1] / med[0][1]:.2f}, "
      f"instances' CPU {med[1][2] / med[0][2]:.2f}")
PY
