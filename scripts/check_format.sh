#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format (the repo's .clang-format) would write.
#   scripts/check_format.sh          check
#   scripts/check_format.sh --fix    rewrite the files in place
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
CF="$(command -v clang-format-14 || command -v clang-format)"
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^fuzzing/corpus/')
if [[ "${1:-}" == "--fix" ]]; then
  "$CF" -i "${files[@]}"
  exit 0
fi
bad=0
for f in "${files[@]}"; do
  if ! "$CF" --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "format: $f differs from clang-format"; bad=1
  fi
done
if ((bad)); then
  echo "format: run scripts/check_format.sh --fix"
  exit 1
fi
echo "format: ${#files[@]} files clean"
