#!/usr/bin/env bash
# `make deb` of the release build as it stands (cpack runs the install rules
# and builds nothing), then the package's own contents: its dependencies come
# from the libraries the programs link, and the qsx inside runs.
#   deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log") \
  || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libcairo2 libfontconfig1 libgsf-1-114 libcups2 libstdc++6 libgtk-4-1; do
  grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/qsx usr/lib/mozilla/plugins/libnpqsx.so usr/share/man/man1/qsx.1 \
            usr/share/bash-completion/completions/qsx usr/share/mime/packages/qsx.xml \
            usr/share/thumbnailers/qsx.thumbnailer usr/lib/qsx/libqsx-view.so \
            usr/share/applications/com.ondrix.qsx.desktop \
            usr/share/metainfo/com.ondrix.qsx.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/com.ondrix.qsx.svg; do
  [ -f "$work/root/$file" ] || fail "the package lacks $file"
done
qsx="$work/root/usr/bin/qsx"
"$qsx" --version | grep -qx "qsx $(dpkg-deb -f "$deb" Version)" || fail "qsx --version"
"$build/make_tour" "$work/tour.qsx" > /dev/null
"$qsx" render "$work/tour.qsx" -p 1-2 -s 320x240 -o "$work/slide-%d.png" || fail "render"
file "$work/slide-01.png" "$work/slide-02.png" | grep -c "PNG image data, 320 x 240" | grep -qx 2 \
  || fail "render wrote no images"
echo "package $(basename "$deb") complete and working"
