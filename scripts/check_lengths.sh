#!/usr/bin/env bash
# Fails on a source file of the libraries or programs over 800 lines, naming each one. Tests,
# benchmarks, fuzz targets and test tools are not counted; neither is the layout engine, whose
# files follow the algorithms of flexbox and grid step by step.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
limit=800
long=$(find . \( -path './build*' -o -path './.cache' -o -path './.git' -o -name tests -o -name bench -o -name fuzz \
                  -o -name testtools -o -name wipe_tests -o -path ./zarn-layout/src/engine \) -prune -o \
            -type f \( -name '*.cpp' -o -name '*.h' \) -print |
       sed 's|^\./||' | sort | xargs wc -l | awk -v limit="$limit" '$2 != "total" && $1 > limit { print $2, $1 }')
if [ -n "$long" ]; then
  printf '%s\n' "$long" | awk -v limit="$limit" '{ printf "lengths: %s has %d lines, more than %d\n", $1, $2, limit }'
  exit 1
fi
echo "lengths: no source file is over $limit lines"
