#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (FUZZ_BUILD_DIR), and runs each
# for a fixed time. Exits 1 when a target finds a crash, a sanitizer report, a
# hang or an exhausted memory limit; the input that did it is kept in
# build-fuzz/findings/<target>/.
#
#   scripts/fuzz.sh [SECONDS]      time per target (FUZZ_SECONDS, default 60)
#   FUZZ_TARGETS="fuzz_merge"      the targets to run (default: all)
#   FUZZ_TIMEOUT=25                seconds one input may take before it is a hang
#   FUZZ_RSS_MB=3072               memory limit of a target
#   FUZZ_MAX_LEN=32768             largest input libFuzzer makes
#   FUZZ_COMPOUND_MAX_LEN=65536    the same for fuzz_compound_file
#   FUZZ_SEED_MAX_KB=32            test decks up to this size seed the corpus
#   FUZZ_RANDOM_SEED=1             libFuzzer's random seed, for a run that can be repeated
#
# The corpus a run grows is kept in build-fuzz/corpus/<target>/ and the next run
# starts from it. The seeds are made at every run: the kept corpus of
# fuzz/corpus/<target>/, small packages made by the test fixtures, and the test
# decks of tests/data/decks up to FUZZ_SEED_MAX_KB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=(${FUZZ_TARGETS:-fuzz_package_reader fuzz_merge fuzz_compound_file})
timeout=${FUZZ_TIMEOUT:-25}
rss=${FUZZ_RSS_MB:-3072}
max_len=${FUZZ_MAX_LEN:-32768}
seed_max_kb=${FUZZ_SEED_MAX_KB:-32}

"$root/scripts/install-deps.sh" --fuzz

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DTAVISK_BUILD_FUZZERS=ON -DTAVISK_BUILD_TESTS=OFF -DTAVISK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" fuzz_seeds

seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
find "$root/tests/data/decks" -type f ! -name '*.md' -size -"$((seed_max_kb + 1))"k -exec cp {} "$seeds/" \;
# The encrypted decks (compound files of 33 to 34 KB) seed the compound file target.
find "$root/tests/data/encrypted" -type f -name '*.pptx' -size -65k -exec cp {} "$seeds/" \;
"$build/bin/fuzz_seeds" "$seeds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The scratch folders the targets make go under the build folder.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"

failed=()
summary=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "== $target: ${seconds}s, per-input timeout ${timeout}s, RSS limit ${rss} MB" >&2
  start=$(date +%s)
  status=0
  kept=()
  [ -d "$root/fuzz/corpus/$target" ] && kept=("$root/fuzz/corpus/$target")
  # Compound files grow in 512-byte sectors, so their target takes longer inputs.
  target_max_len=$max_len
  [ "$target" != fuzz_compound_file ] || target_max_len=${FUZZ_COMPOUND_MAX_LEN:-65536}
  # Small inputs run fast: libFuzzer's length control (which a custom mutator
  # turns off) lets inputs grow only when the short ones find nothing new.
  "$build/bin/$target" "$corpus" "$seeds" "${kept[@]}" \
    ${FUZZ_RANDOM_SEED:+-seed="$FUZZ_RANDOM_SEED"} -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss" -max_len="$target_max_len" \
    -len_control=100 -reload=0 -dict="$root/fuzz/ooxml.dict" -artifact_prefix="$findings/" -print_final_stats=1 \
    >"$log" 2>&1 || status=$?
  elapsed=$(( $(date +%s) - start ))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  units=$(find "$corpus" -type f | wc -l)
  line="$target: ${execs:-?} executions in ${elapsed}s (${rate:-?}/s), corpus $units inputs"
  if [ "$status" -ne 0 ]; then
    line="$line, FAILED (exit $status)"
    failed+=("$target")
    # What the target reported, then the sanitizer's or libFuzzer's summary and the input kept.
    sed -n '/^==== FINDING ====/,/^==[0-9]*==/p' "$log" | head -30 >&2
    grep -E '(runtime error|^==[0-9]+==ERROR|^SUMMARY|Test unit written)' "$log" | head -10 >&2 || true
    echo "   log: $log" >&2
  fi
  summary+=("$line")
done

echo "== fuzzing summary" >&2
printf '%s\n' "${summary[@]}" >&2
if [ ${#failed[@]} -ne 0 ]; then
  echo "findings in $build/findings (replay one with: $build/bin/<target> <file>)" >&2
  exit 1
fi
