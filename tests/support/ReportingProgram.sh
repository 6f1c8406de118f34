#!/bin/sh
# Stands in for the program in the checks that its shell tests fail on a
# sanitizer's report in what it printed (label support): it answers as the
# program does for an account without a home (status 1, naming what is
# missing) and for a KESTRELON_EXIT_AFTER_MS that is no number (status 2),
# and reports a fault as AddressSanitizer does.
echo "==4711==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010" >&2
if [ -z "${HOME:-}" ]; then
  echo "Kestrelon cannot start: this account has no home folder for its settings and files." \
    "HOME is not set, and the user database has no entry for the account." >&2
  exit 1
fi
echo "Kestrelon: KESTRELON_EXIT_AFTER_MS must be a number of milliseconds" >&2
exit 2
