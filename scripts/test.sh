#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), a bounded fuzzing run, and the
# end-to-end tests of the real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

echo "== unit tests with sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVRO_SANITIZE=ON >/dev/null
cmake --build build-asan
ctest --test-dir build-asan -L unit -LE fuzz -j "$jobs" --output-on-failure
# The real window too, for what the sanitizers see of it (the paced tests need an optimised build).
ctest --test-dir build-asan -R '^e2e_window$' --output-on-failure

echo "== fuzzing"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_FUZZ=ON >/dev/null
cmake --build build-fuzz --target formdef_fuzz formdef_fuzz_seeds
ctest --test-dir build-fuzz -L fuzz --output-on-failure

echo "== unit and end-to-end tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
ctest --test-dir build -LE fuzz -j "$jobs" --output-on-failure
