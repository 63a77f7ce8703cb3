#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer) and runs every target in fuzz/targets for SECONDS
# each (default 60), one after another. New inputs go to build-fuzz/fuzz-corpus/NAME, never into
# the committed seeds; a failing input is left in build-fuzz/fuzz-artifacts/NAME. To keep one as
# a regression, copy it to fuzz/regressions/NAME/ with the fix.
# Usage: scripts/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/targets/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
failed=()
for name in "${names[@]}"; do
  work=build-fuzz/fuzz-corpus/$name
  art=build-fuzz/fuzz-artifacts/$name
  mkdir -p "$work" "$art"
  echo "fuzz: $name for ${seconds}s"
  if ! build-fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$art/" "$work" "fuzz/corpus/$name" \
      >"build-fuzz/fuzz-$name.log" 2>&1; then
    echo "fuzz: $name failed; see build-fuzz/fuzz-$name.log and $art/"
    failed+=("$name")
  fi
  grep -E '^stat::number_of_executed_units' "build-fuzz/fuzz-$name.log" | sed "s/^/fuzz: $name /" || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in ${failed[*]}"
  exit 1
fi
echo "fuzz: every target ran clean"
