#!/usr/bin/env bash
# A KESTRELON_EXIT_AFTER_MS that is no number of milliseconds ends the
# program with status 2 instead of letting it run forever, saying why and
# with no sanitizer's report.
set -u
program=$1
. "$(dirname "$0")/../../tests/support/SanitizerReport.sh"
export KESTRELON_DISPLAY=headless
output=$(mktemp) || exit 1
trap 'rm -f "$output"' EXIT
for value in soon -5 " 10" 10ms 0x10 99999999999999999999; do
  KESTRELON_EXIT_AFTER_MS="$value" timeout 30 "$program" >"$output" 2>&1
  status=$?
  if sanitizer_report "$output"; then
    echo "KESTRELON_EXIT_AFTER_MS='$value': the program's output holds a sanitizer's report (status $status)"
    exit 1
  fi
  if [ "$status" -ne 2 ] || ! grep -q "KESTRELON_EXIT_AFTER_MS must be a number of milliseconds" "$output"; then
    echo "KESTRELON_EXIT_AFTER_MS='$value' gave status $status, saying:"
    cat "$output"
    exit 1
  fi
done
