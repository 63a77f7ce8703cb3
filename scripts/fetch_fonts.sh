#!/usr/bin/env bash
# Fetches the pinned Inter faces into .cache/fonts and checks their SHA-256 sums.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest="$root/.cache/fonts"
mkdir -p "$dest"

declare -A sums=(
  [Inter_400Regular.ttf]=a414b48aa577ef2c62ebb135341ddeef33ee26a4f5dc9f787f93c1aab08ebb50
  [Inter_500Medium.ttf]=f1738576525e86db1d5cf63a6c1b56e0a7e2a2898b499ac93db95f2e7a9f9cd5
  [Inter_600SemiBold.ttf]=f30e9d2574c3bec5144347ff965f9841c8f06857f0b7383000f8c9489a161841
)
declare -A paths=(
  [Inter_400Regular.ttf]=package/400Regular/Inter_400Regular.ttf
  [Inter_500Medium.ttf]=package/500Medium/Inter_500Medium.ttf
  [Inter_600SemiBold.ttf]=package/600SemiBold/Inter_600SemiBold.ttf
)

have_all() {
  for f in "${!sums[@]}"; do
    [ -f "$dest/$f" ] || return 1
    [ "$(sha256sum "$dest/$f" | cut -d' ' -f1)" = "${sums[$f]}" ] || return 1
  done
}
have_all && exit 0

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent @expo-google-fonts/inter@0.4.2 >/dev/null)
tar -xzf "$tmp"/expo-google-fonts-inter-0.4.2.tgz -C "$tmp" "${paths[@]}"
for f in "${!sums[@]}"; do
  got=$(sha256sum "$tmp/${paths[$f]}" | cut -d' ' -f1)
  if [ "$got" != "${sums[$f]}" ]; then
    echo "fetch_fonts: checksum mismatch for ${paths[$f]}: expected ${sums[$f]}, got $got" >&2
    exit 1
  fi
  cp "$tmp/${paths[$f]}" "$dest/$f"
done
