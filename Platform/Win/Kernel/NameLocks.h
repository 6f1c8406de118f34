#pragma once
// The lock files that stand for named kernel objects across the user's
// processes: for the object code and its tests only, kept out of Sync.h so
// that the many files including it do not take <string>.

#include <string>

namespace win {
// The lock file that stands for an object name across the user's processes.
std::string NameLockPath(const char* name);
// Removes the lock files no process holds (left by a process that was
// killed); those held stay.
void SweepStaleNameLocks();
} // namespace win
