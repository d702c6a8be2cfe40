#!/usr/bin/env bash
# Sets the machine up, checks the layout of the code, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, builds the editor as
# scripts/run-editor.sh does and its Debian package, builds the tests with gcc and clang in Debug and
# Release, then runs the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
status=0
# The layout of every C++ file is .clang-format's (scripts/check-format.sh --fix mends it).
scripts/check-format.sh || status=1
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIRVO_SANITIZE=ON -DKIRVO_TESTS=ON >/dev/null
cmake --build build-test
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A virtual X server for the tests that open real windows (the video window).
(cd build-test && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$(nproc)") || status=$?
# What was skipped, and why, here rather than only in ctest's log.
scripts/skipped-tests.sh build-test
# The editor's own build, as scripts/run-editor.sh makes it (Release, no sanitizers):
# some warnings appear only when the compiler optimises.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIRVO_SANITIZE=OFF -DKIRVO_TESTS=OFF >/dev/null
cmake --build build --target kirvo DivXMux.exe >build/release.log 2>&1 || {
  status=1
  echo "FAILED: the release build of the editor (log: $PWD/build/release.log)"
  grep -E "error|FAILED" build/release.log | head -n 20
}
# The Debian package of that build: lintian without errors, its files as expected
# (.ci/run also installs and removes it).
if [ $status -eq 0 ] || [ -x build/kirvo ]; then
  scripts/package-deb.sh build || status=1
fi
# The tests built (not run) with both compilers in Debug and Release (gcc Debug is the
# sanitizer build above), each in a build dir of its own so that a rerun builds only
# what changed: every one must compile without a warning.
build_only() {  # build_only DIR CMAKE-ARGS...
  local dir=$1
  shift
  mkdir -p "$dir"
  if ! { cmake -S . -B "$dir" -G Ninja -DKIRVO_SANITIZE=OFF -DKIRVO_TESTS=ON "$@" >"$dir/build.log" 2>&1 &&
    cmake --build "$dir" >>"$dir/build.log" 2>&1; }; then
    status=1
    echo "FAILED: the build in $dir (log: $PWD/$dir/build.log)"
    grep -E "error|FAILED" "$dir/build.log" | head -n 20 || true
  fi
}
build_only build-release-tests -DCMAKE_BUILD_TYPE=Release
clang=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
build_only build-clang -DCMAKE_BUILD_TYPE=Debug "${clang[@]}"
build_only build-clang-release -DCMAKE_BUILD_TYPE=Release "${clang[@]}"
if [ -x scripts/run-fuzzers.sh ]; then
  scripts/run-fuzzers.sh || status=$?
fi
exit $status
