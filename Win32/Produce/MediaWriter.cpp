/*
 * Holds what every output writer shares: its settings, the naming of its temporary file and the
 * final step that puts the finished movie under the target's name. MakeTempFileName needs the
 * output name and extension first, since it builds the temporary path from both, and it keeps a
 * named mutex as the claim on that path. FinishFile then moves or deletes the file and gives the
 * claim up, except when the move fails. The claim is what tells a file still being written from a
 * leftover, so it has to be held for as long as the file matters.
 */
#include "Win32/Produce/MediaWriter.h"


#include <cstdint>
#include <cstdio>

#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/Sync.h"
#include "Platform/Win/Kernel/System.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Utils/FileUtils.h"

namespace {

constexpr int kTempNameCount = 100;

struct TypeExtension {
    int type;
    LPCSTR extension;
};
constexpr TypeExtension kExtensions[] = {{2, ".mpg"}, {4, ".wmv"}, {5, ".rm"}};

// Traces need a debug level of 4 or more, errors only 1: at level 2 a failed rename is logged but
// the choice of name is not.
void LogTrace(LPCSTR text)
{
    if (CShellServices::Get().GetDebugLevel() > 3)
        CShellServices::Get().WriteDebugLog(text);
}

void LogError(LPCSTR text)
{
    if (CShellServices::Get().GetDebugLevel() > 0)
        CShellServices::Get().WriteDebugLog(text);
}

// Puts the finished temporary file in the target's place in one step, so
// that a kill at any moment leaves the old movie or the new one under the
// target's name, never neither. A read-only target is made writable for its
// owner and replaced.
BOOL ReplaceTarget(LPCSTR temporary, LPCSTR target)
{
    // The flags do not allow a copy to another volume, so the move relies on the temporary file
    // lying in the target's own folder. Write-through makes the call wait until the move has
    // reached the disk.
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExA(temporary, target, kFlags))
        return TRUE;
    const DWORD attributes = GetFileAttributesA(target);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        return FALSE;
    if (!SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL))
        return FALSE;
    return MoveFileExA(temporary, target, kFlags);
}

// A claim on `path` for this production, or null when a production still
// running (here or in another process) holds it.
HANDLE ClaimTempName(const CString& path)
{
    // The mutex is never waited on; that it exists is the claim. For a name already in use Windows
    // still returns a valid handle, which must be closed here or it would keep the other
    // production's claim alive after that one ended.
    HANDLE claim = CreateMutexA(nullptr, FALSE, ProductionClaimName(path));
    if (claim != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(claim);
        return nullptr;
    }
    return claim;
}

} // namespace

CString ProductionClaimName(const CString& path)
{
    // A 64-bit FNV-1a hash stands in for the path because a mutex name may not hold the path's
    // backslashes. The 21 characters of text, 16 hex digits and the terminator take 38 of the 48
    // bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < path.GetLength(); ++i)
        hash = (hash ^ static_cast<unsigned char>(path[i])) * 1099511628211ull;
    char name[48];
    std::snprintf(name, sizeof name, "Kestrelon production %016llx", static_cast<unsigned long long>(hash));
    return name;
}

FrameSpan CopiedFramesOf(const CSmartRange& range, const FramePeriod& period)
{
    // Both ends use the same rule, so ranges that touch neither share a frame nor lose one. With
    // 40 ms frames, whose middles lie at 20, 60, 100 ms and so on, a range from 90 to 290 ms gives
    // first 2 and end 7: frames 2 to 6.
    return FrameSpan{period.FirstFrameAfter(range.m_tStart.GetReferenceTime()),
                     period.FirstFrameAfter(range.m_tEnd.GetReferenceTime())};
}

LPCSTR WriterExtensionForType(int outputType)
{
    for (const TypeExtension& row : kExtensions)
        if (row.type == outputType)
            return row.extension;
    return ".avi";
}

MediaWriter::MediaWriter() = default;

MediaWriter::~MediaWriter()
{
    ReleaseTempClaim();
    // The writer owns these blocks, which must come from new[]; unused slots are null and deleting
    // them does nothing.
    for (BYTE*& slot : m_pDelayed) {
        delete[] slot;
        slot = nullptr;
    }
}

void MediaWriter::SetNoAudio(int noAudio) { m_bNoAudio = noAudio; }

int MediaWriter::GetNoAudio() { return m_bNoAudio; }

int MediaWriter::HandleNotify(long) { return 0; }

int MediaWriter::SetAudioFormat(PCMWAVEFORMAT format)
{
    m_bAudioFormatSet = 1;
    m_wfAudio = format;
    return kWriterOk;
}

int MediaWriter::SetOutputName(LPCSTR name)
{
    m_strOutputName = name;
    m_bNameSet = 1;
    return kWriterOk;
}

int MediaWriter::GetOutputName(CString& name) const
{
    name.Empty();
    if (!m_bNameSet)
        return kWriterNoOutputName;
    name = m_strOutputName;
    return kWriterOk;
}

FramePeriod MediaWriter::GetFramePeriod() const
{
    // A scale of one million means the frame time is in microseconds. Any other scale makes the
    // pair an exact fraction of a second, such as 1001 over 30000 for 29.97 frames a second.
    if (m_nTimeScale == 1000000)
        return FramePeriod::OfMicroseconds(m_nFrameTime);
    return FramePeriod{m_nFrameTime, m_nTimeScale};
}

int MediaWriter::SetFrameTime(DWORD microseconds)
{
    m_nTimeScale = 1000000;
    if (microseconds == 0)
        return kWriterBadFrameTime;
    m_nFrameTime = microseconds;
    return kWriterOk;
}

void MediaWriter::GetFrameSize(int* width, int* height) const
{
    *width = m_nWidth;
    *height = m_nHeight;
}

int MediaWriter::SetBitDepth(int bits)
{
    // Only the low 16 bits count, so 0x10018 is accepted as 24.
    const int depth = bits & 0xFFFF;
    if (depth != 8 && depth != 16 && depth != 24)
        return kWriterBadDepth;
    m_nBitDepth = depth;
    return kWriterOk;
}

void MediaWriter::SetDefaultAudioFormat()
{
    m_wfAudio = PCMWAVEFORMAT{{WAVE_FORMAT_PCM, 1, 11025, 11025, 1}, 8};
    m_bNoAudio = 0;
    m_bAudioFormatLocked = 0;
}

void MediaWriter::SetDefaultVideoFormat()
{
    m_nBitDepth = 24;
    m_nWidth = 320;
    m_nHeight = 240;
}

int MediaWriter::MakeTempFileName()
{
    LogTrace("Creating Temp Produce File \r\n");
    LogTrace(m_strOutputName + "\r\n");
    ReleaseTempClaim();
    // Emptied first, so that after a failed search FinishFile finds no name and leaves the target
    // alone.
    m_strTempName.Empty();
    const CString folder = FolderOfPath(m_strOutputName);
    for (int n = 0; n < kTempNameCount; ++n) {
        CString name;
        name.Format("MMERGE%d%s", n, static_cast<LPCSTR>(m_strExtension));
        const CString candidate = JoinPath(folder, name);
        // The claim comes before the look at the disk: once it is held, a file found under this
        // name belongs to no running production and may be deleted.
        HANDLE claim = ClaimTempName(candidate);
        if (claim == nullptr)
            continue;
        // An unclaimed file of this name is what a production that can no
        // longer finish left behind.
        if (FileExists(candidate) && !DeleteFileA(candidate)) {
            CloseHandle(claim);
            continue;
        }
        m_hTempClaim = claim;
        m_strTempName = candidate;
        LogTrace("Got Temp Produce File \r\n");
        LogTrace(m_strTempName + "\r\n");
        // The other leftovers of ended productions in the folder go too.
        for (int other = n + 1; other < kTempNameCount; ++other) {
            // The sweep starts past n because the lower numbers were just tried and were either
            // claimed or could not be deleted.
            CString name;
            name.Format("%sMMERGE%d%s", static_cast<LPCSTR>(folder), other, static_cast<LPCSTR>(m_strExtension));
            if (!FileExists(name))
                continue;
            if (HANDLE stale = ClaimTempName(name)) {
                DeleteFileA(name);
                CloseHandle(stale);
            }
        }
        return kWriterOk;
    }
    LogError("No free temporary production file name\r\n");
    return kWriterOpenFailed;
}

void MediaWriter::ReleaseTempClaim()
{
    if (m_hTempClaim != nullptr)
        CloseHandle(m_hTempClaim);
    m_hTempClaim = nullptr;
}

int MediaWriter::FinishFile(int finish)
{
    // Without a temporary file there is nothing to move, so even a successful close leaves the
    // target untouched and returns 0.
    if (m_strTempName.IsEmpty()) {
        ReleaseTempClaim();
        return kWriterOk;
    }
    if (!finish) {
        // The file is deleted while the claim is still held; released earlier, the name could go
        // to another production, whose new file would then be deleted.
        DeleteFileA(m_strTempName);
        ReleaseTempClaim();
        return kWriterOk;
    }
    if (!ReplaceTarget(m_strTempName, m_strOutputName)) {
        // The file stays, and so does the claim: the finished movie is not
        // swept away while this writer lives.
        LogError("Renaming the temporary production file failed\r\n");
        return kWriterOpenFailed;
    }
    ReleaseTempClaim();
    return kWriterOk;
}
