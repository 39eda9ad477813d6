#!/bin/bash
# Scratch build of the wasm before the CMake backend option exists: compiles
# the system folders and the web backend with Debian's em++ into web/dist.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
OUT=${OUT:-web/build}
mkdir -p "$OUT/obj" web/dist
SOURCES=$(ls src/document/*.cpp src/player/*.cpp src/text/*.cpp src/resources/*.cpp \
  src/platform/gdi/{device_context,objects,cp1252,trace_device,row_raster}.cpp \
  src/platform/ui/window_server.cpp src/platform/storage/compound_directory.cpp \
  web/cpp/platform/web/*.cpp web/cpp/web/*.cpp)
CXXFLAGS="-std=c++20 -O2 -fexceptions -Isrc -Iweb/cpp -Wall ${EXTRA_CXXFLAGS:-}"
objs=()
pids=()
for f in $SOURCES; do
  o="$OUT/obj/$(echo "$f" | tr / _).o"
  objs+=("$o")
  if true; then
    em++ $CXXFLAGS -c "$f" -o "$o" &
    pids+=($!)
    if [ ${#pids[@]} -ge 6 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  fi
done
for p in "${pids[@]}"; do wait "$p"; done
em++ -O2 -fexceptions "${objs[@]}" -o "${DIST:-web/dist}/qsx-core.js" ${EXTRA_LDFLAGS:-} \
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sFORCE_FILESYSTEM=1 \
  -sEXPORTED_RUNTIME_METHODS=FS,ccall,cwrap,UTF8ToString,stringToUTF8 \
  -sEXPORTED_FUNCTIONS=_malloc,_free -sENVIRONMENT=worker -sEXIT_RUNTIME=0 \
  --pre-js web/src/canvas_calls.js --pre-js web/src/compound_calls.js
