#!/bin/bash
# make win-test: the Windows face under Wine, held against the native build.
#
#   tests/win32/run.sh WIN_BUILD NATIVE_BUILD
#
# WIN_BUILD holds NPqsx32.dll, qsx.exe and the Windows tests (make win);
# NATIVE_BUILD the native qsx, win32_face_check and wrap_compound, and the
# example show must have been written (examples/tour.qsx). The Wine prefix is
# made once in WIN_BUILD/wineprefix: no display (Wine's null display driver),
# the font replacements that give "Times New Roman", "Arial" and "Courier New"
# the Liberation faces, and a PostScript test printer whose port appends
# every job to WIN_BUILD/win-test/jobs.ps. Everything the run writes goes to
# WIN_BUILD/win-test/. The exit status is the number of failed checks.
set -uo pipefail

win=$(realpath "$1")
native=$(realpath "$2")
src=$(realpath "$(dirname "$0")/../..")
show=$src/examples/tour.qsx
out=$win/win-test
prefix=$win/wineprefix
printer="qsx test printer"
jobs=$out/jobs.ps

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failures=0
ok() { echo "ok $*"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
# `check WHAT COMMAND...`: the command's success is the check.
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
seconds() { echo $(($(date +%s%N) / 1000000)); }
took() { echo "   ($(($(seconds) - $1)) ms)"; }
windows_path() { winepath -w "$1" 2>/dev/null; }

rm -rf "$out"
mkdir -p "$out"
[ -f "$show" ] || { echo "no $show: run the native build's make_tour first"; exit 1; }
slides=$("$native/qsx" info "$show" | sed -n 's/^Slides: *//p')

echo "== the library as a browser finds it"
dll=$win/NPqsx32.dll
check "NPqsx32.dll is a 32-bit Windows library (pei-i386)" \
  grep -q "file format pei-i386" <(i686-w64-mingw32-objdump -f "$dll")
exports=$(i686-w64-mingw32-objdump -p "$dll" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[ *[0-9]+\]/{print $NF}' |
  sort -u | xargs)
check "it exports exactly NP_GetEntryPoints, NP_Initialize, NP_Shutdown ($exports)" \
  [ "$exports" = "NP_GetEntryPoints NP_Initialize NP_Shutdown" ]
resources=$(i686-w64-mingw32-windres -i "$dll" -J coff -O rc 2>/dev/null)
for entry in 'BLOCK "040904e4"' 'VALUE "MIMEType", "application/x-QSX-viewer"' \
  'VALUE "FileExtents", "qsx"' 'VALUE "FileOpenName", "Ondrix Slidewright(*.qsx)"' \
  'VALUE "OriginalFilename", "NPqsx32.dll"'; do
  check "its version resource: $entry" grep -qF "$entry" <<<"$resources"
done

echo "== the Wine prefix"
if [ ! -f "$prefix/qsx-ready" ]; then
  start=$(seconds)
  rm -rf "$prefix"
  wineboot -i >/dev/null 2>&1
  cat >"$win/wine-setup.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Times New Roman"="Liberation Serif"
"Arial"="Liberation Sans"
"Courier New"="Liberation Mono"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="null"
EOF
  wine regedit /S "$(windows_path "$win/wine-setup.reg")" >/dev/null 2>&1
  cp "$src/tests/win32/qsx_test_printer.ppd" \
    "$prefix/drive_c/windows/system32/spool/drivers/w32x86/3/"
  # The port: each job piped into a command that appends it to the jobs file.
  port="|cat >> '$jobs'"
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Ports' /v "$port" \
    /t REG_SZ /d '' /f >/dev/null 2>&1
  if wine "$win/add_test_printer.exe" "$printer" "$port" qsx_test_printer.ppd; then
    wineserver -w
    touch "$prefix/qsx-ready"
    ok "made $prefix"
    took "$start"
  else
    fail "the test printer could not be added"
  fi
fi
# One Wine server and its helpers for the whole run, started with no pipes
# of ours open (a helper holding a test's output would hold CTest up).
wineserver -p 300
wine cmd /c exit </dev/null >/dev/null 2>&1

echo "== the suites under Wine"
start=$(seconds)
: >"$jobs"
export QSX_TEST_PRINTER=$printer QSX_TEST_PRINTER_JOBS
QSX_TEST_PRINTER_JOBS=$(windows_path "$jobs")
if (cd "$win" && ctest --output-on-failure -j "${JOBS:-2}" >"$out/ctest.log" 2>&1); then
  ok "$(grep -E 'tests passed' "$out/ctest.log")"
else
  cat "$out/ctest.log"
  fail "the Windows suites"
fi
took "$start"

echo "== the plug-in in a browser"
start=$(seconds)
mkdir -p "$out/plain" "$out/url" "$out/my shows"
cp "$show" "$out/my shows/tour.qsx"
wine "$win/npqsx_host.exe" "$(windows_path "$dll")" "$(windows_path "$show")" \
  "$(windows_path "$out/plain")" >"$out/host-plain.log" 2>&1
status=$?
check "the test browser, the show handed over as a local path: $(tail -1 "$out/host-plain.log" | tr -d '\r')" \
  [ $status -eq 0 ]
grep -E '^(FAIL|ok .*stdcall)' "$out/host-plain.log" | tr -d '\r' | sed 's/^/   /' | head -5
: >"$jobs"
QSX_PRINTER="$printer" wine "$win/npqsx_host.exe" "$(windows_path "$dll")" \
  "$(windows_path "$out/my shows/tour.qsx")" "$(windows_path "$out/url")" --url --print \
  >"$out/host-url.log" 2>&1
status=$?
check "the test browser, the show in file-URL form, printed: $(tail -1 "$out/host-url.log" | tr -d '\r')" \
  [ $status -eq 0 ]
grep -E '^(FAIL|ok .*(Print|page|waited))' "$out/host-url.log" | tr -d '\r' | sed 's/^/   /'
printed=$(grep -ac '^%!PS-Adobe' "$jobs")
titled=$(grep -ac '^%%Title: The Viewer file $' "$jobs")
check "the print run gave one job per slide: $printed jobs titled \"The Viewer file \" ($titled) for $slides slides" \
  [ "$printed" = "$slides" -a "$titled" = "$slides" ]
took "$start"
"$native/win32_face_check" pixels "$show" "$out/plain" view >"$out/view-pixels.log"
status=$?
check "the browser's captures against the native drawing: $(tail -1 "$out/view-pixels.log")" \
  [ $status -eq 0 ]

echo "== qsx.exe against qsx"
for command in info text; do
  wine "$win/qsx.exe" "$command" "$(windows_path "$show")" | tr -d '\r' >"$out/$command.windows"
  "$native/qsx" "$command" "$show" >"$out/$command.native"
done
check "qsx.exe text writes what qsx text writes" cmp -s "$out/text.windows" "$out/text.native"
# The file's name and the faces each platform resolves differ; the rest not.
same_info() { grep -v -e '^File:' -e ' -> "' "$1"; }
check "qsx.exe info reports what qsx info reports (but for the faces resolved)" \
  cmp -s <(same_info "$out/info.windows") <(same_info "$out/info.native")
wine "$win/qsx.exe" trace "$(windows_path "$show")" | tr -d '\r' >"$out/trace.windows"
"$native/qsx" trace "$show" >"$out/trace.native"
"$native/win32_face_check" traces "$out/trace.native" "$out/trace.windows" >"$out/traces.log"
status=$?
check "qsx.exe trace: $(tail -1 "$out/traces.log")" [ $status -eq 0 ]
wine "$win/qsx.exe" render "$(windows_path "$show")" -o "$(windows_path "$out")\\render-%d.png"
"$native/win32_face_check" pixels "$show" "$out" render >"$out/render-pixels.log"
status=$?
check "qsx.exe render (GDI, PNG through zlib) against qsx render: $(tail -1 "$out/render-pixels.log")" \
  [ $status -eq 0 ]
# The help lists what this build writes, and render refuses the rest by name.
help=$(wine "$win/qsx.exe" render --help | tr -d '\r')
check "qsx.exe render's help offers PNG alone (-F png)" \
  grep -q -e '-F, --format png  ' <<<"$help"
refused=$(wine "$win/qsx.exe" render "$(windows_path "$show")" -o x.pdf 2>&1 | tr -d '\r')
check "qsx.exe render -o x.pdf: \"$refused\"" \
  grep -qxF "qsx: -o: this build writes PNG; PDF is the native build's, and 'x.pdf' names PDF; try 'qsx render --help'" <<<"$refused"

echo "== compound files from one build read by the other"
"$native/wrap_compound" "$show" "$out/gsf.qsx"
wine "$win/wrap_compound.exe" "$(windows_path "$show")" "$(windows_path "$out/ole32.qsx")"
check "qsx.exe reads the compound file libgsf wrote" \
  cmp -s <(wine "$win/qsx.exe" trace "$(windows_path "$out/gsf.qsx")" | tr -d '\r') "$out/trace.windows"
check "qsx reads the compound file ole32 wrote" \
  cmp -s <("$native/qsx" trace "$out/ole32.qsx") "$out/trace.native"

echo "== qsx.exe print"
start=$(seconds)
: >"$jobs"
result=$(wine "$win/qsx.exe" print "$(windows_path "$show")" -P "$printer" | tr -d '\r')
printed=$(grep -ac '^%!PS-Adobe' "$jobs")
check "qsx.exe print -P \"$printer\": \"$result\", $printed jobs in the spool file" \
  [ "$printed" = "$slides" ]
took "$start"
rm -f "$jobs"

wineserver -k
if [ "$failures" -eq 0 ]; then
  echo "win-test: all checks passed"
else
  echo "win-test: $failures checks failed"
fi
exit "$failures"
