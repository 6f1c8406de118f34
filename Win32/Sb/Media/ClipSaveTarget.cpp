#include "Win32/Sb/Media/ClipSaveTarget.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "Win32/Sb/Media/ClipSaveHelper.h"

namespace {

namespace fs = std::filesystem;

constexpr char kClipSuffix[] = "_001.avi";

bool SameFile(const char* a, const char* b)
{
    std::error_code error;
    return fs::equivalent(fs::path(a), fs::path(b), error) && !error;
}

// Beside the target, unique to this process, named as every temporary of
// the program is, so that the next start removes one a killed copy left;
// the copy's multiplexer writes an AVI file whatever the name.
std::string TemporaryName(const char* target)
{
    return std::string(target) + ".~" + std::to_string(GetCurrentProcessId()) + "-0.tmp";
}

} // namespace

ClipSaveOutcome SaveClipToTarget(LPCSTR source, LONGLONG start, LONGLONG stop, LPCSTR target)
{
    if (!source || !target || !*target)
        return ClipSaveOutcome::Failed;
    if (SameFile(source, target))
        return ClipSaveOutcome::TargetIsSource;
    const std::string temporary = TemporaryName(target);
    std::error_code error;
    fs::remove(temporary, error);
    bool copied = false;
    {
        ClipSaveHelper copy;
        copied = copy.BuildGraph(source, start, stop, temporary.c_str()) == 1 && copy.Run() >= 0;
    }
    if (copied) {
        fs::rename(temporary, target, error);
        copied = !error;
    }
    if (!copied) {
        fs::remove(temporary, error);
        return ClipSaveOutcome::Failed;
    }
    return ClipSaveOutcome::Saved;
}

CString ProposedClipName(LPCSTR mediaPath)
{
    std::string name = mediaPath ? mediaPath : "";
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return CString((name + kClipSuffix).c_str());
}
