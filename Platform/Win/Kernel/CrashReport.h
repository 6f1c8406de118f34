#pragma once

// A program that dies of a fatal signal (an abort, a bad memory access)
// first writes the signal and the call stack to its error output, so that
// the report a user or a test run sends says where it happened. Builds
// with a sanitizer keep the sanitizer's own, richer report.
namespace win {
void InstallCrashReport();
} // namespace win
