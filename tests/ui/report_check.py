#!/usr/bin/env python3
"""The shared end of every UI case (drive.run_one) fails the case when what
the program wrote holds a sanitizer's report, also when the case itself
passed: the report is shown and the log kept. What the program wrote is
looked at wherever it went: the main run's log, a second start's, a second
session's. Output without a report passes. The program is a stand-in (a
shell that prints what a program prints), so no X server is needed.

usage: report_check.py
Ends with 0 when every case is judged as it should be, 1 otherwise.
"""
import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402

# What the stand-in prints, and whether the case must fail for it: the
# first lines as each sanitizer prints them, and output that only mentions
# a sanitizer or a runtime.
PRINTED = [
    ("==4711==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010", True),
    ("==4711==ERROR: LeakSanitizer: detected memory leaks", True),
    ("WARNING: ThreadSanitizer: data race (pid=4711)", True),
    ("Platform/Av/Open.cpp:42:7: runtime error: signed integer overflow", True),
    ("the clip was written\nthe run ended", False),
    ("built with AddressSanitizer; ThreadSanitizer is off", False),
]
# Prints its first argument on the error stream, as the program would.
STAND_IN = ["-c", 'printf "%s\\n" "$0" >&2']


class StandInSession(drive.Session):
    """A session without an X server: the stand-in needs none."""

    def __init__(self, program, out_dir):
        super().__init__(program, out_dir)
        self.display = ":0"


def run_stand_in(session, printed):
    session.start_program(*STAND_IN, printed)
    session.end_program()


def second_start(session, printed):
    with session.output_log("second-start") as log:
        subprocess.run(["/bin/sh", *STAND_IN, printed], stdout=log, stderr=log, timeout=30, check=True)


def second_session(session, printed):
    other = drive.tagged_session(StandInSession, session.program, session.out_dir, session.tag, 60)
    run_stand_in(other, printed)


# Where the stand-in's output goes: the case's own run of the program, a
# second start beside it, or a second session of the case.
WHERE = {"program": run_stand_in, "second-start": second_start, "second-session": second_session}


def judge(printed, fails, where):
    """The problems of one case's run: [] when it is judged as it should be."""
    out_dir = tempfile.mkdtemp(prefix="kestrelon-report-check-")
    drive._KEEP_OWN_OUTPUT[0] = False
    tag = "report-check"
    session = drive.tagged_session(StandInSession, "/bin/sh", out_dir, tag, 60)
    shown = io.StringIO()
    try:
        with contextlib.redirect_stdout(shown):
            verdict = drive.run_one(session, out_dir, tag, lambda: WHERE[where](session, printed) or "ran")
        said = shown.getvalue()
        kept = [name for name in os.listdir(out_dir) if name.endswith(".log")]
        kept_text = "".join(open(os.path.join(out_dir, name), errors="replace").read() for name in kept)
    finally:
        shutil.rmtree(out_dir, ignore_errors=True)
    problems = []
    if verdict != (1 if fails else 0):
        problems.append("the case ended with %d" % verdict)
    if printed not in kept_text:
        problems.append("the output folder does not keep what the program wrote (%s)" % ", ".join(kept))
    if fails:
        if "FAIL" not in said or "sanitizer's report" not in said:
            problems.append("the case does not say that the program's output holds a sanitizer's report")
        if printed.splitlines()[0] not in said:
            problems.append("the report is not shown")
        if not drive._KEEP_OWN_OUTPUT[0]:
            problems.append("the run's own output folder would not be kept")
    elif "FAIL" in said:
        problems.append("the case failed")
    if problems:
        return ["%s, %r: %s\n%s" % (where, printed, "; ".join(problems), said)]
    return []


def main():
    problems = []
    for where in WHERE:
        for printed, fails in PRINTED:
            problems += judge(printed, fails, where)
    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("PASS every report failed its case and was shown; output without one passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
