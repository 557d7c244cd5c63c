#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format. Names the first file that differs and
# shows how; `clang-format -i FILE` mends it. Hand-laid tables stay as written between
# "// clang-format off" and "// clang-format on".
set -uo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'app/*.cpp' 'app/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "format: $f differs from .clang-format (clang-format -i $f):" >&2
    clang-format "$f" | diff -u "$f" - | head -20 >&2
    exit 1
  fi
done
echo "format: ${#files[@]} files follow .clang-format"
