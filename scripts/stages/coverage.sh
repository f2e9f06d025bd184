# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The coverage stage: line and branch coverage of the tests over src/.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

# A gcc --coverage build (preset coverage, build-coverage) runs every test, then gcovr writes
# the report to build-logs/: coverage-lines.txt and coverage-branches.txt (per file, with the
# lines never run), coverage/index.html (every file, line by line) and coverage.json.  It is
# there to find untested branches: no threshold, and a report that cannot be made fails
# nothing.  A failing test fails the stage, as in every build.
stage_coverage() {
  say "coverage: gcc --coverage build, all tests, line and branch report over src/"
  configure_and_build coverage coverage
  # Counts of an earlier run would add up with this one's.
  find build-coverage -name '*.gcda' -delete
  run_ctest coverage coverage

  local json="$logs/coverage.json" report=(-r "$root" --filter "$root/src/")
  rm -rf "$logs/coverage" "$json" "$logs"/coverage-*.txt
  echo "gcovr over src/ (-j$jobs)"
  # gcovr has been seen to hang after a parse error with -j: a bound keeps the run going.
  if ! run_logged "$logs/coverage-gcovr.log" timeout 900 gcovr "${report[@]}" \
      --object-directory build-coverage \
      -j "$jobs" --gcov-ignore-parse-errors --exclude-unreachable-branches --exclude-throw-branches \
      --json "$json"; then
    summary+=("coverage: tests passed; gcovr failed, no report (log: $logs/coverage-gcovr.log)")
    return 0
  fi
  mkdir -p "$logs/coverage"
  local totals
  if ! totals=$(gcovr "${report[@]}" -a "$json" --txt "$logs/coverage-lines.txt" --print-summary) ||
    ! gcovr "${report[@]}" -a "$json" --branches --txt "$logs/coverage-branches.txt" ||
    ! gcovr "${report[@]}" -a "$json" --html-details "$logs/coverage/index.html"; then
    summary+=("coverage: tests passed; the gcovr reports failed (see above)")
    return 0
  fi
  # --print-summary ends with "lines: 91.2% (a out of b)" and "branches: ..." lines.
  local lines branches
  lines=$(sed -n 's/^lines: //p' <<<"$totals")
  branches=$(sed -n 's/^branches: //p' <<<"$totals")
  echo "src/ lines: $lines; branches: $branches"
  summary+=("coverage: src/ lines $lines, branches $branches (report: $logs/coverage/index.html, coverage-lines.txt, coverage-branches.txt)")
}
