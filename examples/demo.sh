#!/usr/bin/env bash
# The demo: the sample game as packed by the build (BUILD_DIR/examples/sample), its patch served
# by nginx on 127.0.0.1, played twice with hotstart-player: the first run copies the packed
# bundles, checks the network, the CDN and the version, downloads the patch and starts version 2
# of the game's signed code; the second finds everything current, downloads nothing and starts
# version 2 again.
#   examples/demo.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
PLAYER=$BUILD/apps/hotstart-player
SAMPLE=$BUILD/examples/sample
[ -x "$PLAYER" ] || { echo "demo: $PLAYER is missing; build first" >&2; exit 1; }
[ -f "$SAMPLE/packed.stamp" ] || { echo "demo: the packed sample game is missing; build first" >&2; exit 1; }

WORK=$BUILD/demo
rm -rf "$WORK"
mkdir -p "$WORK"/{nginx/tmp,persistent}
cp -r "$SAMPLE/app" "$WORK/app"
cp -r "$SAMPLE/server" "$WORK/server"
SERVER=$WORK/server NGINX_DIR=$WORK/nginx

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
PORT=$(free_port)
HOST=127.0.0.1:$PORT
# The CDN list names this server; the application carries a copy of it.
printf '{"web":["%s"]}\n' "$HOST" | tee "$SERVER/cdn.json" >"$WORK/app/resources/cdn.json"

# --- nginx on 127.0.0.1, stopped when the demo ends however it ends
USER_LINE=""
[ "$(id -u)" -eq 0 ] && USER_LINE="user $(id -un) $(id -gn);"
sed -e "s|@PORT@|$PORT|g" -e "s|@ROOT@|$SERVER|g" -e "s|@WORK@|$NGINX_DIR|g" -e "s|@USER@|$USER_LINE|" \
  "$HERE/nginx-demo.conf.in" >"$NGINX_DIR/nginx.conf"
nginx -p "$NGINX_DIR" -c "$NGINX_DIR/nginx.conf" -e "$NGINX_DIR/error.log" &
NGINX_PID=$!
stop_nginx() {
  if kill -0 "$NGINX_PID" 2>/dev/null; then
    kill "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
  fi
}
trap stop_nginx EXIT
for _ in $(seq 100); do
  curl -s -o /dev/null "http://$HOST/cdn.json" && break
  kill -0 "$NGINX_PID" 2>/dev/null || { cat "$NGINX_DIR/error.log" >&2; exit 1; }
  sleep 0.05
done

play() {
  "$PLAYER" --resources "$WORK/app/resources" --packed "$WORK/app/packed" --persistent "$WORK/persistent" \
    --platform Windows --cdn-list-host "$HOST" --hot-url "$HOST" --hot-dir /HotFix/ --network-res on \
    --trust-key "$SAMPLE/sign.key.pub" --answer cancel --max-seconds 60 | tee "$WORK/run.log"
  grep -q "sample game code version 2 runs" "$WORK/run.log" || { echo "demo: version 2 did not start" >&2; exit 1; }
}
patch_gets() { grep -c '"GET /HotFix/1/' "$NGINX_DIR/access.log" || true; }

echo "== server on http://$HOST: $(cd "$SERVER" && find . -type f | sort | tr '\n' ' ')"
echo "== first run: copies the packed bundles, checks the CDN and the version, downloads the patch, starts the game"
play
first=$(patch_gets)
echo "== second run: everything is current, nothing is downloaded, the game starts again"
play
second=$(( $(patch_gets) - first ))
echo "== patch files fetched: first run $first, second run $second"
echo "== persistent folder: $(cd "$WORK/persistent" && find . -type f | sort | tr '\n' ' ')"
[ "$first" -ge 1 ] || { echo "demo: the first run downloaded nothing" >&2; exit 1; }
[ "$second" -eq 0 ] || { echo "demo: the second run downloaded again" >&2; exit 1; }
