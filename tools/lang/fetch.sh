#!/usr/bin/env bash
# Downloads the pinned Debian packages of packages.txt (without installing
# them) and unpacks each into $OUT/pkgs/<name>/. Idempotent.
#   bash tools/lang/fetch.sh [OUT]     (default: out/lang at the repository root)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${1:-$root/out/lang}"
mkdir -p "$out/debs" "$out/pkgs"
if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is needed" >&2; exit 1
fi
updated=0
grep -v '^#' "$here/packages.txt" | grep -v '^$' | while IFS='=' read -r name version; do
  dir="$out/pkgs/$name"
  [[ -f "$dir/.done" ]] && continue
  deb=$(ls "$out/debs/${name}_"*.deb 2>/dev/null | head -1 || true)
  if [[ -z "$deb" ]]; then
    if ! (cd "$out/debs" && apt-get download -q "$name=$version" >/dev/null 2>&1); then
      if [[ $updated == 0 ]]; then apt-get update -qq; updated=1; fi
      (cd "$out/debs" && apt-get download -q "$name=$version")
    fi
    deb=$(ls "$out/debs/${name}_"*.deb | head -1)
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  dpkg-deb -x "$deb" "$dir"
  touch "$dir/.done"
  echo "unpacked $name $version" >&2
done
