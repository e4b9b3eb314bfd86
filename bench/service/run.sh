#!/usr/bin/env bash
# Measures kestrova-service in one run on this machine:
# - GetGameMain against nginx serving a static file of the same answer size, with the same wrk
#   settings, at 16, 64 and 256 connections, medians of BENCH_ROUNDS (3) alternating rounds with their
#   spreads: both request rates, their ratio, p99; nginx with as
#   many workers as the service has serving threads (the ratio), and with one per wrk thread;
# - real pool rounds and ticket purchases with a fresh request_id at 64 connections over 256
#   devices, each checked in the store (the run fails if the answers were refusals);
# - the cost of synced commits: the same at 16 connections with --sync normal;
# - a real client's p99 beside 1,000 idle and 40 slowloris connections (target < 50 ms);
# - the service's peak RSS under the hostile campaign (target < 64 MB).
# usage: bench/service/run.sh [seconds]   (BUILD_DIR overrides build/service-release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
secs="${1:-10}"
threads=4
svc_threads="${SVC_THREADS:-16}"
build="${BUILD_DIR:-$root/build/service-release}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
# The hostile campaign holds over a thousand sockets at once, on both sides.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || ulimit -n 8192 2>/dev/null || true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF >/dev/null
cmake --build "$build" --target kestrova-service >/dev/null

work="$(mktemp -d /tmp/kestrova-bench-XXXXXX)"
svc_pid=""
nginx_dirs=()
cleanup() {
  [ -n "$svc_pid" ] && kill -TERM "$svc_pid" 2>/dev/null && wait "$svc_pid" 2>/dev/null || true
  for d in "${nginx_dirs[@]}"; do nginx -p "$d" -c "$d/nginx.conf" -s stop 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# The service on a fresh database with the shipped config; extra arguments are its options.
start_service() {
  rm -f "$work"/bench.db*
  "$build/server/kestrova-service" --listen 127.0.0.1:0 --db "$work/bench.db" \
    --config "$work/config.json" --threads "$svc_threads" "$@" >"$work/svc.out" 2>"$work/svc.err" &
  svc_pid=$!
  for _ in $(seq 400); do grep -q '^listening on' "$work/svc.out" 2>/dev/null && break; sleep 0.05; done
  svc_port="$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/svc.out")"
  [ -n "$svc_port" ] || { echo "the service did not start"; cat "$work/svc.err"; exit 1; }
}
stop_service() {
  kill -TERM "$svc_pid" && wait "$svc_pid" || true
  svc_pid=""
}
# The shipped config with tickets for every pool round of the run and no hourly purchase limit, so
# the rounds and purchases measured are played and made, not refused.
python3 - "$root/server/config/default.json" "$work/config.json" <<'PY'
import json, sys
cfg = json.load(open(sys.argv[1]))
cfg["pool"]["first_ticket"] = 2000000000
cfg["sandbox_charge"]["per_hour"] = 1000000
json.dump(cfg, open(sys.argv[2], "w"), ensure_ascii=False)
PY
start_service

# A steady-state report: the device already has the current notice and odds model.
python3 "$here/bodies.py" "$root/server/config/default.json" "$work" bench-device bench-key-0123456789abcdef
body="$work/GetGameMain.json"
warm_up() {
  curl -s -X POST --data-binary @"$body" "http://127.0.0.1:$svc_port/TestService.svc/GetVersionAndNotice" >/dev/null
  curl -s -X POST --data-binary @"$body" "http://127.0.0.1:$svc_port/TestService.svc/GetGameMain" >/dev/null
}
warm_up
answer="$(curl -s -X POST --data-binary @"$body" "http://127.0.0.1:$svc_port/TestService.svc/GetGameMain")"
size="$(printf '%s' "$answer" | wc -c)"

# nginx serving a file of exactly that size at the same path.
mkdir -p "$work/html/TestService.svc"
head -c "$size" /dev/zero | tr '\0' 'x' >"$work/html/TestService.svc/GetGameMain"
# Workers run as the current user too (nginx would drop to "nobody" when started by root).
nginx_user=""
[ "$(id -u)" -eq 0 ] && nginx_user="user $(id -un);"
# One nginx per worker count, each in its own prefix: as many workers as the service has serving
# threads (the fair baseline), and one per wrk thread.
nginx_workers="${NGINX_WORKERS:-$svc_threads}"
start_nginx() {  # workers -> sets ngx_port
  local dir="$work/nginx-$1"
  mkdir -p "$dir/logs"
  ngx_port="$(free_port)"
  cat >"$dir/nginx.conf" <<NGX
$nginx_user
worker_processes $1;
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $dir/body; proxy_temp_path $dir/proxy; fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi; scgi_temp_path $dir/scgi;
  default_type application/json;
  server {
    listen 127.0.0.1:$ngx_port;
    root $work/html;
    location / {
      # Static files refuse POST; answer it with the file, as the service answers its POST.
      error_page 405 =200 \$uri;
    }
  }
}
NGX
  nginx -p "$dir" -c "$dir/nginx.conf"
  nginx_dirs+=("$dir")
  sleep 0.3
  local check
  check="$(curl -s -X POST --data-binary @"$body" "http://127.0.0.1:$ngx_port/TestService.svc/GetGameMain" | wc -c)"
  [ "$check" = "$size" ] || { echo "nginx answers $check bytes, expected $size"; cat "$dir/logs/error.log"; exit 1; }
}
start_nginx "$nginx_workers"
nginx_port="$ngx_port"
start_nginx "$threads"
nginx4_port="$ngx_port"

# wrk's request rate and p99 in ms, as "RATE P99".
run_wrk() {
  local conns="$1" url="$2" t="$threads"
  [ "$conns" -lt "$t" ] && t="$conns"
  BENCH_BODY="$body" wrk -t"$t" -c"$conns" -d"${secs}s" --latency -s "$here/GetGameMain.lua" "$url" \
    >"$work/wrk.out" 2>&1
  grep -q '^Requests/sec:' "$work/wrk.out" || { cat "$work/wrk.out" >&2; echo "0 0"; return; }
  awk '/^Requests\/sec:/ {rate=$2}
       $1=="99%" {v=$2; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)}
                  else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000}; p99=v}
       / [0-9]+ requests in / {}
       /Non-2xx/ {bad=$NF}
       END {printf "%.0f %.2f\n", rate, p99; if (bad) print "wrk: " bad " answers were not 200" > "/dev/stderr"}' \
    "$work/wrk.out"
}
svc_url="http://127.0.0.1:$svc_port/TestService.svc/GetGameMain"
nginx_url="http://127.0.0.1:$nginx_port/TestService.svc/GetGameMain"
nginx4_url="http://127.0.0.1:$nginx4_port/TestService.svc/GetGameMain"
# Other work on the machine moves every figure; say how busy it was.
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average at the start: $(load) on $(nproc) cores"
echo "answer size: $size bytes; wrk -t$threads -d${secs}s, same settings for all;" \
  "service $svc_threads threads, nginx $nginx_workers workers (ratio) and $threads workers"
# Each figure is the median of $rounds rounds, the service and both nginx taking turns within a
# round so that a busy machine weighs on all alike; the spread (lowest-highest) beside it, and the
# ratio's spread from the rounds' own ratios.
rounds="${BENCH_ROUNDS:-3}"
echo "medians of $rounds rounds (lowest-highest)"
printf '%-12s %28s %28s %20s %10s %10s %26s\n' connections "service req/s" "nginx req/s" ratio "svc p99" \
  "nginx p99" "nginx-${threads}w req/s"
for conns in 16 64 256; do
  s_rates=() n_rates=() s_p99s=() n_p99s=() n4_rates=()
  for _ in $(seq "$rounds"); do
    read -r s_rate s_p99 < <(run_wrk "$conns" "$svc_url")
    read -r n_rate n_p99 < <(run_wrk "$conns" "$nginx_url")
    read -r n4_rate _ < <(run_wrk "$conns" "$nginx4_url")
    s_rates+=("$s_rate") n_rates+=("$n_rate") s_p99s+=("$s_p99") n_p99s+=("$n_p99") n4_rates+=("$n4_rate")
  done
  python3 - "$conns" "${s_rates[*]}" "${n_rates[*]}" "${s_p99s[*]}" "${n_p99s[*]}" "${n4_rates[*]}" <<'PY'
import statistics as st, sys
conns = sys.argv[1]
s, n, sp, np_, n4 = ([float(x) for x in a.split()] for a in sys.argv[2:7])
def fig(v, fmt="{:.0f}"):
    return f"{fmt.format(st.median(v))} ({fmt.format(min(v))}-{fmt.format(max(v))})"
ratios = [a / b if b else 0.0 for a, b in zip(s, n)]
ratio = st.median(s) / st.median(n) if st.median(n) else 0.0
print(f"{conns:<12} {fig(s):>28} {fig(n):>28} {f'{ratio:.2f} ({min(ratios):.2f}-{max(ratios):.2f})':>20} "
      f"{st.median(sp):>7.2f} ms {st.median(np_):>7.2f} ms {fig(n4):>26}")
PY
done
echo "(target: ratio >= 0.8 against nginx with equal workers)"

# Money: real pool rounds and ticket purchases, each made afresh (a new request_id per purchase),
# by 256 devices at 64 connections; the store's tables say whether they were played and made.
cp "$work/GetGameMain.json" "$work/GetVersionAndNotice.json"
dev_wrk() {  # body path conns seconds -> "RATE COUNT"
  BENCH_BODY="$work/$1.json" BENCH_PATH="/TestService.svc/$2" BENCH_DEVICES=64 \
    wrk -t"$threads" -c"$3" -d"$4s" -s "$here/Devices.lua" "http://127.0.0.1:$svc_port" >"$work/wrk.out" 2>&1
  awk '/^Requests\/sec:/ {rate=$2} / requests in / {n=$1} END {printf "%.0f %d\n", rate, n}' "$work/wrk.out"
}
dev_wrk GetVersionAndNotice GetVersionAndNotice 16 1 >/dev/null  # every device starts up, then reports
dev_wrk GetGameMain GetGameMain 16 1 >/dev/null
for m in "LotteryPool LotteryPool rounds 0" "Charge SandboxCharge purchases 1"; do
  read -r file path what col <<<"$m"
  read -r -a before < <(python3 "$here/played.py" "$work/bench.db" count)
  read -r rate n < <(dev_wrk "$file" "$path" 64 "$secs")
  python3 "$here/played.py" "$work/bench.db" check "$what" "${before[$col]}" "$n" || exit 1
  echo "$path, 64 connections over 256 devices: $rate req/s ($what)"
done

# What syncing every commit costs: the same load on a service that does not sync, three times
# each, alternating, so that a busy machine weighs on both alike; medians compared.
stop_service
full_rates=() normal_rates=()
for _ in 1 2 3; do
  for mode in full normal; do
    start_service --sync "$mode"
    warm_up
    read -r rate _ < <(run_wrk 16 "http://127.0.0.1:$svc_port/TestService.svc/GetGameMain")
    if [ "$mode" = full ]; then full_rates+=("$rate"); else normal_rates+=("$rate"); fi
    stop_service
  done
done
python3 -c "import sys, statistics as st; f=[float(x) for x in sys.argv[1].split()]; n=[float(x) for x in sys.argv[2].split()]; mf, mn = st.median(f), st.median(n); print(f'synced commits, 16 connections, medians of 3: --sync full {mf:.0f} req/s ({sys.argv[1]}), --sync normal {mn:.0f} req/s ({sys.argv[2]}); full costs {100*(1-mf/mn):.1f} %')" \
  "${full_rates[*]}" "${normal_rates[*]}"

# A real client beside idle and slowloris connections, then the whole hostile campaign.
start_service
warm_up
python3 "$here/hostile.py" "$svc_port" "$((secs + 8))" >"$work/hostile.out" &
hostile_pid=$!
sleep 6  # the connections open, and the first slowloris ones meet their header deadline
read -r _ real_p99 < <(run_wrk 1 "http://127.0.0.1:$svc_port/TestService.svc/GetGameMain")
wait "$hostile_pid"
cat "$work/hostile.out"
echo "a real client's p99 beside 1,000 idle + 40 slowloris connections: $real_p99 ms (target < 50 ms)"

echo 5 >"/proc/$svc_pid/clear_refs" 2>/dev/null || true  # peak RSS counted from here
python3 "$here/hostile.py" "$svc_port" "$((secs + 8))" --campaign >"$work/hostile.out" &
hostile_pid=$!
sleep 6
read -r _ campaign_p99 < <(run_wrk 1 "http://127.0.0.1:$svc_port/TestService.svc/GetGameMain")
wait "$hostile_pid"
cat "$work/hostile.out"
peak_kb="$(awk '/^VmHWM:/ {print $2}' "/proc/$svc_pid/status")"
echo "hostile campaign: a real client's p99 $campaign_p99 ms; the service's peak RSS $((peak_kb / 1024)) MB (target < 64 MB)"
refusal_lines="$(grep -c '^refused ' "$work/svc.err" || true)"
echo "refusal log lines: $refusal_lines"
stop_service
echo "load average at the end: $(load)"
