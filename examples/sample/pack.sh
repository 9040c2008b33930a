#!/usr/bin/env bash
# Packs the sample game with hotstart-pack, as a game's build would:
#   OUT/sign.key, OUT/sign.key.pub   the code-signing key pair (made once, then kept)
#   OUT/app/resources/               built-in resources: the first scene, the dialog template,
#                                    the version text and the packed MD5 list
#   OUT/app/packed/AssetBundle/      the packed bundles: "code" (version 1 of the game code and
#                                    the four metadata images, signed), "game" (templates and
#                                    the sprite) and the bundle configuration
#   OUT/server/HotFix/               the patch: patch set 1 carries "code" with version 2 of
#                                    the game code, and the server information document
#   OUT/packed-only/                 a build that starts from packed data alone: resources/ holds
#                                    the first scene PackedScene.json (the stand-alone loader),
#                                    packed/ the start bundle "startgame", version 1 of the game
#                                    code and the four metadata images, each read from
#                                    "<name>.bytes" (the names end in ".dll") with its signature
#                                    file "<file>.sig" beside it
# The CDN list names the server's address and is written by whoever serves OUT/server.
#   pack.sh PACK SOURCE_DIR CODE_V1 CODE_V2 OUT
set -euo pipefail
PACK=$1 SOURCE=$2 CODE_V1=$3 CODE_V2=$4 OUT=$5
HERE=$(cd "$(dirname "$0")" && pwd)
CONTENT=$HERE/content

mkdir -p "$OUT"
[ -f "$OUT/sign.key" ] || "$PACK" keygen "$OUT/sign.key" >/dev/null
rm -rf "$OUT/app" "$OUT/server" "$OUT/work" "$OUT/packed-only"
mkdir -p "$OUT/app/resources" "$OUT/app/packed/AssetBundle" "$OUT/server/HotFix/1" "$OUT/work/v1" "$OUT/work/v2" \
  "$OUT/packed-only/resources" "$OUT/packed-only/packed"
WORK=$OUT/work BUNDLES=$OUT/app/packed/AssetBundle

metas=()
for name in CoreLib System System.Core Tasks; do
  "$PACK" metaimage "$WORK/$name.dll.bytes" "$name.dll" "$CONTENT/meta/$name.txt" >/dev/null
  metas+=("$WORK/$name.dll.bytes")
done
cp "$CODE_V1" "$WORK/v1/GameCode.dll.bytes"
cp "$CODE_V2" "$WORK/v2/GameCode.dll.bytes"

"$PACK" bundle --encrypt --sign "$OUT/sign.key" "$BUNDLES/code" "$WORK/v1/GameCode.dll.bytes" "${metas[@]}" >/dev/null
"$PACK" bundle --encrypt "$BUNDLES/game" "$CONTENT/SceneGame.prefab" "$CONTENT/MainPanel.prefab" \
  "$CONTENT/Coin.prefab" "$CONTENT/hero.png" >/dev/null
"$PACK" config "$CONTENT/config.json" "$WORK/assetbundleconfig.bytes" >/dev/null
"$PACK" bundle --encrypt "$BUNDLES/assetbundleconfig" "$WORK/assetbundleconfig.bytes" >/dev/null

"$PACK" md5list "$BUNDLES" "$OUT/app/resources/ABMD5.bytes" >/dev/null
"$PACK" version "$OUT/app/resources/Version.txt" 1.0.0 sample >/dev/null
cp "$HERE/resources/HotFixScene.json" "$OUT/app/resources/"
cp "$SOURCE/src/launcher/Resources/CommonConfirm.json" "$OUT/app/resources/"

"$PACK" bundle --encrypt --sign "$OUT/sign.key" "$OUT/server/HotFix/1/code" "$WORK/v2/GameCode.dll.bytes" \
  "${metas[@]}" >/dev/null
"$PACK" serverinfo --folder "$OUT/server/HotFix/1" --url-prefix 1/ --game-version 1.0.0 --patch 1 \
  --platform "StandaloneWindows64;Android;IOS" --des "version 2 of the game code" \
  --out "$OUT/server/HotFix/ServerInfo.xml" >/dev/null

# The packed-only build: loose signed files the stand-alone loader reads by name.
ONLY=$OUT/packed-only
cp "$CODE_V1" "$ONLY/packed/GameCode.dll.bytes"
for name in CoreLib System System.Core Tasks; do cp "$WORK/$name.dll.bytes" "$ONLY/packed/"; done
"$PACK" sign "$OUT/sign.key" "$ONLY"/packed/*.dll.bytes >/dev/null
"$PACK" bundle "$ONLY/packed/startgame" "$CONTENT/SceneGame.prefab" >/dev/null
cp "$HERE/resources/PackedScene.json" "$ONLY/resources/"
cp "$OUT/app/resources/Version.txt" "$ONLY/resources/"
rm -rf "$WORK"
