#!/usr/bin/env bash
# Assembles the tokenizer benchmark's corpora from Debian's manual pages,
# rendered to plain UTF-8 text:
#   ru.txt  the Russian pages (manpages-ru and others installed), at least 5 MB
#   en.txt  English pages (manpages, manpages-dev) up to about the same size
# The corpora are not committed.
#   bash bench/text/make-corpus.sh [output dir]     default: build/corpus
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build/corpus}
mkdir -p "$out"

need=()
for p in manpages-ru manpages manpages-dev man-db groff-base bsdextrautils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if ((${#need[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${need[@]}"
fi

# Renders pages (sorted, for a reproducible corpus) until `limit` bytes.
render() {
  local target=$1 limit=$2
  shift 2
  : > "$target"
  local page
  for page in "$@"; do
    MANWIDTH=100 LC_ALL=C.UTF-8 man --encoding=UTF-8 -l "$page" 2>/dev/null | col -bx >> "$target" || true
    (( $(stat -c %s "$target") >= limit )) && break
  done
  echo "$target: $(stat -c %s "$target") bytes from $(( $# )) candidate pages"
}

pages() { dpkg -L "$@" | grep -E '/man[1-8]/[^/]+\.gz$' | LC_ALL=C sort; }

# Russian: every installed Russian page (manpages-ru and the translations that
# base packages such as apt, dpkg and man-db ship).
mapfile -t ru < <(find /usr/share/man/ru -name '*.gz' | LC_ALL=C sort)
render "$out/ru.txt" 100000000 "${ru[@]}"
ru_size=$(stat -c %s "$out/ru.txt")
if (( ru_size < 5000000 )); then
  echo "the Russian corpus has only $ru_size bytes (need 5 MB)" >&2
  exit 1
fi

mapfile -t en < <(pages manpages manpages-dev)
render "$out/en.txt" "$ru_size" "${en[@]}"
