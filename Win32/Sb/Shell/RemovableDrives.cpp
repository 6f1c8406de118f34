// The application's removable-drive check at start-up and the overlay
// preview switch.

#include "Win32/Sb/Shell/DirectoriesDlg.h"
#include "Win32/Sb/Shell/DriveReminderDlg.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/SBWindow.h"

namespace {

constexpr char kGeneral[] = "General Options";
constexpr char kReminderEntry[] = "Buz Nag";
constexpr char kDirectories[] = "Directories";
constexpr char kProductionEntry[] = "Last Production Path";
constexpr char kCaptureSettings[] = "Capture Settings";
constexpr char kCaptureEntry[] = "CapturePath";
constexpr UINT kOverlayLibraryString = 1281;
constexpr UINT kOverlayFunctionString = 1284;
constexpr int kLanguageModule = 0;
constexpr int kUntranslatedModule = 1;

using OverlayProc = int (*)(int);

} // namespace

// Fills the drive table, then takes one of two ways: with no drive found it may show a reminder,
// otherwise it asks for the production and capture folders unless both already pass the
// removable-drive test.
void CKestrelonApp::CheckRemovableDrives()
{
    if (!m_hRemovableDriveLib)
        return;
    // The callback only logs; Fill itself adds the record.
    m_removableDrives.Fill(RemovableDriveLibrary::From(m_hRemovableDriveLib), [this](int number) {
        if (m_nDebugLevel > 3) {
            CString line;
            line.Format("Drive %d is Iomega\r\n", number);
            WriteDebugLog(line);
        }
    });
    if (m_removableDrives.GetCount() == 0) {
        // An absent entry counts as 1, so the reminder appears until the user turns it off, which
        // stores 0.
        if (GetProfileInt(kGeneral, kReminderEntry, 1) != 0) {
            CResourceSwitch language(kLanguageModule);
            CDriveReminderDlg reminder(m_pMainWnd, CDriveReminderDlg::IDD_REMIND);
            reminder.DoModal();
            if (!reminder.m_bRemind)
                WriteProfileInt(kGeneral, kReminderEntry, 0);
        }
        return;
    }
    const CString production = GetProfileString(kDirectories, kProductionEntry, "");
    const CString capture = GetProfileString(kCaptureSettings, kCaptureEntry, "");
    if (IsRemovableDriveLetter(production) && IsRemovableDriveLetter(capture))
        return;
    CResourceSwitch language(kLanguageModule);
    CDirectoriesDlg directories(m_pMainWnd);
    // Anything but OK leaves both stored folders and the frame's own folder unchanged.
    if (directories.DoModal() != IDOK)
        return;
    WriteProfileString(kDirectories, kProductionEntry, directories.m_strProductionFolder);
    // The frame reads the profile entry only in its constructor, so a running frame has to be told
    // of the new folder directly.
    if (auto* frame = dynamic_cast<CSBWindow*>(m_pMainWnd))
        frame->SetProductionFolder(directories.m_strProductionFolder);
    WriteProfileString(kCaptureSettings, kCaptureEntry, directories.m_strCaptureFolder);
}

// Bit 0x01 of m_wOverlayMode permits the call and bit 0x10 picks its argument: 0x11 leads to
// setOverlay(2), 0x01 to setOverlay(1), and 0x10 alone to no call.
void CKestrelonApp::SetOverlayMethod()
{
    auto trace = [this](const char* text) {
        if (m_nDebugLevel > 3)
            WriteDebugLog(text);
    };
    trace("SetIomegaOverlayMode\r\n");
    if ((m_wOverlayMode & 0x01) == 0) {
        trace("DLL was disabled\r\n");
        return;
    }
    CString libraryName, functionName;
    {
        // The resource switch is confined to this block, so it covers just the two strings and not
        // the loading of the library.
        CResourceSwitch untranslated(kUntranslatedModule);
        if (!libraryName.LoadString(kOverlayLibraryString) || !functionName.LoadString(kOverlayFunctionString)) {
            trace("Unable to load Resource strings\r\n");
            return;
        }
    }
    HMODULE library = ::LoadLibraryA(libraryName);
    if (!library) {
        // Clearing the bit makes later calls stop at the first test instead of trying to load the
        // library again. The other failures leave it set.
        m_wOverlayMode &= static_cast<WORD>(~0x01);
        trace("Unable to load QOR32.DLL A\r\n");
        return;
    }
    // The pointer is good only while the library is loaded, so it is used before FreeLibrary and
    // not kept.
    auto setOverlay = reinterpret_cast<OverlayProc>(::GetProcAddress(library, functionName));
    if (!setOverlay) {
        trace("Unable to find SetOverlayMethod32\r\n");
    } else if (m_wOverlayMode & 0x10) {
        trace("SetRealOverlay\r\n");
        setOverlay(2);
    } else {
        trace("SetSimulatedOverlay\r\n");
        setOverlay(1);
    }
    ::FreeLibrary(library);
}
