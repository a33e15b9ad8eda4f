#!/usr/bin/env bash
# Installs with apt-get what the build and the tests need and this machine lacks.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config                # the build
    clang libclang-rt-14-dev                        # the fuzzer (libFuzzer)
    libx11-dev libxext-dev libx11-xcb-dev libxcb-shm0-dev  # the window
    libjpeg62-turbo-dev                             # the pictures
    libgtest-dev libgmock-dev libbenchmark-dev      # unit tests and benchmarks
    xvfb xdotool x11-utils x11-xkb-utils libxdamage-dev  # end-to-end tests
    openbox wmctrl                                  # ... under a window manager
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
