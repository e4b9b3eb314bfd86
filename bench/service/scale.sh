#!/usr/bin/env bash
# Request rates of GetGameMain, real pool rounds and ticket purchases (each with a fresh request_id)
# with 1, 2 and 4 kestrova-service instances on one
# PostgreSQL database behind nginx, against the single SQLite instance behind the same nginx, in
# one run with the same wrk settings. PostgreSQL runs with its defaults for durability
# (synchronous_commit on: an answered request is on disk).
# usage: bench/service/scale.sh [seconds] [connections] [instance counts...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
secs="${1:-10}"
conns="${2:-64}"
shift $(( $# > 2 ? 2 : $# ))
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(1 2 4)
threads=4
devices=64   # per wrk thread
nginx_workers=4  # the proxy in front of the instances, not a baseline
source "$here/cluster.sh"

# The shipped config with tickets enough for every round of the run.
python3 - "$root/server/config/default.json" "$work/config.json" <<'PY'
import json, sys
cfg = json.load(open(sys.argv[1]))
cfg["pool"]["first_ticket"] = 2000000000
# Every purchase of the run made, so the charges measure purchases, not the hourly limit's refusal.
cfg["sandbox_charge"]["per_hour"] = 1000000
json.dump(cfg, open(sys.argv[2], "w"), ensure_ascii=False)
PY
# Bodies with a DEVICE placeholder (Devices.lua puts a device there): a steady-state classic
# report, a one-unit pool round, and a ticket purchase with a fresh request_id.
python3 "$here/bodies.py" "$root/server/config/default.json" "$work" DEVICE key-of-DEVICE-0123456789

cp "$work/GetGameMain.json" "$work/GetVersionAndNotice.json"
# wrk's request rate and its count of answered requests, as "RATE COUNT".
run_wrk() {  # body path [seconds]
  BENCH_BODY="$work/$1.json" BENCH_PATH="/TestService.svc/$2" BENCH_DEVICES=$devices \
    wrk -t"$threads" -c"$conns" -d"${3:-$secs}s" -s "$here/Devices.lua" "http://127.0.0.1:$nginx_port" >"$work/wrk.out"
  awk '/^Requests\/sec:/ {rate=$2} / requests in / {n=$1} END {print rate, n}' "$work/wrk.out"
}
# Runs body on path and checks in the store that WHAT (rounds, purchases) grew with the answers:
# a bench whose requests were refused fails here instead of printing the refusal path's rate.
run_checked() {  # db body path what
  local before rate n
  read -r -a before < <(python3 "$here/played.py" "$1" count)
  read -r rate n < <(run_wrk "$2" "$3")
  local i=0; [ "$4" = purchases ] && i=1
  python3 "$here/played.py" "$1" check "$4" "${before[$i]}" "$n" >&2 || exit 1
  echo "$rate"
}

# One configuration: its instances up, every device's account made, then each method measured.
measure() {  # label db count
  ports=()
  for _ in $(seq "$3"); do start_instance "$2"; done
  write_nginx "${ports[@]}"
  # Every device starts up as the game does (its first coins handed out), then reports.
  run_wrk GetVersionAndNotice GetVersionAndNotice 1 >/dev/null
  run_wrk GetGameMain GetGameMain 2 >/dev/null
  local main pool charge
  read -r main _ < <(run_wrk GetGameMain GetGameMain)
  pool="$(run_checked "$2" LotteryPool LotteryPool rounds)"
  charge="$(run_checked "$2" Charge SandboxCharge purchases)"
  printf '%-30s %12.0f %12.0f %12.0f\n' "$1" "$main" "$pool" "$charge"
  echo "$1 $main $pool $charge" >>"$work/figures"
  stop_instances
}

echo "wrk -t$threads -c$conns -d${secs}s through nginx, $((threads * devices)) devices; $(nproc) cores" >&2
for n in "${counts[@]}"; do
  for db in "scale$n" "async$n"; do
    psql -h 127.0.0.1 -p "$pg_port" -U kestrova -d postgres -qc "CREATE DATABASE $db" >/dev/null
  done
  # For the reading only: no wait for the WAL flush at commit (an answered request could then be
  # lost in a crash, so the service is never run this way). It shows what the flush costs.
  psql -h 127.0.0.1 -p "$pg_port" -U kestrova -d postgres -qc "ALTER DATABASE async$n SET synchronous_commit = off" >/dev/null
done
# Every configuration once per round, BENCH_ROUNDS rounds (default 3): the medians are printed, so
# a burst of load from elsewhere on the machine moves one figure, not the result.
rounds="${BENCH_ROUNDS:-3}"
printf '%-30s %12s %12s %12s\n' "configuration (req/s)" "GetGameMain" "pool rounds" "charges" >&2
for r in $(seq "$rounds"); do
  echo "round $r of $rounds" >&2
  measure "sqlite, 1 instance" "$work/bench.db" 1 >&2
  for n in "${counts[@]}"; do
    measure "postgresql, $n inst" "postgresql://kestrova@127.0.0.1:$pg_port/scale$n" "$n" >&2
  done
  for n in "${counts[@]}"; do
    measure "postgresql, $n inst, async" "postgresql://kestrova@127.0.0.1:$pg_port/async$n" "$n" >&2
  done
done
python3 - "$work/figures" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    f = line.split()
    runs.setdefault(" ".join(f[:-3]), []).append([float(x) for x in f[-3:]])
names = ["GetGameMain", "pool rounds", "charges"]
sq = [statistics.median(r[i] for r in runs["sqlite, 1 instance"]) for i in range(3)]
print(f"medians of {len(next(iter(runs.values())))} rounds, req/s (spread min-max; ratio to the SQLite instance):")
for label, v in runs.items():
    cells = []
    for i, name in enumerate(names):
        xs = [r[i] for r in v]
        m = statistics.median(xs)
        cells.append(f"{name} {m:7.0f} ({min(xs):.0f}-{max(xs):.0f}; {m / sq[i]:.2f})")
    print(f"  {label:<28} " + "  ".join(cells))
PY
