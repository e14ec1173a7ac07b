#!/usr/bin/env bash
# Builds the libFuzzer target of the HTML tokenizer and parser with clang
# (ASan + UBSan) in build-fuzz/ and runs it.
#   bash scripts/fuzz-html.sh [seconds]   default 600; the corpus stays in build-fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
command -v clang++ >/dev/null || { echo "clang++ is needed (apt-get install clang)" >&2; exit 1; }
mkdir -p build-fuzz/corpus
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. tools/html/html_fuzz.cc text/html_tokenizer.cc text/html_parser.cc text/html_entities.cc \
  -o build-fuzz/html_fuzz
# Seeds: a few documents of every kind the tokenizer knows.
i=0
for s in '<!DOCTYPE html><html><head><title>t&amp;</title><style>p{}</style></head>' \
         '<body><p class="a" id=b>x&nbsp;y<br/><a href="/x?a=1&amp=2">l</a></p></body>' \
         '<script><!--<script>x</script>--></script><textarea>&lt;</textarea>' \
         '<!-- c --><![CDATA[x]]><?pi?><plaintext><b>' '&#x41;&#0;&#128;&notin;&CounterClockwiseContourIntegral;' \
         '<select><option>a<option>b</select><svg><text>t</svg><h1>h</h1>' ; do
  printf '\x85%s' "$s" > "build-fuzz/corpus/seed$i"
  i=$((i + 1))
done
exec build-fuzz/html_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ build-fuzz/corpus
