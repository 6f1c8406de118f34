#!/usr/bin/env bash
# A start removes the temporary files ("<name>.~<process>-<number>.tmp")
# that killed library saves, captures and productions left in the folders
# the program writes into (the last library's folder and its thumbnails',
# the capture and production folders, the settings' folder) when their
# process has ended; those of a process still running, those in other
# folders and every other file stay.
set -u
program=$1
export KESTRELON_DISPLAY=headless KESTRELON_EXIT_AFTER_MS=300

library="$HOME/Libraries"
thumbnails="$library/Mine"
captures="$HOME/Captures"
movies="$HOME/Movies"
elsewhere="$HOME/Elsewhere"
settings="$KESTRELON_REGISTRY_DIR"
mkdir -p "$thumbnails" "$captures" "$movies/inner" "$elsewhere" "$settings"

# The user's settings: where the last library lies and where captures and
# productions go (the settings key present: not a first run).
cat >"$settings/user.reg" <<EOF
Kestrelon Registry 1

[Software]
[Software\\QOR]
[Software\\QOR\\Kestrelon]
[Software\\QOR\\Kestrelon\\Settings]
"FirstRun"=dword:00000000
[Software\\QOR\\Kestrelon\\Directories]
"Last Library"=sz:"$library/Mine.kll"
"Last Library Path"=sz:"$library/"
"Last Production Path"=sz:"$movies/"
[Software\\QOR\\Kestrelon\\Capture]
[Software\\QOR\\Kestrelon\\Capture\\General]
"Path"=sz:"$captures/"
EOF

# A process that has ended, and this one, which runs while the program
# does. Library saves name the process in hexadecimal, captures and
# productions in decimal. The library's temporary files are of another
# library than the last one, whose save as the program closes would sweep
# its own.
# Digits alone read either way and the program keeps such a file while
# either reading names a running process, so the ended process is one
# whose hexadecimal name has a letter and whose decimal name, read as
# hexadecimal, names no running process.
for attempt in $(seq 1 200); do
  sh -c 'exit 0' &
  ended=$!
  wait "$ended"
  ended_hex=$(printf '%x' "$ended")
  if [[ "$ended_hex" == *[a-f]* ]] && [ ! -e "/proc/$((16#$ended))" ]; then
    break
  fi
done
running_hex=$(printf '%x' "$$")

stale=(
  "$library/Holiday.kll.~$ended_hex-0.tmp"
  "$thumbnails/Lib0.klt.~$ended_hex-1.tmp"
  "$captures/Capture_000.avi.~$ended-0.tmp"
  "$movies/movie.avi.~$ended-2.tmp"
  "$settings/colours.~$ended_hex-0.tmp"
)
kept=(
  "$library/Holiday.kll.~$running_hex-0.tmp"
  "$captures/Capture_001.avi.~$$-0.tmp"
  "$movies/movie.avi.~$$-3.tmp"
  "$movies/inner/movie.avi.~$ended-0.tmp"
  "$elsewhere/movie.avi.~$ended-0.tmp"
  "$library/Holiday.kll"
  "$library/notes.~$ended-0.tmp.bak"
  "$captures/Capture_000.avi"
  "$captures/Capture_000.avi.tmp"
  "$movies/movie.avi.~draft.tmp"
)
for file in "${stale[@]}" "${kept[@]}"; do
  [ -e "$file" ] || printf 'content' >"$file"
done

timeout 60 "$program"
status=$?
if [ "$status" -ne 0 ]; then
  echo "the program ended with status $status"
  exit 1
fi
failed=0
for file in "${stale[@]}"; do
  if [ -e "$file" ]; then
    echo "stale temporary file left: $file"
    failed=1
  fi
done
for file in "${kept[@]}"; do
  if [ ! -e "$file" ]; then
    echo "removed a file it had to keep: $file"
    failed=1
  fi
done
exit "$failed"
