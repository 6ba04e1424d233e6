#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format (Debian's, with the
# project's .clang-format) makes of it, and lists those files. With --fix, formats them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if ((${#unformatted[@]})); then
  echo "check-format: not formatted (scripts/check-format.sh --fix formats them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  clang-format --dry-run "${unformatted[0]}" 2>&1 | head -n 20 >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
