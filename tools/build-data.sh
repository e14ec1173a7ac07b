#!/usr/bin/env bash
# Rebuilds the resource texts under data/ from open data (reproducible: the
# same package versions give the same bytes). Needs root for apt-get and the
# shared data folder at ../shared/data (corpora for the word lists).
#   bash tools/build-data.sh                 every step
#   bash tools/build-data.sh --only geo,words
#   bash tools/build-data.sh --only models    the two classifier models, the keyword
#                                             document frequencies and the frequent
#                                             tokens only
#   bash tools/build-data.sh --only schema    the keyword schema (reads data/forms.gz)
#   bash tools/build-data.sh --only ner       the name tagger (reads data/forms.gz, schema.gz, geo.gz)
# Further data tools add their steps at the end of this script.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(libgeonames-common snowball-data libstemmer-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

only=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  [[ ${args[i]} == --only ]] && only=${args[i + 1]:-}
done

# The classifier model tool (a C++ program over the service's own code) is
# compiled while the lexical step runs, one core each, when both steps run.
model_tool() {
  cmake -S . -B build-models -DCMAKE_BUILD_TYPE=Release -DLEXORA_BUILD_TESTS=OFF >/dev/null
  cmake --build build-models --target lexora_models -j2 >/dev/null
}
compiling=""
if [[ -z "$only" ]]; then
  model_tool &
  compiling=$!
fi

# Lexical texts: word forms, stemmer tables, gazetteer, stop and sequence lists,
# keyword schema (its quality: node tools/data/eval.js).
lexical=""
for step in ${only//,/ }; do
  [[ $step == models || $step == ner ]] || lexical=yes
done
if [[ -z "$only" || -n $lexical ]]; then
  (cd tools/data && npm ci --no-audit --no-fund --loglevel=error)
  node --max-old-space-size=8192 tools/data/build.js --out data --shared ../shared/data "$@"
fi

# The document-category and sentiment models, counted with the service's own
# classifier code over the lists above, and the keywords' document frequencies
# (found with the schema above); prints and stores the quality table.
if [[ -z "$only" || ",$only," == *,models,* ]]; then
  if [[ -n $compiling ]]; then
    wait "$compiling"
    # The early compile may have read a text while the lexical step was still
    # writing it: embed every text again (seconds) and link.
    touch data/*.gz
  fi
  model_tool
  (cd tools/models && npm ci --no-audit --no-fund --loglevel=error)
  build-models/tools/models/lexora_models --shared ../shared/data --out data \
    --report tools/models/quality.json
fi

# The name tagger's model, trained over the name corpora with the word forms,
# schema and gazetteer above; prints and stores its figures on held-out news.
if [[ -z "$only" || ",$only," == *,ner,* ]]; then
  cmake -S . -B build-models -DCMAKE_BUILD_TYPE=Release -DLEXORA_BUILD_TESTS=OFF >/dev/null
  cmake --build build-models --target lexora_ner_train lexora_ner_eval -j2 >/dev/null
  build-models/tools/ner/lexora_ner_train --shared ../shared/data --data data \
    --out build-models/ner.txt
  gzip -n -9 <build-models/ner.txt >data/ner.gz
  build-models/tools/ner/lexora_ner_eval --shared ../shared/data --data data \
    | tee tools/ner/quality.txt
fi
