#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Idempotent: does nothing when every package is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  libboost1.81-dev libssl-dev openssl libicu-dev zlib1g-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  curl wrk
  libcld2-dev
  # benchmark-only: the peers of the HTML parser benchmark (bench/text)
  libgumbo-dev libxml2-dev
  # the page's end-to-end test (tests/web) drives the system's headless browser
  chromium chromium-driver
  # promtool checks the metrics route's exposition (tests/http); the same
  # package's server scrapes the service in packaging/prometheus/check.sh
  prometheus
)
# node and npm run the API description and page tests (tests/openapi,
# tests/web); a node that came with the machine is kept.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
