#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a bounded
# time, seeded from the corpus of real subtitle files. Fails on any crash, leak or
# sanitizer report. FUZZ_SECONDS sets the time per run (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
seconds=${FUZZ_SECONDS:-20}
seeds=$root/../shared/corpus

CC=${CC_FUZZ:-clang-14} CXX=${CXX_FUZZ:-clang++-14} \
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIRVO_FUZZ=ON -DKIRVO_TESTS=ON -DKIRVO_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
targets=(fuzz_subfiles_detect fuzz_subfiles_microdvd fuzz_subfiles_subrip fuzz_muxer_subrip)
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
run() {  # run DIR TARGET [VAR=VALUE...]
  local dir=$1 target=$2
  shift 2
  local out=$build/fuzz-corpus/$target
  mkdir -p "$out" "$build/fuzz-artifacts"
  echo "== $target $*"
  if ! env "$@" "$build/tests/$dir/fuzz/$target" -max_total_time="$seconds" -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" "$out" "$seeds" \
      >"$build/$target.log" 2>&1; then
    echo "FAILED: $target (log: $build/$target.log)"
    tail -n 40 "$build/$target.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|Done" "$build/$target.log" | tail -n 2 || true
  fi
}
run subfiles fuzz_subfiles_detect
run subfiles fuzz_subfiles_microdvd
run subfiles fuzz_subfiles_subrip
# The readers again in the Japanese code page, whose characters end in any byte.
run subfiles fuzz_subfiles_microdvd KIRVO_CODEPAGE=CP932
run subfiles fuzz_subfiles_subrip KIRVO_CODEPAGE=CP932
# The muxer's own SubRip reader and its encoding detection.
run muxer fuzz_muxer_subrip
exit $status
