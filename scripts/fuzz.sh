#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ with clang in build/fuzz and runs each for a short,
# fixed time. Not part of ./test.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS is the time per target (default 60); without TARGETs every fuzz_* program runs.
# Each target's corpus grows in build/fuzz/corpus/<target> from one run to the next and starts
# from the seeds fuzz_seeds writes (the test captures, settings files and search texts) into
# build/fuzz/seeds. A crash, leak, time-out or failed check leaves its input in
# build/fuzz/artifacts and makes the script exit 1; the log of each run is in build/fuzz/logs.
# JOBS sets the build's parallel jobs (default 1).
set -euo pipefail

seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
tree="$root/build/fuzz"

# clang and its fuzzer runtime, installed when missing and possible.
fuzzer_runtime() { ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; }
if ! command -v clang++ >/dev/null 2>&1 || ! fuzzer_runtime; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends clang libclang-rt-dev
  else
    echo "error: clang and its fuzzer runtime are needed: sudo apt-get install clang libclang-rt-dev" >&2
    exit 1
  fi
fi

if [ ! -f "$tree/build.ninja" ]; then
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S "$root" -B "$tree" -G Ninja -DSENTROVA_FUZZ=ON -DSENTROVA_BENCH=OFF "${launcher[@]}"
fi
cmake --build "$tree" -j"${JOBS:-1}" --target fuzz_all

"$tree/bin/fuzz_seeds" "$tree/seeds" >/dev/null
mkdir -p "$tree/corpus" "$tree/artifacts" "$tree/logs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for p in "$tree"/bin/fuzz_*; do
    name=$(basename "$p")
    [ "$name" = fuzz_seeds ] || targets+=("$name")
  done
fi

seeds_for() {
  case "$1" in
    fuzz_capture_file) echo "$tree/seeds/capture" ;;
    fuzz_settings_file) echo "$tree/seeds/settings" ;;
    fuzz_search_text) echo "$tree/seeds/search" ;;
  esac
}

# Leaks inside the system's font libraries (their caches live as long as the process) are
# not the program's; the test programs ignore the same ones.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=0
for t in "${targets[@]}"; do
  corpus="$tree/corpus/$t"
  mkdir -p "$corpus"
  seeds=$(seeds_for "$t")
  log="$tree/logs/$t.log"
  # The programs read ascii.txt beside them; they run from their own folder.
  if (cd "$tree/bin" && "./$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$tree/artifacts/$t-" -print_final_stats=1 "$corpus" ${seeds:+"$seeds"}) >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "$t: ok, $runs inputs in ${seconds}s, corpus $(ls "$corpus" | wc -l) files"
  else
    echo "$t: FAILED, see $log and $tree/artifacts/" >&2
    grep -m3 -E 'ERROR|fuzz check failed|SUMMARY' "$log" >&2 || true
    failed=1
  fi
done
exit $failed
