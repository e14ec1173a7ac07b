#!/usr/bin/env bash
# Installs the npm folder given as argument from its lock file (npm ci), unless
# node_modules is already newer than package.json and package-lock.json.
# Exits 77 (skipped) with a message when node or npm is missing.
set -euo pipefail
dir=$1
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node and npm are needed for the tests in $dir: skipped (bash scripts/deps.sh installs them)"
  exit 77
fi
cd "$dir"
stamp=node_modules/.package-lock.json
if [[ -f $stamp && $stamp -nt package-lock.json && $stamp -nt package.json ]]; then
  echo "$dir: node_modules is up to date"
  exit 0
fi
npm ci --prefer-offline --no-audit --no-fund --loglevel=error
