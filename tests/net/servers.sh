#!/usr/bin/env bash
# The network tests' servers, started and stopped as ctest fixtures:
#   servers.sh start DIR TK52_SIM   two simulated modules on pseudo-terminals
#                                   (19200 and 9600 bit/s) and one ser2net in
#                                   front of them on free ports of 127.0.0.1:
#                                   RFC 2217 to the first, raw TCP to the
#                                   second; DIR/ports holds RFC_PORT= and RAW_PORT=
#   servers.sh stop DIR             stops them and removes DIR
set -u
cmd=$1
dir=$2

# Stops the process of pid file $1, killing it after five seconds.
end() {
  local pid
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  rm -f "$1"
}

stop() {
  for f in "$dir"/*.pid; do
    [ -e "$f" ] && kill "$(cat "$f")" 2>/dev/null
  done
  for f in "$dir"/*.pid; do
    [ -e "$f" ] && end "$f"
  done
}

# A port of 127.0.0.1 that nothing listens on (a connection is refused).
free_port() {
  local p
  for _ in $(seq 100); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}

listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

case "$cmd" in
  start)
    sim=$3
    [ -d "$dir" ] && { stop; rm -rf "$dir"; }
    mkdir -p "$dir"
    command -v ser2net >/dev/null || { echo "ser2net is not installed (scripts/install-deps.sh)"; exit 1; }
    "$sim" --link "$dir/a" --baud 19200 --no-drift --log >"$dir/a.out" 2>"$dir/a.log" </dev/null &
    echo $! >"$dir/a.pid"
    "$sim" --link "$dir/b" --baud 9600 --no-drift --log >"$dir/b.out" 2>"$dir/b.log" </dev/null &
    echo $! >"$dir/b.pid"
    for _ in $(seq 100); do [ -L "$dir/a" ] && [ -L "$dir/b" ] && break; sleep 0.05; done
    for attempt in 1 2 3 4 5; do
      rfc=$(free_port) && raw=$(free_port) || exit 1
      [ "$rfc" = "$raw" ] && continue
      cat >"$dir/ser2net.yaml" <<YAML
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$rfc
  connector: serialdev,$dir/a,9600n81,local
  options:
    kickolduser: true
connection: &raw
  accepter: tcp,127.0.0.1,$raw
  connector: serialdev,$dir/b,9600n81,local
  options:
    kickolduser: true
YAML
      ser2net -n -d -c "$dir/ser2net.yaml" >"$dir/ser2net.log" 2>&1 </dev/null &
      echo $! >"$dir/ser2net.pid"
      for _ in $(seq 100); do
        listening "$rfc" && listening "$raw" && break
        sleep 0.05
      done
      if listening "$rfc" && listening "$raw"; then
        printf 'RFC_PORT=%s\nRAW_PORT=%s\n' "$rfc" "$raw" >"$dir/ports"
        exit 0
      fi
      end "$dir/ser2net.pid"
    done
    echo "ser2net did not start:"; cat "$dir/ser2net.log"
    stop
    exit 1
    ;;
  stop)
    stop
    rm -rf "$dir"
    ;;
esac
