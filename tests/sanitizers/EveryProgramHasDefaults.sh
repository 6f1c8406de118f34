#!/usr/bin/env bash
# Every program of the build (the program, the tools, the test programs,
# the fuzz replays) carries the sanitizers' options of
# Platform/Win/Base/SanitizerDefaults.h, expanded beside its main: without
# them a report ends it with the sanitizer's own status, which a test that
# expects a failure's status can take for that failure, and an allocation
# of an impossible size may be answered with null instead of reported.
# The programs looked at are those the build lists as made (one path a
# line; a listed program that is not there fails the check), and any other
# program found in the build folder. The benchmarks, which the sanitizer
# builds leave out, are not looked at, nor the empty program that holds the
# test programs' precompiled header.
# usage: EveryProgramHasDefaults.sh <build folder> <asan|tsan> <list of programs>
set -u
build=$1
symbol=__$2_default_options
list=$3
if [ ! -s "$list" ]; then
  echo "the build's list of programs $list is missing or empty"
  exit 1
fi
declare -A seen=()
programs=()
absent=()
while IFS= read -r file; do
  [ -n "$file" ] || continue
  seen[$file]=1
  if [ -f "$file" ]; then
    programs+=("$file")
  else
    absent+=("${file#"$build"/}")
  fi
done <"$list"
while IFS= read -r -d '' file; do
  [ -z "${seen[$file]:-}" ] || continue
  # Programs only: a module or a script has no program interpreter.
  readelf -l "$file" 2>/dev/null | grep -q "program interpreter" || continue
  case "$(basename "$file")" in bench_* | kestrelon_test_pch) continue ;; esac
  programs+=("$file")
done < <(find "$build" -name CMakeFiles -prune -o -type f -perm -u+x -print0)
missing=()
for file in "${programs[@]}"; do
  nm --defined-only "$file" 2>/dev/null | grep -qE " [TW] $symbol\$" || missing+=("${file#"$build"/}")
done
status=0
if [ "${#absent[@]}" -gt 0 ]; then
  echo "${#absent[@]} of the ${#seen[@]} programs the build lists are not there (not built?):"
  printf '  %s\n' "${absent[@]}"
  status=1
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "${#missing[@]} of ${#programs[@]} programs lack $symbol (KESTRELON_SANITIZER_DEFAULTS() beside their main):"
  printf '  %s\n' "${missing[@]}"
  status=1
fi
[ "$status" -eq 0 ] && echo "all ${#programs[@]} programs carry $symbol (${#seen[@]} listed by the build)"
exit "$status"
