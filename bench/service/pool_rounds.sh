#!/usr/bin/env bash
# Played pool rounds a second (answers checked: refusals are not counted) with 1 and 4
# kestrova-service instances on one PostgreSQL database behind nginx, against the single SQLite
# instance behind the same nginx, in one run with the same wrk settings; synchronous_commit on.
# usage: bench/service/pool_rounds.sh [seconds] [connections] [instance counts...]
# KESTROVA_SERVICE_BINARY: another build's binary (to compare with one before a change).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
secs="${1:-10}"
conns="${2:-64}"
shift $(( $# > 2 ? 2 : $# ))
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(1 4)
threads=4
devices=64   # per wrk thread
source "$here/cluster.sh"

# The shipped config with tickets enough for every round of the run.
python3 - "$root/server/config/default.json" "$work/config.json" <<'PY'
import json, sys
cfg = json.load(open(sys.argv[1]))
cfg["pool"]["first_ticket"] = 2000000000
# The caps on an account's take (for the day, and the lower one of its first rounds) answer most
# wins "not enough pool" (-2): not a round. A one-unit stake feeds nothing (95 % of 1 rounds down),
# so the seed must outlast the run's wins.
cfg["pool"]["daily_cap"] = 0
cfg["pool"]["warmup_cap"] = 0
cfg["pool"]["seed"] = 10**12
json.dump(cfg, open(sys.argv[2], "w"), ensure_ascii=False)
PY
# Bodies with a DEVICE placeholder (Devices.lua puts a device there): a steady-state classic
# report, and a one-unit pool round.
python3 "$here/bodies.py" "$root/server/config/default.json" "$work" DEVICE key-of-DEVICE-0123456789

# The lamps the pool's odds model deals for this stake, asked of an instance on a scratch
# database: a device never sends a result its model cannot deal, and the service refuses one (400).
ports=()
start_instance "$work/probe.db"
lamps="$(python3 - "$work/LotteryPool.json" "${ports[0]}" <<'PY'
import json, sys, urllib.error, urllib.request
body = open(sys.argv[1]).read().replace("DEVICE", "bench-probe")
dealt = []
for lamp in range(24):
    req = urllib.request.Request(f"http://127.0.0.1:{sys.argv[2]}/TestService.svc/LotteryPool",
                                 body.replace('"result":[7]', f'"result":[{lamp}]').encode(),
                                 {"Content-Type": "application/json; charset=utf-8"})
    try:
        answer = json.load(urllib.request.urlopen(req))
    except urllib.error.HTTPError:
        continue  # refused
    if answer.get("Body", {}).get("status") == 0:
        dealt.append(str(lamp))
print(",".join(dealt))
PY
)"
stop_instances
[ -n "$lamps" ] || { echo "the pool's odds model deals no lamp for the bench's stake" >&2; exit 1; }

# Played rounds a second: the answers PoolRounds.lua counted as rounds over the run's length.
run_pool() {
  BENCH_BODY="$work/LotteryPool.json" BENCH_PATH="/TestService.svc/LotteryPool" BENCH_DEVICES=$devices BENCH_LAMPS="$lamps" \
    wrk -t"$threads" -c"$conns" -d"${secs}s" -s "$here/PoolRounds.lua" "http://127.0.0.1:$nginx_port" >"$work/wrk.out"
  awk '/^played / {printf "%.0f %d %d\n", $2 / $6, $2, $4}' "$work/wrk.out"
  grep "^not played" "$work/wrk.out" | sort -k3 -nr | head -5 >&2 || true
}

measure() {  # label db count
  ports=()
  for _ in $(seq "$3"); do start_instance "$2"; done
  write_nginx "${ports[@]}"
  local played total other before
  read -r before _ < <(python3 "$here/played.py" "$2" count)
  read -r played total other < <(run_pool)
  # Every answer should be a played round: more than one in a hundred that are not (refusals,
  # errors), or rounds answered that the store did not keep, fail the bench.
  if [ "$total" -eq 0 ] || [ $((other * 100)) -gt "$total" ]; then
    echo "$1: $total rounds played, $other answers that played none: not a measure of rounds" >&2
    tail -3 "$work/svc.err" >&2
    exit 1
  fi
  python3 "$here/played.py" "$2" check rounds "$before" "$total" >&2 || exit 1
  if [ "$other" -gt 0 ]; then grep -iE 'error|warn|failed|postgresql' "$work/svc.err" | tail -4 >&2 || true; fi
  : >"$work/svc.err"
  printf '%-30s %12.0f   (%d played, %d not)\n' "$1" "$played" "$total" "$other"
  echo "$1 $played" >>"$work/figures"
  stop_instances
}

echo "wrk -t$threads -c$conns -d${secs}s through nginx, $((threads * devices)) devices; $(nproc) cores" >&2
for n in "${counts[@]}"; do
  psql -h 127.0.0.1 -p "$pg_port" -U kestrova -d postgres -qc "CREATE DATABASE pool$n" >/dev/null
done
# Every configuration once per round, BENCH_ROUNDS rounds (default 3): medians and spreads.
rounds="${BENCH_ROUNDS:-3}"
for r in $(seq "$rounds"); do
  echo "round $r of $rounds" >&2
  measure "sqlite, 1 instance" "$work/bench.db" 1 >&2
  for n in "${counts[@]}"; do
    measure "postgresql, $n inst" "postgresql://kestrova@127.0.0.1:$pg_port/pool$n" "$n" >&2
  done
done
python3 - "$work/figures" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    f = line.split()
    runs.setdefault(" ".join(f[:-1]), []).append(float(f[-1]))
sq = statistics.median(runs["sqlite, 1 instance"])
print(f"played pool rounds a second, medians of {len(next(iter(runs.values())))} rounds (min-max; ratio to SQLite):")
for label, v in runs.items():
    m = statistics.median(v)
    print(f"  {label:<24} {m:8.0f} ({min(v):.0f}-{max(v):.0f}) {m / sq:.2f}")
PY
