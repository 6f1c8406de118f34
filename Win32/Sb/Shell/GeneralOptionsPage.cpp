/*
 * Moves the general options between the dialog's controls and the places that keep them: the
 * application object, its profile, the view for tool tips, and one registry value for the low disk
 * level. The constructor and OnInitDialog load the members, DoDataExchange carries most of them to
 * and from the controls, and OnOK stores them. The with-audio choice is not part of that exchange,
 * so SyncAudioChoice keeps its member in step as the buttons are clicked.
 */
#include <cstdlib>

#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/OptionsLog.h"
#include "Win32/Sb/Shell/OptionsSheet.h"
#include "Win32/Sb/Views/SBView.h"

namespace {

constexpr UINT kOverlayEntryString = 1279;
constexpr UINT kSectionString = 1280;
constexpr UINT kStillDurationEntryString = 1560;
constexpr UINT kNewMediaAudioEntryString = 1561;
constexpr UINT kOptionsKeyString = 1605;
constexpr char kLowDiskValue[] = "Low Disk Level";
constexpr int kDurationCharacters = 6;
constexpr int kLowDiskCharacters = 4;
// One mask serves both the read and the write; creating and setting are there for
// WriteLowDiskLevel.
constexpr REGSAM kOptionsKeyAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

// The level stored as a 4-byte REG_DWORD; anything else reads as the
// default.
int ReadLowDiskLevel()
{
    CString keyName;
    if (!LoadUntranslated(kOptionsKeyString, keyName))
        return CGeneralOptionsPage::kDefaultLowDiskLevel;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, kOptionsKeyAccess, &key) != ERROR_SUCCESS)
        return CGeneralOptionsPage::kDefaultLowDiskLevel;
    DWORD value = 0, type = 0, size = sizeof value;
    // The size goes in as 4 and comes back as the stored length. A longer value makes the call
    // fail, and a shorter one is caught by the size test below.
    const LONG read = ::RegQueryValueExA(key, kLowDiskValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
        return CGeneralOptionsPage::kDefaultLowDiskLevel;
    return static_cast<int>(value);
}

void WriteLowDiskLevel(int level)
{
    CString keyName;
    if (!LoadUntranslated(kOptionsKeyString, keyName))
        return;
    HKEY key = nullptr;
    // Creating also opens a key that already exists, so the first save works without any setup. If
    // it fails, the level is dropped silently.
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, kOptionsKeyAccess, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const DWORD value = static_cast<DWORD>(level);
    ::RegSetValueExA(key, kLowDiskValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    ::RegCloseKey(key);
}

} // namespace

BEGIN_MESSAGE_MAP(CGeneralOptionsPage, KLPropertyPage)
    ON_COMMAND(IDC_WITH_AUDIO, SyncAudioChoice)
    ON_COMMAND(IDC_WITHOUT_AUDIO, SyncAudioChoice)
END_MESSAGE_MAP()

CGeneralOptionsPage::CGeneralOptionsPage() : KLPropertyPage(IDD)
{
    m_nLowDiskLevel = ReadLowDiskLevel();
    ReadApplicationValues();
    OptionsLog("\t\tfinished - ctor CGeneralOptionsPage()");
}

CGeneralOptionsPage::~CGeneralOptionsPage() = default;

void CGeneralOptionsPage::ReadApplicationValues()
{
    CKestrelonApp* app = OptionsApp();
    if (!app)
        return;
    m_bShowSplash = app->m_bShowScreenSplash;
    const double duration = std::atof(app->m_strStillImageDuration);
    // Text without a number gives 0 from atof, so both "" and "0.5" become 1.0, the lowest value
    // DoDataExchange accepts. The upper bound is not applied here.
    m_fStillImageDuration = static_cast<float>(duration < 1.0 ? 1.0 : duration);
    m_bClearLibraryOnNew = app->m_bClearLibraryOnNew;
    m_bSaveLibraryWithProduction = app->m_bSaveLibraryWithProduction;
}

void CGeneralOptionsPage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_SPLASH, m_bShowSplash);
    DDX_Check(pDX, IDC_TOOL_TIPS, m_bToolTips);
    DDX_Check(pDX, IDC_CLEAR_LIBRARY, m_bClearLibraryOnNew);
    DDX_Check(pDX, IDC_SAVE_LIBRARY, m_bSaveLibraryWithProduction);
    DDX_Check(pDX, IDC_LAST_PRODUCTION, m_bLastProductionOnStart);
    DDX_Text(pDX, IDC_STILL_DURATION, m_fStillImageDuration);
    // The range is tested when the controls are read, not when they are filled. The longest text
    // for the upper bound, "900.00", just fits the six characters OnInitDialog allows.
    DDV_MinMaxFloat(pDX, m_fStillImageDuration, 1.0f, 900.0f);
    DDX_Text(pDX, IDC_LOW_DISK, m_nLowDiskLevel);
    // The producer compares the level with free megabytes: a negative one
    // would never warn.
    DDV_MinMaxInt(pDX, m_nLowDiskLevel, 0, kHighestLowDiskLevel);
}

BOOL CGeneralOptionsPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    CKestrelonApp* app = OptionsApp();
    if (app)
        m_bShowSplash = app->m_bShowScreenSplash;
    // Without a view the member keeps the value it had.
    if (CSBView* view = OptionsView())
        m_bToolTips = view->GetToolTips();
    SendDlgItemMessage(IDC_STILL_DURATION, EM_LIMITTEXT, kDurationCharacters, 0);
    SendDlgItemMessage(IDC_LOW_DISK, EM_LIMITTEXT, kLowDiskCharacters, 0);
    // The constructor may have run well before this window exists, so the application's values are
    // read again.
    ReadApplicationValues();
    CString section, entry;
    if (app && LoadUntranslated(kSectionString, section)) {
        // A missing profile entry counts as with audio.
        if (LoadUntranslated(kNewMediaAudioEntryString, entry))
            m_bNewMediaWithAudio = app->GetProfileInt(section, entry, 1);
        m_bLastProductionOnStart = app->GetProfileInt(section, "LastProductOnStart", 0);
    }
    // DoDataExchange does not know these buttons, so they are set by hand.
    CheckRadioButton(IDC_WITH_AUDIO, IDC_WITHOUT_AUDIO, m_bNewMediaWithAudio ? IDC_WITH_AUDIO : IDC_WITHOUT_AUDIO);
    SetDlgItemIntSkinned(IDC_LOW_DISK, static_cast<UINT>(m_nLowDiskLevel), TRUE);
    // The base class call came before the members were refreshed; this second transfer shows their
    // final values.
    UpdateData(FALSE);
    OptionsLog("finished - BOOL CGeneralOptionsPage::OnInitDialog()");
    return TRUE;
}

void CGeneralOptionsPage::SyncAudioChoice()
{
    // With neither button checked the call returns 0, which counts as without audio.
    const int withAudio = GetCheckedRadioButton(IDC_WITH_AUDIO, IDC_WITHOUT_AUDIO) == IDC_WITH_AUDIO ? 1 : 0;
    if (withAudio != m_bNewMediaWithAudio) {
        m_bNewMediaWithAudio = withAudio;
        CheckRadioButton(IDC_WITH_AUDIO, IDC_WITHOUT_AUDIO, withAudio ? IDC_WITH_AUDIO : IDC_WITHOUT_AUDIO);
    }
}

void CGeneralOptionsPage::OnOK()
{
    KLPropertyPage::OnOK();
    // This needs no application object, so it is done before the test that may return early.
    WriteLowDiskLevel(m_nLowDiskLevel);
    if (CSBView* view = OptionsView())
        view->SetToolTips(m_bToolTips);
    CKestrelonApp* app = OptionsApp();
    if (!app)
        return;
    app->m_bShowScreenSplash = m_bShowSplash;
    CString section, entry;
    if (LoadUntranslated(kSectionString, section)) {
        app->WriteProfileInt(section, "ClearLibraryOnNew", m_bClearLibraryOnNew);
        app->WriteProfileInt(section, "SaveLibraryWithProduction", m_bSaveLibraryWithProduction);
        app->WriteProfileInt(section, "LastProductOnStart", m_bLastProductionOnStart);
        // The profile holds the overlay choice one higher than the member: 0 is stored as 1, and 1
        // as 2.
        if (LoadUntranslated(kOverlayEntryString, entry))
            app->WriteProfileInt(section, entry, m_nOverlay + 1);
        if (LoadUntranslated(kStillDurationEntryString, entry)) {
            CString duration;
            // The profile and the application get the same text, so 2.5 is kept as "2.50" and
            // ReadApplicationValues turns it back into a number.
            duration.Format("%.2f", static_cast<double>(m_fStillImageDuration));
            app->WriteProfileString(section, entry, duration);
            app->m_strStillImageDuration = duration;
        }
        if (LoadUntranslated(kNewMediaAudioEntryString, entry))
            app->WriteProfileInt(section, entry, m_bNewMediaWithAudio ? 1 : 0);
        // Only this bit follows the overlay choice; the others in the word stay as they are.
        // SetOverlayMethod is called once the bit is settled.
        if (m_nOverlay)
            app->m_wOverlayMode |= 0x10;
        else
            app->m_wOverlayMode &= static_cast<WORD>(~0x10);
        app->SetOverlayMethod();
    }
    // These stand outside the section block, so the running program takes them even when the
    // section name cannot be loaded.
    app->m_bClearLibraryOnNew = m_bClearLibraryOnNew;
    app->m_bSaveLibraryWithProduction = m_bSaveLibraryWithProduction;
}
