#!/usr/bin/env bash
# The main job, in one command: installs what is needed, builds, compiles the example
# project into a book with the command-line compiler, and opens the book. With no
# display, the book prints itself instead (its --dump).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

book=build/examples/book/Guide.exe
mkdir -p "$(dirname "$book")"
./build/bin/tarnwick-compile build/examples/Guide.twk --output "$book" --overwrite

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: opening the book $book"
  exec "$book"
fi
echo "run: no display; the book $book prints itself instead"
exec "$book" --dump
