# The cluster the service load benches share, sourced by them: the service binary (built here, or
# KESTROVA_SERVICE_BINARY), a PostgreSQL server in a scratch directory, nginx balancing over the
# instances (nginx_workers, 16 unless set) and the instances themselves. The sourcing script sets
# here, root and its own figures first; the exit trap stops everything and removes the directory.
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
worker_processes ${nginx_workers:-16};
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
  # PostgreSQL instances with the threads and connections measured best for four of them on one
  # machine (fewer server backends waiting on one another); the SQLite instance as before.
  local sizing=(--threads 32 --db-pool 16)
  case "$1" in postgresql://*) sizing=(--threads "${pg_threads:-16}" --db-pool "${pg_pool:-8}") ;; esac
  "$binary" --listen 127.0.0.1:0 --db "$1" --config "$work/config.json" \
    "${sizing[@]}" --new-accounts-per-hour 0 >"$out" 2>>"$work/svc.err" &
  pids+=($!)
  # The first start plays the odds models for their RTP bands (cached afterwards); on a loaded
  # machine that has taken over a minute.
  for _ in $(seq 3600); do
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

