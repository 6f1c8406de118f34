#pragma once
// Writing the sound of a clip's range into a WAV file the user chose,
// without losing anything: a target that is the clip's own file (however
// its path is spelt) is refused before anything is touched; the sound is
// extracted under a temporary name beside the target ("Tmp" and a number,
// ".wav") and moved over the target (copied when the move cannot rename)
// only once the extraction succeeded and wrote a PCM WAV file whose "fmt "
// chunk is where its length says. Any failure deletes the temporary file
// and leaves the target as it was. UI thread (the extraction runs on the
// calling thread).

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"

enum class SoundExtractOutcome { Saved, TargetIsClip, Failed };

// The range is in 100-nanosecond units from the start of the clip.
SoundExtractOutcome ExtractClipSound(LPCSTR clip, LONGLONG start, LONGLONG stop, LPCSTR target);

// The extractor ExtractClipSound calls (AMExtractWaveFile); tests put one
// that fails or writes what they need in its place. Null: the real one.
using SoundExtractor = BOOL (*)(CString& source, CString& target, LONGLONG start, LONGLONG stop);
void SetSoundExtractor(SoundExtractor extractor);

// The length field of the "fmt " chunk of a WAV file (the 32-bit value at
// byte 16), or -1 when the file is no RIFF WAVE file with "fmt " first.
long WavFormatChunkLength(LPCSTR path);

// Whether the two paths name the same existing file (device and inode),
// however each is spelt.
bool IsSameFile(LPCSTR a, LPCSTR b);

// Remembers the folder of `path` (up to its last separator) as the last
// media folder: the profile's "Directories" "Last Media Path" and the same
// value under HKCU "SOFTWARE\QOR\Kestrelon\Directories", written as the
// folder and its terminator only.
void RememberLastMediaFolder(const CString& path);
