#!/usr/bin/env bash
# Fails when a C or C++ source of the tree differs from what clang-format
# makes of it with the repository's .clang-format. With --fix, reformats
# those files instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
fmt="$(command -v clang-format-14 || command -v clang-format)"
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' '*.cl')
if [ "${1:-}" = "--fix" ]; then
  "$fmt" -i "${files[@]}"
  exit 0
fi
if ! "$fmt" --dry-run -Werror "${files[@]}"; then
  echo "format: files differ from .clang-format (run: bash scripts/check-format.sh --fix)"
  exit 1
fi
echo "format: ${#files[@]} files match .clang-format"
