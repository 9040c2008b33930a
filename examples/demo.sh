#!/usr/bin/env bash
# The demo: packs the sample game of examples/sample/, serves its patch from nginx on
# 127.0.0.1 and brings the game up to date with hotstart-update, twice: the first run copies
# the packed bundles and downloads the patch, the second finds everything current.
#   examples/demo.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
PACK=$BUILD/tools/hotstart-pack
UPDATE=$BUILD/apps/hotstart-update
for tool in "$PACK" "$UPDATE"; do
  [ -x "$tool" ] || { echo "demo: $tool is missing; build first" >&2; exit 1; }
done

WORK=$BUILD/demo
rm -rf "$WORK"
mkdir -p "$WORK"/{app,server/HotFix,nginx/tmp,persistent}
APP=$WORK/app SERVER=$WORK/server NGINX_DIR=$WORK/nginx

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# --- the application as built: packed bundles, their MD5 list, the version text, the CDN list
cp -r "$HERE/sample/packed" "$APP/packed"
cp -r "$HERE/sample/patch/1" "$WORK/patch"
# The sample files are a few bytes each; give them the weight of real bundles (fixed bytes,
# the same on every run) so that the progress has something to show.
python3 - "$APP/packed/AssetBundle" "$WORK/patch" <<'PY'
import hashlib, pathlib, sys
sizes = {"assetbundleconfig": 64 << 10, "ui.ab": 1536 << 10, "menu.scene.ab": 1 << 20, "hero.ab": 3 << 20}
for folder in sys.argv[1:]:
    for path in sorted(pathlib.Path(folder).rglob("*")):
        if not path.is_file():
            continue
        head = path.read_bytes()
        size = sizes.get(path.name, 256 << 10) * (2 if folder.endswith("patch") else 1)
        block, out = head, bytearray(head)
        while len(out) < size:
            block = hashlib.sha256(block).digest() * 64
            out += block
        path.write_bytes(bytes(out[:size]))
PY
mkdir -p "$APP/resources"
"$PACK" md5list "$APP/packed/AssetBundle" "$APP/resources/ABMD5.bytes"
"$PACK" version "$APP/resources/Version.txt" 1.0.0 demo

# --- the server: the CDN list, the server document and the patch files
PORT=$(free_port)
HOST=127.0.0.1:$PORT
"$PACK" cdn "$SERVER/cdn.json" "$HOST"
cp "$SERVER/cdn.json" "$APP/resources/cdn.json"
mv "$WORK/patch" "$SERVER/HotFix/1"
"$PACK" serverinfo --folder "$SERVER/HotFix/1" --url-prefix 1/ --game-version 1.0.0 --patch 1 \
  --platform "StandaloneWindows64;Android;IOS" --des "new buttons, a new hero" \
  --out "$SERVER/HotFix/ServerInfo.xml"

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

run_update() {
  "$UPDATE" --resources "$APP/resources" --packed "$APP/packed" --persistent "$WORK/persistent" \
    --platform Windows --cdn-list-host "$HOST" --hot-url "$HOST" --hot-dir /HotFix/ --network-res on
}
patch_gets() { grep -c '"GET /HotFix/1/' "$NGINX_DIR/access.log" || true; }

echo "== server on http://$HOST: $(cd "$SERVER" && find . -type f | sort | tr '\n' ' ')"
echo "== first run: copies the packed bundles, checks the CDN and the version, downloads the patch"
run_update
first=$(patch_gets)
echo "== second run: everything is current, nothing is copied or downloaded"
run_update
second=$(( $(patch_gets) - first ))
echo "== patch files fetched: first run $first, second run $second"
echo "== persistent folder: $(cd "$WORK/persistent" && find . -type f | sort | tr '\n' ' ')"
[ "$second" -eq 0 ] || { echo "demo: the second run downloaded again" >&2; exit 1; }
