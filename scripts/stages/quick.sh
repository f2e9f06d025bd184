# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The quick stage: the fast check of a change before committing or sending it.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

# quick_base: the commit the change is measured from: where the branch left main, or HEAD~
# on main itself (or without a main branch).
quick_base() {
  local head base=""
  head=$(git rev-parse HEAD)
  if git rev-parse --verify -q main >/dev/null; then
    base=$(git merge-base HEAD main || true)
  fi
  if [ -z "$base" ] || [ "$base" = "$head" ]; then
    base=$(git rev-parse -q --verify HEAD~ || echo "$head")
  fi
  echo "$base"
}

# quick_changed_sources BASE: the C and C++ files of the project that differ from BASE (commits,
# staged and unstaged changes, new files), deleted ones left out.
quick_changed_sources() {
  local base=$1 file
  { git diff --name-only --diff-filter=d "$base" --; git ls-files --others --exclude-standard; } |
    LC_ALL=C sort -u | while IFS= read -r file; do
      case "$file" in
        src/* | include/* | tests/* | tools/* | bench/* | fuzz/* | examples/*) ;;
        *) continue ;;
      esac
      case "$file" in
        *.c | *.cc | *.cpp | *.h) [ -f "$file" ] && echo "$file" ;;
      esac
    done
}

# clang-format and clang-tidy on the changed files only, the include layering (a whole-graph
# check, and fast) on the tree, then the release stage.  clang-tidy takes the changed .cpp
# files of src/ and tools/, and for a changed header the .cpp of the same name beside it.
stage_quick() {
  say "quick: format, tidy and layering on the changes since $(git rev-parse --short "$(quick_base)"); the release tests"
  local base files=() tidy=() f
  base=$(quick_base)
  mapfile -t files < <(quick_changed_sources "$base")
  if [ "${#files[@]}" -gt 0 ]; then
    echo "clang-format --dry-run -Werror (${#files[@]} changed files)"
    run_logged "$logs/quick-format.log" clang-format --dry-run -Werror "${files[@]}" ||
      fail "quick: clang-format finds unformatted code; run clang-format -i on the files in $logs/quick-format.log"
  fi

  echo "scripts/check-layering.py"
  run_logged "$logs/quick-layering.log" python3 scripts/check-layering.py ||
    fail "quick: include layering (log: $logs/quick-layering.log)"

  for f in "${files[@]}"; do
    case "$f" in
      src/*.cpp | tools/*.cpp) tidy+=("$f") ;;
      src/*.h) [ -f "${f%.h}.cpp" ] && tidy+=("${f%.h}.cpp") ;;
    esac
  done
  if [ "${#tidy[@]}" -gt 0 ]; then
    mapfile -t tidy < <(printf '%s\n' "${tidy[@]}" | LC_ALL=C sort -u)
    run_logged "$logs/quick-configure.log" cmake --preset lint ||
      fail "quick: configuring build-lint (log: $logs/quick-configure.log)"
    echo "clang-tidy (${#tidy[@]} files, -j$jobs)"
    local tidy_log="$logs/quick-tidy.log" tidy_rc=0
    printf '%s\n' "${tidy[@]}" | xargs -P "$jobs" -n 1 clang-tidy --quiet -p build-lint \
      >"$tidy_log" 2>&1 || tidy_rc=$?
    if [ "$tidy_rc" -ne 0 ] || grep -qE '(warning|error): .*\[[a-z]' "$tidy_log"; then
      grep -E '(warning|error): ' "$tidy_log" | sed "s|$root/||" | sort -u | head -n 40 >&2
      fail "quick: clang-tidy findings (log: $tidy_log)"
    fi
  fi
  summary+=("quick: ${#files[@]} changed files formatted, ${#tidy[@]} clang-tidy clean, include layering clean")
  stage_release
}
