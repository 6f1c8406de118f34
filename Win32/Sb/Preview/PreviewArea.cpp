/*
 * Shows one scene, file, transition or stretch of the storyboard in a video panel, with a
 * transport below it, and chooses which player draws it. A request ends in SetupPlayers, which
 * either clears the preview or starts a load that OnLoadPlayers finishes, picking the storyboard
 * player or the DirectShow player. m_pActivePlayer only points at the player in charge, which may
 * also be the host's audio player, so it has to be cleared or moved whenever a player is released.
 * The previewed scene is the area's own copy, while m_pSourceItem merely remembers the storyboard
 * item it came from. Questions about the surrounding program go through the host.
 */
#include "Win32/Sb/Preview/PreviewArea.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/Win/Shell/Shell.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Preview/KeepAwake.h"
#include "Win32/Sb/Preview/PreviewHost.h"
#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Sb/Preview/TransportPanelKinds.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Preview/StreamableTypes.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/QKLModeCtrlPanel.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Toolkit/WindowRef.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MediaTime.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Sb/Preview/PreviewAreaShared.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

// Child ids relative to the area's own id.
constexpr UINT kTransportIdOffset = 15;
// Each child's id is the area's id plus its offset: an area with id 100 has its video panel at
// 105, mode panel at 107, transport at 115 and menu button at 121. The CD transport takes 116, one
// above the other transports.
constexpr UINT kVideoIdOffset = 5;
constexpr UINT kModePanelIdOffset = 7;
constexpr UINT kMenuButtonIdOffset = 21;
// The message for a path that is a folder, pipe or device.
constexpr UINT kNotAFileString = 3028;

// Host() falls back on this one when no host is set, so callers never have to test for null.
StandalonePreviewHost g_noHost;

} // namespace

namespace preview_area {

// Gives null at whichever step is missing, from the panel itself to its window, so callers use it
// as the test for a panel that can be drawn or moved.
HWND PanelWindow(const PanelElement* panel)
{
    if (panel == nullptr || !panel->HasWindow() || panel->GetWindowRef() == nullptr)
        return nullptr;
    CWnd* window = panel->GetWindowRef()->GetWnd();
    return window ? window->GetSafeHwnd() : nullptr;
}

CString LanguageString(UINT id, LPCSTR argument)
{
    CString text;
    FormatResourceMessage(id, argument, text);
    return text;
}

} // namespace preview_area

using preview_area::PanelWindow;

// This default keeps nothing: the detached scene is deleted here. DetachScene is called without
// its stop flag, so the player is only paused, and the picture is cleared only when the caller
// asks for it.
void CPreviewHost::KeepPreviewedScene(CPreviewArea* preview, INT stop)
{
    delete preview->DetachScene(FALSE, TRUE);
    if (stop)
        preview->StopAndClear();
}

BEGIN_MESSAGE_MAP(CPreviewArea, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_WM_DROPFILES()
    ON_MESSAGE(PanelMessage::kPlayer, OnPlayerCommand)
    ON_MESSAGE(PanelMessage::kPoint, OnPointCommand)
    ON_MESSAGE(EditingMessage::kSelectionChanged, OnStripSelectionNotice)
    ON_MESSAGE(kGraphEventMessage, OnGraphNotify)
    ON_MESSAGE(QKLCDCtrlPanel::kCaptureStarted, OnCaptureStarted)
    ON_MESSAGE(DragMessage::kStart, OnBeginDrag)
    ON_MESSAGE(DragMessage::kCanAccept, OnCanAccept)
    ON_MESSAGE(DragMessage::kDrop, OnDrop)
    ON_MESSAGE(DragMessage::kTake, OnTakeBack)
    ON_MESSAGE(kLoadPlayers, OnLoadPlayers)
END_MESSAGE_MAP()

CPreviewArea::CPreviewArea()
    : m_pModePanel(std::make_unique<QKLModeCtrlPanel>()), m_pVideoPlayer(std::make_unique<c_VideoPlayer>())
{
    ReadStreamableTypes(&m_bStreamsWmv, &m_bStreamsRm);
}

// The players go before the video panel because they were built on its window and pointer. If the
// window was destroyed earlier, OnDestroy has already emptied them and the second pass finds null
// pointers.
CPreviewArea::~CPreviewArea()
{
    DeletePlayers("~CPreviewArea ");
    m_pVideoPlayer.reset();
    m_pModePanel.reset();
}

// The host stays the caller's and must outlive its use here; AdoptHost is the variant that takes
// ownership.
void CPreviewArea::SetHost(CPreviewHost* host) { m_pHost = host; }

void CPreviewArea::AdoptHost(std::unique_ptr<CPreviewHost> host)
{
    m_pOwnedHost = std::move(host);
    m_pHost = m_pOwnedHost.get();
}

CPreviewHost& CPreviewArea::Host() const { return m_pHost ? *m_pHost : g_noHost; }

EditingMode CPreviewArea::Mode() const { return Host().GetMode(); }

// Null both when no editing mode is on and when the host has no panel for the mode, so callers
// test only the result.
KLToolDialog* CPreviewArea::OpenModePanel() const
{
    const EditingMode mode = Mode();
    return mode == EditingMode::None ? nullptr : Host().GetModePanel(mode);
}

void CPreviewArea::SetSizeIndex(INT index)
{
    m_nSizeIndex = index;
    m_pVideoPlayer->SetSizeIndex(index);
}

CSize CPreviewArea::GetVideoSize() const { return GetPreviewSizeByIndex(m_nSizeIndex); }

// The panel reports no size until it has one; until then the size that belongs to the index stands
// in.
CSize CPreviewArea::GetPlayerSize() const
{
    const CSize panel = m_pVideoPlayer->GetPanelSize();
    return panel.cx > 0 && panel.cy > 0 ? panel : GetVideoSize();
}

// A rectangle of the view's client area in the area's own coordinates.
CRect CPreviewArea::ToClient(const CRect& viewRect) const
{
    CRect rect = viewRect;
    const CRect preview = Host().GetPreviewRect();
    // Host rectangles are measured in the view, children in the area: with the preview at (200,
    // 50), a view point (210, 80) becomes (10, 30).
    rect.OffsetRect(-preview.left, -preview.top);
    return rect;
}

// Where the transport goes, in the area's coordinates. Create and OnSize store the result in
// m_rcControls, which SelectControlPanel uses for each new panel.
CRect CPreviewArea::TransportRect() const
{
    const CRect preview = Host().GetPreviewRect();
    CRect controls = Host().GetPreviewControlsRect();
    if (controls.IsRectEmpty()) {
        // Without a view the transport sits under the video panel.
        CRect client;
        GetClientRect(&client);
        const CSize panel = m_pVideoPlayer->GetPanelSize();
        // At least 390 wide and always 112 high: under a panel 300 high in a 320 wide area this
        // gives left 0, top 300, right 390, bottom 412.
        return CRect(0, panel.cy, std::max<LONG>(client.right, 390), panel.cy + 112);
    }
    controls = ToClient(controls);
    // Shifts the strip left by half of what the preview is wider than it: a preview of 500 and
    // controls of 390 give a shift of 55.
    controls.OffsetRect(-(preview.Width() - Host().GetPreviewControlsRect().Width()) / 2, 0);
    return controls;
}

// Builds the children in the order they depend on each other: base id and transport first, then
// the video panel, and last the players, which need the panel's window. Only a failure of the
// area's own window or of the transport makes it return FALSE.
BOOL CPreviewArea::Create(CWnd* parent, const RECT& rect, UINT id)
{
    // The toolkit's panels ask the preview area about scenes and its
    // progress display from now on.
    static const bool linked = (InstallPreviewToolkitLinks(), true);
    (void)linked;
    // Set before SelectControlPanel, which derives the transport's id from it.
    m_nBaseId = id + kTransportIdOffset;
    if (!CWnd::Create(nullptr, "Preview", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id))
        return FALSE;
    m_rcControls = TransportRect();
    if (!SelectControlPanel(0, nullptr))
        return FALSE;
    if (QKLPlayCtrlPanel* play = GetPlayPanel())
        play->SetLoop(m_bLoop);

    CRect video = Host().GetVideoRect();
    // A host without a video rectangle gets the panel at the area's top left corner in the panel's
    // own size.
    video = video.IsRectEmpty() ? CRect(CPoint(0, 0), m_pVideoPlayer->GetPanelSize()) : ToClient(video);
    m_pVideoPlayer->SetSizeIndex(m_nSizeIndex);
    if (m_pVideoPlayer->CreatePanel(this, video, id + kVideoIdOffset))
        m_pVideoPlayer->CreateMenuButton(id + kMenuButtonIdOffset);

    const CRect modeBar = Host().GetModeBarRect();
    // The mode bar is a child of the parent and not of this area, so its rectangle is used as the
    // host gives it, without ToClient.
    if (!modeBar.IsRectEmpty() && m_pModePanel->Create(parent, id + kModePanelIdOffset, &modeBar, 0, nullptr)) {
        m_pModePanel->MoveTo(&modeBar);
        m_pModePanel->SetOwnerWindow(parent);
    }
    // Both players take the video panel's window and rectangle when they are built, so the panel
    // has to exist by now.
    CreateRdxControl();
    CreateAmPlayer();
    DragAcceptFiles(TRUE);
    UpdateButtons();
    return TRUE;
}

int CPreviewArea::OnCreate(LPCREATESTRUCT create) { return CWnd::OnCreate(create) == -1 ? -1 : 0; }

// Moves the children to the host's present layout. A panel without a window, or one whose
// rectangle is empty, is left where it is.
void CPreviewArea::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (!GetSafeHwnd())
        return;
    m_rcControls = TransportRect();
    // The transport keeps the size of its skin, which it took when it was
    // made: stretched to the rectangle it would show an undrawn band at
    // its right.
    if (HWND panel = PanelWindow(m_pControlPanel.get()))
        ::SetWindowPos(panel, nullptr, m_rcControls.left, m_rcControls.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const CRect modeBar = Host().GetModeBarRect();
    if (PanelWindow(m_pModePanel.get()) && !modeBar.IsRectEmpty())
        m_pModePanel->MoveTo(&modeBar);
    const CRect video = Host().GetVideoRect();
    if (m_pVideoPlayer->GetSafeHwnd() && !video.IsRectEmpty())
        m_pVideoPlayer->PositionPanel(ToClient(video));
    // UpdateWindow paints at once instead of waiting for the queue; OnPaint then also refreshes
    // the labels and the mode bar.
    Invalidate();
    UpdateWindow();
}

BOOL CPreviewArea::OnEraseBkgnd(CDC* pDC)
{
    FillClientWithSkin(this, pDC, kBackgroundBitmap);
    return TRUE;
}

// Besides painting, this brings the mode bar in line with what is shown. The previewed scene comes
// first, then a single selected strip item, and with neither the markers are cleared.
void CPreviewArea::OnPaint()
{
    // Needed even though nothing is drawn through it: its BeginPaint validates the window, and
    // without that WM_PAINT would come again without end.
    CPaintDC dc(this);
    RefreshLabels();
    if (!PanelWindow(m_pModePanel.get()))
        return;
    if (m_pScene) {
        m_pModePanel->SetSceneMarkers(m_pScene.get());
        return;
    }
    INT first = 0, last = 0;
    Scene* item = nullptr;
    // Only a selection of exactly one item has markers of its own; a longer run falls through to
    // the null item below.
    if (Host().GetStripSelection(&first, &last) && first == last && m_pDoc) {
        if (Storyboard::IsTransitionIndex(first)) {
            // The cast gives null for an empty slot or another kind of item, and the flags are
            // then set for no effect.
            auto* transition = dynamic_cast<Transition*>(m_pDoc->GetItem(first));
            SetModeFlagsForTransition(transition ? transition->GetEffect() : nullptr);
            return;
        }
        if (!Host().IsSelectionEmpty())
            item = dynamic_cast<Scene*>(m_pDoc->GetItem(first));
    }
    m_pModePanel->SetSceneMarkers(item);
}

// Runs from OnDestroy and again from the destructor, so every step has to bear being repeated. The
// active pointer is cleared before the players it may point at are deleted; the host's audio
// player is not owned here and is left alone.
void CPreviewArea::DeletePlayers(LPCSTR logLine)
{
    Host().WriteDebugLog(logLine);
    StopTimer();
    m_pControlPanel.reset();
    m_pActivePlayer = nullptr;
    Host().WriteDebugLog("Delete RDXControl ");
    m_pRdxControl.reset();
    Host().WriteDebugLog("Delete AMPlayerControl ");
    m_pAMPlayer.reset();
    Host().WriteDebugLog("delete Scene ");
    m_pScene.reset();
    Host().WriteDebugLog("Finished\r\n");
}

void CPreviewArea::OnDestroy()
{
    DeletePlayers("OnDestroy ");
    CWnd::OnDestroy();
}

// Swaps the transport below the picture. Returns 1 when the wanted kind stands, also when it
// already stood and notify is then not used, and 0 when the new panel could not be made.
INT CPreviewArea::SelectControlPanel(INT kind, CWnd* notify)
{
    if (kind == m_nPanelKind)
        return 1;
    // Kind 0 is the playback transport and kind 1 the CD transport; the DV
    // kinds come from the makers the program installed. Any other kind
    // keeps the panel shown now.
    std::unique_ptr<QKLCtrlPanel> panel;
    const TransportPanelKind dvKind = GetTransportPanelKind(kind);
    if (kind == 0)
        panel = std::make_unique<QKLPlayCtrlPanel>();
    else if (kind == kCdPanelKind)
        panel = std::make_unique<QKLCDCtrlPanel>();
    else if (dvKind.make)
        panel = dvKind.make(m_pVideoPlayer.get());
    const INT id = kind == kCdPanelKind ? m_nBaseId + 1 : m_nBaseId;
    // The new panel is held locally until it has been created, so on failure the old transport and
    // its kind stay in place.
    if (!panel || !panel->Create(this, id, &m_rcControls, 0, nullptr))
        return 0;
    // This assignment destroys the old panel. The kind is updated right after it, because
    // GetPlayPanel and GetCDPanel cast by the kind alone.
    m_pControlPanel = std::move(panel);
    // The two 1394 kinds differ only in the owner; both count as kind 2.
    m_nPanelKind = kind == 3 ? 2 : kind;
    m_pControlPanel->SetOwnerWindow(notify ? notify : this);
    if (Host().GetToolTips())
        m_pControlPanel->EnableToolTipsFor(true, GetLanguageResourceModule());
    // The CD panel starts with its player, which finds the drives and discs.
    if (kind == kCdPanelKind)
        static_cast<QKLCDCtrlPanel*>(m_pControlPanel.get())->ResetPlayer();
    // The new transport shows whole, and the old one's place around it is
    // painted over, before a DV panel's search for its devices holds the
    // thread for seconds.
    RedrawWindow(&m_rcControls, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (dvKind.started)
        dvKind.started(*m_pControlPanel);
    Refresh(TRUE);
    return 1;
}

// The cast is unchecked and relies on SelectControlPanel keeping kind and panel in step. After
// DeletePlayers the panel is null while the kind remains, and the result is null too.
QKLPlayCtrlPanel* CPreviewArea::GetPlayPanel() const
{
    return m_nPanelKind == 0 ? static_cast<QKLPlayCtrlPanel*>(m_pControlPanel.get()) : nullptr;
}

QKLCDCtrlPanel* CPreviewArea::GetCDPanel() const
{
    return m_nPanelKind == kCdPanelKind ? static_cast<QKLCDCtrlPanel*>(m_pControlPanel.get()) : nullptr;
}

// The capture manager tells this window that a capture started; the CD
// panel, when it is the transport, hears it on its own window and starts
// the disc with the capture.
LRESULT CPreviewArea::OnCaptureStarted(WPARAM wParam, LPARAM lParam)
{
    if (QKLCDCtrlPanel* cd = GetCDPanel(); cd && cd->GetWnd())
        cd->GetWnd()->SendMessage(QKLCDCtrlPanel::kCaptureStarted, wParam, lParam);
    return 0;
}

HWND CPreviewArea::GetVideoPlayerHwnd() const { return m_pVideoPlayer->GetSafeHwnd(); }

CRect CPreviewArea::GetVideoRect() const { return m_pVideoPlayer->GetVideoRect(); }

const CRect* CPreviewArea::GetVideoAreaRect() const { return &m_pVideoPlayer->GetVideoAreaRect(); }

void CPreviewArea::CreateRdxControl()
{
    m_pRdxControl = std::make_unique<RDXControl>(m_pVideoPlayer->GetSafeHwnd(), m_pVideoPlayer->GetVideoRect());
    m_pRdxControl->SetLoop(m_bLoop);
    // The control asks for the mode when it needs it, so a later mode change reaches it without
    // another call. Capturing this is sound because the area owns the control.
    m_pRdxControl->SetEditingModeSource([this] { return ModeNumber(Mode()); });
}

void CPreviewArea::CreateAmPlayer()
{
    m_pAMPlayer = std::make_unique<CAMPlayControl>(m_pVideoPlayer.get(), m_pVideoPlayer->GetVideoRect());
    // Hidden until LoadAmPlayer has a clip in it, since the storyboard player draws in the same
    // panel.
    m_pAMPlayer->SetVideoVisible(FALSE);
    m_pAMPlayer->m_hMessageDrain = m_pVideoPlayer->GetSafeHwnd();
}

// Tears both players down and, while the window exists, builds them again and reloads the scene.
// The scene itself is kept throughout.
void CPreviewArea::ReleasePlayers()
{
    StopTimer();
    // The audio mode's panel stops and gives up its player first; it makes
    // it again once the new players stand (kAudioPanelResume after the rebuild).
    KLToolDialog* audio = Mode() == EditingMode::Audio ? Host().GetModePanel(EditingMode::Audio) : nullptr;
    // Sent and not posted: the panel must have given up its sound before the players are destroyed
    // below.
    if (audio && audio->GetSafeHwnd())
        audio->SendMessage(EditingMessage::kAudioPanelResume, EditingMessage::kAudioPanelGiveUpSound, 0);
    if (m_pRdxControl) {
        if (PanelWindow(m_pModePanel.get()))
            m_pModePanel->SetSceneMarkers(nullptr);
        m_dPosition = 0;
        m_pRdxControl->ClearAndHide();
        m_pRdxControl.reset();
    }
    if (m_pAMPlayer) {
        m_pAMPlayer->Stop();
        m_pAMPlayer.reset();
    }
    m_pActivePlayer = nullptr;
    // With the window gone there is nothing to build the new players on, so the area is left
    // without any.
    if (!GetSafeHwnd())
        return;
    CreateRdxControl();
    CreateAmPlayer();
    SetupPlayers(TRUE);
    if (HWND panel = PanelWindow(m_pControlPanel.get()))
        ::SendMessageA(panel, EditingMessage::kRebuildPlayers, 0, 0);
    // Posted, so the panel takes it from the queue after this method has returned and the new
    // players are in place.
    if (audio && audio->GetSafeHwnd())
        audio->PostMessage(EditingMessage::kAudioPanelResume, EditingMessage::kAudioPanelPlayAgain, 0);
}

void CPreviewArea::UseRdxControl()
{
    m_pActivePlayer = m_pRdxControl.get();
    SyncTransport();
}

void CPreviewArea::SetEditorPlaybackRate(BOOL flag)
{
    if (m_pRdxControl)
        m_pRdxControl->SetEditorRate(flag);
}

BOOL CPreviewArea::IsEditorRate() const { return m_pRdxControl ? m_pRdxControl->IsEditorRate() : FALSE; }

void CPreviewArea::ReleasePlayerAudio()
{
    if (m_pActivePlayer)
        m_pActivePlayer->ReleaseAudio();
}

INT CPreviewArea::GetPosition() const { return m_pActivePlayer ? m_pActivePlayer->GetPosition() : 0; }

// Milliseconds times frames a second, rounded to the nearest frame: 1001 ms at 29.97 gives
// 29.99997 and so frame 30, where plain truncation would give 29.
INT CPreviewArea::GetCurrentFrame() const
{
    const INT position = GetPosition();
    if (position <= 0 || !m_pScene)
        return 0;
    return static_cast<INT>(position * m_pScene->GetFrameRate() / 1000.0 + 0.5);
}

// 0 is no player, 1 the storyboard player, 2 the DirectShow player and 3 any other, which is how
// the host's audio player shows up.
INT CPreviewArea::GetActivePlayerKind() const
{
    if (m_pActivePlayer == nullptr)
        return 0;
    if (m_pActivePlayer == m_pRdxControl.get())
        return 1;
    return m_pActivePlayer == m_pAMPlayer.get() ? 2 : 3;
}

// Reads the picture from the scene's media instead of the screen, so it works with no active
// player too, then at time 0. The returned bitmap belongs to the caller; null means no scene, no
// reader or no picture.
BITMAPINFOHEADER* CPreviewArea::GrabCurrentFrame(BOOL nativeSize)
{
    if (!m_pScene)
        return nullptr;
    double rate = 29.97;
    LONGLONG time = 0;
    if (m_pActivePlayer) {
        rate = m_pScene->GetFrameRate();
        // A paused player's position is the time of the picture it shows.
        time = std::max<LONGLONG>(0, m_pActivePlayer->GetPosition());
    }
    CGfxSize size;
    // Native size gives the media's own pixels; otherwise the picture is made as large as the
    // video rectangle on screen.
    if (nativeSize) {
        size = CGfxSize(m_pScene->GetMediaWidth(), m_pScene->GetMediaHeight());
    } else {
        const CRect video = GetVideoRect();
        size = CGfxSize(video.Width(), video.Height());
    }
    if (!m_pScene->OpenReader(size, rate))
        return nullptr;
    m_pScene->SeekReader(CMediaTime::FromMilliseconds(static_cast<double>(time)));
    MediaFrame* frame = m_pScene->GetFrame(1, 0, nullptr, 1024);
    // The reader is closed before the frame is looked at, so it is closed whether or not a frame
    // came back.
    m_pScene->CloseReader();
    BITMAPINFOHEADER* dib = nullptr;
    if (frame && frame->m_pImage && frame->m_pImage->GetImage()) {
        dib = AllocDib(3, frame->m_pImage->GetImage()->width, frame->m_pImage->GetImage()->height);
        if (dib)
            frame->m_pImage->ToDib(dib);
    }
    // The pixels have been copied into the bitmap by now; deleting a null frame does nothing.
    delete frame;
    return dib;
}

// Adapts the players and the mode's panel to a mode the host has already switched to: Mode() must
// return the new one by now.
void CPreviewArea::OnEditModeChanged(INT kind)
{
    m_nPreviewKind = kind;
    const EditingMode mode = Mode();
    if (mode == EditingMode::Transitions || mode == EditingMode::Capture)
        SetupPlayers(FALSE);
    if (mode == EditingMode::Audio) {
        if (KLToolDialog* panel = Host().GetModePanel(EditingMode::Audio)) {
            panel->AttachPreviewScene(m_pScene.get(), GetCurrentSlotIndex());
            if (PanelWindow(m_pModePanel.get()))
                m_pModePanel->SetSceneMarkers(m_pScene.get());
            CPlayControl* audio = Host().GetAudioPlayer();
            // When another player was in charge, the scene is loaded again and the player left
            // active gives up its sound before the host's audio player takes over.
            if (m_pActivePlayer != audio) {
                SetupPlayers(TRUE);
                if (m_pActivePlayer)
                    m_pActivePlayer->ReleaseAudio();
            }
            m_pActivePlayer = audio;
            SyncTransport();
        }
    } else if (m_pScene) {
        if (KLToolDialog* panel = OpenModePanel()) {
            if (panel->WantsEffectPlayer() && m_pActivePlayer != m_pRdxControl.get()) {
                // The position has to be taken before SetupPlayers, which may replace the active
                // player; it is then given to the storyboard player so that the picture stays at
                // the same time.
                const INT position = GetPosition();
                SetupPlayers(TRUE);
                if (m_pRdxControl) {
                    m_pRdxControl->SeekTo(position);
                    ShowPosition(m_pRdxControl->GetPosition(), TRUE);
                }
            }
            panel->AttachScene(m_pScene.get());
        }
    }
    CString title;
    ComposeTitle(title);
    SetTitle(title.IsEmpty() ? " " : static_cast<LPCSTR>(title));
    Refresh(TRUE);
}

void CPreviewArea::SetupPlayers(BOOL send)
{
    m_strStatus.Empty();
    const EditingMode mode = Mode();
    // An editing preview without a mode becomes a plain one, which lets WantsAmPlayer choose the
    // DirectShow player again.
    if (m_nPreviewKind == kEditingPreview && m_pScene && mode == EditingMode::None)
        m_nPreviewKind = kPlainPreview;
    switch (m_nPreviewKind) {
    case kPlainPreview:
    case kEditingPreview:
        // No scene normally means nothing to show. The transitions mode is the exception, since it
        // plays the two neighbours of the edited slot and needs no previewed scene.
        if (!m_pScene && mode != EditingMode::Transitions)
            StopAndClear();
        else
            StartPlayback(send);
        // Done after either branch, because StopAndClear sets the active player to null.
        if (mode == EditingMode::Audio)
            m_pActivePlayer = Host().GetAudioPlayer();
        break;
    case kCapturePreview:
        StopAndClear();
        ShowImage(nullptr, FALSE);
        // StopAndClear has just set the kind back to plain, so it is set again. It had to be the
        // capture kind during that call, for that is what makes it release the storyboard player.
        m_nPreviewKind = kCapturePreview;
        break;
    default:
        StopAndClear();
        break;
    }
}

INT CPreviewArea::PassThroughKind() const
{
    INT kind = 0;
    if (m_pScene)
        m_pScene->GetPassThroughKind(&kind);
    return kind;
}

// The DirectShow player shows a clip as it is in its file; a scene with
// effects plays through the storyboard player, which draws them as the
// production does.
BOOL CPreviewArea::WantsAmPlayer(INT passThrough) const
{
    // The pointer tests stand before the calls made through m_pScene, and the file check comes
    // last, so the disk is asked only when all else fits.
    return passThrough != kPassThroughRealMedia && m_pAMPlayer && m_pScene && m_pScene->GetEffects().IsEmpty() &&
           Mode() != EditingMode::Audio &&
           m_pScene->GetMediaKind() == Scene::kMediaVideo && m_nPreviewKind != kEditingPreview &&
           m_pScene->GetMediaPath() != nullptr && FileExistsStr(m_pScene->GetMediaPath());
}

// Expects a scene and a DirectShow player, which WantsAmPlayer has checked. On failure the scene
// is deleted and the preview cleared, so the caller must not use m_pScene afterwards.
BOOL CPreviewArea::LoadAmPlayer(INT passThrough)
{
    const double rate = m_pScene->GetFrameRate();
    // One unit more than a whole frame, so a frame's start never rounds
    // into the frame before it.
    const double units = 10000000.0 / rate;
    // In 100 ns units: 25 frames a second give 400000 and so 400001, and 29.97 give 333667.0003
    // and so 333668. The other branch mirrors this for a negative rate.
    const LONGLONG frame = units >= 0 ? static_cast<LONGLONG>(std::floor(units + 1)) : -static_cast<LONGLONG>(std::floor(-units + 1));
    m_pAMPlayer->m_bPauseAtEnd = passThrough == kPassThroughWindowsMedia ? FALSE : TRUE;
    const LONGLONG in = m_pScene->GetInPoint().GetReferenceTime();
    const LONGLONG out = m_pScene->GetOutPoint().GetReferenceTime();
    if (!m_pAMPlayer->SetupPlayer(m_pScene->GetMediaPath(), in, out, frame, m_bFullScreen, TRUE, FALSE, FALSE,
                                  FALSE)) {
        // DetachScene hands the scene out, so it has to be deleted here or it would leak.
        delete DetachScene(TRUE, TRUE);
        return FALSE;
    }
    // Graph events and the loop notice arrive as the same message; OnGraphNotify can tell them
    // apart by the last argument.
    m_pAMPlayer->SetNotifyWindow(GetSafeHwnd(), kGraphEventMessage, 0);
    m_pAMPlayer->SetLoopTarget(GetSafeHwnd(), kGraphEventMessage, kLoopNotice);
    m_pActivePlayer = m_pAMPlayer.get();
    m_pAMPlayer->SetVideoVisible(TRUE);
    // A loaded graph stands stopped, and a stopped renderer shows nothing:
    // the clip is cued on its first frame, which the picture then holds
    // until Play.
    m_pAMPlayer->SeekFirst();
    return TRUE;
}

// The second half of a start, run from the message queue. It acts only while a start is pending
// and clears that flag near its end, so a repeated message does nothing.
LRESULT CPreviewArea::OnLoadPlayers(WPARAM, LPARAM)
{
    if (!m_bStartPending)
        return 0;
    if (m_pAMPlayer)
        m_pAMPlayer->CleanupAndHide();
    m_pActivePlayer = nullptr;
    if (m_pVideoPlayer->GetSafeHwnd()) {
        m_pVideoPlayer->InvalidateRect(nullptr, TRUE);
        m_pVideoPlayer->UpdateWindow();
    }
    // StopAndClear releases this control after a capture preview, so it may have to be made anew.
    if (!m_pRdxControl)
        CreateRdxControl();
    BOOL failed = FALSE;
    const EditingMode mode = Mode();
    // In the audio mode the host's audio player is in charge of the sound, so this control shows
    // the clip without it.
    m_pRdxControl->SetClipAudio(mode != EditingMode::Audio);
    if (mode == EditingMode::Transitions && Host().GetModePanel(EditingMode::Transitions)) {
        m_nEditedSlot = Host().GetEditedTransitionSlot();
        // Scenes stand on either side of a transition: for edited slot 3 they are items 2 and 4.
        // Slot 0 has nothing before it, and a missing neighbour is passed as null.
        Scene* before = m_pDoc && m_nEditedSlot > 0 ? dynamic_cast<Scene*>(m_pDoc->GetItem(m_nEditedSlot - 1)) : nullptr;
        Scene* after = m_pDoc ? dynamic_cast<Scene*>(m_pDoc->GetItem(m_nEditedSlot + 1)) : nullptr;
        TransitionEffect* effect = Host().GetEditedTransition();
        m_pRdxControl->SetTransition(before, after, effect);
        m_pActivePlayer = m_pRdxControl.get();
        SetModeFlagsForTransition(effect);
    } else {
        const INT passThrough = PassThroughKind();
        if (WantsAmPlayer(passThrough)) {
            failed = !LoadAmPlayer(passThrough);
        } else {
            // The storyboard player shows the picture in both cases, but in the audio mode the
            // audio player runs the transport, so the picture is only cued on its first frame.
            m_pRdxControl->SetScene(m_pScene.get());
            if (mode == EditingMode::Audio) {
                m_pActivePlayer = Host().GetAudioPlayer();
                m_pRdxControl->SeekFirst();
            } else {
                m_pActivePlayer = m_pRdxControl.get();
            }
            m_nEditedSlot = -1;
        }
    }
    if (!failed) {
        SyncTransport();
        SetPlaying(FALSE);
    }
    // Has to come before StopAndClear, which lets the machine sleep again when the load failed.
    KeepAwake(TRUE);
    m_bStartPending = FALSE;
    if (failed)
        StopAndClear();
    else
        Refresh(FALSE);
    CString title;
    ComposeTitle(title);
    // A single space blanks the title; with no title there is no file name for the toolbar to show
    // either.
    if (title.IsEmpty()) {
        title = " ";
        Host().ClearToolbarFileName();
    }
    SetTitle(title);
    Host().SetToolbarStatus("");
    WaitCursor(FALSE);
    return 0;
}

// Shows a copy of a storyboard scene, so edits in the preview leave the item itself alone. An item
// that is null or not a scene clears the preview, and in the motion mode a scene may go to the
// mode's panel instead.
void CPreviewArea::SetPreviewScene(StoryboardItem* item, INT send)
{
    Scene* scene = item && item->GetKind() == StoryboardItem::kKindScene ? static_cast<Scene*>(item) : nullptr;
    // The scene the preview already shows, handed back (a double-click on the
    // previewed scene's cell passes the preview's own copy): it stays shown.
    // Replacing it would delete it before it is copied.
    if (scene && scene == m_pScene.get()) {
        UpdateButtons();
        return;
    }
    const EditingMode mode = Mode();
    if (mode == EditingMode::Audio && !scene)
        if (KLToolDialog* panel = Host().GetModePanel(EditingMode::Audio))
            panel->AttachPreviewScene(m_pScene.get(), GetCurrentSlotIndex());
    if (mode == EditingMode::Motion && m_pScene) {
        KLToolDialog* panel = Host().GetModePanel(EditingMode::Motion);
        if (panel && panel->CanAcceptDrop(DragKind::kClip, 0) && scene) {
            // The panel gets a copy of its own, and the scene being previewed stays as it is.
            panel->AcceptDrop(DragKind::kClip, GiveToDrop<DragKind::kClip>(std::make_unique<Scene>(*scene)));
            return;
        }
    }
    // The host must get its chance to keep the old scene before the reset below. The default host
    // deletes it already, and the reset then finds null.
    if (m_pScene)
        Host().KeepPreviewedScene(this, 0);
    m_pScene.reset();
    if (!scene) {
        StopAndClear();
    } else {
        m_pScene = std::make_unique<Scene>(*scene);
        m_bFullScreen = FALSE;
        // A source that is no longer on the storyboard (its scene was put
        // back as a new item after the preview's copy was detached) names
        // nothing: the item shown now takes its place.
        if (send && SlotOf(m_pSourceItem) < 0)
            m_pSourceItem = item;
        if (mode == EditingMode::Audio)
            if (KLToolDialog* panel = Host().GetModePanel(EditingMode::Audio))
                panel->AttachPreviewScene(m_pScene.get(), GetCurrentSlotIndex());
        SetupPlayers(send);
        Refresh(TRUE);
    }
    UpdateButtons();
}

// The copy keeps its other edits, and whether it counts as changed: only
// its length follows the item. The players load it again, so the transport
// gives the new length at once, and an open panel reads it again (in the
// audio mode the panel's own player plays it).
void CPreviewArea::FollowSourceLength()
{
    // SlotOf compares addresses without looking into the item, so it comes before the cast: a
    // dynamic_cast on an item deleted in the meantime would read freed memory.
    const auto* source = dynamic_cast<const Scene*>(SlotOf(m_pSourceItem) >= 0 ? m_pSourceItem : nullptr);
    if (!m_pScene || !source || source->GetDuration() == m_pScene->GetDuration())
        return;
    const INT kind = source->GetMediaKind();
    // Only stills and colours follow their item's length; a scene of any other kind, such as
    // video, keeps its own.
    if (kind != Scene::kMediaStill && kind != Scene::kMediaColor)
        return;
    // Read before SetDuration and put back after it, so that following the item does not by itself
    // mark the copy as edited.
    const INT changed = m_pScene->IsChanged();
    m_pScene->SetDuration(source->GetDuration());
    m_pScene->SetChanged(changed);
    KLToolDialog* panel = OpenModePanel();
    if (Mode() == EditingMode::Audio) {
        // The audio panel's own player plays the scene: the panel reads it
        // again.
        if (panel)
            panel->AttachPreviewScene(m_pScene.get(), GetCurrentSlotIndex());
        return;
    }
    SetupPlayers(TRUE);
    Refresh(TRUE);
    UpdateButtons();
    if (panel)
        panel->AttachScene(m_pScene.get());
}

// Takes a path from disk: a sound goes to the audio panel, a file in the motion mode to that
// panel, and anything else replaces the previewed scene. A null or empty path leaves the preview
// empty.
void CPreviewArea::PreviewFile(LPCSTR path, INT send, INT itemKind)
{
    // A folder, pipe, socket or device is refused by name before anything
    // opens it (a pipe's open waits for its writer); the preview stays as
    // it is.
    if (path != nullptr && *path != '\0' && FileExists(path) && !IsOrdinaryFile(path)) {
        ShowFormattedMessage(kNotAFileString, path, MB_ICONEXCLAMATION);
        return;
    }
    const EditingMode mode = Mode();
    if (itemKind == 8) {
        if (m_pScene && mode == EditingMode::None)
            Host().SetMode(EditingMode::Audio);
        KLToolDialog* panel = Host().GetModePanel(EditingMode::Audio);
        // The mode is asked for again because the call above may have changed it. Without a scene
        // there is nothing to add the sound to, and the file is dropped.
        if (Mode() == EditingMode::Audio && m_pScene && panel && panel->CanAcceptDrop(DragKind::kAudioFile, 0))
            panel->AcceptDrop(DragKind::kAudioFile, GiveToDrop<DragKind::kAudioFile>(std::make_unique<CString>(path)));
        return;
    }
    if (mode == EditingMode::Motion && m_pScene) {
        KLToolDialog* panel = Host().GetModePanel(EditingMode::Motion);
        if (panel && panel->CanAcceptDrop(DragKind::kMediaFile, 0)) {
            panel->AcceptDrop(DragKind::kMediaFile, GiveToDrop<DragKind::kMediaFile>(std::make_unique<CString>(path)));
            return;
        }
        Refresh(TRUE);
        UpdateButtons();
        return;
    }
    BOOL cancelled = FALSE;
    // The host may keep the old scene or let the user call the change off; on cancel neither scene
    // nor selection has been touched yet.
    if (m_pScene)
        Host().QueryKeepPreviewedScene(this, &cancelled, 0);
    if (cancelled) {
        Host().UpdateCommandButtons();
        return;
    }
    Host().ClearStripSelection();
    // A file from disk has no place on the storyboard, so GetCurrentSlotIndex gives -1 for it.
    m_pSourceItem = nullptr;
    m_pScene.reset();
    if (path != nullptr && *path != '\0') {
        m_pScene = std::make_unique<Scene>(path);
        // An unreadable file leaves no scene, and SetupPlayers then clears the preview.
        if (!m_pScene->IsValid())
            m_pScene.reset();
    }
    m_bFullScreen = FALSE;
    SetupPlayers(send);
    Refresh(TRUE);
    UpdateButtons();
}

// Hands the scene to the caller, who has to keep or delete it; null when there was none. With stop
// the picture is cleared as well, otherwise playback is only paused.
Scene* CPreviewArea::DetachScene(BOOL stop, BOOL forgetSource)
{
    Scene* scene = m_pScene.release();
    if (forgetSource)
        m_pSourceItem = nullptr;
    if (stop) {
        StopAndClear();
    } else {
        StopTimer();
        SetPlaying(FALSE);
        if (m_pActivePlayer && m_pActivePlayer->GetPlayState() == CPlayControl::kPlaying)
            m_pActivePlayer->Pause();
    }
    return scene;
}

void CPreviewArea::SetPreviewSceneIfNone(Scene* scene)
{
    // Ownership passes only when the preview is empty; otherwise the scene is not taken and stays
    // the caller's.
    if (!m_pScene)
        m_pScene.reset(scene);
}

// Takes the picture away and resets the transport, title and toolbar, but leaves m_pScene alone:
// deleting or detaching the scene is up to the caller.
void CPreviewArea::StopAndClear()
{
    StopTimer();
    if (m_pRdxControl && m_pRdxControl->IsSurfaceShown()) {
        if (PanelWindow(m_pModePanel.get()))
            m_pModePanel->SetSceneMarkers(nullptr);
        m_dPosition = 0;
        m_pRdxControl->ClearAndHide();
    }
    if (m_pAMPlayer)
        m_pAMPlayer->CleanupAndHide();
    // Tested before the kind is reset below; the next load makes the control again.
    if (m_nPreviewKind == kCapturePreview)
        m_pRdxControl.reset();
    m_pActivePlayer = nullptr;
    m_strStatus.Empty();
    const EditingMode mode = Mode();
    // In these two modes the slider, position and buttons are left as they are.
    if (mode != EditingMode::Capture && mode != EditingMode::VideoOutput) {
        EnableSlider(FALSE);
        ShowPosition(0, TRUE);
        UpdateButtons();
    }
    m_nPreviewKind = kPlainPreview;
    SetTitle(" ");
    SetStatusText(" ");
    Host().ClearToolbarPanes();
    KeepAwake(FALSE);
    Refresh(TRUE);
}

// Plays storyboard items first to last through the storyboard player without making a scene of
// them. It ends cued on the first frame and paused.
void CPreviewArea::PlayStripRange(INT first, INT last)
{
    WaitCursor(TRUE);
    if (m_pScene)
        Host().KeepPreviewedScene(this, 0);
    if (m_pRdxControl) {
        // Clears whatever else the panel shows. It has to run before the next line, since
        // StopAndClear sets the active player to null.
        if (!m_pRdxControl->IsSurfaceShown())
            StopAndClear();
        m_pActivePlayer = m_pRdxControl.get();
        m_pRdxControl->SetStoryboardRange(m_pDoc, first, last);
        m_pRdxControl->SeekFirst();
        SyncTransport();
        SetPlaying(FALSE);
    }
    // A range of one item keeps the present kind and title.
    if (first != last) {
        m_nPreviewKind = kRunPreview;
        CString title;
        SetTitle(ComposeTitle(title));
    }
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->SetSceneMarkers(nullptr);
    Refresh(FALSE);
    WaitCursor(FALSE);
}

// A single scene is previewed as an editable copy; a transition or a longer run is played straight
// from the storyboard. FALSE means no selection or no player in charge afterwards.
BOOL CPreviewArea::PlayStripSelection()
{
    INT first = 0, last = 0;
    if (!Host().GetStripSelection(&first, &last))
        return FALSE;
    if (first == last && Storyboard::IsSceneIndex(first) && m_pDoc)
        SetPreviewScene(m_pDoc->GetItem(first), 1);
    else
        PlayStripRange(first, last);
    return m_pActivePlayer != nullptr;
}

// Searches by address up to and including the last index and never looks into the item, so a
// pointer to an item that is gone can be passed. -1 means not found.
INT CPreviewArea::SlotOf(const StoryboardItem* item) const
{
    if (!m_pDoc || !item)
        return -1;
    for (INT slot = 0; slot <= m_pDoc->GetLastIndex(); ++slot)
        if (m_pDoc->GetItem(slot) == item)
            return slot;
    return -1;
}

INT CPreviewArea::GetCurrentSlotIndex() const
{
    if (!m_pScene)
        return -1;
    return SlotOf(m_pSourceItem);
}

StoryboardItem* CPreviewArea::GetCurrentItem() const { return m_pScene.get(); }

BOOL CPreviewArea::IsPlayerFullScreen() { return m_pActivePlayer ? m_pActivePlayer->IsFullScreen() : FALSE; }

BOOL CPreviewArea::ToggleFullScreen()
{
    // The flag changes whatever is playing, but only the DirectShow player switches at once;
    // LoadAmPlayer hands the flag to the next clip it loads.
    m_bFullScreen = !m_bFullScreen;
    if (m_pActivePlayer && m_pActivePlayer == m_pAMPlayer.get())
        m_pActivePlayer->SetFullScreenMode(m_bFullScreen);
    return m_bFullScreen;
}

EditingMode CPreviewArea::GetEditingMode() { return Mode(); }

const SceneAudio* CPreviewArea::GetPreviewedSceneAudio() { return m_pScene ? m_pScene->GetAudio() : nullptr; }

HWND CPreviewArea::GetModePanelWindow()
{
    KLToolDialog* panel = OpenModePanel();
    return panel ? panel->GetSafeHwnd() : nullptr;
}

// In the audio mode, gives up the sound while the program is in the background and takes it back
// on return. Position and play state are held in members until AudioPlayerRebuilt uses them.
void CPreviewArea::OnApplicationActivate(BOOL active)
{
    KLToolDialog* audio = Host().GetModePanel(EditingMode::Audio);
    const BOOL applies = Mode() == EditingMode::Audio && m_pActivePlayer && audio;
    if (!active) {
        // Told once: the frame and the program's other windows may each
        // say that the program went to the background.
        if (applies && !m_bAudioStopped) {
            // Position and state have to be read before Stop, which ends both.
            m_nAudioHeldAt = m_pActivePlayer->GetPosition();
            m_bAudioPlayOnReturn = m_pActivePlayer->GetPlayState() == CPlayControl::kPlaying;
            StopTimer();
            m_pActivePlayer->Stop();
            SetPlaying(FALSE);
            audio->SendMessage(EditingMessage::kAudioPanelResume, EditingMessage::kAudioPanelGiveUpSound, 0);
            // The time shown stays with the picture, which holds its frame.
            m_dPosition = m_nAudioHeldAt;
            ShowPosition(m_dPosition, TRUE);
            m_bAudioStopped = TRUE;
        }
        return;
    }
    // The panel makes its player again from the queue, and the held position waits for that. If
    // the mode or player changed meanwhile, the position is forgotten instead.
    if (m_bAudioStopped && applies)
        audio->PostMessage(EditingMessage::kAudioPanelResume, EditingMessage::kAudioPanelPlayAgain, 0);
    else
        m_nAudioHeldAt = -1;
    m_bAudioStopped = FALSE;
}

// Second half of the return to the program. A negative position means nothing is held, so a
// rebuild for another reason leaves the player alone.
void CPreviewArea::AudioPlayerRebuilt()
{
    if (m_nAudioHeldAt < 0 || !m_pActivePlayer || Mode() != EditingMode::Audio)
        return;
    // Taking the value and writing -1 in one step makes the hold good for one use only. The seek
    // comes before PlayPause, so playback starts at the held time.
    const INT at = std::exchange(m_nAudioHeldAt, -1);
    SeekCommand(PanelMessage::kSeek, at);
    if (std::exchange(m_bAudioPlayOnReturn, FALSE))
        PlayPause();
}

void CPreviewArea::WaitCursor(BOOL on)
{
    // MFC counts nested wait cursors. Ignoring a repeated state keeps begin and end paired, so
    // switching it off twice, or without having switched it on, does no harm.
    if (on == m_bWaitCursor)
        return;
    m_bWaitCursor = on;
    if (on)
        BeginWaitCursor();
    else
        EndWaitCursor();
}

void CPreviewArea::KeepAwake(BOOL loaded)
{
    // ES_CONTINUOUS makes the state last until the next call from the same thread; given alone it
    // drops the demand for system and display.
    SafeSetThreadExecutionState(loaded ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
}
