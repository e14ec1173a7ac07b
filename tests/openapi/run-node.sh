#!/usr/bin/env bash
# Runs a node test file with its arguments; exits 77 (skipped) with a message
# when node is missing.
set -euo pipefail
if ! command -v node >/dev/null; then
  echo "node is needed for $1: skipped (bash scripts/deps.sh installs it)"
  exit 77
fi
exec node --test-reporter=spec "$@"
