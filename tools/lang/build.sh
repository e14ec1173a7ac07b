#!/usr/bin/env bash
# Builds the language profiles data/lang/<code>.lng from open text.
#   bash tools/lang/build.sh             fetch, extract, count, write data/lang
#   bash tools/lang/build.sh --accuracy  the same, then measure (accuracy.mjs)
# Needs: apt-get (the pinned packages of packages.txt are downloaded, not
# installed), unzip, node 20 with npm. Reproducible: the same packages give the
# same bytes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/out/lang"

bash "$here/deps.sh"
bash "$here/fetch.sh" "$out"
(cd "$here" && npm ci --no-audit --no-fund --silent)
node "$here/extract.mjs" "$out"

cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j2 --target lang_profile_tool lang_detect_tool >/dev/null
mkdir -p "$root/data/lang"
# Russian's neighbours are built after Russian and ranked against the text of
# the other Cyrillic languages (lang_profile_tool --against): a code is kept
# when its share here is over twice its share in each of them. Russian's
# text is its build text and its interface text (which the build text lacks),
# given with its finished profile.
neighbours=(be bg kk mk sr uk)
for code in ar de el en es fr hy it ka ru zh "${neighbours[@]}"; do
  flags=()
  [[ $code == zh ]] && flags=(--han)
  if [[ " ${neighbours[*]} " == *" $code "* ]]; then
    flags=(--penalty 2
      --against "$out/text/ru.build.txt=$root/data/lang/ru.lng"
      --against "$out/text/ru.related.txt=$root/data/lang/ru.lng")
    for other in "${neighbours[@]}"; do
      [[ $other != "$code" ]] && flags+=(--against "$out/text/$other.build.txt")
    done
  fi
  "$root/build/tools/lang/lang_profile_tool" "${flags[@]}" --top 12 "$root/data/lang/$code.lng" \
    < "$out/text/$code.build.txt" > "$out/text/$code.top.txt"
  printf '%s: %s\n' "$code" "$(cut -f2 "$out/text/$code.top.txt" | tr '\n' ' ')"
done
if [[ "${1:-}" == "--accuracy" ]]; then
  # The detector embeds data/lang: rebuild it with the new profiles first.
  cmake --build "$root/build" -j2 --target lang_detect_tool >/dev/null
  node "$here/accuracy.mjs" "$out"
fi
