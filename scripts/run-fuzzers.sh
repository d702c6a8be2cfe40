#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a bounded
# time, seeded from small files written here and, when it is there, the corpus of real
# subtitle files named by KIRVO_CORPUS_DIR. Fails on any crash, leak
# or sanitizer report. FUZZ_SECONDS sets the time per run (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
seconds=${FUZZ_SECONDS:-20}
corpus=${KIRVO_CORPUS_DIR:-}

# Seeds of our own: each format, UTF-8 and CP932 texts, a byte order mark, CR-only
# lines, a stop in the middle.
seeds=$build/fuzz-seeds
mkdir -p "$seeds"
printf '{25}{50}first|line\r\n{75}{100}second\r\n' >"$seeds/microdvd-crlf.sub"
printf '{1}{1}23.976\n{30}{60}\x93\xfa\x96\x7b\x8c\xea|\x83\x5c\x83\x74\x83\x67\n' >"$seeds/microdvd-cp932.sub"
printf '1\r\n00:00:01,000 --> 00:00:02,500\r\nfirst\r\nline\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n<i>two</i>\r\n\r\n' >"$seeds/subrip-crlf.srt"
printf '1\n00:00:01,000 --> 00:00:02,000\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n\n2\n00:00:02,000 --> 00:00:03,000\n\x83\x5c\x8c\xea\n' >"$seeds/subrip-utf8-cp932.srt"
printf '\xef\xbb\xbf1\r00:00:01,000 --> 00:00:02,000\rbom and CR only\r\r' >"$seeds/subrip-bom-cr.srt"
printf '1\n00:00:01,000 --> 00:00:02,000\nok\n\n2\n00:00:0x,000 --> 00:00:03,000\nbad\n' >"$seeds/subrip-stop.srt"
printf '00:01:39 --> 00:01:41,04 X1:40\na\n\nb\n\n 7 \n00:02.16 --> 00:02:15.20\nc\n' >"$seeds/subrip-peer-forms.srt"
printf 'WEBVTT - title\r\n\r\nSTYLE\r\n::cue { color: red }\r\n\r\nNOTE x\r\n\r\nid\r\n00:01.000 --> 00:02.000 line:0\r\n<i>a</i>\r\n\r\nbad\r\n' >"$seeds/webvtt-crlf.vtt"
printf '[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname\r\nStyle: Default,Arial\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\nDialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,{\\i1}a\\Nb, c\r\nComment: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,x\r\n' >"$seeds/ass-crlf.ass"
seed_dirs=("$seeds")
[ -n "$corpus" ] && [ -d "$corpus" ] && seed_dirs+=("$corpus")

CC=${CC_FUZZ:-clang-14} CXX=${CXX_FUZZ:-clang++-14} \
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIRVO_FUZZ=ON -DKIRVO_TESTS=ON -DKIRVO_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
targets=(fuzz_formats_detect fuzz_encoding fuzz_formats_microdvd fuzz_formats_subrip fuzz_formats_webvtt
  fuzz_formats_ass fuzz_muxer_subrip fuzz_muxer_mpeg4_headers)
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
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" "$out" "${seed_dirs[@]}" \
      >"$build/$target.log" 2>&1; then
    echo "FAILED: $target (log: $build/$target.log)"
    tail -n 40 "$build/$target.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|Done" "$build/$target.log" | tail -n 2 || true
  fi
}
run formats fuzz_formats_detect
run encoding fuzz_encoding
# The readers take the character rules of an encoding chosen by the input's second
# byte, so the double-byte code pages, whose characters end in any byte, are covered.
run formats fuzz_formats_microdvd
run formats fuzz_formats_subrip
run formats fuzz_formats_webvtt
run formats fuzz_formats_ass
# The muxer's own SubRip reader and its encoding detection.
run muxer fuzz_muxer_subrip
# The header reader that decides whether a source's pictures are copied.
run muxer fuzz_muxer_mpeg4_headers
exit $status
