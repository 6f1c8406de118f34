/*
 * Extracts the sound of a clip's range into a WAV file by way of a temporary file, and records the
 * folder last used for media. ExtractClipSound runs its steps in a fixed order: the same-file
 * test, a temporary name in the target's folder, the extractor, a check of the header it wrote,
 * and the move over the target. The extractor is one pointer shared by the whole file, so what
 * SetSoundExtractor sets holds for later calls too.
 */
#include "Win32/Sb/Panels/ClipSoundExtract.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/WaveExtract/WaveExtract.h"
#include "Platform/Win/Win32.h"

namespace {

namespace fs = std::filesystem;

constexpr char kDirectoriesKey[] = "SOFTWARE\\QOR\\Kestrelon\\Directories";
constexpr char kDirectoriesSection[] = "Directories";
constexpr char kLastMediaPath[] = "Last Media Path";
constexpr char kTemporaryPrefix[] = "Tmp";
constexpr long kFormatChunkOffset = 12;

SoundExtractor g_extractor = nullptr;

// The later separator of either kind wins: "C:\a/b.wav" gives 4. A path with neither gives -1,
// because both searches do.
int LastSeparator(const CString& path) { return std::max(path.ReverseFind('/'), path.ReverseFind('\\')); }

// The temporary WAV name beside `target`: GetTempFileName's name there with
// its extension replaced by "wav"; empty when the folder takes no file.
CString TemporarySoundName(const CString& target)
{
    const int separator = LastSeparator(target);
    const CString folder = separator >= 0 ? target.Left(separator + 1) : CString(".");
    char name[MAX_PATH] = {};
    // With a unique number of 0 the call also creates the empty file. Only the name is wanted, so
    // that file is deleted next.
    if (!::GetTempFileNameA(folder, kTemporaryPrefix, 0, name))
        return CString();
    ::DeleteFileA(name);
    CString wav(name);
    const int dot = wav.ReverseFind('.');
    // A dot before the last separator belongs to a folder's name, and cutting there would change
    // the folder.
    if (dot > LastSeparator(wav))
        wav = wav.Left(dot);
    return wav + ".wav";
}

} // namespace

bool IsSameFile(LPCSTR a, LPCSTR b)
{
    if (!a || !b || !*a || !*b)
        return false;
    // The error_code overload reports a missing file without throwing, so a target that does not
    // exist yet counts as a different file.
    std::error_code error;
    return fs::equivalent(fs::path(a), fs::path(b), error) && !error;
}

void SetSoundExtractor(SoundExtractor extractor) { g_extractor = extractor; }

long WavFormatChunkLength(LPCSTR path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return -1;
    unsigned char head[20] = {};
    const size_t read = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (read != sizeof head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0 ||
        std::memcmp(head + kFormatChunkOffset, "fmt ", 4) != 0)
        return -1;
    // The field is little-endian: bytes 10 00 00 00 (hex) give 16. The top byte is made unsigned
    // before its shift, which could overflow an int.
    return static_cast<long>(head[16] | (head[17] << 8) | (head[18] << 16) | (static_cast<unsigned long>(head[19]) << 24));
}

SoundExtractOutcome ExtractClipSound(LPCSTR clip, LONGLONG start, LONGLONG stop, LPCSTR target)
{
    if (!clip || !*clip || !target || !*target)
        return SoundExtractOutcome::Failed;
    if (IsSameFile(clip, target))
        return SoundExtractOutcome::TargetIsClip;
    CString temporary = TemporarySoundName(target);
    if (temporary.IsEmpty())
        return SoundExtractOutcome::Failed;
    CString source(clip);
    const SoundExtractor extract = g_extractor ? g_extractor : &AMExtractWaveFile;
    // The "fmt " length the extractor writes (16 for PCM) is left as it is:
    // rewriting a longer one would misplace the chunks after it.
    bool done = extract(source, temporary, start, stop) && WavFormatChunkLength(temporary) >= 16;
    if (done)
        done = ::MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
    if (!done) {
        ::DeleteFileA(temporary);
        return SoundExtractOutcome::Failed;
    }
    return SoundExtractOutcome::Saved;
}

void RememberLastMediaFolder(const CString& path)
{
    const int separator = LastSeparator(path);
    // "C:\Media\a.wav" gives "C:\Media", without the separator; a bare file name gives an empty
    // folder.
    const CString folder = separator >= 0 ? path.Left(separator) : CString();
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(kDirectoriesSection, kLastMediaPath, folder);
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kDirectoriesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    ::RegSetValueExA(key, kLastMediaPath, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(folder)),
                     static_cast<DWORD>(folder.GetLength() + 1));
    ::RegCloseKey(key);
}
