# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The fuzz stage: every libFuzzer target for HC_FUZZ_SECONDS from its seed corpus.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

stage_fuzz() {
  say "fuzz: clang, libFuzzer, ASan + UBSan, ${fuzz_seconds} s per target"
  local targets=()
  local src
  for src in fuzz/*.cpp; do
    [ -e "$src" ] && targets+=("$(basename "$src" .cpp)")
  done
  if [ "${#targets[@]}" -eq 0 ]; then
    echo "no fuzz targets in fuzz/"
    summary+=("fuzz: no targets")
    return
  fi
  configure_and_build fuzz fuzz
  local name
  for name in "${targets[@]}"; do
    local bin="build-fuzz/fuzz/fuzz_$name" work seeds=()
    [ -x "$bin" ] || fail "fuzz: $bin was not built"
    make_temp_dir work "fuzz-$name"
    # New inputs go to the scratch folder; the seed corpus in the tree stays as it is.
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    echo "fuzz_$name: ${fuzz_seconds} s"
    if ! run_logged "$logs/fuzz-$name.log" env ASAN_OPTIONS=detect_leaks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$bin" -max_total_time="$fuzz_seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$logs/fuzz-$name-" "$work" "${seeds[@]}"; then
      fail "fuzz: fuzz_$name found a failure (artifacts: $logs/fuzz-$name-*)"
    fi
    local runs
    runs=$(grep -E '^stat::number_of_executed_units' "$logs/fuzz-$name.log" | awk '{print $2}' || true)
    rm -rf "$work"
    summary+=("fuzz: fuzz_$name ran ${fuzz_seconds} s, ${runs:-?} inputs, no failure")
  done
}
