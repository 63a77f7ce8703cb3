#!/usr/bin/env bash
# Fails on an #include that points up the layer order of zarn/src/README.md, naming each one.
# A folder's table lists the folders top first; a file may include only its own folder and the
# folders listed below it.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
readme=zarn/src/README.md
[ -f "$readme" ] || { echo "layers: $readme is missing"; exit 1; }

# "DIR RANK NAME" for every row of every layer table: a table follows a line "Layers of `DIR`".
order=$(awk '
  /^Layers of `/ { dir = $0; sub(/^Layers of `/, "", dir); sub(/`.*/, "", dir); sub(/\/$/, "", dir); rank = 0; next }
  dir != "" && /^\| *`[^`]+`/ { name = $0; sub(/^\| *`/, "", name); sub(/`.*/, "", name); sub(/\/$/, "", name); print dir, rank++, name; next }
  dir != "" && !/^\|/ && rank > 0 { dir = "" }
' "$readme")
[ -n "$order" ] || { echo "layers: $readme has no layer tables"; exit 1; }

dirs=$(printf '%s\n' "$order" | awk '{print $1}' | sort -u)
status=0
for dir in $dirs; do
  # Every include below DIR of a file below DIR, as "FILE TARGET".
  grep -rnoE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$dir" |
    sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)"/\1:\2 \3/' |
    awk -v dir="$dir" -v order="$order" '
      BEGIN {
        n = split(order, lines, "\n")
        for (i = 1; i <= n; i++) { split(lines[i], f, " "); if (f[1] == dir) rank[f[3]] = f[2] + 0 }
      }
      function part(path,   rest, k) {
        if (index(path, dir "/") != 1) return ""
        rest = substr(path, length(dir) + 2)
        k = index(rest, "/")
        return k ? substr(rest, 1, k - 1) : "."
      }
      {
        split($1, loc, ":"); from = part(loc[1]); to = part($2)
        if (from == "" || to == "" || from == to) next
        if (!(from in rank)) { printf "layers: %s is in no layer of %s (%s)\n", from, dir, $1; bad = 1; next }
        if (!(to in rank)) { printf "layers: %s is in no layer of %s (%s includes %s)\n", to, dir, $1, $2; bad = 1; next }
        if (rank[to] < rank[from]) { printf "layers: %s includes %s, which is above it\n", $1, $2; bad = 1 }
      }
      END { exit bad }' || status=1
done
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
