#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as .clang-format lays it out
# (clang-format 14, the one Debian 12 has; another version may lay out otherwise).
# With --fix, formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$fmt" ]; then
  echo "FAILED: clang-format-14 is not installed (scripts/setup.sh installs it)"
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if [ "${1:-}" = "--fix" ]; then
  "$fmt" -i "${files[@]}"
  exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$fmt" --dry-run --Werror "${files[@]}" 2>"$log"; then
  echo "FAILED: these files are not formatted as .clang-format says (scripts/check-format.sh --fix mends them):"
  grep -o '^[^:]*' "$log" | sort -u | head -n 20
  exit 1
fi
