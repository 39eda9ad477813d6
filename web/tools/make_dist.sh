#!/bin/bash
# Puts the page's files into DIST next to the wasm: the page script, the
# worker, the standalone viewer, the compound-file reader and the fonts the
# native build resolves to, with their licences.
#   DIST=web/dist SRC=src/web web/tools/make_dist.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
DIST=${DIST:-$here/dist}
SRC=${SRC:-$here/../src/web}
mkdir -p "$DIST/fonts"
# The page script with the embed detector it shares with the extension.
awk -v detector="$SRC/show_source.js" '
  /\/\* show-source\.js \*\// { while ((getline line < detector) > 0) print "  " line; next }
  { print }' "$SRC/qsx.js" > "$DIST/qsx.js"
cp "$SRC/worker.js" "$DIST/qsx-worker.js"
cp "$SRC/viewer.html" "$DIST/viewer.html"
cp "$SRC/viewer.js" "$DIST/viewer.js"
cp "$here/node_modules/cfb/dist/cfb.min.js" "$DIST/cfb.min.js"
cp "$here/node_modules/cfb/LICENSE" "$DIST/cfb.LICENSE"
L=/usr/share/fonts/truetype/liberation2
D=/usr/share/fonts/truetype/dejavu
manifest="["
sep=""
add() { # file family bold italic
  local file=$1 family=$2 bold=$3 italic=$4 name
  cp "$file" "$DIST/fonts/"
  name=$(basename "$file")
  manifest+="$sep{\"file\":\"$name\",\"family\":\"$family\",\"bold\":$bold,\"italic\":$italic,\"css\":\"qsx ${name%.ttf}\"}"
  sep=","
}
for fam in Serif Sans Mono; do
  add $L/Liberation$fam-Regular.ttf "Liberation $fam" false false
  add $L/Liberation$fam-Bold.ttf "Liberation $fam" true false
  add $L/Liberation$fam-Italic.ttf "Liberation $fam" false true
  add $L/Liberation$fam-BoldItalic.ttf "Liberation $fam" true true
done
add $D/DejaVuSerif.ttf "DejaVu Serif" false false
add $D/DejaVuSerif-Bold.ttf "DejaVu Serif" true false
add $D/DejaVuSerif-Italic.ttf "DejaVu Serif" false true
add $D/DejaVuSerif-BoldItalic.ttf "DejaVu Serif" true true
echo "$manifest]" > "$DIST/fonts/fonts.json"
cp /usr/share/doc/fonts-liberation2/copyright "$DIST/fonts/LICENSE-Liberation.txt"
cp /usr/share/doc/fonts-dejavu-core/copyright "$DIST/fonts/LICENSE-DejaVu.txt"
