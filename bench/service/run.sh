#!/usr/bin/env bash
# Measures kestrova-service on "GetGameMain" against nginx serving a static file of the same
# answer size, in one run, with the same wrk settings, and prints the ratio (target >= 0.5).
# usage: bench/service/run.sh [seconds] [connections]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
secs="${1:-10}"
conns="${2:-16}"
threads=4
build="$root/build/service-release"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF >/dev/null
cmake --build "$build" --target kestrova-service >/dev/null

work="$(mktemp -d /tmp/kestrova-bench-XXXXXX)"
svc_pid=""
nginx_conf="$work/nginx.conf"
cleanup() {
  [ -n "$svc_pid" ] && kill -TERM "$svc_pid" 2>/dev/null && wait "$svc_pid" 2>/dev/null || true
  [ -f "$work/nginx.pid" ] && nginx -p "$work" -c "$nginx_conf" -s stop 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# The service, on a fresh database with the shipped config.
"$build/server/kestrova-service" --listen 127.0.0.1:0 --db "$work/bench.db" \
  --config "$root/server/config/default.json" --threads $((conns * 2)) >"$work/svc.out" 2>"$work/svc.err" &
svc_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/svc.out" 2>/dev/null && break; sleep 0.05; done
svc_port="$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/svc.out")"
[ -n "$svc_port" ] || { echo "the service did not start"; cat "$work/svc.err"; exit 1; }

# A steady-state report: the device already has the current notice and odds model.
python3 - "$work/body.json" "$root/server/config/default.json" <<'PY'
import json, sys
cfg = json.load(open(sys.argv[2]))
report = {
  "earn_coin": [0]*8, "bet_coin": [0]*8, "win_times": [0]*8,
  "evt": {k: {"nub": 0, "coin": 0} for k in
          ["xiaosanyuan", "xiaosixi", "dasanyuan", "dasixi", "kaihuoche", "dahuoche", "xiaomao"]},
  "thansize": {"earn_coin": 0, "win_times": 0}, "first_coin": 0,
  "odds_id": cfg["odds"]["classic"]["id"], "notice_id": cfg["ticker"]["id"],
  "start": 0, "cur_gains": 100, "cur_run": 1, "coin": 1000}
body = {"info": {"device_id": "bench-device", "device_key": "bench-key-0123456789abcdef",
                 "app_version": cfg["version"]["latest"], "platform": "linux"}, "classic": report}
open(sys.argv[1], "w").write(json.dumps(body, separators=(",", ":"), ensure_ascii=False) + "\n")
PY
curl -s -X POST --data-binary @"$work/body.json" "http://127.0.0.1:$svc_port/TestService.svc/GetVersionAndNotice" >/dev/null
curl -s -X POST --data-binary @"$work/body.json" "http://127.0.0.1:$svc_port/TestService.svc/GetGameMain" >/dev/null
answer="$(curl -s -X POST --data-binary @"$work/body.json" "http://127.0.0.1:$svc_port/TestService.svc/GetGameMain")"
size="$(printf '%s' "$answer" | wc -c)"

# nginx serving a file of exactly that size at the same path.
mkdir -p "$work/html/TestService.svc" "$work/logs"
head -c "$size" /dev/zero | tr '\0' 'x' >"$work/html/TestService.svc/GetGameMain"
nginx_port="$(free_port)"
# Workers run as the current user too (nginx would drop to "nobody" when started by root).
nginx_user=""
[ "$(id -u)" -eq 0 ] && nginx_user="user $(id -un);"
cat >"$nginx_conf" <<NGX
$nginx_user
worker_processes ${NGINX_WORKERS:-$threads};
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/body; proxy_temp_path $work/proxy; fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  default_type application/json;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/html;
    location / {
      # Static files refuse POST; answer it with the file, as the service answers its POST.
      error_page 405 =200 \$uri;
    }
  }
}
NGX
nginx -p "$work" -c "$nginx_conf"
sleep 0.3
check="$(curl -s -X POST --data-binary @"$work/body.json" "http://127.0.0.1:$nginx_port/TestService.svc/GetGameMain" | wc -c)"
[ "$check" = "$size" ] || { echo "nginx answers $check bytes, expected $size"; curl -s -i -X POST --data-binary @"$work/body.json" "http://127.0.0.1:$nginx_port/TestService.svc/GetGameMain"; cat "$work/logs/error.log"; exit 1; }

run_wrk() {
  BENCH_BODY="$work/body.json" wrk -t"$threads" -c"$conns" -d"${secs}s" -s "$here/GetGameMain.lua" "$1" | tee "$work/wrk.out" >&2
  awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out"
}
echo "answer size: $size bytes; wrk -t$threads -c$conns -d${secs}s" >&2
echo "--- kestrova-service GetGameMain" >&2
svc_rps="$(run_wrk "http://127.0.0.1:$svc_port/TestService.svc/GetGameMain")"
echo "--- nginx static file" >&2
nginx_rps="$(run_wrk "http://127.0.0.1:$nginx_port/TestService.svc/GetGameMain")"
python3 -c "import sys; s,n=float(sys.argv[1]),float(sys.argv[2]); print(f'service {s:.0f} req/s, nginx {n:.0f} req/s, ratio {s/n:.2f} (target >= 0.5)')" "$svc_rps" "$nginx_rps"
