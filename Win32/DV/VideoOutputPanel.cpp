/*
 * Sends the preview's current scene to one of three outputs: a full-screen player, a video board
 * (an MCI window or the same player) or DV tape. SetProductionItem classifies the scene by its
 * video subtype and fills the device list; choosing a device swaps the preview's transport panel,
 * and the start button launches that output. From then on the 100 ms timer, posted messages, keys
 * and captured clicks drive it, until StopOutput or OnStartStop gives back the controls, capture,
 * cursor and display mode. The flags for recording, busy, pending graph and panel transfer decide
 * which of these events may act.
 */
#include "Win32/DV/VideoOutputPanel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Outside/DirectDraw/DirectDraw.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Platform/Win/User/DisplayModes.h"
#include "Platform/Win/User/ModalLoop.h"
#include "Win32/CapLib/Core/CaptureBoardDlg.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/DV/DVControlPanel.h"
#include "Win32/DV/DVOutputDevice.h"
#include "Win32/DV/DVRecordTransport.h"
#include "Win32/DV/MCIOutputWnd.h"
#include "Win32/DV/VideoOutPlayer.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Sb/Views/EditingModes.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Utils/DvFrameSize.h"
#include "Win32/Utils/GfxTypes.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"
#include "Platform/Vfw/MciWnd.h"

namespace {

// Shared by the whole process. It is set while a full-screen output holds the display and owns one
// reference, which ReleaseDisplayModeObject gives up.
IDirectDraw* g_pDisplayModeObject = nullptr;
DEVMODEA g_savedDisplayMode{};

// Whether the capture board's object can be made.
BOOL BoardPresent()
{
    CCaptureBoardCom board;
    return board.IsReady();
}
void SystemPause(DWORD milliseconds) { Sleep(milliseconds); }

// The board check and the sleep go through these pointers, so a caller can put its own functions
// in their place; passing null to the setters restores the defaults.
BOOL (*g_boardReady)() = &BoardPresent;
void (*g_pause)(DWORD) = &SystemPause;

constexpr int kAttempts = 3;
// Five steps of 500 ms make a wait of 2.5 seconds between two recording attempts, with messages
// handled after each step.
constexpr int kWaitSteps = 5;
constexpr DWORD kWaitStep = 500;
constexpr DWORD kTimeLimitMargin = 500;
// The lengths of the two name prefixes compared in HasBoardOutputDevice; they must change together
// with those strings.
constexpr LONG kBoardNameLength = 9;
constexpr LONG kMiroNameLength = 4;

bool IsSubtype(const GUID& subtype, const GUID& wanted) { return IsEqualGUID(subtype, wanted) != 0; }

} // namespace

// --- the key forwarding edit -------------------------------------------------

BEGIN_MESSAGE_MAP(CKeyForwardEdit, CEdit)
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CKeyForwardEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // The parent sees the key before the edit does. The lParam is put together again as WM_KEYDOWN
    // carries it, with the repeat count in the low word and the flags in the high word.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_KEYDOWN, key, static_cast<LPARAM>((flags << 16) | (repeat & 0xFFFF)));
    CEdit::OnKeyDown(key, repeat, flags);
}

// --- the panel -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVideoOutputPanel, KLToolDialog)
    ON_WM_DESTROY()
    ON_COMMAND(CVideoOutputPanel::IDC_BOARD_SETTINGS, OnBoardSettings)
    ON_COMMAND(CVideoOutputPanel::IDC_START, OnStartCommand)
    ON_COMMAND(CVideoOutputPanel::IDC_START_ARMED, OnStartArmed)
    ON_COMMAND(CVideoOutputPanel::IDC_HOLD_AT_END, OnHoldAtEnd)
    ON_CBN_SELCHANGE(CVideoOutputPanel::IDC_DEVICE, OnDeviceSelected)
    ON_MESSAGE(kGraphEventMessage, OnGraphNotify)
    ON_MESSAGE(PlaybackMessage::kEnded, OnPlaybackEnded)
    ON_MESSAGE(DVPanelMessage::kTransmitDone, OnTransferEnded)
    ON_MESSAGE(DVPanelMessage::kTransportPossible, OnDeviceReady)
    ON_MESSAGE(DVPanelMessage::kDvnPlay, OnPreviewWanted)
    ON_MESSAGE(DVPanelMessage::kGraphPaused, OnGraphPaused)
    ON_MESSAGE(DVPanelMessage::kDeviceGone, OnDeviceGone)
    ON_MESSAGE(MCIWNDM_NOTIFYMODE, OnMciModeChanged)
    ON_MESSAGE(CVideoOutputPanel::kMciOutputEnded, OnMciOutputEnded)
    ON_MESSAGE(CVideoOutputPanel::kStandardWarning, OnStandardWarning)
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_WM_TIMER()
    ON_WM_DEVICECHANGE()
END_MESSAGE_MAP()

void CVideoOutputPanel::SetBoardReadyQuery(BOOL (*query)()) { g_boardReady = query ? query : &BoardPresent; }

void CVideoOutputPanel::SetPause(void (*pause)(DWORD)) { g_pause = pause ? pause : &SystemPause; }

IDirectDraw* CVideoOutputPanel::GetDisplayModeObject() { return g_pDisplayModeObject; }

const DEVMODEA& CVideoOutputPanel::GetSavedDisplayMode() { return g_savedDisplayMode; }

void CVideoOutputPanel::ReleaseDisplayModeObject()
{
    if (!g_pDisplayModeObject)
        return;
    // The object gives the display its own mode back as it goes.
    g_pDisplayModeObject->Release();
    g_pDisplayModeObject = nullptr;
}

CVideoOutputPanel::CVideoOutputPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts)
    : KLToolDialog(largeFonts ? kLargeFontTemplate : kTemplate, owner, kModeCommand, kMode), m_pPreview(preview)
{
    CResourceSwitch language(kResourceLanguage);
    if (Create(largeFonts ? kLargeFontTemplate : kTemplate, owner))
        ShowWindow(SW_SHOW);
}

CVideoOutputPanel::~CVideoOutputPanel()
{
    // The window goes first, while the members that OnDestroy and late messages use are still
    // there.
    if (GetSafeHwnd())
        DestroyWindow();
    delete m_pKeyEdit;
    m_pKeyEdit = nullptr;
    // The preview was handed m_pFrameImage by pointer, so its picture is cleared before the image
    // is deleted.
    ClearPicture();
    SetStatus(" ");
    delete m_pFrameImage;
    m_pFrameImage = nullptr;
    delete m_pOutputPlayer;
    m_pOutputPlayer = nullptr;
    delete m_pMciOutput;
    m_pMciOutput = nullptr;
    // A full-screen output the mode's closing cut short leaves no display mode
    // behind.
    ReleaseDisplayModeObject();
    delete m_pDVOutput;
    m_pDVOutput = nullptr;
}

CString CVideoOutputPanel::Text(UINT id) const
{
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.LoadString(id);
    return text;
}

Scene* CVideoOutputPanel::CurrentItem() const
{
    // Null without a preview, and also when the current item is not a Scene, so callers need just
    // one check.
    return m_pPreview ? dynamic_cast<Scene*>(m_pPreview->GetCurrentItem()) : nullptr;
}

void CVideoOutputPanel::SetStatus(LPCSTR text)
{
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->SetStatusText(text);
}

void CVideoOutputPanel::ShowFrame()
{
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->ShowImage(m_pFrameImage, TRUE);
}

void CVideoOutputPanel::ClearPicture()
{
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->ShowImage(nullptr, TRUE);
}

void CVideoOutputPanel::StartTimer(UINT_PTR id, UINT milliseconds)
{
    SetTimer(id, milliseconds, nullptr);
    // Only the progress timer has a flag; the status timer is started and stopped without one.
    if (id == kProgressTimer)
        m_bProgressTimer = TRUE;
}

void CVideoOutputPanel::StopTimer(UINT_PTR id)
{
    KillTimer(id);
    if (id == kProgressTimer)
        m_bProgressTimer = FALSE;
}

BOOL CVideoOutputPanel::OnInitDialog()
{
    KLToolDialog::OnInitDialog();
    ShowDlgItem(IDC_BOARD_SETTINGS, SW_HIDE);
    EnableDlgItem(IDC_BOARD_SETTINGS, FALSE);
    SendDlgItemMessage(IDC_DEVICE, CB_RESETCONTENT, 0, 0);
    // The edit is wrapped only if the template contains it, which is why m_pKeyEdit is tested
    // before each SetFocus.
    if (GetDlgItem(IDC_KEY_EDIT)) {
        m_pKeyEdit = new CKeyForwardEdit;
        m_pKeyEdit->SubclassDlgItem(IDC_KEY_EDIT, this);
    }
    SetDlgItemText(IDC_DESCRIPTION, Text(kPlayDescription));
    return TRUE;
}

DWORD CVideoOutputPanel::GetOutputFlags() const
{
    // Both options together give 3; the full-screen start adds 4 to make 7, and the board start
    // adds 16 to make 19.
    return (m_bStartArmed ? video_output::kStartArmed : 0u) | (m_bHoldAtEnd ? video_output::kHoldAtEnd : 0u);
}

BOOL CVideoOutputPanel::EnsureDVOutputDevice()
{
    // Made for the first DV scene and then kept until the destructor, so a non-null m_pDVOutput
    // does not mean that a device is present or that tape is selected.
    if (!m_pDVOutput)
        m_pDVOutput = new CDVOutputDevice;
    return m_pDVOutput->HasDevice();
}

void CVideoOutputPanel::SetFrameImage(BITMAPINFOHEADER* dib)
{
    // The old picture leaves the preview before its image is deleted. The new one is not displayed
    // here; the caller follows with ShowFrame.
    ClearPicture();
    delete m_pFrameImage;
    m_pFrameImage = dib ? new CIplImage(dib, true) : nullptr;
}

void CVideoOutputPanel::SetProductionItem(Scene* item)
{
    CWaitCursor wait;
    m_nProductionKind = kPlainItem;
    SetStatus(Text(kLoadingText));
    // The frame has to be grabbed before StopAndClear below takes the picture out of the preview;
    // ShowFrame then puts the still in its place.
    SetFrameImage(m_pPreview && m_pPreview->GetSafeHwnd() ? m_pPreview->GrabCurrentFrame(FALSE) : nullptr);
    GUID subtype = GUID_NULL;
    if (item && item->GetVideoFormatInfo(&subtype)) {
        if (IsSubtype(subtype, MEDIASUBTYPE_MJPG) || IsSubtype(subtype, MEDIASUBTYPE_dmb1)) {
            // Decides whether the board entry is offered further down, just as kDvItem decides on
            // the tape entry. A DV scene without a DV device stays a plain item and gets full
            // screen alone.
            m_nProductionKind = kAnalogItem;
        } else if ((IsSubtype(subtype, MEDIASUBTYPE_dvsd) || IsSubtype(subtype, MEDIASUBTYPE_DVSD)) &&
                   EnsureDVOutputDevice()) {
            m_nProductionKind = kDvItem;
            m_bProductionNtsc = IsNtscDvHeight(item->GetMediaHeight());
            // The device is taken to work in the scene's video system until it reports its own
            // through OnDeviceReady; otherwise the start button would be off from the beginning.
            m_bDeviceNtsc = m_bProductionNtsc;
        }
    }
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->StopAndClear();
    ShowFrame();
    SetStatus(" ");

    if (!GetSafeHwnd())
        return;
    auto add = [this](UINT text, int device) {
        // The output is stored as item data at the index the list returns, so the selection is
        // later read by its data and not by its position. A negative index means the string was
        // not added.
        const LRESULT index = SendDlgItemMessage(IDC_DEVICE, CB_ADDSTRING, 0,
                                                 reinterpret_cast<LPARAM>(static_cast<LPCSTR>(Text(text))));
        if (index >= 0)
            SendDlgItemMessage(IDC_DEVICE, CB_SETITEMDATA, static_cast<WPARAM>(index), device);
    };
    SendDlgItemMessage(IDC_DEVICE, CB_RESETCONTENT, 0, 0);
    add(kFullScreenEntry, kFullScreenOutput);
    if (m_nProductionKind == kAnalogItem) {
        add(kBoardEntry, kBoardOutput);
        m_bBoardReady = g_boardReady();
    } else if (m_nProductionKind == kDvItem) {
        add(kTapeEntry, kTapeOutput);
    }
    // Setting the selection from code sends no CBN_SELCHANGE, so the change handler is called by
    // hand.
    SendDlgItemMessage(IDC_DEVICE, CB_SETCURSEL, 0, 0);
    OnOutputDeviceChanged();
}

void CVideoOutputPanel::ResetOutputDevice(Scene*, int)
{
    // Index 0 is the full-screen entry, the default; when it is already selected there is nothing
    // to reset.
    if (!GetSafeHwnd() || SendDlgItemMessage(IDC_DEVICE, CB_GETCURSEL, 0, 0) == 0)
        return;
    SendDlgItemMessage(IDC_DEVICE, CB_SETCURSEL, 0, 0);
    OnOutputDeviceChanged();
}

void CVideoOutputPanel::OnDeviceSelected() { OnOutputDeviceChanged(); }

// Brings the transport panel, the DV graph and the controls into line with the selected entry.
// Tape puts a recording transport in the preview and may have to wait for its graph; the other
// outputs drop the DV graph and show the scene's still picture again.
void CVideoOutputPanel::OnOutputDeviceChanged()
{
    CWaitCursor wait;
    const LRESULT selected = SendDlgItemMessage(IDC_DEVICE, CB_GETCURSEL, 0, 0);
    if (selected < 0)
        return;
    const int device =
        static_cast<int>(SendDlgItemMessage(IDC_DEVICE, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    // Choosing the same device again would rebuild the DV graph and the transport panel for
    // nothing. It also means that a new scene with an unchanged device leaves both as they are.
    if (device == m_nOutputDevice)
        return;
    m_nOutputDevice = device;
    SetDlgItemText(IDC_DESCRIPTION, Text(device == kTapeOutput ? kTapeDescription : kPlayDescription));
    UpdateBoardButton();
    if (device == kTapeOutput) {
        EnableControls(FALSE);
        if (m_pDVOutput && m_pDVOutput->IsDVDevice()) {
            // Only the TI and MS DV stacks build a capture graph whose pause
            // (0x61A) ends the wait; the 1394 stack's panel decides by 0x60D.
            m_bDVGraphPending = TRUE;
            const INT kind = m_pDVOutput->GetDeviceType() == CDVOutputDevice::kTiDriver ? 4 : 5;
            // The panel kind is read back after the selection, so the DV device is attached only
            // when the requested transport is really in place.
            if (m_pPreview && m_pPreview->SelectControlPanel(kind, this) && m_pPreview->GetPanelKind() == kind) {
                auto* transport = dynamic_cast<CDVRecordTransport*>(m_pPreview->GetTransportPanel());
                const CRect rect = m_pPreview->GetVideoRect();
                if (SUCCEEDED(m_pDVOutput->Attach(m_pPreview->GetVideoPlayerHwnd(), &rect, transport, m_hWnd,
                                                  kGraphEventMessage)))
                    ClearPicture();
            }
        } else {
            // Without a TI or MS DV device the transport panel does the transfer itself, so there
            // is no graph to wait for and m_bDVGraphPending is not set.
            if (m_pPreview)
                m_pPreview->SelectControlPanel(2, this);
            if (m_pDVOutput)
                m_pDVOutput->ReleaseCaptureManager();
            ClearPicture();
        }
    } else {
        m_bDVGraphPending = FALSE;
        // The capture manager was attached with the transport panel that SelectControlPanel is
        // about to replace, so it is released first.
        if (m_pDVOutput)
            m_pDVOutput->ReleaseCaptureManager();
        if (m_pPreview && m_pPreview->GetSafeHwnd()) {
            m_pPreview->SelectControlPanel(0, nullptr);
            if (QKLCtrlPanel* panel = m_pPreview->GetTransportPanel()) {
                panel->EnableButtons(0, -1);
                panel->SetShuttlePosition(0.0);
                panel->EnableShuttle(false);
            }
        }
        ShowFrame();
    }
    // Turns the controls on at once for full screen, board and the 1394 stack. With a graph
    // pending they stay off, and a later readiness message brings them back.
    EnableControls(!m_bDVGraphPending);
}

// Switches the controls as a group. The close button is turned on here but never off, so an output
// that must not be closed disables it itself, as StartTapeRecording does.
void CVideoOutputPanel::EnableControls(BOOL on)
{
    if (!GetSafeHwnd())
        return;
    if (on) {
        UpdateBoardButton();
        EnableDlgItem(ToolCommand::kClose, TRUE);
    } else {
        EnableDlgItem(IDC_BOARD_SETTINGS, FALSE);
    }
    EnableDlgItem(IDC_DEVICE, on);
    // Start needs agreement between the scene's and the device's video systems, so turning the
    // controls on does not always turn this button on.
    EnableDlgItem(IDC_START, on && m_bProductionNtsc == m_bDeviceNtsc);
    // The armed and hold options have no part in a tape recording, so they stay off while tape is
    // selected.
    const BOOL options = on && !(on == TRUE && m_nOutputDevice == kTapeOutput);
    EnableDlgItem(IDC_START_ARMED, options);
    EnableDlgItem(IDC_HOLD_AT_END, options);
}

void CVideoOutputPanel::UpdateBoardButton()
{
    // The readiness was asked for when the scene was set and is not asked again here.
    const BOOL show = m_nOutputDevice == kBoardOutput && m_bBoardReady;
    ShowDlgItem(IDC_BOARD_SETTINGS, show ? SW_SHOW : SW_HIDE);
    EnableDlgItem(IDC_BOARD_SETTINGS, show);
}

void CVideoOutputPanel::OnBoardSettings()
{
    CResourceSwitch language(kResourceLanguage);
    CCaptureBoardDlg dialog(this);
    dialog.DoModal();
}

void CVideoOutputPanel::OnStartCommand() { OnStartStop(); }

void CVideoOutputPanel::OnStartArmed() { m_bStartArmed = IsDlgButtonChecked(IDC_START_ARMED) == BST_CHECKED; }

void CVideoOutputPanel::OnHoldAtEnd() { m_bHoldAtEnd = IsDlgButtonChecked(IDC_HOLD_AT_END) == BST_CHECKED; }

// One button starts and stops a tape recording; for the other outputs it only starts, and their
// end comes through StopOutput.
void CVideoOutputPanel::OnStartStop()
{
    if (m_bRecording && m_nOutputDevice == kTapeOutput) {
        // Cleared before StopRecording, because OnPreviewWanted ignores requests while the flag is
        // set and the preview that follows the stop would be lost.
        m_bRecording = FALSE;
        ReleaseCapture();
        if (m_pDVOutput)
            m_pDVOutput->StopRecording();
        StopTimer(kProgressTimer);
        EnableControls(TRUE);
        // EnableControls may leave this button off when the video systems differ. It is turned on
        // here regardless, and StartTapeRecording checks the systems again before it records.
        EnableDlgItem(IDC_START, TRUE);
        SetStatus(" ");
        return;
    }
    switch (m_nOutputDevice) {
    case kFullScreenOutput:
        StartFullScreenOutput();
        break;
    case kBoardOutput:
        StartBoardOutput();
        break;
    case kTapeOutput:
        StartTapeRecording();
        break;
    default:
        break;
    }
}

void CVideoOutputPanel::StartFullScreenOutput()
{
    const DWORD flags = video_output::kFullScreen | GetOutputFlags();
    HCURSOR previous = SetCursor(nullptr);
    // The cursor is saved once per output. A second start before StopOutput would get back the
    // null cursor set by the first and lose the real one.
    if (!m_bCursorSaved) {
        m_hSavedCursor = previous;
        m_bCursorSaved = TRUE;
    }
    StartPlayerOutput(flags);
}

void CVideoOutputPanel::StartBoardOutput()
{
    const DWORD flags = video_output::kAviSourceFirst | GetOutputFlags();
    // With a matching capture device the file plays through MCI, otherwise through the DirectShow
    // player. The same flags go to either.
    if (HasBoardOutputDevice())
        StartMciOutput(flags);
    else
        StartPlayerOutput(flags);
    // The key edit passes each key to the panel, so with the focus there space and the stopping
    // keys reach OnKeyDown.
    if (m_pKeyEdit)
        m_pKeyEdit->SetFocus();
}

void CVideoOutputPanel::StartMciOutput(DWORD flags)
{
    Scene* item = CurrentItem();
    if (!item || !m_pPreview || !m_pPreview->GetVideoPlayer())
        return;
    delete m_pMciOutput;
    const CRect* area = m_pPreview->GetVideoAreaRect();
    // Without an area rectangle the window gets an empty one.
    const RECT rect = area ? static_cast<RECT>(*area) : RECT{};
    m_pMciOutput = new CMCIOutputWnd(m_pPreview->GetVideoPlayer(), rect);
    ClearPicture();
    // Negative points are raised to 0 before the cast; -40 ms would otherwise become 4294967256.
    const DWORD in = static_cast<DWORD>(std::max<LONGLONG>(item->GetInPoint().GetMilliseconds(), 0));
    const DWORD out = static_cast<DWORD>(std::max<LONGLONG>(item->GetOutPoint().GetMilliseconds(), 0));
    // A file that does not open goes through StopOutput, which deletes the window and shows the
    // still picture again.
    if (!m_pMciOutput->Open(item->GetMediaPath(), flags, in, out)) {
        StopOutput();
        return;
    }
    EnableControls(FALSE);
    // With the capture held, clicks on the output arrive at this panel, where the left button
    // toggles and the right one stops.
    SetCapture();
}

BOOL CVideoOutputPanel::HasBoardOutputDevice()
{
    QORCapDevices devices;
    if (FAILED(devices.Enumerate(CLSID_VideoInputDeviceCategory)))
        return FALSE;
    // Starts at 0, so a count that cannot be read means no device.
    int count = 0;
    devices.GetCount(&count);
    for (int index = 0; index < count; ++index) {
        QORCapDevice* device = nullptr;
        if (FAILED(devices.GetDevice(index, &device)) || !device)
            continue;
        const CString name = com::WideToUtf8(device->m_szName).c_str();
        // Only the beginning of the name is compared, without regard to case, so a model number or
        // suffix after it does not matter.
        if (name.Left(kBoardNameLength).CompareNoCase("Studio DC") == 0 ||
            name.Left(kMiroNameLength).CompareNoCase("Miro") == 0)
            return TRUE;
    }
    return FALSE;
}

void CVideoOutputPanel::StartPlayerOutput(DWORD flags)
{
    // An idle player left by a start that failed goes before the new one.
    delete m_pOutputPlayer;
    m_pOutputPlayer = new CVideoOutPlayer;
    ClearPicture();
    m_bFullScreen = (flags & video_output::kFullScreen) != 0;
    if (m_bFullScreen) {
        // The present mode is recorded before SetDisplayMode changes it, since StopOutput goes
        // back to these values. EnumDisplaySettings needs dmSize filled in beforehand.
        std::memset(&g_savedDisplayMode, 0, sizeof g_savedDisplayMode);
        g_savedDisplayMode.dmSize = sizeof(DEVMODEA);
        EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &g_savedDisplayMode);
        ReleaseDisplayModeObject();
        if (FAILED(DirectDrawCreate(nullptr, &g_pDisplayModeObject, nullptr)) || !g_pDisplayModeObject)
            return;
        g_pDisplayModeObject->SetCooperativeLevel(::GetDesktopWindow(), DDSCL_NORMAL);
        g_pDisplayModeObject->SetDisplayMode(kOutputWidth, kOutputHeight, kOutputBits);
    }
    m_pOutputPlayer->Start(m_pPreview, this, flags);
    // Plain full screen (flags of exactly 4) runs without progress reports. Any option, such as
    // armed for 5, and every board output start the timer.
    if (flags != video_output::kFullScreen) {
        m_strProgressCaption = Text(kPlayingCaption);
        // As the last percentage starts at 0, the first figure shown is 1%.
        m_nLastPercent = 0;
        StartTimer(kProgressTimer, 100);
    }
    EnableControls(FALSE);
    SetCapture();
}

// Waits in short steps and dispatches messages in between, so the window stays alive between
// attempts. FALSE tells the caller to give up; TRUE means the whole wait has passed.
BOOL CVideoOutputPanel::WaitBetweenAttempts()
{
    for (int step = 0; step < kWaitSteps; ++step) {
        g_pause(kWaitStep);
        // The program asked to end gives up the attempts, as the close
        // button does.
        if (win::ModalLoop::Ending())
            return FALSE;
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The program is ending: the quit stays for its loop.
                PostQuitMessage(static_cast<int>(message.wParam));
                return FALSE;
            }
            if (message.wParam == ToolCommand::kClose)
                return FALSE;
            DispatchMessage(&message);
        }
    }
    return TRUE;
}

// Records the scene's in-to-out range onto tape in one of two ways: the transport panel sends the
// file and reports its end by message, or the DV device records it while the progress timer
// watches. The second way makes up to three attempts.
void CVideoOutputPanel::StartTapeRecording()
{
    // A movie of the other video system never reaches the device, whose
    // deck would take none of its frames.
    if (m_bProductionNtsc != m_bDeviceNtsc) {
        WarnStandardMismatch();
        return;
    }
    CWaitCursor wait;
    Scene* item = CurrentItem();
    if (!m_pDVOutput || !m_pDVOutput->IsDVDevice()) {
        EnableControls(FALSE);
        QKLCtrlPanel* transport = m_pPreview ? m_pPreview->GetTransportPanel() : nullptr;
        // An empty path stands in for a missing scene; the check below stops before it is used.
        const CGfxString path(item ? item->GetMediaPath() : "");
        // A transport that cannot record onto tape gives the controls back.
        if (!item || !transport || !transport->TransmitFileToTape(1, path)) {
            EnableControls(TRUE);
            return;
        }
        // The transport panel records until its 0x60E; the keys come to the
        // panel meanwhile, so that Escape can end the recording.
        m_bPanelTransfer = TRUE;
        if (m_pKeyEdit)
            m_pKeyEdit->SetFocus();
        return;
    }
    if (!item)
        return;
    const double in = item->GetInPoint().GetSeconds();
    const double out = item->GetOutPoint().GetSeconds();
    const LONGLONG duration = item->GetDuration().GetMilliseconds();
    EnableDlgItem(IDC_START, FALSE);
    HRESULT hr = E_FAIL;
    // Messages are dispatched between attempts, and a readiness message among them would turn the
    // controls back on; this flag makes OnDeviceReady keep them off.
    m_bBusy = TRUE;
    // kReported ends the attempts at once and also keeps the message box below from appearing.
    for (int attempt = 1; attempt <= kAttempts && FAILED(hr) && hr != kReported; ++attempt) {
        // The time limit is the scene's length plus 500 ms, so 60 seconds gives 60500; a negative
        // length counts as 0.
        hr = m_pDVOutput->StartRecording(item->GetMediaPath(), in, out,
                                         static_cast<DWORD>(duration > 0 ? duration : 0) + kTimeLimitMargin,
                                         nullptr);
        if (SUCCEEDED(hr) || hr == kReported)
            break;
        CString status;
        status.Format("%s #%d", static_cast<LPCSTR>(Text(kRetryText)), attempt);
        SetStatus(status);
        if (!WaitBetweenAttempts())
            break;
        // A message dispatched during the wait may have destroyed the window, so no control may be
        // touched after that.
        if (!GetSafeHwnd())
            return;
    }
    m_bBusy = FALSE;
    // Every way out of the loop without success comes here, and the start button was turned off
    // before the first attempt.
    if (FAILED(hr)) {
        EnableDlgItem(IDC_START, TRUE);
        if (hr != kReported)
            AfxMessageBox(Text(hr == kStandardMismatch ? kDeviceIsPal : kRecordingFailed));
        SetStatus("");
        return;
    }
    EnableControls(FALSE);
    // Nothing in this panel is told directly that the recording has finished; the timer finds out
    // by asking the device every 100 ms.
    StartTimer(kProgressTimer, 100);
    m_bRecording = TRUE;
    SetCapture();
    EnableDlgItem(IDC_START, FALSE);
    // EnableControls(FALSE) leaves the close button alone, so it is disabled separately for as
    // long as the tape records.
    EnableDlgItem(ToolCommand::kClose, FALSE);
    if (m_pKeyEdit)
        m_pKeyEdit->SetFocus();
    SetStatus(" ");
}

void CVideoOutputPanel::OnTimer(UINT_PTR id)
{
    if (id == kProgressTimer)
        OnProgressTimer();
    if (id == kClearStatusTimer) {
        SetStatus(" ");
        // A Windows timer repeats until it is killed; this one is meant to clear the status once.
        StopTimer(kClearStatusTimer);
    }
    Default();
}

void CVideoOutputPanel::OnProgressTimer()
{
    // A player comes before a tape recording here, so while one exists the device is not asked for
    // its progress.
    if (m_pOutputPlayer) {
        if (m_pOutputPlayer->GetState() == video_output::kPlaying) {
            const UINT percent = m_pOutputPlayer->GetProgressPercent();
            // The timer fires ten times a second, but the status is rewritten only when the whole
            // percentage changes.
            if (percent != m_nLastPercent) {
                m_nLastPercent = percent;
                CString status;
                status.Format("%s%d%%", static_cast<LPCSTR>(m_strProgressCaption), percent);
                SetStatus(status);
            }
            return;
        }
        // An armed output waits for its start key as long as the user
        // takes, and its progress follows once it plays.
        if (m_pOutputPlayer->GetState() == video_output::kArmed)
            return;
        // Reached when the output is held or stopped: there is no more progress to show, so the
        // timer goes and the saved cursor returns.
        SetStatus(" ");
        StopTimer(kProgressTimer);
        if (m_bCursorSaved)
            SetCursor(m_hSavedCursor);
        return;
    }
    if (!m_bRecording || !m_pDVOutput)
        return;
    if (m_pDVOutput->IsRecordingRunning()) {
        double progress = 0;
        m_pDVOutput->GetProgress(&progress);
        CString status;
        status.Format("%s%0.2f%%", static_cast<LPCSTR>(Text(kRecordingProgress)), progress);
        SetStatus(status);
        return;
    }
    // The device has stopped by itself, at the end of the scene or at the time limit, so the panel
    // catches up.
    EndTapeRecording();
}

void CVideoOutputPanel::EndTapeRecording()
{
    // Must be called while m_bRecording is still set and tape is selected, because only then does
    // OnStartStop take its stopping branch; otherwise it would start another output.
    OnStartStop();
    m_bRecording = FALSE;
    ReleaseCapture();
    StopTimer(kProgressTimer);
    // Comes after the unconditional TRUE in OnStartStop, so a DV graph that is still pending has
    // the last word.
    EnableControls(!m_bDVGraphPending);
    SetStatus(" ");
}

// The common end of player and MCI outputs: deletes the output object and gives back the display
// mode, controls, picture, capture and cursor.
void CVideoOutputPanel::StopOutput()
{
    // Only a player that hid the mouse cursor shows it again: a start that
    // failed before playing, or the board's MCI window, never hid it, and
    // showing it anyway would leave it shown through every later output.
    BOOL cursorHidden = FALSE;
    if (m_pOutputPlayer) {
        // An armed, held or playing player is left alone, so callers stop it first. This is also
        // what keeps the last picture up when playback ends in the held state.
        if (m_pOutputPlayer->GetState() != video_output::kStopped)
            return;
        // Read now, because the player is deleted before the cursor is shown again.
        cursorHidden = m_pOutputPlayer->HasHiddenCursor();
        StartTimer(kClearStatusTimer, 3000);
        delete m_pOutputPlayer;
        m_pOutputPlayer = nullptr;
        if (m_bFullScreen && g_pDisplayModeObject) {
            // The recorded size and depth are set again after the player and its window have gone
            // and before the object is released.
            g_pDisplayModeObject->SetDisplayMode(g_savedDisplayMode.dmPelsWidth, g_savedDisplayMode.dmPelsHeight,
                                                 g_savedDisplayMode.dmBitsPerPel);
            ReleaseDisplayModeObject();
        }
    } else if (m_pMciOutput) {
        m_pMciOutput->Close();
        delete m_pMciOutput;
        m_pMciOutput = nullptr;
    }
    StopTimer(kProgressTimer);
    EnableControls(!m_bDVGraphPending);
    ShowFrame();
    SetStatus(" ");
    // With the focus on the start button, Enter starts the output again through OnOK.
    if (CWnd* start = GetDlgItem(IDC_START))
        start->SetFocus();
    ReleaseCapture();
    if (m_bCursorSaved) {
        SetCursor(m_hSavedCursor);
        m_hSavedCursor = nullptr;
        m_bCursorSaved = FALSE;
    }
    if (cursorHidden)
        ShowCursor(TRUE);
    m_bFullScreen = FALSE;
}

void CVideoOutputPanel::StopRunningOutput()
{
    if (m_pOutputPlayer) {
        // StopOutput returns early for a player that is not stopped, so it is stopped here first.
        // The MCI window needs no such step, as StopOutput closes it.
        m_pOutputPlayer->Stop();
        StopOutput();
    } else if (m_pMciOutput) {
        StopOutput();
    }
}

void CVideoOutputPanel::ToggleOutput()
{
    if (m_pOutputPlayer) {
        m_pOutputPlayer->TogglePause();
        // A toggle in the held state stops the player, and the end handler then cleans up. That
        // call deletes the player, so the pointer must not be used after it.
        if (m_pOutputPlayer->GetState() == video_output::kStopped)
            OnPlaybackEnded(0, 0);
    } else if (m_pMciOutput) {
        m_pMciOutput->TogglePause();
        if (m_pMciOutput->GetState() == video_output::kStopped)
            OnPlaybackEnded(0, 0);
    }
}

void CVideoOutputPanel::OnOK()
{
    // Enter stops a running player first. Otherwise it works the start button if that has the
    // focus, and in all other cases asks for the panel to close.
    if (m_pOutputPlayer) {
        StopRunningOutput();
        return;
    }
    CWnd* start = GetDlgItem(IDC_START);
    if (start && ::GetFocus() == start->GetSafeHwnd())
        OnStartStop();
    else
        SendMessage(WM_COMMAND, ToolCommand::kClose);
}

// Escape ends whatever is running, tried in the order of DV recording, panel transfer and player
// or MCI output; it closes the panel only when none of them is active.
void CVideoOutputPanel::OnCancel()
{
    if (m_bRecording && m_nOutputDevice == kTapeOutput) {
        OnStartStop();
        return;
    }
    if (m_bPanelTransfer) {
        // The 1394 transport panel's own stop: the transfer ends and its
        // 0x60E gives the controls back.
        auto* transport = m_pPreview ? dynamic_cast<DVControlPanel*>(m_pPreview->GetTransportPanel()) : nullptr;
        if (transport)
            transport->Command(DVControlPanel::kStop);
        else
            m_bPanelTransfer = FALSE;
        return;
    }
    if (m_pOutputPlayer || m_pMciOutput) {
        StopRunningOutput();
        return;
    }
    KLToolDialog::OnCancel();
}

BOOL CVideoOutputPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // No close while the tape records: only Escape, the time limit or the
    // device going away end it.
    if (LOWORD(wParam) == ToolCommand::kClose && m_bRecording)
        return TRUE;
    return KLToolDialog::OnCommand(wParam, lParam);
}

void CVideoOutputPanel::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // Space toggles the output and any other key stops it. With neither a player nor an MCI window
    // both calls do nothing.
    if (key == VK_SPACE)
        ToggleOutput();
    else
        StopRunningOutput();
    if ((m_bRecording && m_nOutputDevice == kTapeOutput) || m_bPanelTransfer) {
        if (key == VK_ESCAPE)
            OnCancel();
        // During a tape recording or panel transfer only Escape has an effect; other keys do not
        // reach the base class.
        return;
    }
    KLToolDialog::OnKeyDown(key, repeat, flags);
}

void CVideoOutputPanel::OnLButtonDown(UINT flags, CPoint point)
{
    // A click must not disturb a tape recording, although the panel holds the mouse capture during
    // it.
    if (m_bRecording && m_nOutputDevice == kTapeOutput)
        return;
    ToggleOutput();
    KLToolDialog::OnLButtonDown(flags, point);
}

void CVideoOutputPanel::OnRButtonDown(UINT flags, CPoint point)
{
    if (m_bRecording && m_nOutputDevice == kTapeOutput)
        return;
    StopRunningOutput();
    KLToolDialog::OnRButtonDown(flags, point);
}

LRESULT CVideoOutputPanel::OnGraphNotify(WPARAM, LPARAM lParam)
{
    // The player's graph and the DV graph use the same message number. The player is served first,
    // and only the DV device is given the lParam.
    if (m_pOutputPlayer)
        m_pOutputPlayer->OnGraphEvent();
    else if (m_pDVOutput)
        m_pDVOutput->OnGraphEvent(lParam);
    return 0;
}

LRESULT CVideoOutputPanel::OnPlaybackEnded(WPARAM, LPARAM)
{
    if (m_pOutputPlayer) {
        // With the hold option a playing output becomes held, and StopOutput then returns without
        // doing anything, so the last picture stays until a toggle or stop.
        m_pOutputPlayer->OnPlaybackEnd();
        StopOutput();
    } else if (m_pMciOutput) {
        StopOutput();
    }
    return 0;
}

LRESULT CVideoOutputPanel::OnMciModeChanged(WPARAM, LPARAM lParam)
{
    // The MCI window is in the middle of its own notification: it goes once
    // that has returned.
    if (m_pMciOutput && m_pMciOutput->OnModeChange(static_cast<DWORD>(lParam)) == 0)
        PostMessage(kMciOutputEnded, 0, 0);
    return 0;
}

LRESULT CVideoOutputPanel::OnMciOutputEnded(WPARAM, LPARAM)
{
    // The message was posted, so by now another MCI output may be open; only a stopped one is
    // taken down.
    if (m_pMciOutput && m_pMciOutput->GetState() == video_output::kStopped)
        StopOutput();
    return 0;
}

LRESULT CVideoOutputPanel::OnTransferEnded(WPARAM, LPARAM)
{
    m_bPanelTransfer = FALSE;
    EnableControls(TRUE);
    return 1;
}

// Handles two kinds of report told apart by lParam: 0 carries the device's readiness in wParam,
// while 2 (NTSC) and 3 carry its video system. Other values are ignored.
LRESULT CVideoOutputPanel::OnDeviceReady(WPARAM wParam, LPARAM lParam)
{
    if (lParam == 0) {
        // The device's readiness counts only while it works with the item's
        // video system.
        if (m_bProductionNtsc != m_bDeviceNtsc)
            return 1;
        const BOOL ready = wParam != 0 && !m_bRecording;
        EnableDlgItem(IDC_START, ready);
        // Runs after the line above and sets the start button again, so a busy attempt or a
        // pending graph turns it off even for a ready device.
        EnableControls(ready && !m_bBusy && !m_bDVGraphPending);
        return 1;
    }
    // The device's video system: a device of the 1394 stack is chosen from
    // several, and the one chosen next may agree with the item again (its
    // readiness follows). The same disagreement is told once; the message
    // waits until the transport is done (a message box here would hold it
    // in the middle of its work).
    if (lParam != 2 && lParam != 3)
        return 1;
    const BOOL deviceNtsc = lParam == 2 ? TRUE : FALSE;
    if (deviceNtsc == m_bDeviceNtsc)
        return 1;
    m_bDeviceNtsc = deviceNtsc;
    // Agreement needs no action here; the next readiness report turns the controls on.
    if (m_bProductionNtsc != m_bDeviceNtsc) {
        EnableDlgItem(IDC_START, FALSE);
        if (!m_bStandardWarningPosted)
            m_bStandardWarningPosted = PostMessage(kStandardWarning, 0, 0);
    }
    return 1;
}

LRESULT CVideoOutputPanel::OnStandardWarning(WPARAM, LPARAM)
{
    // Cleared before the message box, which runs its own message loop; a new disagreement arriving
    // meanwhile can then post its own warning.
    m_bStandardWarningPosted = FALSE;
    // The device may have changed its system since the message was posted, and then there is
    // nothing to warn about.
    if (m_bProductionNtsc != m_bDeviceNtsc)
        WarnStandardMismatch();
    return 0;
}

void CVideoOutputPanel::WarnStandardMismatch()
{
    EnableDlgItem(IDC_START, FALSE);
    // The text names the device's system, which is the opposite of the scene's, so this may be
    // called only while the two differ.
    AfxMessageBox(Text(m_bProductionNtsc ? kDeviceIsPal : kDeviceIsNtsc), MB_ICONEXCLAMATION);
}

LRESULT CVideoOutputPanel::OnPreviewWanted(WPARAM, LPARAM)
{
    // A request the transport panel made before the recording started (the
    // stop of an earlier attempt) would build the preview over the transmit
    // graph and end the recording; the recording's own stop asks again.
    if (m_bRecording)
        return 0;
    if (m_pDVOutput && m_pDVOutput->IsDVDevice()) {
        // Holds the UI thread for half a second before the preview graph is built again.
        g_pause(500);
        m_pDVOutput->RestartPreview();
    }
    return 0;
}

LRESULT CVideoOutputPanel::OnGraphPaused(WPARAM, LPARAM)
{
    g_pause(1000);
    // Only lifts the block set when tape was selected. The controls themselves come back with the
    // next readiness report, which no longer finds the flag set.
    m_bDVGraphPending = FALSE;
    return 0;
}

LRESULT CVideoOutputPanel::OnDeviceGone(WPARAM, LPARAM)
{
    if (m_pPreview && m_pPreview->GetSafeHwnd()) {
        m_pPreview->Invalidate();
        m_pPreview->UpdateWindow();
    }
    if (m_pDVOutput && m_pDVOutput->IsDVDevice()) {
        if (m_bRecording) {
            // Ended here directly and not through OnStartStop, so that the controls follow the
            // pending flag; the flag is cleared before the stop as it is there.
            m_bRecording = FALSE;
            m_pDVOutput->StopRecording();
            SetStatus(" ");
            ReleaseCapture();
            // The recording's progress ends with it.
            StopTimer(kProgressTimer);
            EnableControls(!m_bDVGraphPending);
        }
        // Done with or without a recording, since the preview has lost its device too.
        m_pDVOutput->StopPreview();
    }
    return 0;
}

BOOL CVideoOutputPanel::OnDeviceChange(UINT event, DWORD_PTR data)
{
    // Only arrivals and general device tree changes are passed on; a device that goes away is
    // handled in OnDeviceGone. For DBT_DEVNODES_CHANGED the data pointer is null.
    if (m_pDVOutput && m_nOutputDevice == kTapeOutput && m_pDVOutput->IsDVDevice() &&
        (event == DBT_DEVNODES_CHANGED || event == DBT_DEVICEARRIVAL))
        m_pDVOutput->OnDeviceChange(event, reinterpret_cast<const DEV_BROADCAST_HDR*>(data));
    return -1;
}

void CVideoOutputPanel::OnDestroy()
{
    if (m_pPreview && m_pPreview->GetSafeHwnd()) {
        // Undoes the panel's hold on the preview: the default transport comes back and its
        // buttons, switched off for file output, are enabled again.
        m_pPreview->SelectControlPanel(0, nullptr);
        if (QKLCtrlPanel* panel = m_pPreview->GetTransportPanel())
            panel->EnableButtons(0xFFFF, -1);
    }
    KLToolDialog::OnDestroy();
}

KLToolDialog* MakeVideoOutputPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL)
{
    // The constructor already creates and shows the window. The caller receives the object; the
    // last argument is not used.
    return new CVideoOutputPanel(owner, preview, largeFonts);
}

void JoinVideoOutput()
{
    // Has to run before the mode is opened, because it ties the mode number to the function that
    // makes the panel and registers the window class for the MCI output.
    InstallModePanelMaker(CVideoOutputPanel::kMode, &MakeVideoOutputPanel);
    CMCIOutputWnd::RegisterWindowClass();
}
