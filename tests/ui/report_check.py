#!/usr/bin/env python3
"""The shared end of every UI case (drive.run_one) fails the case when what
the program wrote holds a sanitizer's report, also when the case itself
passed: the report is shown whole and the log kept. What the program wrote
is looked at wherever it went: the main run's log, a second start's, a
second session's. Output without a report passes. A program the case
leaves running is ended as the case closes, and given the time an
instrumented program takes to end: a report it writes as it ends fails the
case, and so does the sanitizers' exit status without a report, or a
program that does not end. The program is a stand-in (a shell that prints
what a program prints), so no X server is needed.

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
# A long report, as a use-after-free's is: its call stacks, its summary, and
# the picture of the memory around the address that follows the summary.
FRAMES = 300
LONG_REPORT = "\n".join(
    ["==4711==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010"] +
    ["    #%d 0x%x in Frame%d Win32/Sb/Shell/Ending.cpp:%d" % (n, 0x400000 + n, n, n) for n in range(FRAMES)] +
    ["SUMMARY: AddressSanitizer: heap-use-after-free Win32/Sb/Shell/Ending.cpp:12 in Frame0",
     "Shadow bytes around the buggy address:"])
# The stand-ins a case leaves running, ended as it closes (TERM). Each says
# READY once it heeds TERM, runs until TERM, then does what its name says.
READY = "ready for TERM"
ENDS = {
    # Writes its first argument and ends with the sanitizers' status, after
    # a pause longer than an instrumented program's end may take on a busy
    # machine.
    "reports-slowly": 'sleep 12; printf "%%s\\n" "$0" >&2; exit %d' % drive.SANITIZER_EXIT_STATUS,
    "sanitizer-status": "exit %d" % drive.SANITIZER_EXIT_STATUS,
    "ignores-term": "",
    "ends": "exit 0",
}
# How long the stand-in that never ends is given (seconds).
SHORT_END = 1
# Each case of a program left running: the stand-in, what it is given to
# print, whether the case fails, and what the case's words must hold.
LEFT_RUNNING = [
    ("reports-slowly", LONG_REPORT, True,
     ["sanitizer's report", "#%d " % (FRAMES - 1), "SUMMARY: AddressSanitizer: heap-use-after-free"]),
    ("sanitizer-status", "", True, ["status %d" % drive.SANITIZER_EXIT_STATUS, "holds no report"]),
    ("ignores-term", "", True, ["did not end within %ds of TERM" % SHORT_END]),
    ("ends", "", False, []),
]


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


def left_running(stand_in):
    def start(session, printed):
        if stand_in == "ignores-term":
            session.end_limit = SHORT_END
        script = "trap '%s' TERM; echo '%s' >&2; while :; do sleep 0.1; done" % (ENDS[stand_in].replace("'", "'\\''"),
                                                                              READY)
        session.start_program("-c", script, printed)
        session.wait("the stand-in to heed TERM", lambda: READY in open(session.logs["program"]).read())
    return start


def run_case(where, printed):
    """Runs one case whose program does `where` with `printed`: (its exit
    status, what it said, the text of the logs it kept)."""
    out_dir = tempfile.mkdtemp(prefix="kestrelon-report-check-")
    drive._KEEP_OWN_OUTPUT[0] = False
    tag = "report-check"
    session = drive.tagged_session(StandInSession, "/bin/sh", out_dir, tag, 60)
    act = WHERE.get(where) or left_running(where)
    shown = io.StringIO()
    try:
        with contextlib.redirect_stdout(shown):
            verdict = drive.run_one(session, out_dir, tag, lambda: act(session, printed) or "ran")
        kept = [name for name in os.listdir(out_dir) if name.endswith(".log")]
        kept_text = "".join(open(os.path.join(out_dir, name), errors="replace").read() for name in kept)
    finally:
        shutil.rmtree(out_dir, ignore_errors=True)
    return verdict, shown.getvalue(), kept_text


def judge_left_running(stand_in, printed, fails, words):
    """The problems of a case that leaves its program running."""
    verdict, said, _ = run_case(stand_in, printed)
    problems = []
    if verdict != (1 if fails else 0):
        problems.append("the case ended with %d" % verdict)
    problems += ["the case's words lack %r" % word for word in words if word not in said]
    if fails and not drive._KEEP_OWN_OUTPUT[0]:
        problems.append("the run's own output folder would not be kept")
    if problems:
        return ["left running, %s: %s\n%s" % (stand_in, "; ".join(problems), said)]
    return []


def judge(printed, fails, where):
    """The problems of one case's run: [] when it is judged as it should be."""
    verdict, said, kept_text = run_case(where, printed)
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
    for case in LEFT_RUNNING:
        problems += judge_left_running(*case)
    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("PASS every report failed its case and was shown whole, also one written as the program ended; so did "
              "the sanitizers' status and a program that did not end; output without one passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
