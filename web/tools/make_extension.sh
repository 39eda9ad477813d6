#!/bin/bash
# Makes the unpacked browser extension: its own files (web/extension), the
# viewer's files from the web build (DIST) and the icons, in OUT.
#   DIST=web/dist OUT=web/dist-extension VERSION=0.1 web/tools/make_extension.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
DIST=${DIST:-$here/dist}
OUT=${OUT:-$here/dist-extension}
rm -rf "$OUT"
mkdir -p "$OUT"
cp "$here"/extension/* "$OUT/"
# The embed detector the page script has too.
cp "${SRC:-$here/../src/web}/show_source.js" "$OUT/show-source.js"
for f in qsx.js qsx-worker.js qsx-core.js qsx-core.wasm cfb.min.js cfb.LICENSE viewer.html viewer.js; do
  cp "$DIST/$f" "$OUT/$f"
done
cp -r "$DIST/fonts" "$OUT/fonts"
node "$here/tools/make_icons.js" "$OUT/icons"
if [ -n "${VERSION:-}" ]; then
  node -e '
    const fs = require("fs");
    const file = process.argv[1];
    const manifest = JSON.parse(fs.readFileSync(file, "utf8"));
    manifest.version = process.argv[2];
    fs.writeFileSync(file, JSON.stringify(manifest, null, 2) + "\n");' "$OUT/manifest.json" "$VERSION"
fi
