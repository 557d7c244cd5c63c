#!/usr/bin/env bash
# Builds the release tree and runs the benchmarks (all, or those named) with their figures
# on standard output. Extra arguments after -- go to every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j2 >/dev/null
names=()
extra=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; extra=("$@"); break; fi
  names+=("$1"); shift
done
[ ${#names[@]} -gt 0 ] || names=($(cd bench && ls *.cpp | sed 's/\.cpp$//'))
for n in "${names[@]}"; do
  echo "== $n"
  "build/release/bin/$n" "${extra[@]}"
done
