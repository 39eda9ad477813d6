#!/usr/bin/env bash
# `make deb` of the release build as it stands (cpack runs the install rules
# and builds nothing), then the package's own contents: its dependencies come
# from the libraries the programs link, it recommends the fonts the faces of
# shows resolve to, carries what Debian's policy asks of every package (a
# copyright file, a changelog whose latest entry is this version, compressed
# manual pages, stripped programs) with lintian finding no error, and the qsx
# inside runs.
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
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in fonts-liberation2 fonts-dejavu-core man-db bash-completion shared-mime-info; do
  grep -qw -- "$package" <<< "$recommends" || fail "Recommends lacks $package: $recommends"
done
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/qsx usr/lib/mozilla/plugins/libnpqsx.so usr/share/man/man1/qsx.1.gz \
            usr/share/bash-completion/completions/qsx usr/share/mime/packages/qsx.xml \
            usr/share/thumbnailers/qsx.thumbnailer usr/lib/qsx/libqsx-view.so \
            usr/share/applications/com.ondrix.qsx.desktop \
            usr/share/metainfo/com.ondrix.qsx.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/com.ondrix.qsx.svg usr/share/doc/qsx/copyright \
            usr/share/doc/qsx/changelog.gz; do
  [ -f "$work/root/$file" ] || fail "the package lacks $file"
done
version=$(dpkg-deb -f "$deb" Version)
latest=$(zcat "$work/root/usr/share/doc/qsx/changelog.gz" | sed -n '1s/^qsx (\([^)]*\)).*/\1/p')
[ "$latest" = "$version" ] || fail "the changelog's latest entry is ${latest:-none}, the package $version"
for program in usr/bin/qsx usr/lib/mozilla/plugins/libnpqsx.so; do
  file "$work/root/$program" | grep -q ", stripped" || fail "$program is not stripped"
done
# Errors fail the package; warnings are shown.
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log"; fail "lintian"; }
grep -v "running with root privileges" "$work/lintian.log" || true
qsx="$work/root/usr/bin/qsx"
"$qsx" --version | grep -qx "qsx $version" || fail "qsx --version"
"$build/make_tour" "$work/tour.qsx" > /dev/null
"$qsx" render "$work/tour.qsx" -p 1-2 -s 320x240 -o "$work/slide-%d.png" || fail "render"
file "$work/slide-01.png" "$work/slide-02.png" | grep -c "PNG image data, 320 x 240" | grep -qx 2 \
  || fail "render wrote no images"
echo "package $(basename "$deb") complete and working"
