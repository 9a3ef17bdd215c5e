#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it (under a virtual display
# when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/bin/TarnwickPro "$@"
fi
echo "run: no display; starting the program on a virtual display for 5 seconds"
timeout 5 xvfb-run -a ./build/bin/TarnwickPro "$@" || [ $? -eq 124 ]
