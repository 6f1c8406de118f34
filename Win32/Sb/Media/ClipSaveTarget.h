#pragma once
// Saving the range of a media file as a new AVI file (ClipSaveHelper) over
// a target the user chose, so that nothing is lost: a target that is the
// source file itself (the same file, whatever the path's spelling) is
// refused before anything is touched, and the copy is written under a
// temporary name beside the target that replaces it only once the copy
// succeeded. A failed copy leaves the old target as it was and no
// temporary file. UI thread (the copy pumps messages while it runs).

#include "Platform/Mfc/Mfc.h"

enum class ClipSaveOutcome { Saved, TargetIsSource, Failed };

ClipSaveOutcome SaveClipToTarget(LPCSTR source, LONGLONG start, LONGLONG stop, LPCSTR target);

// The name the save dialog proposes for a clip of `mediaPath`: its file
// name (after the last separator) without its extension, cut at the last
// dot unless that is the first character, followed by "_001.avi".
CString ProposedClipName(LPCSTR mediaPath);
