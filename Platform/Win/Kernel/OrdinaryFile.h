#pragma once
// Opening a user's file without waiting on it. A name given by the user
// (a command line, a drop, a stored storyboard) may be a pipe, whose open
// waits for a writer, a socket, a device node or a folder: the opens that
// read such names open them without waiting and go on only with an
// ordinary file.

namespace win {
// A descriptor of `path` opened with the open(2) `flags` when it is an
// ordinary file (links followed); -1 with errno set when it cannot be
// opened, EISDIR for a folder and ENXIO for a pipe, socket or device, which
// is never waited on. Transfers on the descriptor wait as usual.
int OpenOrdinaryFile(const char* path, int flags);
// Whether `path` names an ordinary file (links followed); opens nothing.
bool IsOrdinaryFile(const char* path);
// Whether `path` names something other than an ordinary file: a folder,
// pipe, socket or device (false for a name that is missing). An open that
// may create its file refuses such a name rather than wait on it.
bool NamesOtherThanFile(const char* path);
} // namespace win
