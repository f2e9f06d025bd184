#!/usr/bin/env bash
# Lists the source files that lack the licence line
#   SPDX-License-Identifier: Apache-2.0
# among their first five lines, and exits 1 when there is any.
#
#   scripts/check-spdx.sh            the files without the line, one a line
#   scripts/check-spdx.sh --styles   the same as "STYLE PATH", where STYLE is the
#                                    comment the line takes in that file: block
#                                    (/* */: C files and the public headers),
#                                    line (//: C++), hash (#: CMake, shell,
#                                    Python); exits 0
#
# Sources: the C and C++ files (.c .cc .cpp .cxx .h .hh .hpp), CMakeLists.txt,
# *.cmake and *.cmake.in, shell and Python scripts (.sh, .py, or a #! line
# naming sh, bash or python), as git lists them (or as found, outside git).
# Not: the vector and fixture files of tests/data, the fuzz corpus, LICENSE,
# build folders, JSON and other generated or data files.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
mode=list
case "${1:-}" in
  --styles) mode=styles ;;
  -h|--help)
    awk 'NR > 1 && /^# SPDX-License-Identifier:/ { next } NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
    exit 0 ;;
  "") ;;
  *) echo "check-spdx.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
esac

all_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard
  else
    find . -type f -not -path './.git/*' | sed 's|^\./||'
  fi
}

# The comment style of a source file, or nothing for a file that is no source.
style_of() {
  local path=$1 name=${1##*/} first=""
  case "$path" in
    tests/data/* | fuzz/corpus/* | build*/* | out/* | LICENSE | *.json) return ;;
  esac
  case "$name" in
    *.c) echo block; return ;;
    *.h)
      case "$path" in include/* | examples/*) echo block ;; *) echo line ;; esac
      return ;;
    *.cc | *.cpp | *.cxx | *.hh | *.hpp) echo line; return ;;
    CMakeLists.txt | *.cmake | *.cmake.in | *.sh | *.py) echo hash; return ;;
  esac
  [ -f "$path" ] || return 0
  IFS= read -r first <"$path" || true
  case "$first" in
    '#!'*sh* | '#!'*python*) echo hash ;;
  esac
}

missing=0
while IFS= read -r path; do
  [ -f "$path" ] || continue
  style=$(style_of "$path")
  [ -n "$style" ] || continue
  if head -n 5 "$path" | grep -q 'SPDX-License-Identifier: Apache-2\.0'; then
    continue
  fi
  missing=$((missing + 1))
  if [ "$mode" = styles ]; then
    printf '%s %s\n' "$style" "$path"
  else
    printf '%s\n' "$path"
  fi
done < <(all_files | LC_ALL=C sort -u)

if [ "$mode" = list ] && [ "$missing" -gt 0 ]; then
  echo "check-spdx.sh: $missing source files lack 'SPDX-License-Identifier: Apache-2.0'" >&2
  exit 1
fi
exit 0
