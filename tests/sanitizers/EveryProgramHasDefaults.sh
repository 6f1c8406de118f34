#!/usr/bin/env bash
# Every program of the build (the program, the tools, the test programs,
# the fuzz replays) carries the sanitizers' options of
# Platform/Win/Base/SanitizerDefaults.h, expanded beside its main: without
# them a report ends it with the sanitizer's own status, which a test that
# expects a failure's status can take for that failure, and an allocation
# of an impossible size may be answered with null instead of reported.
# The benchmarks, which the sanitizer builds leave out, are not looked at,
# nor the empty program that holds the test programs' precompiled header.
# usage: EveryProgramHasDefaults.sh <build folder> <asan|tsan>
set -u
build=$1
symbol=__$2_default_options
checked=0
missing=()
while IFS= read -r -d '' file; do
  # Programs only: a module or a script has no program interpreter.
  readelf -l "$file" 2>/dev/null | grep -q "program interpreter" || continue
  case "$(basename "$file")" in bench_* | kestrelon_test_pch) continue ;; esac
  checked=$((checked + 1))
  nm --defined-only "$file" 2>/dev/null | grep -qE " [TW] $symbol\$" || missing+=("${file#"$build"/}")
done < <(find "$build" -name CMakeFiles -prune -o -type f -perm -u+x -print0)
if [ "$checked" -eq 0 ]; then
  echo "no programs found under $build"
  exit 1
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "${#missing[@]} of $checked programs lack $symbol (KESTRELON_SANITIZER_DEFAULTS() beside their main):"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
echo "all $checked programs carry $symbol"
