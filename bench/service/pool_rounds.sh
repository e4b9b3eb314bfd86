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
build="$root/build/service-release"

binary="${KESTROVA_SERVICE_BINARY:-}"
if [ -z "$binary" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF >/dev/null
  cmake --build "$build" --target kestrova-service >/dev/null
  binary="$build/server/kestrova-service"
fi

pgbin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
[ -x "$pgbin/initdb" ] || { echo "PostgreSQL is not installed (Debian package postgresql)"; exit 1; }
work="$(mktemp -d /tmp/kestrova-scale-XXXXXX)"
chmod 755 "$work"
as_pg=()
cd /tmp  # the server runs as postgres, which may not enter the build tree
if [ "$(id -u)" -eq 0 ]; then as_pg=(runuser -u postgres --); fi
pids=()
stop_instances() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
cleanup() {
  stop_instances
  [ -f "$work/nginx.pid" ] && nginx -p "$work" -c "$work/nginx.conf" -s stop 2>/dev/null || true
  [ -d "$work/pg/data" ] && "${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# PostgreSQL in the work directory, owned by the user it runs as.
mkdir -p "$work/pg"
[ "$(id -u)" -eq 0 ] && chown postgres "$work/pg"
"${as_pg[@]}" "$pgbin/initdb" -D "$work/pg/data" -U kestrova -A trust -E UTF8 --no-locale >"$work/initdb.log" 2>&1
pg_port="$(free_port)"
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w \
  -o "-p $pg_port -k $work/pg -c listen_addresses=127.0.0.1 -c max_connections=300 -c shared_buffers=256MB" \
  start >/dev/null

# The shipped config with tickets enough for every round of the run.
python3 - "$root/server/config/default.json" "$work/config.json" <<'PY'
import json, sys
cfg = json.load(open(sys.argv[1]))
cfg["pool"]["first_ticket"] = 2000000000
cfg["pool"]["daily_cap"] = 0  # a cap would answer most wins "not enough pool": not a round
json.dump(cfg, open(sys.argv[2], "w"), ensure_ascii=False)
PY
# Bodies with a DEVICE placeholder (Devices.lua puts a device there): a steady-state classic
# report, and a one-unit pool round.
python3 "$here/bodies.py" "$root/server/config/default.json" "$work" DEVICE key-of-DEVICE-0123456789

# nginx balancing over the instances of one configuration (rewritten for each).
nginx_port="$(free_port)"
mkdir -p "$work/logs"
nginx_user=""
[ "$(id -u)" -eq 0 ] && nginx_user="user $(id -un);"
write_nginx() {
  local upstreams=""
  for p in "$@"; do upstreams="$upstreams    server 127.0.0.1:$p;"$'\n'; done
  cat >"$work/nginx.conf" <<NGX
$nginx_user
worker_processes 16;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/body; proxy_temp_path $work/proxy; fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  upstream kestrova {
$upstreams    keepalive 128;
  }
  server {
    listen 127.0.0.1:$nginx_port;
    location /TestService.svc/ {
      proxy_pass http://kestrova;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
}
NGX
  if [ -f "$work/nginx.pid" ]; then nginx -p "$work" -c "$work/nginx.conf" -s reload 2>/dev/null; sleep 0.5
  else nginx -p "$work" -c "$work/nginx.conf"; sleep 0.3; fi
}

# Starts one instance on the database and appends its port to "ports" (run in this shell, not in
# a subshell, so "pids" keeps every instance for stop_instances and the exit trap).
start_instance() {  # db
  local out="$work/svc-${#pids[@]}.out"
  "$binary" --listen 127.0.0.1:0 --db "$1" --config "$work/config.json" \
    --threads 32 --db-pool 16 --new-accounts-per-hour 0 >"$out" 2>>"$work/svc.err" &
  pids+=($!)
  # The first start plays the odds models for their RTP bands (cached afterwards).
  for _ in $(seq 1200); do
    grep -q '^listening on' "$out" 2>/dev/null && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.05
  done
  local port
  port="$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$out")"
  if [ -z "$port" ]; then
    echo "an instance on $1 did not start ($(kill -0 "${pids[-1]}" 2>/dev/null && echo "still running" || echo "exited")):" >&2
    cat "$out" >&2
    tail -20 "$work/svc.err" >&2
    exit 1
  fi
  ports+=("$port")
}

# Played rounds a second: the answers PoolRounds.lua counted as rounds over the run's length.
run_pool() {
  BENCH_BODY="$work/LotteryPool.json" BENCH_PATH="/TestService.svc/LotteryPool" BENCH_DEVICES=$devices \
    wrk -t"$threads" -c"$conns" -d"${secs}s" -s "$here/PoolRounds.lua" "http://127.0.0.1:$nginx_port" >"$work/wrk.out"
  awk '/^played / {printf "%.0f %d %d\n", $2 / $6, $2, $4}' "$work/wrk.out"
}

measure() {  # label db count
  ports=()
  for _ in $(seq "$3"); do start_instance "$2"; done
  write_nginx "${ports[@]}"
  local played total other
  read -r played total other < <(run_pool)
  # A run whose answers were mostly refusals measured the refusal path: it fails the bench.
  if [ "$total" -eq 0 ] || [ "$other" -gt "$total" ]; then
    echo "$1: $total rounds played, $other answers that played none: not a measure of rounds" >&2
    tail -3 "$work/svc.err" >&2
    exit 1
  fi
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
