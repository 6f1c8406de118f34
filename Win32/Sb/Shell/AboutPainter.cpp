/*
 * Prepares the texts and fonts for a picture window once, at construction, and afterwards runs at
 * most one video for it. PlayVideo asks the replaceable global factory for a player and stores it
 * in m_pPlayer only after both opening and running have succeeded, so a non-null pointer stands
 * for a video in progress. Graph events are passed to that player until StopVideo stops and
 * deletes it. The end message of a video does not clear the pointer here, so the window has to
 * call StopVideo before PlayVideo can start another file.
 */
#include "Win32/Sb/Shell/AboutPainter.h"

#include <cstdlib>
#include <vector>

#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// The program's player: the preview's DirectShow play control over the
// rectangle, reporting its end and its graph events to the window.
class PlayControlPlayer final : public CAboutVideoPlayer {
public:
    PlayControlPlayer(CWnd* window, const RECT& rect) : m_control(window, rect) {}
    BOOL Open(LPCSTR path, HWND notify) override
    {
        // Nothing is wired to the window until the setup has succeeded; the end target is in place
        // before PlayVideo calls Run, so even a very short file can report its end.
        if (!m_control.SetupPlayer(path, 0, 0, 0, FALSE, FALSE, FALSE, TRUE, FALSE))
            return FALSE;
        m_control.SetNotifyWindow(notify, kGraphEventMessage, 0);
        m_control.SetEndTarget(notify, WM_ABOUT_VIDEOENDED, 0);
        m_control.SetVideoVisible(TRUE);
        return TRUE;
    }
    BOOL Run() override
    {
        m_control.Play();
        return TRUE;
    }
    void Stop() override { m_control.Stop(); }
    void OnGraphEvent() override { m_control.ProcessEvents(); }

private:
    CAMPlayControl m_control;
};

CAboutVideoPlayer* MakePlayControlPlayer(CWnd* window, const RECT& rect) { return new PlayControlPlayer(window, rect); }

// Never null: the setter turns a null factory into the program's own. It is shared by all painters
// and has no lock.
AboutVideoPlayerFactory g_playerFactory = &MakePlayControlPlayer;

constexpr const char* kVersionKey = "Software\\QOR\\Kestrelon\\VersionID";
constexpr DWORD kMmxBit = 1u << 23;

// An integer kept as a string of the current module, or `fallback`.
int StringNumber(UINT id, int fallback)
{
    CString text;
    // A missing string and an empty one both give the fallback.
    if (!text.LoadString(id) || text.IsEmpty())
        return fallback;
    // Base 0 lets the text choose its base: "12" gives 12, "0x10" gives 16 and "010" gives 8. Text
    // that does not start with a number gives 0, not the fallback.
    return static_cast<int>(std::strtol(text, nullptr, 0));
}

// HKLM's "PartNumber" (at most 260 bytes), or " " when it cannot be read.
CString ReadPartNumber()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return " ";
    // One byte more than the size passed to the query, because a registry string may be stored
    // without its terminating null.
    char value[261] = {};
    DWORD size = 260;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, "PartNumber", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return " ";
    value[size < 260 ? size : 260] = '\0';
    return value;
}

} // namespace

AboutVideoPlayerFactory SetAboutVideoPlayerFactory(AboutVideoPlayerFactory factory)
{
    AboutVideoPlayerFactory previous = g_playerFactory;
    g_playerFactory = factory ? factory : &MakePlayControlPlayer;
    return previous;
}

CString FormatVersionText(const CString& prefix, const CString& partNumber, const VS_FIXEDFILEINFO* fixed)
{
    CString text;
    // The high word is the major number and the low word the minor one: 0x00030002 prints as
    // "3.2".
    if (fixed)
        text.Format("%s %d.%d  %s", static_cast<LPCSTR>(prefix), static_cast<int>(HIWORD(fixed->dwFileVersionMS)),
                    static_cast<int>(LOWORD(fixed->dwFileVersionMS)), static_cast<LPCSTR>(partNumber));
    else
        text.Format("%s 3.0\n%s", static_cast<LPCSTR>(prefix), static_cast<LPCSTR>(partNumber));
    return text;
}

BOOL HasMmx(DWORD family, DWORD features) { return family >= 5 && (features & kMmxBit) != 0; }

CString GetAboutProgramFolder()
{
    if (auto* app = dynamic_cast<CKestrelonApp*>(AfxGetApp())) {
        CString folder;
        app->GetProgramFolder(folder);
        if (!folder.IsEmpty())
            return folder;
    }
    char path[4096] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    CString folder(path, static_cast<int>(length));
    return folder.Left(folder.ReverseFind('/') + 1);
}

BOOL AboutFileExists(const CString& path)
{
    CFileStatus status;
    return CFile::GetStatus(path, status);
}

CAboutPainter::CAboutPainter()
{
    ReadCpuInfo();
    CreateFonts();
    MakeVersionText();
}

CAboutPainter::~CAboutPainter() { StopVideo(); }

void CAboutPainter::ReadCpuInfo()
{
    using CpuInfoProc = DWORD (*)();
    // Stays 0 when the library or either of its two functions is absent.
    m_bMMX = 0;
    HMODULE library = LoadLibraryA("cpuinf32.dll");
    if (!library)
        return;
    // Both functions are exported by ordinal, so MAKEINTRESOURCEA passes the number in place of a
    // name.
    auto family = reinterpret_cast<CpuInfoProc>(GetProcAddress(library, MAKEINTRESOURCEA(2)));
    auto features = reinterpret_cast<CpuInfoProc>(GetProcAddress(library, MAKEINTRESOURCEA(4)));
    // Both calls must come before FreeLibrary, after which the pointers are no longer valid.
    if (family && features)
        m_bMMX = HasMmx(family(), features());
    FreeLibrary(library);
}

void CAboutPainter::CreateFonts()
{
    CResourceSwitch language(kResourceLanguage);
    CString face;
    face.LoadString(4384);
    const int charset = StringNumber(4383, 0);
    m_nSmallHeight = StringNumber(4390, 10);
    m_nMediumHeight = StringNumber(4389, 10);
    auto make = [&](CFont& font, int height, int weight) {
        LOGFONTA lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfCharSet = static_cast<BYTE>(charset);
        // Copies at most LF_FACESIZE - 1 characters and a terminator, so a longer face name is
        // cut.
        lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
        font.CreateFontIndirect(&lf);
    };
    make(m_fontSmall, m_nSmallHeight, FW_NORMAL);
    make(m_fontMedium, m_nMediumHeight, FW_SEMIBOLD);
}

void CAboutPainter::MakeVersionText()
{
    CResourceSwitch language(kResourceLanguage);
    CString prefix;
    prefix.LoadString(3031);
    const CString partNumber = ReadPartNumber();
    const CString program = GetAboutProgramFolder() + "Kestrelon.exe";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(program, &handle);
    std::vector<BYTE> block(size);
    LPVOID fixed = nullptr;
    UINT length = 0;
    // A size of 0 ends the chain before the empty block is touched. The record found by
    // VerQueryValueA lies inside the block, so it is formatted while the block still exists.
    if (size && GetFileVersionInfoA(program, handle, size, block.data()) &&
        VerQueryValueA(block.data(), "\\", &fixed, &length) && length >= sizeof(VS_FIXEDFILEINFO))
        m_strVersion = FormatVersionText(prefix, partNumber, static_cast<const VS_FIXEDFILEINFO*>(fixed));
    else
        m_strVersion = FormatVersionText(prefix, partNumber, nullptr);
}

int CAboutPainter::PlayVideo(CWnd* window, LPCSTR path, const RECT& rect)
{
    if (m_pPlayer || !g_playerFactory || !window)
        return 0;
    CAboutVideoPlayer* player = g_playerFactory(window, rect);
    if (!player)
        return 0;
    if (!player->Open(path, window->GetSafeHwnd()) || !player->Run()) {
        // m_pPlayer has not been set yet, so after a failure the painter is as before and another
        // PlayVideo may be tried.
        delete player;
        return 0;
    }
    m_pPlayer = player;
    return 1;
}

void CAboutPainter::StopVideo()
{
    if (!m_pPlayer)
        return;
    CAboutVideoPlayer* player = m_pPlayer;
    // Cleared before Stop, so that a message handled during the stop finds no player and cannot
    // delete it a second time.
    m_pPlayer = nullptr;
    player->Stop();
    delete player;
}

void CAboutPainter::OnGraphEvent()
{
    if (m_pPlayer)
        m_pPlayer->OnGraphEvent();
}

int CAboutPainter::DrawTextBlock(CDC* dc, LPCSTR text, int x, int y, int width, int lineHeight, CFont* font)
{
    CFont* oldFont = dc->SelectObject(font);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(RGB(255, 255, 255));
    // A font height may be negative in Windows, hence the absolute value: -12 gives a rectangle 36
    // high.
    CRect area(x, y, x + width, y + 3 * std::abs(lineHeight));
    CRect measured = area;
    // DT_CALCRECT rewrites the rectangle it is given, so a copy is measured and the text is still
    // centred over the full width.
    const int height = dc->DrawText(text, -1, &measured, DT_CALCRECT | DT_NOCLIP | DT_WORDBREAK | DT_CENTER);
    dc->DrawText(text, -1, &area, DT_NOCLIP | DT_WORDBREAK | DT_CENTER);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
    dc->SelectObject(oldFont);
    return height;
}
