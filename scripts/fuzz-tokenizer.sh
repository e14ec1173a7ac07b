#!/usr/bin/env bash
# Builds the tokenizer's libFuzzer target with clang (ASan + UBSan, asserts
# on) in fuzz-tokenizer/ and runs it.
#   bash scripts/fuzz-tokenizer.sh [seconds]     default 60; 0 builds only
# Extra arguments after the seconds go to libFuzzer (e.g. -jobs=2).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
dir=fuzz-tokenizer
mkdir -p "$dir/corpus"
command -v clang++ >/dev/null || { echo "clang++ is needed (apt-get install clang)" >&2; exit 1; }

srcs=(text/buffer.cc text/byte_input.cc text/char_class.cc text/reader.cc text/tokenizer.cc
      fuzz/tokenizer_fuzz.cc)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -I.)
bin=$dir/tokenizer_fuzz
if [[ ! -x $bin ]] || [[ -n $(find "${srcs[@]}" text/*.h -newer "$bin" -print -quit) ]]; then
  clang++ "${flags[@]}" "${srcs[@]}" -o "$bin" -licuuc -lz
fi

# Seeds: the kinds of text the tokenizer sees (the first byte is the control
# byte of the target).
seed() { printf '%b' "$2" > "$dir/corpus/seed-$1"; }
seed words '\x00Hello, World! Etc. e-mail 3.14 12:30 a...b e.g. don'"'"'t rock'"'"'n'"'"'roll'
seed cyr '\x10Ёлка — «ёж» и т.д. Привет, мир… 1,000 №5'
seed web '\x03See HTTPS://X/a?b=1, ok http:/x ftp.a.b mailto:a@b file:///etc'
seed tags '\x05#Tag2024 #a#b @user. @@x a.#b x__y x++ \xe2\x80\x8b'
seed bad '\x00a\xff\xc3(\xed\xa0\x80 \xf0\x9f\x98\x80 \xf4\x90\x80\x80'
seed gz '\x1f\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03'

if [[ $seconds -gt 0 ]]; then
  ASAN_OPTIONS=detect_leaks=1 "$bin" "$dir/corpus" -max_total_time="$seconds" -timeout=10 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$dir/" "$@"
fi
