/*
 * Runs the time-warp dialog: the clip's data comes in through SetScene, OnInitDialog builds the
 * preview panel, sliders and compression list from it, and Start hands the chosen settings and
 * output path to the panel, which writes the file. The end-of-playback message closes the dialog
 * with IDOK if a run was on, and otherwise just pauses the preview. m_bRunning decides what the
 * Start/Stop button, closing and suspending do. A run that is cut short has its output deleted,
 * and the player must let go of the file before that. The slider settings are kept in the registry
 * between uses.
 */
#include "Win32/Sb/Panels/RetimerDlg.h"

#include <algorithm>
#include <cstring>

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/ClipSoundExtract.h"
#include "Win32/Sb/Panels/PanelMessages.h"
#include "Win32/Sb/Panels/RetimerControlPanel.h"
#include "Win32/Sb/Preview/KeepAwake.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/GraphEventMessage.h"

namespace {

// ES_CONTINUOUS keeps the request in force until the next call with that flag; OnDestroy passes
// the flag alone to end it.
constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
constexpr double kUnitsPerSecond = 10000000.0;
constexpr DWORD kSettingsButtons = 0x4FF; // rows 0 to 7 and 10: the marks wait for the timer
// No overwrite prompt is asked for here, since OnStartStop asks before it replaces a file.
constexpr DWORD kBrowseFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
constexpr int kLastFactorPosition = 30;
constexpr DWORD kLastInterpolation = 6;
constexpr float kNtscRate = 29.97f;
constexpr float kPalRate = 25.0f;

// The interpolation's name and description strings, by value 0, 3 and 6.
struct InterpolationTexts {
    int value;
    UINT name;
    UINT description;
};
constexpr InterpolationTexts kInterpolationTexts[] = {{0, 41463, 41466}, {3, 41464, 41467}, {6, 41465, 41468}};

// The compressions: item string, item data and description string.
struct CompressionRow {
    UINT item;
    int data;
    UINT description;
};
// Data values equal the row order, and OnInitDialog relies on it when it selects an entry by
// m_nCompression as an index. The row with data 2 is last, so leaving it out shifts no other
// entry.
constexpr CompressionRow kCompressions[] = {{35011, 0, 41470}, {35010, 1, 41469}, {35013, 2, 41471}};

// Puts the first character in the lowest byte, as FOURCC codes are stored: 'd', 'v', 's', 'd'
// gives 0x64737664.
constexpr DWORD FourCc(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}

// A FOURCC media subtype is a fixed GUID with the code in its first field.
GUID FourCcSubtype(DWORD code) { return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}; }

bool IsDvSubtype(const GUID& subtype)
{
    // The comparison is byte for byte, so the lower and upper case codes are tried separately.
    for (DWORD code : {FourCc('d', 'v', 's', 'd'), FourCc('D', 'V', 'S', 'D')}) {
        const GUID dv = FourCcSubtype(code);
        if (std::memcmp(&subtype, &dv, sizeof dv) == 0)
            return true;
    }
    return false;
}

CString LanguageString(UINT id) { return CSBDoc::LoadLanguageString(id); }

// ReverseFind gives -1 when nothing is found, so the larger result is the last separator of either
// kind, or -1 for a bare name.
int LastSeparator(const CString& path) { return std::max(path.ReverseFind('/'), path.ReverseFind('\\')); }

// The length of the path's root: "X:\" or "/"; 0 for a relative path.
int RootLength(const CString& path)
{
    if (path.GetLength() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        return 3;
    return path.GetLength() >= 1 && (path[0] == '/' || path[0] == '\\') ? 1 : 0;
}

bool EndsWithAvi(const CString& path) { return path.GetLength() >= 4 && path.Right(4).CompareNoCase(".avi") == 0; }

bool Exists(const CString& path) { return !path.IsEmpty() && ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

CString FileNameOf(const CString& path)
{
    CString name = path;
    StripToFileName(name);
    return name;
}

} // namespace

BEGIN_MESSAGE_MAP(CRetimerDlg, KLDialog)
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_HSCROLL()
    ON_BN_CLICKED(CRetimerDlg::kBrowse, OnBrowse)
    ON_BN_CLICKED(CRetimerDlg::kStartStop, OnStartStop)
    ON_CBN_SELCHANGE(CRetimerDlg::kCompression, UpdateCompressionText)
    ON_MESSAGE(kGraphEventMessage, OnGraphEvent)
    ON_MESSAGE(PlaybackMessage::kEnded, OnPlaybackEnd)
    ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
END_MESSAGE_MAP()

CRetimerDlg::CRetimerDlg(LPCSTR mediaFolder, CWnd* parent)
    : KLDialog(IDD, parent), m_strMediaFolder(mediaFolder ? mediaFolder : "")
{
    m_fFactor = FactorOfPosition(m_nFactorPosition);
    PersistSettings(false);
    // PersistSettings may have replaced the position with a stored one, so the factor is derived
    // again.
    m_fFactor = FactorOfPosition(m_nFactorPosition);
}

CRetimerDlg::~CRetimerDlg()
{
    // Destroyed here, while the object is still a CRetimerDlg, so that its own OnDestroy runs;
    // from the base destructor it no longer would.
    if (GetSafeHwnd())
        DestroyWindow();
    m_pPanel.reset();
}

// Maps the slider to a speed factor: tenths below 10, whole numbers above. Position 5 gives 0.5,
// 10 gives 1, 12 gives 2 and the last, 30, gives 20.
float CRetimerDlg::FactorOfPosition(int position)
{
    if (position == 10)
        return 1.0f;
    return position < 10 ? static_cast<float>(position) * 0.1f : static_cast<float>(position - 10);
}

// Must run before the dialog is shown, since OnInitDialog reads the path, times and format taken
// here. A null scene changes nothing.
void CRetimerDlg::SetScene(Scene* scene)
{
    if (!scene)
        return;
    m_pScene = scene;
    m_strMediaPath = scene->GetMediaPath();
    m_rtIn = scene->GetInPoint().GetReferenceTime();
    m_rtOut = scene->GetOutPoint().GetReferenceTime();
    m_dFrameRate = scene->GetFrameRate();
    // Length of a frame in 100-nanosecond units, cut to a whole number after adding 1: 25 frames
    // per second gives 400001. A scene without a rate counts as 15 per second, which also avoids
    // dividing by zero.
    m_rtFrame = static_cast<LONGLONG>(kUnitsPerSecond / (m_dFrameRate > 0 ? m_dFrameRate : 15.0) + 1.0);
    const CString folder =
        m_strMediaFolder.IsEmpty() ? CSBViewShell::Get().GetStandardFolder("MEDIA") : m_strMediaFolder;
    // Still carries the clip's own file name; MakeOutputName adds the suffix and the new extension
    // during OnInitDialog.
    m_strOutputPath = JoinPath(folder, FileNameOf(m_strMediaPath));
    GUID subtype{};
    // The subtype is compared only if the scene could supply one.
    m_bDvSubtype = scene->GetVideoFormatInfo(&subtype) && IsDvSubtype(subtype);
    m_bNtscSize = scene->GetMediaWidth() == 720 && scene->GetMediaHeight() == 480;
    m_bPalSize = scene->GetMediaWidth() == 720 && scene->GetMediaHeight() == 576;
}

void CRetimerDlg::EnableItem(int id, bool enable)
{
    if (CWnd* item = GetDlgItem(id))
        item->EnableWindow(enable ? TRUE : FALSE);
}

BOOL CRetimerDlg::OnInitDialog()
{
    CWaitCursor wait;
    CResourceSwitch language(kResourceLanguage);
    KLDialog::OnInitDialog();

    m_pPanel = std::make_unique<CRetimerControlPanel>(m_strMediaPath, m_rtIn, m_rtOut, m_rtFrame);
    m_pPanel->CreateInDialog(this, CRetimerControlPanel::kWindowId, kPanelPlace);
    JoinDialogTabOrder(*this, m_pPanel->GetWnd(), kPanelPlace);

    m_pFactorSlider = std::make_unique<KLSliderCtrl>();
    m_pFactorSlider->SetBackgroundBitmapId(kSliderBackground);
    if (m_pFactorSlider->CreateOnDialogItem(kFactor, this, 1, kLastFactorPosition, m_nFactorPosition, 0, kFactorTrack,
                                            0, 1))
        m_pFactorSlider->m_hValueLabel = ::GetDlgItem(m_hWnd, kFactorLabel);
    UpdateFactorText();
    m_pInterpolationSlider = std::make_unique<KLSliderCtrl>();
    m_pInterpolationSlider->SetBackgroundBitmapId(kSliderBackground);
    // The slider has positions 0 to 2 for the values 0, 3 and 6, hence the division here and the
    // multiplication by 3 in OnHScroll.
    m_pInterpolationSlider->CreateOnDialogItem(kInterpolation, this, 0, 2, m_nInterpolation / 3, 0, kInterpolationTrack,
                                               0, 0);

    AddClipNameToCaption(*this, m_strMediaPath);
    m_pPanel->TakeVideoWindow(this, kVideo);
    m_pPanel->OpenPreview();

    const bool offerDv = m_bDvSubtype || m_bNtscSize || m_bPalSize;
    for (const CompressionRow& row : kCompressions) {
        // The entry with data 2 is offered only for a DV clip or a frame of 720 by 480 or 720 by
        // 576.
        if (row.data == 2 && !offerDv)
            continue;
        const int index = static_cast<int>(
            SendDlgItemMessage(kCompression, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(static_cast<LPCSTR>(LanguageString(row.item)))));
        // The data goes to the index the list returned, so it stays with its string wherever that
        // was inserted.
        SendDlgItemMessage(kCompression, CB_SETITEMDATA, static_cast<WPARAM>(index), row.data);
    }
    m_nCompression = m_bDvSubtype ? 2 : 0;
    SendDlgItemMessage(kCompression, CB_SETCURSEL, static_cast<WPARAM>(m_nCompression), 0);

    // Selecting an entry by message sends no selection-change notification, so the description is
    // filled in by hand.
    UpdateCompressionText();
    UpdateInterpolationText();
    UpdateStartButton();
    MakeOutputName();
    SetDlgItemText(kOutput, m_strOutputPath);
    SafeSetThreadExecutionState(kAwake);
    return TRUE;
}

void CRetimerDlg::OnDestroy()
{
    SafeSetThreadExecutionState(ES_CONTINUOUS);
    // Releases the panel while the dialog's window still exists; handlers that run later find a
    // null pointer and skip it.
    m_pPanel.reset();
    KLDialog::OnDestroy();
}

void CRetimerDlg::UpdateFactorText()
{
    m_fFactor = FactorOfPosition(m_nFactorPosition);
    if (m_pFactorSlider)
        m_pFactorSlider->SetValueText(static_cast<double>(m_fFactor));
}

void CRetimerDlg::UpdateCompressionText()
{
    const LRESULT selected = SendDlgItemMessage(kCompression, CB_GETCURSEL, 0, 0);
    // With nothing selected the last compression is kept, and its description is shown.
    if (selected != CB_ERR)
        m_nCompression =
            static_cast<int>(SendDlgItemMessage(kCompression, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    for (const CompressionRow& row : kCompressions)
        if (row.data == m_nCompression)
            SetDlgItemText(kCompressionText, LanguageString(row.description));
}

void CRetimerDlg::UpdateInterpolationText()
{
    for (const InterpolationTexts& texts : kInterpolationTexts)
        if (texts.value == m_nInterpolation) {
            SetDlgItemText(kInterpolationName, LanguageString(texts.name));
            SetDlgItemText(kInterpolationText, LanguageString(texts.description));
            return;
        }
    // Reached by a value outside the table: a stored 4 passes the range check in PersistSettings
    // but matches no row.
    SetDlgItemText(kInterpolationName, "default");
    SetDlgItemText(kInterpolationText, "default");
}

void CRetimerDlg::UpdateStartButton()
{
    SetDlgItemText(kStartStop, LanguageString(m_bRunning ? kStopLabel : kStartLabel));
}

void CRetimerDlg::MakeOutputName()
{
    const CString suffix = LanguageString(kWarpedSuffix) + ".avi";
    // With the suffix "_w", "clip.mpg" would become "clip_w.avi". A name without an extension
    // stays as it is.
    const int dot = m_strOutputPath.ReverseFind('.');
    // Only a dot of the file name: a folder's dot is no extension.
    if (dot > 0 && dot > LastSeparator(m_strOutputPath))
        m_strOutputPath = m_strOutputPath.Left(dot) + suffix;
}

void CRetimerDlg::OnHScroll(UINT, UINT, CScrollBar* bar)
{
    // Both sliders report through the same message, so the sender's window handle tells them
    // apart; a scroll from elsewhere is ignored.
    const HWND from = bar ? bar->GetSafeHwnd() : nullptr;
    auto isFrom = [from](KLSliderCtrl* slider) {
        return slider && slider->GetSlider() && from && slider->GetSlider()->GetHwnd() == from;
    };
    if (isFrom(m_pFactorSlider.get())) {
        // Keeps the position within the range FactorOfPosition is meant for and PersistSettings
        // accepts.
        m_nFactorPosition = std::clamp(m_pFactorSlider->GetPos(), 1, kLastFactorPosition);
        UpdateFactorText();
    } else if (isFrom(m_pInterpolationSlider.get())) {
        m_nInterpolation = m_pInterpolationSlider->GetPos() * 3;
        UpdateInterpolationText();
    }
}

void CRetimerDlg::TakeOutputPath()
{
    CString path;
    GetDlgItemText(kOutput, path);
    // An emptied field falls back to the last path. Another extension is kept and extended:
    // "clip.mov" becomes "clip.mov.avi".
    if (path.IsEmpty())
        path = m_strOutputPath;
    if (!EndsWithAvi(path))
        path += ".avi";
    m_strOutputPath = path;
}

void CRetimerDlg::OnBrowse()
{
    TakeOutputPath();
    BrowseOutputFile();
}

BOOL CRetimerDlg::BrowseOutputFile()
{
    const CString filter = LanguageString(kAviFilter);
    const CString title = LanguageString(kBrowseTitle);
    CString chosen;
    {
        // The block limits the language switch to the file dialog's lifetime.
        CResourceSwitch language(kResourceLanguage);
        KLFileDialog dialog(FALSE, "avi", m_strOutputPath, kBrowseFlags, filter, this);
        // The dialog keeps only a pointer, so the title string has to outlive DoModal.
        dialog.m_ofn.lpstrTitle = title;
        if (dialog.DoModal() != IDOK)
            return FALSE;
        chosen = dialog.GetPathName();
    }
    if (chosen.IsEmpty())
        return FALSE;
    m_strOutputPath = chosen;
    SetDlgItemText(kOutput, m_strOutputPath);
    return TRUE;
}

BOOL CRetimerDlg::CheckOutputPath(const CString& path)
{
    // The clip is the source being read, so it is refused as output, also when a differently
    // written path leads to the same file.
    if (path.CompareNoCase(m_strMediaPath) == 0 || IsSameFile(path, m_strMediaPath))
        return FALSE;
    const int dot = path.ReverseFind('.');
    CString lower = path;
    lower.MakeLower();
    const int avi = lower.Find(".avi");
    // A one-letter name directly under the root is refused.
    const int shortest = RootLength(path) + 1;
    // For "C:\a.avi" the root is 3 long, so shortest is 4 and the dot at 4 is refused; "C:\ab.avi"
    // has it at 5 and passes. The last test refuses a path whose only dots are in folder names.
    if (path.IsEmpty() || dot <= shortest || avi <= shortest || dot < LastSeparator(path))
        return FALSE;
    CFile file;
    // Tries whether the file can be written by opening it exclusively. Without modeCreate its
    // contents are not cut, and the CFile destructor closes it.
    if (Exists(path))
        return file.Open(path, CFile::modeReadWrite | CFile::shareExclusive) ? TRUE : FALSE;
    if (!file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive))
        return FALSE;
    // The trial file is closed before it is deleted, because its exclusive handle would block the
    // deletion. Nothing is left behind if the run does not start.
    file.Close();
    ::DeleteFileA(path);
    return TRUE;
}

float CRetimerDlg::OutputFrameRate() const
{
    // Compression 2 takes its rate from the frame size: 720 by 480 gives 29.97 and 720 by 576
    // gives 25. Other sizes and compressions keep the scene's rate.
    if (m_nCompression == 2) {
        if (m_bNtscSize)
            return kNtscRate;
        if (m_bPalSize)
            return kPalRate;
    }
    return static_cast<float>(m_dFrameRate);
}

// Serves as both Start and Stop. The checks come before the state flips, so a refused start leaves
// the settings enabled and the button unchanged.
void CRetimerDlg::OnStartStop()
{
    if (!m_bRunning) {
        // Marks at the same time leave nothing to write: Start is refused
        // before any file is asked about or touched.
        if (m_pPanel && m_pPanel->GetPlayer() && m_pPanel->GetMarkOut() <= m_pPanel->GetMarkIn()) {
            ShowPanelMessage(kEmptyRange, FileNameOf(m_strMediaPath), MB_OK | MB_ICONINFORMATION);
            return;
        }
        TakeOutputPath();
        if (Exists(m_strOutputPath) &&
            ShowPanelMessage(kReplaceFile, FileNameOf(m_strOutputPath), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (!CheckOutputPath(m_strOutputPath)) {
            ShowPanelMessage(kCannotWrite, FileNameOf(m_strOutputPath), MB_OK | MB_ICONERROR);
            SetDlgItemText(kOutput, m_strOutputPath);
            if (CWnd* output = GetDlgItem(kOutput))
                output->SetFocus();
            return;
        }
    }
    m_bRunning = !m_bRunning;
    UpdateStartButton();
    EnableSettings(!m_bRunning);
    if (!m_pPanel)
        return;
    if (m_bRunning) {
        // Noted before the start, which may itself create the file: after a failure only a file
        // that was not there before is deleted.
        const bool existed = Exists(m_strOutputPath);
        const HRESULT started =
            m_pPanel->StartRetime(m_strOutputPath, m_nInterpolation, m_fFactor, OutputFrameRate(), m_nCompression);
        if (FAILED(started)) {
            // The player has told the user; nothing of this run stays.
            m_bRunning = false;
            UpdateStartButton();
            EnableSettings(true);
            // Needed after a failed start too, as StartRetime has already changed the slider's
            // range and cleared its marker.
            m_pPanel->StopRetime();
            if (!existed)
                ::DeleteFileA(m_strOutputPath);
        }
        return;
    }
    // Deletes the player first, so the graph has let go of the file when it is removed.
    m_pPanel->StopRetime();
    ::DeleteFileA(m_strOutputPath);
}

// Ends a run on closing, in the same order as Stop: the panel drops its player, then the partial
// file goes.
void CRetimerDlg::StopRun()
{
    m_bRunning = false;
    UpdateStartButton();
    EnableSettings(true);
    if (m_pPanel)
        m_pPanel->StopRetime();
    ::DeleteFileA(m_strOutputPath);
}

// Locks everything that could change the settings during a run. The Start/Stop button is not in
// the list, so the run can still be stopped.
void CRetimerDlg::EnableSettings(bool enable)
{
    for (KLSliderCtrl* slider : {m_pFactorSlider.get(), m_pInterpolationSlider.get()})
        if (slider)
            slider->Enable(enable);
    if (m_pPanel) {
        m_pPanel->EnableShuttle(enable);
        m_pPanel->EnableButtons(enable ? kSettingsButtons : 0, -1);
    }
    for (int id : {kCompression, kOutput, kBrowse, IDCANCEL})
        EnableItem(id, enable);
}

void CRetimerDlg::FinishRetime()
{
    // Cleared first, so that no later cancel or suspend takes the finished file for a partial one
    // and deletes it.
    m_bRunning = false;
    if (m_pPanel)
        m_pPanel->ReleasePlayer();
    // The only place that saves: settings are remembered after a completed retime, not after a
    // cancel.
    PersistSettings(true);
    EndDialog(IDOK);
}

LRESULT CRetimerDlg::OnPlaybackEnd(WPARAM, LPARAM)
{
    if (m_bRunning) {
        FinishRetime();
        return 0;
    }
    // Sent as a Pause command rather than straight to the player, so the panel's buttons change
    // with it.
    if (m_pPanel)
        m_pPanel->OnCommand(CRetimerControlPanel::kPause, 0, nullptr);
    return 0;
}

LRESULT CRetimerDlg::OnGraphEvent(WPARAM, LPARAM lParam) { return m_pPanel ? m_pPanel->OnGraphNotify(lParam) : 0; }

LRESULT CRetimerDlg::OnPowerBroadcast(WPARAM event, LPARAM)
{
    switch (event) {
    case PBT_APMQUERYSUSPEND:
    case PBT_APMSUSPEND:
        // Comes before the deletion below, because the player being dropped may still hold the
        // output file.
        if (m_pPanel)
            m_pPanel->Suspend();
        // A cut-off retime leaves a file without its index: it goes, as
        // after Stop.
        if (m_bRunning) {
            m_bRunning = false;
            UpdateStartButton();
            EnableSettings(true);
            ::DeleteFileA(m_strOutputPath);
        }
        break;
    case PBT_APMQUERYSUSPENDFAILED:
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMEAUTOMATIC:
        if (m_bRunning) {
            m_bRunning = false;
            UpdateStartButton();
            EnableSettings(true);
        }
        // Several resume messages can follow one suspend; the panel reopens its preview only if it
        // has no player.
        if (m_pPanel)
            m_pPanel->Resume();
        break;
    default:
        break;
    }
    // TRUE also grants the request when the system asks whether it may suspend.
    return TRUE;
}

// Left empty so that Enter does not close the dialog; IDOK is returned only by FinishRetime.
void CRetimerDlg::OnOK() {}

void CRetimerDlg::OnCancel()
{
    // Closing during a run stops it first: no partial file stays.
    if (m_bRunning)
        StopRun();
    KLDialog::OnCancel();
}

// Loads or saves the two slider settings. If the key cannot be opened, or a stored value is
// unusable, the members keep what they had.
void CRetimerDlg::PersistSettings(bool save)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                          &disposition) != ERROR_SUCCESS)
        return;
    if (save) {
        const DWORD values[] = {static_cast<DWORD>(m_nFactorPosition), static_cast<DWORD>(m_nInterpolation)};
        const LPCSTR names[] = {kFactorValue, kInterpolationValue};
        for (int i = 0; i < 2; ++i) {
            // Written as four bytes, lowest first: position 12 is stored as 0C 00 00 00. The
            // reader below puts them together in the same order.
            BYTE bytes[4];
            for (int b = 0; b < 4; ++b)
                bytes[b] = static_cast<BYTE>(values[i] >> (8 * b));
            ::RegSetValueExA(key, names[i], 0, REG_BINARY, bytes, sizeof bytes);
        }
    } else if (disposition == REG_OPENED_EXISTING_KEY) {
        auto read = [key](LPCSTR name, DWORD* value) {
            BYTE bytes[4] = {};
            DWORD size = sizeof bytes;
            DWORD type = 0;
            // Any size other than four bytes counts as no value, so a damaged entry is not half
            // read.
            if (::RegQueryValueExA(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS || size != sizeof bytes)
                return false;
            *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
            return true;
        };
        DWORD value = 0;
        // Compared as signed, so a stored value with the top bit set fails the lower limit instead
        // of passing as a large number.
        if (read(kFactorValue, &value) && static_cast<LONG>(value) >= 1 &&
            static_cast<LONG>(value) <= kLastFactorPosition)
            m_nFactorPosition = static_cast<int>(value);
        if (read(kInterpolationValue, &value) && value <= kLastInterpolation)
            m_nInterpolation = static_cast<int>(value);
    }
    ::RegCloseKey(key);
}

void CRetimerDlg::OnPaint()
{
    // The default handling paints and validates the window first; the video is redrawn afterwards
    // so that it is not painted over.
    Default();
    RedrawClipVideo(*this, kVideo);
}

BOOL CRetimerDlg::OnEraseBkgnd(CDC* pDC)
{
    const BOOL erased = KLDialog::OnEraseBkgnd(pDC);
    // Erasing fills the video's area too, so the picture is drawn again at once.
    RedrawClipVideo(*this, kVideo);
    return erased;
}
