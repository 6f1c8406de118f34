#!/usr/bin/env bash
# A pipe given on the command line as the media file to open: the program
# refuses it without waiting for a writer. Told to end on its own (which it
# does from its message loop, after the start has opened the command line's
# file), it ends with status 0; a program held in the pipe's open would
# never end. A folder and a device named as clips go the same way.
set -u
program=$1
export KESTRELON_DISPLAY=headless KESTRELON_EXIT_AFTER_MS=500

mkfifo "$HOME/clip.avi" || exit 1
mkdir "$HOME/folder.avi" || exit 1
for given in "$HOME/clip.avi" "$HOME/folder.avi" /dev/zero; do
  timeout -k 5 60 "$program" "$given"
  status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "$given: the program did not end within 60 s (held in the file's open?)"
    exit 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "$given: the program ended with status $status"
    exit 1
  fi
done
