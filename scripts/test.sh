#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors, and runs every test.
#
#   scripts/test.sh              the ordinary build, in build/
#   scripts/test.sh --sanitize   the same tests built with AddressSanitizer and
#                                UndefinedBehaviorSanitizer, in build-sanitize/ (optimised
#                                lightly, line tables only, without the benchmarks); any
#                                report fails its test
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: scripts/test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done
./scripts/install-deps.sh
# The layers hold (no include runs upward, no widget in the core) and every source file is
# formatted by the tree's .clang-format.
python3 scripts/check-layers.py --self-test
python3 scripts/check-layers.py
git ls-files -- '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
if [ "$sanitize" = 1 ]; then
  # The Windows reader is cross-built and runs under Wine, where the sanitizers do not
  # reach: the ordinary build tests it. Its book code is tested here too, built for Linux.
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_WERROR=ON -DTW_SANITIZE=ON \
      -DTW_BUILD_BENCHMARKS=OFF -DTW_WINDOWS_READER=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
  cmake --build build-sanitize -j"$(nproc)"
  cd build-sanitize
  # Leaks are not checked: the platform libraries keep their caches until the process ends.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 900
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_WERROR=ON
  cmake --build build -j"$(nproc)"
  cd build
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
fi
