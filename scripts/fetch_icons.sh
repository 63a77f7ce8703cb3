#!/usr/bin/env bash
# Fetches the pinned Lucide drawings into .cache/lucide: the package is checked against its
# SHA-256 sum, then its licence and the named icons are kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest="$root/.cache/lucide"
want=386f9080c440d6f5049cefe3456ae8357f7a0c7f76e59670cd1cb83bc7050a44
tarball=lucide-static-1.62.0.tgz

have_all() {
  [ -f "$dest/LICENSE" ] || return 1
  for name in "$@"; do [ -f "$dest/$name.svg" ] || return 1; done
}
have_all "$@" && exit 0

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent lucide-static@1.62.0 >/dev/null)
got=$(sha256sum "$tmp/$tarball" | cut -d' ' -f1)
if [ "$got" != "$want" ]; then
  echo "fetch_icons: checksum mismatch for $tarball: expected $want, got $got" >&2
  exit 1
fi
members=(package/LICENSE)
for name in "$@"; do members+=("package/icons/$name.svg"); done
tar -xzf "$tmp/$tarball" -C "$tmp" "${members[@]}"
mkdir -p "$dest"
cp "$tmp/package/LICENSE" "$dest/LICENSE"
for name in "$@"; do cp "$tmp/package/icons/$name.svg" "$dest/$name.svg"; done
