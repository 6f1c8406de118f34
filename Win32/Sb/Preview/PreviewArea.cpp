#include "Win32/Sb/Preview/PreviewArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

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

namespace {

// Strings of the language module.
constexpr UINT kNoModeTitle = 2012;
constexpr UINT kProductionTitle = 2016;
constexpr UINT kStartingTitle = 3311;
constexpr UINT kRunTitle = 52006;
constexpr UINT kShellOpenFailed = 60412;

// Editing modes of the view.

// Child ids relative to the area's own id.
constexpr UINT kTransportIdOffset = 15;
constexpr UINT kVideoIdOffset = 5;
constexpr UINT kModePanelIdOffset = 7;
constexpr UINT kMenuButtonIdOffset = 21;

constexpr INT kModeButtonCount = 12;
constexpr INT kPlayButton = 53363;
constexpr DWORD kAllButtons = 0xFFFF;
constexpr UINT kModePanelCommand = 1624;
constexpr UINT kApplyCommand = 3229;
constexpr UINT kMaxProgress = 10000;
constexpr int kDropNameBuffer = 500;
constexpr int kMaxProductionName = 359;

// Mode masks: bit i enables row i of the mode column (0 and 1 the top
// buttons, 2 to 11 the modes 7, 5, 3, 0, 2, 1, 4, 8, 6, 9).
constexpr DWORD kIdleModes = 0x7407;       // cutting room and capture
constexpr DWORD kTransitionModes = 0x443;  // transitions and capture
constexpr DWORD kSceneModes = 0x7BF;       // all but transitions and web publishing
constexpr DWORD kTopRowsAndVideoOutput = 0x203;
constexpr DWORD kColourRow = 0x8;
constexpr DWORD kStreamableWmv = 0x7E03;
constexpr DWORD kPlainWmv = 0x7603;
constexpr DWORD kStreamableRm = 0x7C03;
constexpr DWORD kPlainRm = 0x7403;
// Rows 2 to 4 of the transport for pass-through Windows Media.
constexpr DWORD kWindowsMediaTransport = 0x1C;

// The compression FOURCCs of DV video, in the subtype's first field.
constexpr DWORD kDvsdLower = 'd' | 'v' << 8 | 's' << 16 | 'd' << 24;
constexpr DWORD kDvsdUpper = 'D' | 'V' << 8 | 'S' << 16 | 'D' << 24;

HWND PanelWindow(const PanelElement* panel)
{
    if (panel == nullptr || !panel->HasWindow() || panel->GetWindowRef() == nullptr)
        return nullptr;
    CWnd* window = panel->GetWindowRef()->GetWnd();
    return window ? window->GetSafeHwnd() : nullptr;
}

CString LanguageString(UINT id, LPCSTR argument = nullptr)
{
    CString text;
    FormatResourceMessage(id, argument, text);
    return text;
}

CString ProgressText(const CString& caption, UINT progress)
{
    CString text;
    text.Format("%s  %5.2f%%", static_cast<LPCSTR>(caption), progress / 100.0);
    LocalizeDecimalPointStr(text);
    return text;
}

StandalonePreviewHost g_noHost;

} // namespace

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
    ON_MESSAGE(kPlayerCommand, OnPlayerCommand)
    ON_MESSAGE(kPointCommand, OnPointCommand)
    ON_MESSAGE(EditingMessage::kSelectionChanged, OnCommitEdit)
    ON_MESSAGE(kGraphEventMessage, OnGraphNotify)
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

CPreviewArea::~CPreviewArea()
{
    DeletePlayers("~CPreviewArea ");
    m_pVideoPlayer.reset();
    m_pModePanel.reset();
}

void CPreviewArea::SetHost(CPreviewHost* host) { m_pHost = host; }

void CPreviewArea::AdoptHost(std::unique_ptr<CPreviewHost> host)
{
    m_pOwnedHost = std::move(host);
    m_pHost = m_pOwnedHost.get();
}

CPreviewHost& CPreviewArea::Host() const { return m_pHost ? *m_pHost : g_noHost; }

EditingMode CPreviewArea::Mode() const { return Host().GetMode(); }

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
    rect.OffsetRect(-preview.left, -preview.top);
    return rect;
}

CRect CPreviewArea::TransportRect() const
{
    const CRect preview = Host().GetPreviewRect();
    CRect controls = Host().GetPreviewControlsRect();
    if (controls.IsRectEmpty()) {
        // Without a view the transport sits under the video panel.
        CRect client;
        GetClientRect(&client);
        const CSize panel = m_pVideoPlayer->GetPanelSize();
        return CRect(0, panel.cy, std::max<LONG>(client.right, 390), panel.cy + 112);
    }
    controls = ToClient(controls);
    controls.OffsetRect(-(preview.Width() - Host().GetPreviewControlsRect().Width()) / 2, 0);
    return controls;
}

BOOL CPreviewArea::Create(CWnd* parent, const RECT& rect, UINT id)
{
    // The toolkit's panels ask the preview area about scenes and its
    // progress display from now on.
    static const bool linked = (InstallPreviewToolkitLinks(), true);
    (void)linked;
    m_nBaseId = id + kTransportIdOffset;
    if (!CWnd::Create(nullptr, "Preview", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id))
        return FALSE;
    m_rcControls = TransportRect();
    if (!SelectControlPanel(0, nullptr))
        return FALSE;
    if (QKLPlayCtrlPanel* play = GetPlayPanel())
        play->SetLoop(m_bLoop);

    CRect video = Host().GetVideoRect();
    video = video.IsRectEmpty() ? CRect(CPoint(0, 0), m_pVideoPlayer->GetPanelSize()) : ToClient(video);
    m_pVideoPlayer->SetSizeIndex(m_nSizeIndex);
    if (m_pVideoPlayer->CreatePanel(this, video, id + kVideoIdOffset))
        m_pVideoPlayer->CreateMenuButton(id + kMenuButtonIdOffset);

    const CRect modeBar = Host().GetModeBarRect();
    CWnd* owner = m_pView ? m_pView : parent;
    if (!modeBar.IsRectEmpty() && m_pModePanel->Create(owner, id + kModePanelIdOffset, &modeBar, 0, nullptr)) {
        m_pModePanel->MoveTo(&modeBar);
        m_pModePanel->SetOwnerWindow(owner);
    }
    CreateRdxControl();
    CreateAmPlayer();
    DragAcceptFiles(TRUE);
    UpdateButtons();
    return TRUE;
}

int CPreviewArea::OnCreate(LPCREATESTRUCT create) { return CWnd::OnCreate(create) == -1 ? -1 : 0; }

void CPreviewArea::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (!GetSafeHwnd())
        return;
    m_rcControls = TransportRect();
    if (HWND panel = PanelWindow(m_pControlPanel.get()))
        ::MoveWindow(panel, m_rcControls.left, m_rcControls.top, m_rcControls.Width(), m_rcControls.Height(), TRUE);
    const CRect modeBar = Host().GetModeBarRect();
    if (PanelWindow(m_pModePanel.get()) && !modeBar.IsRectEmpty())
        m_pModePanel->MoveTo(&modeBar);
    const CRect video = Host().GetVideoRect();
    if (m_pVideoPlayer->GetSafeHwnd() && !video.IsRectEmpty())
        m_pVideoPlayer->PositionPanel(ToClient(video));
    Invalidate();
    UpdateWindow();
}

BOOL CPreviewArea::OnEraseBkgnd(CDC* pDC)
{
    FillClientWithSkin(this, pDC, kBackgroundBitmap);
    return TRUE;
}

void CPreviewArea::OnPaint()
{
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
    if (Host().GetStripSelection(&first, &last) && first == last && m_pDoc) {
        if (Storyboard::IsTransitionIndex(first)) {
            auto* transition = dynamic_cast<Transition*>(m_pDoc->GetItem(first));
            SetModeFlagsForTransition(transition ? transition->GetEffect() : nullptr);
            return;
        }
        if (!Host().IsSelectionEmpty())
            item = dynamic_cast<Scene*>(m_pDoc->GetItem(first));
    }
    m_pModePanel->SetSceneMarkers(item);
}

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
    if (!panel || !panel->Create(this, id, &m_rcControls, 0, nullptr))
        return 0;
    m_pControlPanel = std::move(panel);
    // The two 1394 kinds differ only in the owner; both count as kind 2.
    m_nPanelKind = kind == 3 ? 2 : kind;
    m_pControlPanel->SetOwnerWindow(notify ? notify : this);
    if (Host().GetToolTips())
        m_pControlPanel->EnableToolTipsFor(true, GetLanguageResourceModule());
    // The CD panel starts with its player, which finds the drives and discs.
    if (kind == kCdPanelKind)
        static_cast<QKLCDCtrlPanel*>(m_pControlPanel.get())->ResetPlayer();
    if (dvKind.started)
        dvKind.started(*m_pControlPanel);
    Refresh(TRUE);
    return 1;
}

QKLPlayCtrlPanel* CPreviewArea::GetPlayPanel() const
{
    return m_nPanelKind == 0 ? static_cast<QKLPlayCtrlPanel*>(m_pControlPanel.get()) : nullptr;
}

QKLCDCtrlPanel* CPreviewArea::GetCDPanel() const
{
    return m_nPanelKind == kCdPanelKind ? static_cast<QKLCDCtrlPanel*>(m_pControlPanel.get()) : nullptr;
}

HWND CPreviewArea::GetVideoPlayerHwnd() const { return m_pVideoPlayer->GetSafeHwnd(); }

CRect CPreviewArea::GetVideoRect() const { return m_pVideoPlayer->GetVideoRect(); }

const CRect* CPreviewArea::GetVideoAreaRect() const { return &m_pVideoPlayer->GetVideoAreaRect(); }

void CPreviewArea::CreateRdxControl()
{
    m_pRdxControl = std::make_unique<RDXControl>(m_pVideoPlayer->GetSafeHwnd(), m_pVideoPlayer->GetVideoRect());
    m_pRdxControl->SetLoop(m_bLoop);
    m_pRdxControl->SetEditingModeSource([this] { return ModeNumber(Mode()); });
}

void CPreviewArea::CreateAmPlayer()
{
    m_pAMPlayer = std::make_unique<CAMPlayControl>(m_pVideoPlayer.get(), m_pVideoPlayer->GetVideoRect());
    m_pAMPlayer->SetVideoVisible(FALSE);
    m_pAMPlayer->m_hMessageDrain = m_pVideoPlayer->GetSafeHwnd();
}

void CPreviewArea::ReleasePlayers()
{
    StopTimer();
    // The audio mode's panel stops and gives up its player first; it makes
    // it again once the new players stand (0x60E after the rebuild).
    KLToolDialog* audio = Mode() == EditingMode::Audio ? Host().GetModePanel(EditingMode::Audio) : nullptr;
    if (audio && audio->GetSafeHwnd())
        audio->SendMessage(kAudioPanelResume, 1, 0);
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
    if (!GetSafeHwnd())
        return;
    CreateRdxControl();
    CreateAmPlayer();
    SetupPlayers(TRUE);
    if (HWND panel = PanelWindow(m_pControlPanel.get()))
        ::SendMessageA(panel, EditingMessage::kRebuildPlayers, 0, 0);
    if (audio && audio->GetSafeHwnd())
        audio->PostMessage(kAudioPanelResume, 0, 0);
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

INT CPreviewArea::GetCurrentFrame() const
{
    const INT position = GetPosition();
    if (position <= 0 || !m_pScene)
        return 0;
    return static_cast<INT>(position * m_pScene->GetFrameRate() / 1000.0 + 0.5);
}

INT CPreviewArea::GetActivePlayerKind() const
{
    if (m_pActivePlayer == nullptr)
        return 0;
    if (m_pActivePlayer == m_pRdxControl.get())
        return 1;
    return m_pActivePlayer == m_pAMPlayer.get() ? 2 : 3;
}

BITMAPINFOHEADER* CPreviewArea::GrabCurrentFrame(BOOL nativeSize)
{
    if (!m_pScene)
        return nullptr;
    double rate = 29.97;
    LONGLONG time = 0;
    if (m_pActivePlayer) {
        rate = m_pScene->GetFrameRate();
        time = std::max<LONGLONG>(0, m_pActivePlayer->GetPosition() - static_cast<LONGLONG>(std::floor(1000.0 / rate)));
    }
    CGfxSize size;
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
    m_pScene->CloseReader();
    BITMAPINFOHEADER* dib = nullptr;
    if (frame && frame->m_pImage && frame->m_pImage->GetImage()) {
        dib = AllocDib(3, frame->m_pImage->GetImage()->width, frame->m_pImage->GetImage()->height);
        if (dib)
            frame->m_pImage->ToDib(dib);
    }
    delete frame;
    return dib;
}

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
    if (m_nPreviewKind == kEditingPreview && m_pScene && mode == EditingMode::None)
        m_nPreviewKind = kPlainPreview;
    switch (m_nPreviewKind) {
    case kPlainPreview:
    case kEditingPreview:
        if (!m_pScene && mode != EditingMode::Transitions)
            StopAndClear();
        else
            StartPlayback(send);
        if (mode == EditingMode::Audio)
            m_pActivePlayer = Host().GetAudioPlayer();
        break;
    case kCapturePreview:
        StopAndClear();
        ShowImage(nullptr, FALSE);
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
    return passThrough != kPassThroughRealMedia && m_pAMPlayer && m_pScene && m_pScene->GetEffects().IsEmpty() &&
           Mode() != EditingMode::Audio &&
           m_pScene->GetMediaKind() == Scene::kMediaVideo && m_nPreviewKind != kEditingPreview &&
           m_pScene->GetMediaPath() != nullptr && FileExistsStr(m_pScene->GetMediaPath());
}

BOOL CPreviewArea::LoadAmPlayer(INT passThrough)
{
    const double rate = m_pScene->GetFrameRate();
    // One unit more than a whole frame, so a frame's start never rounds
    // into the frame before it.
    const double units = 10000000.0 / rate;
    const LONGLONG frame = units >= 0 ? static_cast<LONGLONG>(std::floor(units + 1)) : -static_cast<LONGLONG>(std::floor(-units + 1));
    m_pAMPlayer->m_bPauseAtEnd = passThrough == kPassThroughWindowsMedia ? FALSE : TRUE;
    const LONGLONG in = m_pScene->GetInPoint().GetReferenceTime();
    const LONGLONG out = m_pScene->GetOutPoint().GetReferenceTime();
    if (!m_pAMPlayer->SetupPlayer(m_pScene->GetMediaPath(), in, out, frame, m_bFullScreen, TRUE, FALSE, FALSE,
                                  FALSE)) {
        delete DetachScene(TRUE, TRUE);
        return FALSE;
    }
    m_pAMPlayer->SetNotifyWindow(GetSafeHwnd(), kGraphEventMessage, 0);
    m_pAMPlayer->SetLoopTarget(GetSafeHwnd(), kGraphEventMessage, kLoopNotice);
    m_pActivePlayer = m_pAMPlayer.get();
    m_pAMPlayer->SetVideoVisible(TRUE);
    return TRUE;
}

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
    if (!m_pRdxControl)
        CreateRdxControl();
    BOOL failed = FALSE;
    const EditingMode mode = Mode();
    m_pRdxControl->SetClipAudio(mode != EditingMode::Audio);
    if (mode == EditingMode::Transitions && Host().GetModePanel(EditingMode::Transitions)) {
        m_nEditedSlot = Host().GetEditedTransitionSlot();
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
    KeepAwake(TRUE);
    m_bStartPending = FALSE;
    if (failed)
        StopAndClear();
    else
        Refresh(FALSE);
    CString title;
    ComposeTitle(title);
    if (title.IsEmpty()) {
        title = " ";
        Host().ClearToolbarFileName();
    }
    SetTitle(title);
    Host().SetToolbarStatus("");
    WaitCursor(FALSE);
    return 0;
}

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
            panel->AcceptDrop(DragKind::kClip, GiveToDrop<DragKind::kClip>(std::make_unique<Scene>(*scene)));
            return;
        }
    }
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

void CPreviewArea::PreviewFile(LPCSTR path, INT send, INT itemKind)
{
    const EditingMode mode = Mode();
    if (itemKind == 8) {
        if (m_pScene && mode == EditingMode::None)
            Host().SetMode(EditingMode::Audio);
        KLToolDialog* panel = Host().GetModePanel(EditingMode::Audio);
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
    if (m_pScene)
        Host().QueryKeepPreviewedScene(this, &cancelled, 0);
    if (cancelled) {
        Host().UpdateCommandButtons();
        return;
    }
    Host().ClearStripSelection();
    m_pSourceItem = nullptr;
    m_pScene.reset();
    if (path != nullptr && *path != '\0') {
        m_pScene = std::make_unique<Scene>(path);
        if (!m_pScene->IsValid())
            m_pScene.reset();
    }
    m_bFullScreen = FALSE;
    SetupPlayers(send);
    Refresh(TRUE);
    UpdateButtons();
}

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
    if (!m_pScene)
        m_pScene.reset(scene);
}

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
    if (m_nPreviewKind == kCapturePreview)
        m_pRdxControl.reset();
    m_pActivePlayer = nullptr;
    m_strStatus.Empty();
    const EditingMode mode = Mode();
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

void CPreviewArea::PlayStripRange(INT first, INT last)
{
    WaitCursor(TRUE);
    if (m_pScene)
        Host().KeepPreviewedScene(this, 0);
    if (m_pRdxControl) {
        if (!m_pRdxControl->IsSurfaceShown())
            StopAndClear();
        m_pActivePlayer = m_pRdxControl.get();
        m_pRdxControl->SetStoryboardRange(m_pDoc, first, last);
        m_pRdxControl->SeekFirst();
        SyncTransport();
        SetPlaying(FALSE);
    }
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

DWORD CPreviewArea::SceneModeMask(const Scene* scene) const
{
    if (scene == nullptr)
        return kSceneModes;
    DWORD mask = kSceneModes;
    const EditingMode mode = Mode();
    const BOOL video = scene->GetMediaKind() == Scene::kMediaVideo && scene->GetMaterial() != nullptr;
    if (!(video && (mode == EditingMode::VideoOutput || mode == EditingMode::None)))
        mask &= ~kTopRowsAndVideoOutput;
    if (scene->GetMediaKind() == Scene::kMediaColor)
        mask &= ~kColourRow;
    return mask;
}

void CPreviewArea::LimitButtons(DWORD mask)
{
    if (m_pControlPanel)
        m_pControlPanel->SetEnableMask(mask);
}

void CPreviewArea::ClearButtonLimit()
{
    if (m_pControlPanel)
        m_pControlPanel->ResetEnableMask();
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->ResetEnableMask();
}

void CPreviewArea::UpdateButtons()
{
    const EditingMode mode = Mode();
    if (mode == EditingMode::Capture) {
        if (m_nPanelKind == 0 && m_pControlPanel)
            m_pControlPanel->EnableButtons(0, -1);
        return;
    }
    INT first = 0, last = 0;
    const BOOL selection = Host().GetStripSelection(&first, &last);
    const BOOL modePanel = PanelWindow(m_pModePanel.get()) != nullptr;
    if (!m_pScene) {
        Scene* marked = nullptr;
        if (!selection || (first == last && Storyboard::IsSceneIndex(first) && Host().IsSelectionEmpty())) {
            EnableBothPanels(kIdleModes, 0);
            ClearButtonLimit();
        } else if (first == last && Storyboard::IsTransitionIndex(first)) {
            EnableBothPanels(kTransitionModes, kAllButtons);
            auto* transition = m_pDoc ? dynamic_cast<Transition*>(m_pDoc->GetItem(first)) : nullptr;
            SetModeFlagsForTransition(transition ? transition->GetEffect() : nullptr);
            ClearButtonLimit();
            return;
        } else if (first == last) {
            marked = m_pDoc ? dynamic_cast<Scene*>(m_pDoc->GetItem(first)) : nullptr;
            EnableBothPanels(SceneModeMask(marked), kAllButtons);
            if (marked)
                ClearButtonLimit();
        } else {
            EnableBothPanels(0, kAllButtons);
            ClearButtonLimit();
        }
        if (modePanel)
            m_pModePanel->SetSceneMarkers(marked);
        return;
    }
    DWORD mask = SceneModeMask(m_pScene.get());
    const INT passThrough = PassThroughKind();
    if (passThrough == kPassThroughWindowsMedia)
        LimitButtons(kWindowsMediaTransport);
    else
        ClearButtonLimit();
    if (m_pScene->IsPassThroughCandidate()) {
        if (passThrough == kPassThroughRealMedia) {
            mask = m_bStreamsRm ? kStreamableRm : kPlainRm;
            if (m_pControlPanel) {
                m_pControlPanel->EnableButtons(0, -1);
                m_pControlPanel->EnableButton(kPlayButton, true);
            }
        } else {
            mask = m_bStreamsWmv ? kStreamableWmv : kPlainWmv;
        }
    }
    SetModeButtons(mask);
    if (passThrough != kPassThroughRealMedia && m_pControlPanel) {
        m_pControlPanel->EnableButtons(kAllButtons, -1);
        if (mode != EditingMode::Audio)
            m_pControlPanel->EnableButton(QKLPlayCtrlPanel::kLoopButton, true);
    }
    if (modePanel)
        m_pModePanel->SetSceneMarkers(m_pScene.get());
}

void CPreviewArea::EnableBothPanels(DWORD modeMask, DWORD transportMask)
{
    if (m_pControlPanel)
        m_pControlPanel->EnableButtons(transportMask, -1);
    SetModeButtons(modeMask);
}

void CPreviewArea::SetModeButtons(DWORD mask)
{
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->EnableButtons(mask, kModeButtonCount);
}

void CPreviewArea::SelectPanelButton(UINT id, INT state)
{
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->SelectOnly(static_cast<INT>(id), state);
}

void CPreviewArea::EnablePanelButton(UINT id, BOOL enable)
{
    m_buttons[id] = enable;
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->EnableButton(static_cast<INT>(id), enable != FALSE);
}

BOOL CPreviewArea::IsPanelButtonEnabled(UINT id) const
{
    const auto found = m_buttons.find(id);
    return found != m_buttons.end() && found->second;
}

BOOL CPreviewArea::IsModeButtonEnabled(UINT id) const
{
    if (!PanelWindow(m_pModePanel.get()))
        return FALSE;
    HWND button = ::GetDlgItem(PanelWindow(m_pModePanel.get()), static_cast<int>(id));
    return button != nullptr && ::IsWindowEnabled(button);
}

void CPreviewArea::SetModeEnabled(INT mode, INT flag)
{
    if (!PanelWindow(m_pModePanel.get()))
        return;
    m_pModePanel->SetModeEnabled(mode, flag);
    m_pModePanel->InvalidateModeStrip();
}

void CPreviewArea::SetTransitionModeFlag()
{
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->SetModeEnabled(4, 1);
}

void CPreviewArea::SetModeFlagsForTransition(TransitionEffect* effect)
{
    if (!PanelWindow(m_pModePanel.get()))
        return;
    m_pModePanel->SetModeEnabled(-1, 1);
    if (effect)
        m_pModePanel->SetModeEnabled(4, 0);
    m_pModePanel->InvalidateModeStrip();
}

void CPreviewArea::SetToolTips(BOOL on)
{
    m_bToolTips = on;
    const HINSTANCE module = GetLanguageResourceModule();
    if (m_pControlPanel && PanelWindow(m_pControlPanel.get()))
        m_pControlPanel->EnableToolTipsFor(on != FALSE, module);
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->EnableToolTipsFor(on != FALSE, module);
}

void CPreviewArea::PlaceModeSelector(const CRect& rect)
{
    if (PanelWindow(m_pModePanel.get())) {
        m_pModePanel->MoveTo(&rect);
        m_pModePanel->LayoutRightButtons(&rect);
    }
}

void CPreviewArea::ClearSliderMarkers()
{
    if (m_pControlPanel)
        for (INT marker = 0; marker < 3; ++marker)
            m_pControlPanel->ClearShuttleMarker(marker);
}

void CPreviewArea::RedrawModePanel()
{
    if (HWND panel = PanelWindow(m_pModePanel.get()))
        ::RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CPreviewArea::PrepareForCapture()
{
    StopAndClear();
    if (m_pControlPanel)
        m_pControlPanel->EnableButtons(0, -1);
}

BOOL CPreviewArea::IsPlayerFullScreen() { return m_pActivePlayer ? m_pActivePlayer->IsFullScreen() : FALSE; }

BOOL CPreviewArea::ToggleFullScreen()
{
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

void CPreviewArea::OnApplicationActivate(BOOL active)
{
    KLToolDialog* audio = Host().GetModePanel(EditingMode::Audio);
    const BOOL applies = Mode() == EditingMode::Audio && m_pActivePlayer && audio;
    if (!active) {
        if (applies) {
            m_pActivePlayer->Stop();
            audio->SendMessage(kAudioPanelResume, 1, 0);
            m_bAudioStopped = TRUE;
        }
        return;
    }
    if (m_bAudioStopped && applies)
        audio->PostMessage(kAudioPanelResume, 0, 0);
    m_bAudioStopped = FALSE;
}

void CPreviewArea::WaitCursor(BOOL on)
{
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
    SafeSetThreadExecutionState(loaded ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
}

// Transport.

void CPreviewArea::StartTimer()
{
    if (m_bTimerRunning)
        KillTimer(kFrameTimer);
    m_bTimerRunning = FALSE;
    if (m_pActivePlayer && GetSafeHwnd()) {
        SetTimer(kFrameTimer, static_cast<UINT>(std::max(1, m_pActivePlayer->GetFrameInterval())), nullptr);
        m_bTimerRunning = TRUE;
    }
}

void CPreviewArea::StopTimer()
{
    if (m_bTimerRunning && GetSafeHwnd())
        KillTimer(kFrameTimer);
    m_bTimerRunning = FALSE;
}

void CPreviewArea::SetPlaying(BOOL playing)
{
    if (m_pControlPanel)
        m_pControlPanel->SetPlayState(playing != FALSE);
}

void CPreviewArea::TellCuttingRoom()
{
    Host().NotifyCuttingRoomPanel(kPlayerCommand, 9, static_cast<LPARAM>(static_cast<INT>(m_dPosition)));
}

BOOL CPreviewArea::IsDvScene() const
{
    if (!m_pScene)
        return FALSE;
    GUID subtype{};
    if (!m_pScene->GetVideoFormatInfo(&subtype))
        return FALSE;
    return subtype.Data1 == kDvsdLower || subtype.Data1 == kDvsdUpper;
}

LRESULT CPreviewArea::OnPlayerCommand(WPARAM wParam, LPARAM lParam)
{
    const INT command = static_cast<INT>(wParam);
    switch (command) {
    case 0:
        PlayPause();
        return 0;
    case 7:
        if (QKLPlayCtrlPanel* play = GetPlayPanel())
            m_bLoop = play->GetLoop();
        if (m_pActivePlayer)
            m_pActivePlayer->SetLoop(m_bLoop);
        return 0;
    case 8:
    case 9:
    case 19:
        SeekCommand(command, static_cast<INT>(lParam));
        return 0;
    case kModePanelCommand:
        if (KLToolDialog* panel = OpenModePanel(); panel && panel->GetSafeHwnd())
            panel->SendMessage(WM_COMMAND, kModePanelCommand, 0);
        return 1;
    default:
        break;
    }
    if (command < 1 || command > 6)
        return 0;
    if (!m_pActivePlayer) {
        PlayStripSelection();
        if (m_pActivePlayer) {
            RunPlayerCommand(command == 6 ? 6 : 3);
        } else {
            if (command != 1)
                ShowPosition(0, TRUE);
            SetPlaying(FALSE);
            if (!m_pScene)
                EnableBothPanels(0, 0);
        }
        return 0;
    }
    RunPlayerCommand(command);
    return 0;
}

void CPreviewArea::RunPlayerCommand(INT command)
{
    CPlayControl* player = m_pActivePlayer;
    switch (command) {
    case 1:
        StopTimer();
        SetPlaying(FALSE);
        player->Pause();
        ShowPosition(player->GetPosition(), TRUE);
        TellCuttingRoom();
        break;
    case 2:
        player->Pause();
        player->Stop();
        if (player->HasPositionText())
            ShowPosition(player->GetPosition(), TRUE);
        TellCuttingRoom();
        SetPlaying(FALSE);
        RunPlayerCommand(3);
        break;
    case 3:
        StopTimer();
        player->Pause();
        player->SeekFirst();
        ShowPosition(player->GetPosition(), TRUE);
        TellCuttingRoom();
        if (IsDvScene())
            SeekCommand(9, m_pActivePlayer->GetStart());
        SetPlaying(FALSE);
        break;
    case 4:
    case 5:
        StopTimer();
        if (command == 4)
            player->SeekPrevious();
        else
            player->SeekNext();
        ShowPosition(player->GetPosition(), TRUE);
        SetPlaying(FALSE);
        TellCuttingRoom();
        break;
    case 6:
        StopTimer();
        player->SeekLast();
        ShowPosition(player->GetPosition(), TRUE);
        TellCuttingRoom();
        SetPlaying(FALSE);
        if (IsDvScene())
            SeekCommand(9, m_pActivePlayer->GetStop());
        break;
    default:
        break;
    }
}

void CPreviewArea::SeekCommand(INT code, INT milliseconds)
{
    StopTimer();
    if (!m_pActivePlayer)
        return;
    m_dPosition = milliseconds;
    m_pActivePlayer->SeekTo(milliseconds);
    SetPlaying(FALSE);
    m_dPosition = m_pActivePlayer->GetPosition();
    ShowPosition(m_dPosition, code == 19);
    if (code == 9)
        TellCuttingRoom();
}

LRESULT CPreviewArea::OnPointCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_pActivePlayer && m_pActivePlayer->HandlePanelMessage(wParam, lParam))
        return 0;
    if (wParam == kApplyCommand) {
        if (m_pView)
            m_pView->SendMessage(kPointCommand, kApplyCommand, lParam);
        return 0;
    }
    if (wParam <= 4 && SetPoints(static_cast<INT>(wParam)))
        RefreshLabels();
    return 0;
}

BOOL CPreviewArea::SetPoints(INT command)
{
    StopTimer();
    SetPlaying(FALSE);
    CPlayControl* player = m_pActivePlayer;
    if (!player || !player->CanEditPoints())
        return FALSE;
    if (player->GetPlayState() == CPlayControl::kPlaying)
        player->Pause();
    INT p = player->GetPosition();
    const BOOL audio = Mode() == EditingMode::Audio;
    BOOL changed = FALSE;
    if (command == 0 || command == 2) {
        if (command == 2 && audio) {
            player->MarkIn(p);
            return TRUE;
        }
        if (command == 2 && player->GetStart() != 0)
            p = 0;
        if (p >= player->GetStop())
            p = player->GetStart();
        player->SetStart(p);
        if (!audio && m_pScene) {
            m_pScene->SetInPoint(CMediaTime::FromMilliseconds(p));
            changed = TRUE;
        }
    } else if (command == 1 || command == 3) {
        if (command == 3 && audio) {
            player->MarkOut(p);
            return TRUE;
        }
        if (command == 3 && player->GetStop() <= player->GetDuration() - 1)
            p = player->GetDuration();
        if (p <= player->GetStart())
            p = player->GetStop();
        player->SetStop(p);
        if (!audio && m_pScene) {
            m_pScene->SetDuration(CMediaTime::FromMilliseconds(p - player->GetStart()));
            changed = TRUE;
        }
    } else if (command == 4) {
        if (audio) {
            player->MarkIn(0);
            player->MarkOut(0);
            return TRUE;
        }
        player->SetStart(0);
        if (m_pScene)
            m_pScene->SetInPoint(CMediaTime::FromMilliseconds(0));
        p = player->GetDuration();
        player->SetStop(p);
        player->SeekLast();
        if (m_pScene)
            m_pScene->SetDuration(CMediaTime::FromMilliseconds(p));
        changed = m_pScene != nullptr;
        p = 0;
    }
    SyncTransport();
    SeekCommand(9, p);
    if (Mode() == EditingMode::CuttingRoom)
        if (KLToolDialog* panel = Host().GetModePanel(EditingMode::CuttingRoom))
            panel->SendMessage(kPointCommand, static_cast<WPARAM>(command), 0);
    return changed;
}

void CPreviewArea::PlayPause()
{
    const EditingMode mode = Mode();
    const BOOL material = m_pScene && m_pScene->GetMaterial() != nullptr;
    if (material && mode == EditingMode::None && PassThroughKind() == kPassThroughRealMedia) {
        const HINSTANCE result = ShellExecuteA(GetSafeHwnd(), "open", m_pScene->GetMediaPath(), nullptr, nullptr,
                                               SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(result) <= 32)
            ShowResourceMessage(kShellOpenFailed);
        return;
    }
    if (m_pRdxControl) {
        if (!material || mode != EditingMode::None)
            SetEditorPlaybackRate(IsEditorRate());
        else
            m_pRdxControl->SetRealTimePacing(TRUE);
    }
    if (!m_pActivePlayer) {
        if (PlayStripSelection() && m_pActivePlayer) {
            PlayPause();
            return;
        }
        SetPlaying(FALSE);
        if (!m_pActivePlayer && !m_pScene)
            EnableBothPanels(0, 0);
        return;
    }
    CPlayControl* player = m_pActivePlayer;
    if (!m_bFullScreen)
        player->SetFullScreenMode(FALSE);
    if (player->GetPlayState() == CPlayControl::kPlaying) {
        StopTimer();
        player->Pause();
    } else {
        // A player that stopped at its end plays again from its start: run
        // from the end it would end at once and show nothing.
        if (player->GetLength() > 0 && player->GetPosition() >= player->GetStop())
            player->SeekFirst();
        player->Play();
        if (player->HasPositionText())
            ShowPosition(player->GetPosition(), TRUE);
        if (player->NeedsFrameTimer())
            StartTimer();
    }
    SetPlaying(player->GetPlayState() == CPlayControl::kPlaying);
}

void CPreviewArea::OnTimer(UINT_PTR id)
{
    if (id != kFrameTimer) {
        CWnd::OnTimer(id);
        return;
    }
    CPlayControl* player = m_pActivePlayer;
    if (!player) {
        StopTimer();
        SetPlaying(FALSE);
        return;
    }
    if (player->GetPlayState() == CPlayControl::kPlaying) {
        player->OnTimer();
        ShowPosition(player->GetPosition(), TRUE);
        return;
    }
    ShowPosition(player->GetPosition(), TRUE);
    StopTimer();
    SetPlaying(FALSE);
    if (m_bFullScreen && player->GetFullScreenMode())
        m_bFullScreen = FALSE;
}

void CPreviewArea::SetLabelText(INT label, const CString& text)
{
    if (m_pControlPanel)
        m_pControlPanel->SetPaneText(CGfxString(text), label);
}

void CPreviewArea::ShowPosition(double milliseconds, BOOL moveSlider)
{
    m_dPosition = milliseconds;
    if (moveSlider && m_pControlPanel)
        m_pControlPanel->SetShuttlePosition(milliseconds);
    CPlayControl* player = m_pActivePlayer;
    if (player && player->HasPositionText()) {
        CString text;
        SetLabelText(0, player->GetPositionText(text));
        return;
    }
    const double start = player && Mode() != EditingMode::CuttingRoom ? player->GetStart() : 0;
    SetLabelText(0, FormatTime(std::max(0.0, milliseconds - start)));
}

void CPreviewArea::RefreshLabels()
{
    if (!PanelWindow(m_pControlPanel.get()))
        return;
    CPlayControl* player = m_pActivePlayer;
    if (player && player->HasPositionText()) {
        for (INT label = 0; label < 4; ++label)
            SetLabelText(label, " ");
        return;
    }
    const double start = player ? player->GetStart() : 0;
    const double stop = player ? player->GetStop() : 0;
    const double origin = Mode() == EditingMode::CuttingRoom ? 0 : start;
    const double values[] = {std::min(std::max(start, m_dPosition), stop) - origin, start, stop, stop - start};
    for (INT label = 0; label < 4; ++label)
        SetLabelText(label, FormatTime(values[label]));
}

CString CPreviewArea::FormatTime(double milliseconds)
{
    CString text;
    CMediaTime::FromMilliseconds(std::floor(std::max(0.0, milliseconds))).Format(text, FALSE);
    text.TrimRight();
    LocalizeDecimalPointStr(text);
    return text;
}

void CPreviewArea::SyncTransport()
{
    INT start = 0, stop = 0, position = 0;
    if (CPlayControl* player = m_pActivePlayer) {
        player->SetLoop(m_bLoop);
        start = player->GetStart();
        stop = player->GetStop();
        position = player->GetPosition();
    }
    if (m_pControlPanel)
        m_pControlPanel->SetShuttleRange(start, stop);
    ShowPosition(position, TRUE);
    Refresh(FALSE);
}

void CPreviewArea::Refresh(BOOL redrawVideo)
{
    if (redrawVideo && m_pVideoPlayer->GetSafeHwnd()) {
        m_pVideoPlayer->InvalidateRect(nullptr, TRUE);
        m_pVideoPlayer->UpdateWindow();
    }
    RefreshLabels();
}

void CPreviewArea::RedrawVideo()
{
    if (m_pVideoPlayer->GetSafeHwnd()) {
        CRect area = m_pVideoPlayer->GetVideoAreaRect();
        m_pVideoPlayer->InvalidateRect(&area, FALSE);
    }
    RedrawActivePlayer();
}

void CPreviewArea::RedrawActivePlayer()
{
    if (m_pActivePlayer)
        m_pActivePlayer->Redraw();
}

void CPreviewArea::SeekTo(INT milliseconds)
{
    if (m_pRdxControl && m_pRdxControl->IsSurfaceShown()) {
        m_pRdxControl->SeekTo(milliseconds);
        m_pRdxControl->Redraw();
    } else if (m_pAMPlayer) {
        m_pAMPlayer->SeekTo(milliseconds);
    }
}

void CPreviewArea::PositionOnScene(TransitionEffect* effect)
{
    if (m_pRdxControl && m_pRdxControl->IsSurfaceShown())
        m_pRdxControl->UpdateTransition(effect);
    if (!effect || !m_pRdxControl)
        return;
    const INT position = m_pRdxControl->GetPosition();
    if (m_pControlPanel)
        m_pControlPanel->SetShuttleRange(0, std::floor(effect->GetOverlapDuration() * 1000.0));
    ShowPosition(position, TRUE);
    RefreshLabels();
}

void CPreviewArea::StartPlayback(BOOL send)
{
    if (m_bStartPending)
        return;
    WaitCursor(TRUE);
    m_bStartPending = TRUE;
    const CString starting = LanguageString(kStartingTitle);
    SetTitle(starting);
    Host().SetToolbarStatus(starting);
    if (Mode() == EditingMode::Transitions && Host().GetModePanel(EditingMode::Transitions))
        m_nEditedSlot = Host().GetEditedTransitionSlot();
    if (send)
        SendMessage(kLoadPlayers, 0, 0);
    else
        PostMessage(kLoadPlayers, 0, 0);
}

LRESULT CPreviewArea::OnCommitEdit(WPARAM wParam, LPARAM)
{
    if (wParam == 1) {
        INT first = 0, last = 0;
        BOOL cancelled = FALSE;
        const BOOL selection = Host().GetStripSelection(&first, &last);
        if (!selection || Host().IsSelectionEmpty()) {
            if (m_pScene)
                Host().QueryKeepPreviewedScene(this, &cancelled, 1);
        } else if (first != last) {
            Host().QueryKeepPreviewedScene(this, &cancelled, 1);
            if (!cancelled)
                m_bFullScreen = FALSE;
        } else if (Storyboard::IsTransitionIndex(first)) {
            if (first != m_nEditedSlot) {
                Host().QueryKeepPreviewedScene(this, &cancelled, 1);
                if (!cancelled)
                    m_bFullScreen = FALSE;
            }
        } else if (!m_pScene || !m_pDoc || m_pSourceItem != m_pDoc->GetItem(first)) {
            Host().QueryKeepPreviewedScene(this, &cancelled, 1);
        }
    }
    UpdateButtons();
    return 0;
}

LRESULT CPreviewArea::OnGraphNotify(WPARAM, LPARAM lParam)
{
    if (!m_pAMPlayer)
        return 0;
    if (lParam == kLoopNotice)
        PlayPause();
    else
        m_pAMPlayer->ProcessEvents();
    return 0;
}

void CPreviewArea::BeginDragScene()
{
    if (m_pScene && PassThroughKind() != kPassThroughRealMedia)
        Host().BeginDrag(DragKind::kItem, m_pVideoPlayer.get());
}

LRESULT CPreviewArea::OnBeginDrag(WPARAM, LPARAM)
{
    BeginDragScene();
    return 0;
}

LRESULT CPreviewArea::OnCanAccept(WPARAM, LPARAM) { return 0; }

LRESULT CPreviewArea::OnTakeBack(WPARAM wParam, LPARAM)
{
    if (wParam != 1)
        return 0;
    Scene* scene = m_pScene.release();
    StopAndClear();
    if (m_pView && m_pView->GetSafeHwnd())
        m_pView->SendMessage(kCloseModePanel, 0, 0);
    return reinterpret_cast<LRESULT>(scene);
}

LRESULT CPreviewArea::OnDrop(WPARAM wParam, LPARAM lParam)
{
    const INT kind = static_cast<INT>(wParam);
    if (lParam == 0)
        return 0;
    switch (kind) {
    case DragKind::kItem:
        SetPreviewScene(reinterpret_cast<Scene*>(lParam), 0);
        return 0;
    case DragKind::kClip: {
        std::unique_ptr<Scene> scene = TakeDropped<DragKind::kClip>(lParam);
        SetPreviewScene(scene.get(), 0);
        return 0;
    }
    case DragKind::kMediaFile:
    case DragKind::kPreviewedFile:
    case DragKind::kRealMediaFile:
    case DragKind::kWindowsMediaFile: {
        // Each carries the file's path.
        std::unique_ptr<CString> path = TakeDropped<DragKind::kMediaFile>(lParam);
        PreviewFile(*path, 0, 0);
        return 0;
    }
    case DragKind::kStripRange: {
        std::unique_ptr<StripRange> range = TakeDropped<DragKind::kStripRange>(lParam);
        if (range->first == range->last && Storyboard::IsSceneIndex(range->first) && m_pDoc)
            SetPreviewScene(m_pDoc->GetItem(range->first), 0);
        else
            PlayStripRange(range->first, range->last);
        return 0;
    }
    case DragKind::kAudioFile:
        if (m_pScene && Mode() == EditingMode::None)
            Host().SetMode(EditingMode::Audio);
        [[fallthrough]];
    case DragKind::kTransition:
    case DragKind::kSpectrumStyle:
    case DragKind::kTextPreset:
    case DragKind::kMotionPreset:
    case DragKind::kColorPreset:
    case DragKind::kTemplate:
        if (KLToolDialog* panel = OpenModePanel(); panel && panel->GetSafeHwnd())
            panel->SendMessage(DragMessage::kDrop, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

void CPreviewArea::OnLButtonDown(UINT flags, CPoint point)
{
    CRect video = GetVideoRect();
    if (m_pVideoPlayer->GetSafeHwnd())
        m_pVideoPlayer->MapWindowPoints(this, &video);
    video.OffsetRect(0, 1);
    if (m_pScene && video.PtInRect(point))
        BeginDragScene();
    CWnd::OnLButtonDown(flags, point);
}

void CPreviewArea::OnDropFiles(HDROP drop)
{
    char name[kDropNameBuffer] = {};
    if (DragQueryFileA(drop, 0, name, sizeof(name)) > 0)
        PreviewFile(name, 0, 0);
    DragFinish(drop);
}

// Progress and status text.

void CPreviewArea::SetProgressText(LPCSTR text)
{
    m_strStatus = text ? text : "";
    UpdateProgressDisplay();
}

void CPreviewArea::BeginProgress()
{
    m_bProgressShown = TRUE;
    m_nProgress = 0;
    UpdateProgressDisplay();
}

void CPreviewArea::SetProgress(int value)
{
    m_nProgress = std::min(static_cast<UINT>(value), kMaxProgress);
    UpdateProgressDisplay();
}

void CPreviewArea::EndProgress()
{
    m_nProgress = kMaxProgress;
    UpdateProgressDisplay();
    m_bProgressShown = FALSE;
    m_strTitle.Empty();
}

void CPreviewArea::ResetProgress()
{
    m_strStatus.Empty();
    SetTitle(" ");
    SetStatusText(" ");
    Refresh(FALSE);
    Host().UpdateFrameTitle();
}

void CPreviewArea::UpdateProgressDisplay()
{
    if (!m_strTitle.IsEmpty()) {
        SetTitle(ProgressText(m_strTitle, m_nProgress));
        Host().ClearToolbarFileName();
        Host().SetToolbarStatus(m_strStatus);
    } else {
        SetStatusText(m_bProgressShown ? ProgressText(m_strStatus, m_nProgress) : m_strStatus);
    }
    if (Host().IsMainWindowIconic())
        Host().UpdateFrameTitle();
}

void CPreviewArea::SetProductionFile(LPCSTR path)
{
    const CString full = path ? path : "";
    CString name = full;
    // Both separators: the producer may be handed a path in either form.
    const int slash = std::max(full.ReverseFind('\\'), full.ReverseFind('/'));
    if (slash >= 0)
        name = full.Mid(slash + 1);
    if (name.GetLength() > kMaxProductionName)
        name = name.Left(kMaxProductionName);
    Host().SetToolbarFileName(full);
    CString text = LanguageString(kProductionTitle, name);
    LocalizeDecimalPointStr(text);
    SetTitle(text);
    m_strTitle = text + "...";
}

void CPreviewArea::SetTitle(LPCSTR text)
{
    if (m_pVideoPlayer)
        m_pVideoPlayer->SetTitle(text);
}

// The video panel's status line is the view's status pane.
void CPreviewArea::SetStatusText(LPCSTR text) { Host().SetToolbarStatus(text); }

void CPreviewArea::SetViewStatus(LPCSTR text) { Host().SetToolbarStatus(text); }

CString& CPreviewArea::ComposeTitle(CString& text)
{
    text.Empty();
    if (m_bStartPending) {
        text = LanguageString(kStartingTitle);
        return text;
    }
    if (m_nPreviewKind == kRunPreview) {
        text = LanguageString(kRunTitle);
        return text;
    }
    if (m_pScene && m_pScene->GetMediaPath())
        Host().SetToolbarFileName(m_pScene->GetMediaPath());
    if (Mode() == EditingMode::None)
        text = LanguageString(kNoModeTitle);
    else if (KLToolDialog* panel = OpenModePanel())
        panel->GetWindowText(text);
    return text;
}

void CPreviewArea::ShowImage(CIplImage* image, BOOL keep)
{
    if (m_pVideoPlayer->GetSafeHwnd())
        m_pVideoPlayer->ShowImage(image, keep);
}

void CPreviewArea::SetSliderRange(double start, double stop)
{
    if (m_pControlPanel)
        m_pControlPanel->SetShuttleRange(start, stop);
}

void CPreviewArea::SetSliderPosition(double milliseconds)
{
    if (m_pControlPanel)
        m_pControlPanel->SetShuttlePosition(milliseconds);
}

void CPreviewArea::EnableSlider(BOOL enable)
{
    if (m_pControlPanel)
        m_pControlPanel->EnableShuttle(enable != FALSE);
}

void CPreviewArea::SetLabel(LPCSTR text, INT label)
{
    SetLabelText(label, text ? text : "");
}
