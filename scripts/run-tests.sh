#!/usr/bin/env bash
# Sets the machine up, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, builds the editor as
# scripts/run-editor.sh does, then runs the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIRVO_SANITIZE=ON -DKIRVO_TESTS=ON >/dev/null
cmake --build build-test
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
# A virtual X server for the tests that open real windows (the video window).
(cd build-test && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$(nproc)") || status=$?
# The editor's own build, as scripts/run-editor.sh makes it (Release, no sanitizers):
# some warnings appear only when the compiler optimises.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIRVO_SANITIZE=OFF -DKIRVO_TESTS=OFF >/dev/null
cmake --build build --target kirvo DivXMux.exe >build/release.log 2>&1 || {
  status=1
  echo "FAILED: the release build of the editor (log: $PWD/build/release.log)"
  grep -E "error|FAILED" build/release.log | head -n 20
}
if [ -x scripts/run-fuzzers.sh ]; then
  scripts/run-fuzzers.sh || status=$?
fi
exit $status
