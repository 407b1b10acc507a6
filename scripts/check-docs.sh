#!/usr/bin/env bash
# Builds the reference of the public headers (the docs target of the host
# preset) and fails on any Doxygen warning, undocumented declarations
# included; then checks that every file the README, docs/ and tests/README.md
# name or link to is there (scripts/check-links.py). Installs doxygen first
# when it is missing. The HTML is left in build/host/docs/html.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
start=$(date +%s)
if ! configure_log=$(cmake --preset host 2>&1); then
  echo "$configure_log"
  exit 1
fi
if ! cmake --build --preset host --target docs; then
  echo "docs: fix the Doxygen warnings above (comments in include/orvex/, or the Markdown pages)"
  exit 1
fi
echo "docs: the public headers are documented without a warning ($(( $(date +%s) - start )) s)"
python3 scripts/check-links.py
