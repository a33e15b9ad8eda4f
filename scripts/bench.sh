#!/usr/bin/env bash
# Builds and runs the benchmarks, the window ones on a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target count_bench viewer_bench kavro
echo "shared libraries the viewer loads: $(ldd build/kavro | wc -l)"
display=:$((90 + RANDOM % 100))
# Wide enough for the viewer in the middle and the floor of a loop pass beside it.
Xvfb "$display" -screen 0 2560x1440x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
build/bench/count_bench "$@"
DISPLAY=$display build/bench/viewer_bench "$@"
