#!/usr/bin/env bash
# Lints docs/openapi.yaml with the pinned @redocly/cli and redocly.yaml;
# exits 77 (skipped) with a message when node is missing. The linter's
# telemetry and update check stay off: the test runs offline.
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v node >/dev/null; then
  echo "node is needed for the API description lint: skipped (bash scripts/deps.sh installs it)"
  exit 77
fi
export REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true
exec node node_modules/@redocly/cli/bin/cli.js lint --config redocly.yaml --format=stylish \
  ../../../docs/openapi.yaml
