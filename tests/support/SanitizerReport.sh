# Sourced by the shell tests that run a program of the build: a sanitizer's
# report in what the program printed fails the test, whatever its status.
# The first lines of the reports, as tests/support/ChildProcess.cpp and
# tests/ui/drive.py look for them.
sanitizer_marks='ERROR: (AddressSanitizer|LeakSanitizer|ThreadSanitizer)|WARNING: ThreadSanitizer|: runtime error: |SUMMARY: UndefinedBehaviorSanitizer'

# sanitizer_report FILE: when FILE holds a report, prints it (from its first
# line on, 200 lines at most) and succeeds.
sanitizer_report() {
  local first
  first=$(grep -n -m1 -E "$sanitizer_marks" "$1" 2>/dev/null | cut -d: -f1)
  [ -n "$first" ] || return 1
  echo "--- a sanitizer's report in the program's output ---"
  tail -n "+$first" "$1" | head -n 200
  echo "--- end of the report ---"
}
