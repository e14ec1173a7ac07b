#!/usr/bin/env bash
# Checks the packaging that cannot be run here: lints packaging/Dockerfile
# with two linters (npm packages pinned in packaging/lint; the second runs
# Debian's shellcheck over the RUN lines), installs into a scratch prefix
# from an existing build, verifies the installed systemd unit and prints its
# exposure score.
#   bash packaging/check.sh [build-dir]     (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# Lint-only tools, installed here rather than by scripts/deps.sh.
command -v shellcheck >/dev/null || apt-get install -y -qq --no-install-recommends shellcheck

(cd packaging/lint && npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
(cd packaging/lint && npx dockerfilelint ../Dockerfile && npx dockerlinter -f ../Dockerfile -s bash -e)
echo "dockerlinter: no findings"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --build "$build" --target lexora lexora-batch -j2 >/dev/null
cmake --install "$build" --prefix "$prefix"
unit="$prefix/lib/systemd/system/lexora.service"
grep '^ExecStart=' "$unit"
systemd-analyze verify "$unit"
echo "systemd-analyze verify: no findings"
systemd-analyze security --offline=yes "$unit" | tail -n 1
