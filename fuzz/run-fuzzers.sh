#!/usr/bin/env bash
# Runs fuzz targets one after the other at the lowest priority, each for a time of its own.
#
#   fuzz/run-fuzzers.sh <fuzz build folder> <seconds> <target>...
#
# Targets: chapter-list preferences baggage zip project book rtf. Each keeps its corpus in
# <build>/corpus/<target>, starts from the inputs make_fuzz_inputs writes (the RTF target
# from the shared RTF fixtures) and puts what it finds into <build>/findings/<target>/.
# Kept findings belong in tests/fuzz-regressions/<target>/, where the tests replay them.
set -euo pipefail
build=$(cd "$1" && pwd); seconds=$2; shift 2
source=$(cd "$(dirname "$0")/.." && pwd)
"$build/bin/make_fuzz_inputs" "$build/starts"
for target in "$@"; do
  name=${target//-/_}
  starts="$build/starts/$target"
  [ "$target" = rtf ] && starts="${TW_SHARED_FIXTURES:-$source/../shared/fixtures}/rtf"
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  # The kept findings of the target, when it has any.
  kept=()
  [ -d "$source/tests/fuzz-regressions/$target" ] && kept=("$source/tests/fuzz-regressions/$target")
  echo "== $target for $seconds s"
  LSAN_OPTIONS="suppressions=$source/fuzz/lsan.supp" nice -n 19 "$build/bin/${name}_fuzzer" -dict="$source/fuzz/$target.dict" -max_len=65536 -timeout=10 \
      -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/findings/$target/" "$build/corpus/$target" "$starts" \
      "${kept[@]}" 2>&1 | grep -v "^#[0-9]*.*\(NEW\|REDUCE\|pulse\)" || true
done
