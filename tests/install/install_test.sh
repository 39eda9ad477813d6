#!/usr/bin/env bash
# `cmake --install --strip` into a staging folder (DESTDIR), as `make install`
# does, and what each installed file is for: the programs run (stripped), the
# manual page renders,
# the bash completion completes, the MIME database made from the installed
# tree tells a show by its first bytes, and the thumbnailer's own command line
# writes a PNG of the asked size.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip > "$stage/install.log"
root="$stage/usr"
for file in bin/qsx lib/mozilla/plugins/libnpqsx.so share/man/man1/qsx.1.gz \
            share/bash-completion/completions/qsx share/mime/packages/qsx.xml \
            share/thumbnailers/qsx.thumbnailer lib/qsx/libqsx-view.so \
            share/applications/com.ondrix.qsx.desktop share/metainfo/com.ondrix.qsx.metainfo.xml \
            share/icons/hicolor/scalable/apps/com.ondrix.qsx.svg \
            share/icons/hicolor/48x48/apps/com.ondrix.qsx.png share/doc/qsx/copyright \
            share/doc/qsx/changelog.gz; do
  [ -f "$root/$file" ] || fail "the installation lacks $file"
done
for program in bin/qsx lib/mozilla/plugins/libnpqsx.so; do
  file "$root/$program" | grep -q ", stripped" || fail "$program is not stripped"
done

qsx="$root/bin/qsx"
"$qsx" --version | grep -qx "qsx [0-9.]*" || fail "qsx --version: $("$qsx" --version)"
"$build/make_tour" "$stage/tour.qsx" > /dev/null

# The installed qsx finds the installed plug-in (../lib/mozilla/plugins).
env -u QSX_PLUGIN "$qsx" show "$stage/tour.qsx" -o "$stage/page.png" \
  || fail "qsx show with the installed plug-in"
file "$stage/page.png" | grep -q "PNG image data, 500 x 300" || fail "qsx show wrote no picture"

# The manual page renders without a complaint and covers every command.
manual=$(MANWIDTH=80 man -l "$root/share/man/man1/qsx.1.gz" 2> "$stage/man.err")
[ ! -s "$stage/man.err" ] || fail "man -l complains: $(cat "$stage/man.err")"
for command in $("$qsx" help --bash-completion | sed -n "s/^  local commands='\(.*\)'$/\1/p"); do
  grep -q "^   qsx $command" <<< "$manual" || fail "the manual page lacks qsx $command"
done

# Completion of a command name and of a format.
completions=$(bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  COMP_WORDS=(qsx ren); COMP_CWORD=1; COMP_LINE="qsx ren"; COMP_POINT=7; _qsx
  echo "${COMPREPLY[*]}"
  COMP_WORDS=(qsx render a.qsx -F s); COMP_CWORD=4; COMP_LINE="qsx render a.qsx -F s"
  COMP_POINT=${#COMP_LINE}; _qsx
  echo "${COMPREPLY[*]}"' _ "$root/share/bash-completion/completions/qsx")
[ "$completions" = $'render\nsvg' ] || fail "bash completion gave: $completions"

# The MIME type, by magic: a show under a name that says nothing, and a file
# of other bytes under the same kind of name.
update-mime-database "$root/share/mime" 2> /dev/null
cp "$stage/tour.qsx" "$stage/slides.data"
head -c 4096 /dev/zero > "$stage/zeros.data"
type_of() {
  XDG_DATA_DIRS="$root/share" XDG_DATA_HOME="$stage/none" \
    gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
[ "$(type_of "$stage/slides.data")" = "application/x-QSX-viewer" ] \
  || fail "a show by magic is $(type_of "$stage/slides.data")"
[ "$(type_of "$stage/zeros.data")" != "application/x-QSX-viewer" ] \
  || fail "zeros are taken for a show"
[ "$(type_of "$stage/tour.qsx")" = "application/x-QSX-viewer" ] || fail "*.qsx is no show"

# The thumbnailer as a file manager runs it: Exec with %s, %i and %o filled in.
exec_line=$(sed -n 's/^Exec=//p' "$root/share/thumbnailers/qsx.thumbnailer")
grep -q "^MimeType=application/x-QSX-viewer;$" "$root/share/thumbnailers/qsx.thumbnailer" \
  || fail "the thumbnailer names no MIME type"
command_line=${exec_line//%s/128}
command_line=${command_line//%i/$stage/tour.qsx}
command_line=${command_line//%o/$stage/thumb.png}
PATH="$root/bin:$PATH" eval "$command_line" || fail "thumbnailer: $command_line"
file "$stage/thumb.png" | grep -q "PNG image data, 128 x 96" \
  || fail "the thumbnail is $(file -b "$stage/thumb.png")"
# The desktop: the entry and the metainfo are valid, the icon's sizes are what
# their folders say, and the desktop entry is what opens a show.
desktop="$root/share/applications/com.ondrix.qsx.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/share/metainfo/com.ondrix.qsx.metainfo.xml" \
  > "$stage/appstream.log" || fail "appstreamcli validate: $(cat "$stage/appstream.log")"
for size in 16 32 48 128 256; do
  file "$root/share/icons/hicolor/${size}x${size}/apps/com.ondrix.qsx.png" \
    | grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon"
done
grep -q "^Exec=qsx view %F$" "$desktop" || fail "the desktop entry does not run qsx view"
update-desktop-database "$root/share/applications" 2> /dev/null
default=$(XDG_DATA_DIRS="$root/share" XDG_DATA_HOME="$stage/none" XDG_CONFIG_HOME="$stage/none" \
  XDG_CONFIG_DIRS="$stage/none" XDG_CURRENT_DESKTOP=X-Generic \
  xdg-mime query default application/x-QSX-viewer)
[ "$default" = "com.ondrix.qsx.desktop" ] || fail "xdg-mime names '$default' for a show"
# The installed qsx finds the installed viewer library (../lib/qsx) and says
# so when there is no display to open windows on.
view_err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QSX_VIEW_LIBRARY "$qsx" view "$stage/tour.qsx" 2>&1) \
  && fail "qsx view without a display succeeded"
grep -q "no display" <<< "$view_err" || fail "qsx view without a display: $view_err"
echo "installation complete and working"
