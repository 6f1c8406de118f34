#!/usr/bin/env bash
# One running program per user: a second start while the first runs ends
# at once with status 0 and shows nothing; the first goes on and ends in
# order when it is closed.
set -u
program=$1
export KESTRELON_DISPLAY=headless
unset KESTRELON_EXIT_AFTER_MS
socket="$XDG_RUNTIME_DIR/Kestrelon.sock"
rm -f "$socket"

"$program" &
first=$!
for _ in $(seq 3000); do
  [ -S "$socket" ] && break
  kill -0 "$first" 2>/dev/null || break
  sleep 0.01
done
if [ ! -S "$socket" ]; then
  echo "the first instance never started listening"
  kill -KILL "$first" 2>/dev/null
  exit 1
fi

timeout 30 "$program"
status=$?
if [ "$status" -ne 0 ]; then
  echo "the second start ended with status $status"
  kill -KILL "$first" 2>/dev/null
  exit 1
fi
if ! kill -0 "$first" 2>/dev/null; then
  echo "the first instance ended when the second started"
  exit 1
fi

kill -TERM "$first"
if ! timeout 30 tail --pid="$first" -f /dev/null; then
  echo "the first instance did not end"
  kill -KILL "$first"
  exit 1
fi
wait "$first"
status=$?
[ "$status" -eq 0 ] || { echo "the first instance ended with status $status"; exit 1; }
