#!/usr/bin/env bash
# A program that dies of a fatal signal says so on its error output with its
# call stack first, and still dies of that signal (exit status 128 + n).
set -u
program=$1
export KESTRELON_DISPLAY=headless
unset KESTRELON_EXIT_AFTER_MS
output=$(mktemp)
trap 'rm -f "$output"' EXIT

# True once process $1 catches signal $2: its handler is in place.
catches() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (0x$mask >> ($2 - 1)) & 1 ))
}

"$program" 2>"$output" &
pid=$!
number=$(kill -l ABRT)
for _ in $(seq 1000); do
  catches "$pid" "$number" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.01
done
if ! catches "$pid" "$number"; then
  echo "the program never caught SIGABRT"
  kill -KILL "$pid" 2>/dev/null
  exit 1
fi
kill -ABRT "$pid"
wait "$pid"
status=$?
if [ "$status" -ne $((128 + number)) ]; then
  echo "the program ended with status $status, not by SIGABRT"
  exit 1
fi
if ! grep -q "^Kestrelon: fatal signal ABRT, call stack:" "$output" || ! grep -q "AfxWinMain" "$output"; then
  echo "no crash report with a call stack on the error output:"
  cat "$output"
  exit 1
fi
