#!/usr/bin/env bash
# What one account or one address can make kestrova-service hold, in one run on this machine:
# - with 150,000 accounts (one in five with a pool score): LotteryPoolRank's request rate against
#   GetGameMain's, same wrk settings (target >= 0.5); pool rounds with 8 clients looping the
#   ranking against pool rounds alone (target >= 0.8), both counted as rounds the store played;
# - one address holding 4,300 sockets (reopened as the service closes them) beside a client that
#   opens a connection per request and one kept alive: their failures (target: 0);
# - the service's peak RSS over the whole hostile campaign at once: a recharge flood (on an account
#   given 400,000 purchases) then its record lists, 3,000 slow readers of a 512 KiB picture up to the connection cap, the ranking
#   looped by 8 clients, and hostile.py --campaign (target <= 64 MB); the refusal log lines.
# usage: bench/service/bounds.sh [seconds]   (BUILD_DIR overrides build/service-release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
secs="${1:-10}"
build="${BUILD_DIR:-$root/build/service-release}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF >/dev/null
cmake --build "$build" --target kestrova-service -j 6 >/dev/null

work="$(mktemp -d /tmp/kestrova-bounds-XXXXXX)"
svc_pid=""
cleanup() {
  [ -n "$svc_pid" ] && kill -TERM "$svc_pid" 2>/dev/null && wait "$svc_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The shipped config with tickets and a pool deep enough that every round of the run is played,
# and its pictures beside a 512 KiB one.
mkdir -p "$work/images"
cp "$root"/server/config/images/* "$work/images/"
head -c $((512 * 1024)) /dev/urandom >"$work/images/bench-big.png"
python3 - "$root/server/config/default.json" "$work/config.json" "$work/images" <<'PY'
import json, sys
cfg = json.load(open(sys.argv[1]))
cfg["pool"]["first_ticket"] = 2000000000
cfg["pool"]["seed"] = 4000000000000
cfg["pool"]["daily_cap"] = 0
cfg["pictures_dir"] = sys.argv[3]
json.dump(cfg, open(sys.argv[2], "w"), ensure_ascii=False)
PY
python3 "$here/bodies.py" "$root/server/config/default.json" "$work" DEVICE key-of-DEVICE-0123456789
# One account's bodies for the floods.
mkdir -p "$work/one"
python3 "$here/bodies.py" "$root/server/config/default.json" "$work/one" flooder flooder-key-0123456789

start_service() {
  "$build/server/kestrova-service" --listen 127.0.0.1:0 --db "$work/bench.db" --config "$work/config.json" \
    --new-accounts-per-hour 0 >"$work/svc.out" 2>"$work/svc.err" &
  svc_pid=$!
  for _ in $(seq 400); do grep -q '^listening on' "$work/svc.out" 2>/dev/null && break; sleep 0.05; done
  svc_port="$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/svc.out")"
  [ -n "$svc_port" ] || { echo "the service did not start"; cat "$work/svc.err"; exit 1; }
}
stop_service() {
  kill -TERM "$svc_pid" && wait "$svc_pid" || true
  svc_pid=""
}

# The schema from a first start, then the crowd written straight into the database.
start_service
stop_service
python3 - "$work/bench.db" <<'PY'
import hashlib, random, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rng = random.Random(1)
rows = [(f"crowd-{i}", "0" * 64, f"kvcrowd{i:06d}", 1900000000, rng.randint(-500, 5000) if i % 5 == 0 else 0)
        for i in range(150000)]
db.executemany("INSERT INTO accounts (device_id, key_hash, sys_account, created_at, pool_score) VALUES (?, ?, ?, ?, ?)", rows)
# The flooder, with the history a free sandbox once let one account pile up in 15 s.
key = hashlib.sha256(b"flooder-key-0123456789").hexdigest()
fid = db.execute("INSERT INTO accounts (device_id, key_hash, sys_account, created_at) VALUES ('flooder', ?, 'kvflooder', 1900000000)",
                 (key,)).lastrowid
db.executemany("INSERT INTO purchases (account_id, package_id, kind, match_id, money, amount, name, pay_method, at) "
               "VALUES (?, 601, 3, 0, 1, 100, '100彩券', '沙盒支付', ?)", ((fid, 1900000000 + i) for i in range(400000)))
db.commit()
print(f"accounts: {db.execute('SELECT COUNT(*) FROM accounts').fetchone()[0]}, "
      f"{db.execute('SELECT COUNT(*) FROM accounts WHERE pool_score <> 0').fetchone()[0]} with a pool score; "
      f"the flooder's purchases: {db.execute('SELECT COUNT(*) FROM purchases').fetchone()[0]}")
PY
start_service
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average at the start: $(load) on $(nproc) cores"

# wrk over 4 threads x 64 devices; prints the request rate.
wrk_rate() {
  local method="$1" threads="$2" conns="$3" duration="$4"
  BENCH_BODY="$work/$method.json" BENCH_PATH="/TestService.svc/$method" BENCH_DEVICES=64 \
    wrk -t"$threads" -c"$conns" -d"${duration}s" -s "$here/Devices.lua" "http://127.0.0.1:$svc_port" >"$work/wrk-$method.out" 2>&1
  awk '/^Requests\/sec:/ {print int($2)} /Non-2xx/ {print "wrk: " $NF " answers were not 200" > "/dev/stderr"}' "$work/wrk-$method.out"
}
rounds() { python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT COALESCE(SUM(rounds),0) FROM pool_ledger').fetchone()[0])" "$work/bench.db"; }

# Every device's account made as the game makes it (start-up first, so its first coins are known),
# then its first report written.
cp "$work/GetGameMain.json" "$work/GetVersionAndNotice.json"
wrk_rate GetVersionAndNotice 8 16 2 >/dev/null  # 8 threads: the devices of the 8 looping clients too
wrk_rate GetGameMain 8 16 2 >/dev/null
main_rate="$(wrk_rate GetGameMain 4 16 "$secs")"
rank_rate="$(wrk_rate LotteryPoolRank 4 16 "$secs")"
echo "150,000 accounts, wrk -t4 -c16 -d${secs}s over 256 devices: GetGameMain $main_rate req/s, LotteryPoolRank $rank_rate req/s," \
  "ratio $(python3 -c "print(f'{$rank_rate / $main_rate:.2f}')") (target >= 0.5)"

# Pool rounds alone, beside 8 ranking clients, and beside 8 clients looping GetGameMain (the
# control: any steady read load), alternating for BENCH_ROUNDS rounds (default 3),
# so a burst of load from elsewhere moves one figure, not the ratio of the medians. Rounds are
# counted in the store; a phase whose answers were mostly refusals fails the run.
wal_kb() { echo $(( $(stat -c %s "$work/bench.db-wal" 2>/dev/null || echo 0) / 1024 )); }
for r in $(seq "${BENCH_ROUNDS:-3}"); do
  for phase in alone ranked main; do
    if [ "$phase" != alone ]; then
      method=LotteryPoolRank
      [ "$phase" = main ] && method=GetGameMain
      wrk_rate "$method" 8 8 "$((secs + 2))" >"$work/rankers.out" &
      rankers=$!
      sleep 1
    fi
    before="$(rounds)"
    wrk_rate LotteryPool 4 16 "$secs" >/dev/null
    played=$(( $(rounds) - before ))
    asked="$(awk '/ requests in / {print $1}' "$work/wrk-LotteryPool.out")"
    python3 -c "import sys; p, a = map(int, sys.argv[1:]); sys.exit(0 if a > 0 and p >= 0.95 * a else f'self-check failed: {a} pool answers, {p} rounds played')" \
      "$played" "$asked" || exit 1
    extra=""
    if [ "$phase" != alone ]; then wait "$rankers"; extra=", $method $(cat "$work/rankers.out")/s"; fi
    echo "round $r, pool rounds $phase: $((played / secs)) played/s (WAL $(wal_kb) KiB after$extra)"
    echo "$phase $((played / secs))" >>"$work/pool-figures"
  done
done
python3 - "$work/pool-figures" <<'PY'
import statistics, sys
runs = {"alone": [], "ranked": [], "main": []}
for line in open(sys.argv[1]):
    k, v = line.split()
    runs[k].append(int(v))
a, b = statistics.median(runs["alone"]), statistics.median(runs["ranked"])
each = ", ".join(f"{y / x:.2f}" for x, y in zip(runs["alone"], runs["ranked"]))
print(f"pool rounds played/s, medians of {len(runs['alone'])} rounds: alone {a:.0f} ({min(runs['alone'])}-{max(runs['alone'])}),"
      f" with 8 clients looping the ranking {b:.0f} ({min(runs['ranked'])}-{max(runs['ranked'])});"
      f" ratio {b / a:.2f} (each round: {each}) (target >= 0.8)")
c = statistics.median(runs["main"])
print(f"control: with 8 clients looping GetGameMain {c:.0f} ({min(runs['main'])}-{max(runs['main'])}); ratio {c / a:.2f}"
      f" (each round: {', '.join(f'{y / x:.2f}' for x, y in zip(runs['alone'], runs['main']))})")
PY

python3 "$here/flood.py" "$svc_port" "$secs" hold "$work"

# The whole campaign at once, peak RSS counted from its start.
echo 5 >"/proc/$svc_pid/clear_refs" 2>/dev/null || true
rss_before="$(awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$svc_pid/status")"
lines_before="$(grep -c '^refused ' "$work/svc.err" || true)"
campaign=()
python3 "$here/flood.py" "$svc_port" "$((secs + 4))" recharge "$work/one" >"$work/f1" & campaign+=($!)
python3 "$here/flood.py" "$svc_port" "$((secs + 4))" slow "$work" >"$work/f2" & campaign+=($!)
python3 "$here/flood.py" "$svc_port" "$((secs + 4))" rank "$work/one" >"$work/f3" & campaign+=($!)
python3 "$here/hostile.py" "$svc_port" "$((secs + 4))" --campaign >"$work/f4" & campaign+=($!)
wait "${campaign[@]}"
cat "$work/f1" "$work/f2" "$work/f3" "$work/f4"
peak="$(awk '/^VmHWM:/ {print int($2 / 1024)}' "/proc/$svc_pid/status")"
lines="$(grep -c '^refused ' "$work/svc.err" || true)"
counted="$(awk '/^refused [0-9]+ more/ {n += $2} END {print n + 0}' "$work/svc.err")"
echo "hostile campaign: RSS $rss_before MB at its start, peak $peak MB (target <= 64 MB);" \
  "refusal log lines $((lines - lines_before)), refusals counted in them $counted"
stop_service
echo "load average at the end: $(load)"
