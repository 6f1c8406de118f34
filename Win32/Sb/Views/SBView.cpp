/*
 * Builds and lays out the storyboard window and routes what happens in it. Create makes the strip,
 * the preview area, the library and the two bars; RecalcLayout computes the shared layout again
 * and moves them. Work on the strip, preview, modes and drag goes through replaceable neighbour
 * objects, and longer jobs go to the hand-overs. Window messages, program messages and menu edits
 * are turned into calls on these. The child objects exist only from Create on, so methods that use
 * them directly test for null, as they do for a missing document.
 */
#include "Win32/Sb/Views/SBView.h"

#include <algorithm>
#include <cstring>

#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/PreviewViewHost.h"
#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/LibraryOpening.h"
#include "Win32/Sb/Views/ViewDrag.h"
#include "Win32/Sb/Views/ViewHandOvers.h"
#include "Win32/Sb/Views/ViewModes.h"
#include "Win32/Sb/Views/ViewPreview.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Sb/Views/ViewStrip.h"
#include "Win32/Toolkit/KeepSceneDlg.h"
#include "Win32/Toolkit/QKLToolBar.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/SplashPump.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Sb/Document/DocumentMessages.h"

IMPLEMENT_DYNCREATE(CSBView, CView)

namespace {

constexpr UINT kModeSelectorControl = 842;
constexpr UINT kDisplayTooSmallMessage = 61454;
constexpr UINT kProgramTitle = 51;
// A display that falls below one of these three limits is refused in OnDisplayChange.
constexpr INT kLeastWidth = 1024;
constexpr INT kLeastHeight = 768;
constexpr INT kLeastBitsPerPixel = 16;
constexpr char kGeneralOptions[] = "General Options";
constexpr char kToolTips[] = "ToolTips";
constexpr char kPreviewOptions[] = "Preview Options";
constexpr char kPreviewSize[] = "PreviewSize";
// Mode selector buttons the command-button update enables.
constexpr UINT kNewButton = 101;
constexpr UINT kOpenButton = 102;
constexpr UINT kSaveButton = 104;
constexpr UINT kProduceButton = 107;
constexpr UINT kUndoButton = 120;
constexpr UINT kLibraryButtons[] = {32786, 32789};

// Posted to the view when the conversion worker set the third pane.
const UINT g_nStatusBarRedraw = ::RegisterWindowMessageA("Kestrelon Status Bar Redraw");

// One flag for the whole program, not one for each view: the splash pump runs in the first layout
// that gets past RecalcLayout's strip test.
bool g_bFirstLayout = true;

// The height of the desktop's work area, which the main window covers.
INT WorkAreaHeight()
{
    RECT work{};
    // A failed call or an empty area falls back to the full screen height. With a work area from 0
    // to 1040 on a screen 1080 high the answer is 1040; the fallback would give 1080.
    if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) || work.bottom <= work.top)
        return ::GetSystemMetrics(SM_CYSCREEN);
    return work.bottom - work.top;
}

void WriteDebugLine(LPCSTR text)
{
    CShellServices& services = CShellServices::Get();
    if (services.GetDebugLevel() > 3)
        services.WriteDebugLog(text);
}

CString LanguageString(UINT id)
{
    // Declared first so that it is still alive when the string is loaded. An id that cannot be
    // loaded gives an empty text.
    CResourceSwitch language(0);
    CString text;
    text.LoadString(id);
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CSBView, CView)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
    ON_CONTROL(1, kModeSelectorControl, OnModeSelectorClosed)
    ON_MESSAGE(EditingMessage::kToolCommand, OnToolCommand)
    ON_MESSAGE(EditingMessage::kSwitchMode, OnSwitchMode)
    ON_MESSAGE(EditingMessage::kSplitScene, OnSplitScene)
    ON_MESSAGE(DocumentMessage::kClipProgress, OnProgress)
    ON_MESSAGE(EditingMessage::kRebuildPlayers, OnRebuildPlayers)
    ON_REGISTERED_MESSAGE(g_nStatusBarRedraw, OnRedrawStatusBar)
END_MESSAGE_MAP()

CSBView::CSBView()
    : m_pHandOvers(std::make_unique<CViewHandOvers>(*this, *this, [this] { return GetDocument(); })),
      m_pStripParts(MakeStrip()), m_pPreviewParts(MakePreview()), m_pModeParts(MakeModes()), m_pDragParts(MakeDrag())
{
    // Remembered so that OnDisplayChange can tell a new display size from a repeated message.
    m_nScreenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    m_nScreenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    m_bmpBackground.SetBitmapId(kColumnBitmap);
    // A display narrower or lower than the preview size asks for takes a
    // smaller one.
    CSBViewShell& shell = CSBViewShell::Get();
    // There is no window and no strip yet, so this works from the work area's height and the
    // strip's default height.
    const INT fitting = LargestPreviewSizeIndex();
    // The size is only ever lowered here: with 3 stored and 2 fitting it becomes 2, with 1 stored
    // and 2 fitting it stays 1. The lower value also goes into the profile, so it outlasts this
    // session.
    if (fitting < shell.GetPreviewSize()) {
        shell.SetPreviewSize(fitting);
        if (CWinApp* app = AfxGetApp())
            app->WriteProfileInt(kPreviewOptions, kPreviewSize, fitting);
    }
}

CSBView::~CSBView()
{
    WriteDebugLine("~CSBView ");
    // The library's window may still exist here; it is destroyed while its object is whole, before
    // the resets below.
    if (m_pLibrary && m_pLibrary->GetSafeHwnd())
        m_pLibrary->DestroyWindow();
    WriteDebugLine("Finished\r\n");
    // The children are released by hand in the destructor's body, while the view's other members
    // still exist. Left to member destruction, the order would follow the declarations, and a
    // child could reach a layout or neighbour that is already gone.
    m_pToolBar.reset();
    m_pStatusBar.reset();
    m_pLibrary.reset();
    m_pStrip.reset();
    m_pPreviewArea.reset();
}

CSBDoc* CSBView::GetDocument() const
{
    CDocument* document = CView::GetDocument();
    // Null is a normal answer, for a view without a document and for a document of another class,
    // so callers test it.
    return document && document->IsKindOf(RUNTIME_CLASS(CSBDoc)) ? static_cast<CSBDoc*>(document) : nullptr;
}

// The strip's holder is passed, not the strip: the constructor calls this before Create has made
// one. MakePreview and MakeDrag pass their holders for the same reason.
std::unique_ptr<CSBStripParts> CSBView::MakeStrip() { return std::make_unique<CViewStrip>(m_pStrip, *this); }

std::unique_ptr<CSBPreviewParts> CSBView::MakePreview()
{
    return std::make_unique<CViewPreview>(m_pPreviewArea, m_layout);
}

std::unique_ptr<CSBModeParts> CSBView::MakeModes()
{
    return std::make_unique<CViewModes>(*this, *this, [this] { return GetDocument(); });
}

std::unique_ptr<CSBDragParts> CSBView::MakeDrag()
{
    return std::make_unique<CViewDrag>(*this, m_layout, *this, m_pStrip);
}

// This setter and the three after it destroy the neighbour they replace, so a reference taken from
// Strip(), Preview(), Modes() or Drag() must not be kept across them. Null puts the view's own
// neighbour back, so the pointer is not left empty.
void CSBView::SetStrip(std::unique_ptr<CSBStripParts> strip) { m_pStripParts = strip ? std::move(strip) : MakeStrip(); }

void CSBView::SetPreview(std::unique_ptr<CSBPreviewParts> preview)
{
    m_pPreviewParts = preview ? std::move(preview) : MakePreview();
}

void CSBView::SetModes(std::unique_ptr<CSBModeParts> modes) { m_pModeParts = modes ? std::move(modes) : MakeModes(); }

void CSBView::SetDrag(std::unique_ptr<CSBDragParts> drag) { m_pDragParts = drag ? std::move(drag) : MakeDrag(); }

BOOL CSBView::PreCreateWindow(CREATESTRUCT& cs)
{
    // The view is the frame's whole client area: no border, no client edge.
    CView::PreCreateWindow(cs);
    // The bits are cleared after the base call because CView itself can turn a border into a
    // client edge.
    cs.style &= ~static_cast<LONG>(WS_BORDER | WS_THICKFRAME);
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

// The caller's style and rectangle are ignored: the view sets its own style and fills the parent's
// client area. The order of the steps below matters, since the layout needs some children and the
// others need the layout.
BOOL CSBView::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD, const RECT&, CWnd* pParentWnd, UINT nID,
                     CCreateContext* pContext)
{
    if (CWinApp* app = AfxGetApp())
        m_bToolTips = app->GetProfileInt(kGeneralOptions, kToolTips, 1) != 0;
    CRect client;
    if (pParentWnd)
        pParentWnd->GetClientRect(&client);
    const BOOL created = CView::Create(lpszClassName, lpszWindowName, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, client,
                                       pParentWnd, nID, pContext);
    if (!created)
        return FALSE;
    // CView attaches the document from pContext while the window is being created, so it can be
    // read only from here on.
    CSBDoc* document = GetDocument();

    // The strip and preview objects are made ahead of their windows: ComputeLayoutWidths asks the
    // one for its height and the other for its player size, and the windows are then created at
    // the rectangles it computed.
    m_pStrip = std::make_unique<CStoryboardStrip>();
    m_pStrip->SetDocument(document);
    m_pStrip->SetNeighbours(this, this);
    m_pPreviewArea = std::make_unique<CPreviewArea>();
    // The size index has to be set before the layout is computed, or the rectangles would be made
    // for another player size.
    m_pPreviewArea->SetSizeIndex(CSBViewShell::Get().GetPreviewSize());
    ComputeLayoutWidths();
    m_pStrip->Create(nullptr, "Storyboard", WS_CHILD | WS_VISIBLE, m_layout.Strip(), this, nID + 1);

    m_pToolBar = std::make_unique<QKLToolBar>(FALSE);
    const CRect toolBar = m_layout.ToolBar();
    m_pToolBar->Create(this, nID + 6, &toolBar);
    // The bar places its right-hand buttons exactly only on a relayout, and
    // a view made at the frame's size gets no WM_SIZE after its children.
    m_pToolBar->RelayoutButtons();

    m_pPreviewArea->SetDocument(document);
    // The host goes in before the window is made, so that it can answer whatever the preview asks
    // during creation.
    m_pPreviewArea->AdoptHost(MakePreviewViewHost(*this));
    m_pPreviewArea->Create(this, m_layout.Preview(), nID + 2);
    Preview().ShowToolTips(m_bToolTips);

    m_pLibrary = std::make_unique<CLibraryWnd>();
    m_pLibrary->SetDocument(document);
    m_pLibrary->SetView(this);
    m_pLibrary->SetOwnerView(this);
    m_pLibrary->Create(this, m_layout.Library(), nID + 3);

    // This waits for the library, which decides on its own two buttons; without it they would be
    // switched off. The undo button is left alone, as no selection change is reported.
    UpdateCommandButtons(FALSE, FALSE);
    // Text sent to the panes before this point is dropped by SetPane.
    m_pStatusBar = std::make_unique<QKLToolBar>(TRUE);
    const CRect statusBar = m_layout.StatusBar();
    m_pStatusBar->Create(this, nID + 99, &statusBar);
    return created;
}

void CSBView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (m_pStrip)
        m_pStrip->AttachDocument();
}

BOOL CSBView::DestroyWindow()
{
    WriteDebugLine("CSBView::DestroyWindow\r\n");
    return CView::DestroyWindow();
}

// Everything the view shows is its children and the background.
void CSBView::OnDraw(CDC*) {}

// Layout ------------------------------------------------------------------

void CSBView::ComputeLayoutWidths()
{
    // Without a window the rectangle stays empty and the layout is computed for an area of 0 by 0.
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    const INT height = StripHeight();
    // The preview area is as large as the whole video panel, so that the
    // picture inside its skin is not cut and the control bar is centred
    // under it.
    const CSize video =
        m_pPreviewArea ? m_pPreviewArea->GetPlayerSize() : GetPreviewSizeByIndex(kDefaultPreviewSizeIndex);
    // The rectangle getters and the background painting read this one layout, so it has to be
    // renewed before children are moved or the background is drawn.
    m_layout = ComputeViewLayout(client, height, video);
    m_nLibraryWidth = m_layout.libraryWidth;
    m_nPreviewTop = m_layout.previewTop;
    m_nPreviewLeft = m_layout.previewLeft;
}

void CSBView::RecalcLayout()
{
    // WM_SIZE can arrive while CView::Create is still running, before the children exist.
    if (!m_pStrip || !m_pStrip->GetSafeHwnd())
        return;
    ComputeLayoutWidths();
    m_pStrip->MoveWindow(m_layout.Strip(), TRUE);
    if (m_pLibrary && m_pLibrary->GetSafeHwnd())
        m_pLibrary->MoveWindow(m_layout.Library(), TRUE);
    if (m_pPreviewArea && m_pPreviewArea->GetSafeHwnd())
        m_pPreviewArea->MoveWindow(m_layout.Preview(), TRUE);
    Modes().PlaceModePanel();
    if (m_pToolBar) {
        const CRect toolBar = m_layout.ToolBar();
        m_pToolBar->MoveTo(&toolBar);
        m_pToolBar->RelayoutButtons();
    }
    if (m_pStatusBar) {
        const CRect statusBar = m_layout.StatusBar();
        m_pStatusBar->MoveTo(&statusBar);
    }
    Preview().InvalidatePreview();
    if (m_pPreviewArea && m_pPreviewArea->GetSafeHwnd())
        m_pPreviewArea->PlaceModeSelector(m_layout.ModeBar());
    if (g_bFirstLayout) {
        // Cleared before the calls below, so that a layout set off while they run does not start
        // them a second time.
        g_bFirstLayout = false;
        UpdateWindow();
        PumpSplashUntilDone();
    }
}

void CSBView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // A child window gets SIZE_RESTORED even when the frame around it is maximised, so this covers
    // the usual resizes.
    if (nType == SIZE_RESTORED)
        RecalcLayout();
}

// Fills the caller's rectangle, which must not be null, and returns the same pointer for use
// within an expression. The three getters after it work the same way.
CRect* CSBView::GetPreviewRect(CRect* rect) const
{
    *rect = m_layout.Preview();
    return rect;
}

CRect* CSBView::GetVideoRect(CRect* rect) const
{
    *rect = m_layout.Video();
    return rect;
}

CRect* CSBView::GetPreviewControlsRect(CRect* rect) const
{
    *rect = m_layout.PreviewControls();
    return rect;
}

CRect* CSBView::GetModeBarRect(CRect* rect) const
{
    *rect = m_layout.ModeBar();
    return rect;
}

CRect CSBView::GetModePanelRect() const { return m_layout.ModePanel(); }

// Background --------------------------------------------------------------

void CSBView::PaintBackgroundPiece(CDC* dc, const CRect& clip, const CRect& piece, BOOL column)
{
    CRect part;
    // A piece wholly outside the clip box costs nothing more than this test.
    if (!part.IntersectRect(&piece, &clip))
        return;
    if (CFrameBitmap* background = GetSkinFrameBitmap(kBackgroundBitmap))
        background->DrawFill(dc, &part);
    CRect columnPart;
    // The column runs from the mode column's right edge to kColumnGapRight and stops above the
    // status bar. Its picture is drawn over the general fill, so it has to come second.
    const CRect columnRect(ViewLayout::kModeColumnWidth, 0, ViewLayout::kColumnGapRight,
                           m_layout.client.bottom - ViewLayout::kStatusBarHeight);
    if (column && columnPart.IntersectRect(&part, &columnRect))
        m_bmpBackground.DrawFill(dc, &columnPart);
}

BOOL CSBView::OnEraseBkgnd(CDC* pDC)
{
    CRect clip;
    const int kind = pDC ? pDC->GetClipBox(&clip) : ERROR;
    // Nothing needs painting, or there is no device context. TRUE tells Windows the erasing is
    // done, so it does not fill with the class brush.
    if (kind == ERROR || kind == NULLREGION)
        return TRUE;
    CRgn region;
    region.CreateRectRgnIndirect(&clip);
    // Windows selects a copy of the region, so the local object may go while the clip is in force.
    pDC->SelectClipRgn(&region);
    const ViewLayout& l = m_layout;
    const INT right = l.client.right, bottom = l.client.bottom - ViewLayout::kStatusBarHeight;
    const INT stripBottom = ViewLayout::kToolBarHeight + l.stripHeight;
    const CRect preview = l.Preview(), library = l.Library();
    // The mode column stays background until the mode selector covers it.
    PaintBackgroundPiece(pDC, clip, l.ModeBar(), FALSE);
    // The pieces are the bands above and below the preview, the area to its right, the gap between
    // library and preview, and the space under the library. Only the first two can cross the skin
    // column, hence their TRUE.
    PaintBackgroundPiece(pDC, clip, CRect(ViewLayout::kModeColumnWidth, stripBottom, right, l.previewTop), TRUE);
    PaintBackgroundPiece(pDC, clip, CRect(ViewLayout::kModeColumnWidth, preview.bottom, right, bottom), TRUE);
    PaintBackgroundPiece(pDC, clip, CRect(preview.right, stripBottom, right, preview.bottom), FALSE);
    // The gap spans the taller of its two neighbours: a library from 200 to 600 beside a preview
    // from 210 to 580 gives a gap from 200 to 600.
    PaintBackgroundPiece(pDC, clip,
                         CRect(library.right, std::min(library.top, preview.top), preview.left,
                               std::max(library.bottom, preview.bottom)),
                         FALSE);
    PaintBackgroundPiece(pDC, clip, CRect(ViewLayout::kColumnGapRight, library.bottom, library.right, bottom), FALSE);
    // Lifts the clip again for whoever uses the device context next.
    pDC->SelectClipRgn(nullptr);
    return TRUE;
}

// Display changes ---------------------------------------------------------

LRESULT CSBView::OnDisplayChange(WPARAM wParam, LPARAM lParam)
{
    // The message carries the new width and height in lParam and the colour depth in wParam.
    const INT width = LOWORD(lParam), height = HIWORD(lParam), bits = static_cast<INT>(wParam);
    // A change of colour depth alone ends here, since only the size is compared.
    if (width == m_nScreenWidth && height == m_nScreenHeight)
        return 1;
    m_nScreenWidth = width;
    m_nScreenHeight = height;
    // The new size is already remembered, but the layout is left as it was. A display of 1280 by
    // 720 is refused for its height, whatever its depth.
    if (width < kLeastWidth || height < kLeastHeight || bits < kLeastBitsPerPixel) {
        CShellServices::Get().MessageBox(LanguageString(kDisplayTooSmallMessage), LanguageString(kProgramTitle), MB_OK);
        return 1;
    }
    CSBViewShell& shell = CSBViewShell::Get();
    // The lower of the two heights counts: on a display 1080 high with a work area of 1040, the
    // preview must fit into 1040.
    const INT fitting = FittingPreviewSizeIndex(width, std::min<INT>(height, WorkAreaHeight()), StripHeight());
    if (fitting < shell.GetPreviewSize()) {
        shell.SetPreviewSize(fitting);
        if (CWinApp* app = AfxGetApp())
            app->WriteProfileInt(kPreviewOptions, kPreviewSize, fitting);
        // Unlike in the constructor, a preview area can exist by now, so it is told of the smaller
        // size as well.
        Preview().SetPreviewSize(fitting);
    }
    // The main frame keeps its own fixed rectangle: it puts itself back
    // over the work area of the new display when it is moved.
    if (CFrameWnd* frame = GetParentFrame())
        frame->MoveWindow(0, 0, kLeastWidth, kLeastHeight, TRUE);
    // Called directly because a frame move that leaves the view's size unchanged brings no
    // WM_SIZE, while the preview size may have changed above.
    RecalcLayout();
    // Posted, not sent, so that the players are rebuilt after this message has been dealt with.
    PostMessage(EditingMessage::kRebuildPlayers, 0, 0);
    return 1;
}

void CSBView::OnDestroy()
{
    // The open mode panel goes first, while the preview area and its
    // transport, which it holds on to, are still there.
    Modes().CloseModePanel();
    // Create reads the same entry back when the next view is made.
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(kGeneralOptions, kToolTips, m_bToolTips);
    CView::OnDestroy();
}

void CSBView::OnModeSelectorClosed() { Modes().SetMode(EditingMode::None); }

LRESULT CSBView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The drag is told first, and each case then breaks out to the base call, so the message map
    // still sees these messages.
    switch (message) {
    case WM_MOUSEMOVE:
        // The coordinates are signed, because with the mouse captured the pointer can be left of
        // or above the view: a low word of 0xFFF6 is -10 here, where LOWORD would give 65526.
        Drag().DragMouseMove(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        break;
    case WM_LBUTTONUP:
        Drag().DragButtonUp(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        break;
    case WM_CAPTURECHANGED:
        // The view taking the capture itself is no loss.
        if (reinterpret_cast<HWND>(lParam) != m_hWnd)
            Drag().DragCaptureLost();
        break;
    case WM_CANCELMODE:
        // Windows sends this when, for example, a message box opens over the view; the drag ends
        // as if the capture had been lost.
        Drag().DragCaptureLost();
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            Drag().DragCaptureLost();
        break;
    default:
        break;
    }
    return CView::WindowProc(message, wParam, lParam);
}

BOOL CSBView::PreTranslateDragKey(MSG* pMsg)
{
    // Escape is caught before it is dispatched because key messages go to the window with the
    // focus, which during a drag may be a child and not the view. Outside a drag the key passes on
    // untouched; within one, TRUE swallows it.
    if (pMsg->message != WM_KEYDOWN || pMsg->wParam != VK_ESCAPE || !Drag().IsDragging())
        return FALSE;
    Drag().DragCaptureLost();
    return TRUE;
}

BOOL CSBView::PreTranslateMessage(MSG* pMsg) { return PreTranslateDragKey(pMsg) || CView::PreTranslateMessage(pMsg); }

// Program messages, each to the operation it names.
LRESULT CSBView::OnToolCommand(WPARAM wParam, LPARAM) { return Modes().RunToolCommand(static_cast<UINT>(wParam)); }
LRESULT CSBView::OnSwitchMode(WPARAM wParam, LPARAM)
{
    Modes().SetMode(ModeOfNumber(static_cast<INT>(wParam)));
    return 0;
}
LRESULT CSBView::OnSplitScene(WPARAM, LPARAM) { return SplitPreviewedScene(); }
LRESULT CSBView::OnProgress(WPARAM wParam, LPARAM) { return ShowClipProgress(wParam); }
LRESULT CSBView::OnRebuildPlayers(WPARAM, LPARAM)
{
    Preview().RebuildPlayers();
    return 1;
}

// Text panes --------------------------------------------------------------

void CSBView::SetPane(int index, LPCSTR text)
{
    if (!m_pStatusBar)
        return;
    const CString value(text ? text : "");
    // Index 0 and 1 name the first two labels; any other index lands in the third.
    if (index == 0)
        m_pStatusBar->SetLabel1Text(value);
    else if (index == 1)
        m_pStatusBar->SetLabel2Text(value);
    else
        m_pStatusBar->SetLabel3Text(value);
}

void CSBView::RedrawStatusBarNow()
{
    if (m_pStatusBar)
        m_pStatusBar->Redraw();
}

LRESULT CSBView::OnRedrawStatusBar(WPARAM, LPARAM)
{
    RedrawStatusBarNow();
    return 0;
}

void CSBView::SetToolbarStatus(LPCSTR text)
{
    SetPane(0, text);
    RedrawStatusBarNow();
}
void CSBView::ClearToolbarStatus() { SetToolbarStatus(" "); }

void CSBView::SetToolbarFileName(LPCSTR path)
{
    // The pane shows what follows the last slash, so C:/Clips/a.avi appears as a.avi. A path
    // without a slash is shown whole, and null clears the pane.
    const char* name = path ? std::strrchr(path, '/') : nullptr;
    SetPane(1, name ? name + 1 : path);
    RedrawStatusBarNow();
}
void CSBView::ClearToolbarFileName()
{
    SetPane(1, " ");
    RedrawStatusBarNow();
}

void CSBView::SetToolbarMessage(LPCSTR text)
{
    SetPane(2, text);
    // The conversion worker calls this too: the bar is drawn on the view's
    // thread, and the text it draws is the last one stored.
    if (GetSafeHwnd() && ::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId())
        ::PostMessageA(m_hWnd, g_nStatusBarRedraw, 0, 0);
    else
        RedrawStatusBarNow();
}
void CSBView::ClearToolbarMessage() { SetToolbarMessage(" "); }

void CSBView::ClearToolbarPanes()
{
    for (int i = 0; i < 3; ++i)
        SetPane(i, " ");
    // One redraw serves all three panes.
    RedrawStatusBarNow();
}

// Command buttons and settings --------------------------------------------

void CSBView::UpdateCommandButtons(BOOL selectionChanged, BOOL busy)
{
    CSBPreviewParts& preview = Preview();
    CSBDoc* document = GetDocument();
    // Producing and saving need a storyboard that is not empty and no job in progress.
    const BOOL hasSlots = document && !document->IsStoryboardEmpty();
    preview.EnableCommandButton(kProduceButton, hasSlots && !busy);
    preview.EnableCommandButton(kSaveButton, hasSlots && !busy);
    if (busy) {
        // While busy, the remaining buttons go off as well and the method ends here, before the
        // library is asked anything.
        for (UINT id : kLibraryButtons)
            preview.EnableCommandButton(id, FALSE);
        for (UINT id : {kNewButton, kOpenButton, kUndoButton})
            preview.EnableCommandButton(id, FALSE);
        return;
    }
    preview.EnableCommandButton(kNewButton, TRUE);
    preview.EnableCommandButton(kOpenButton, TRUE);
    for (UINT id : kLibraryButtons)
        preview.EnableCommandButton(id, m_pLibrary && m_pLibrary->IsCommandAllowed(id));
    // Undo is worked out again only on a selection change. Since a busy call switches it off, a
    // later call with selectionChanged set is needed to bring it back.
    if (selectionChanged)
        preview.EnableCommandButton(kUndoButton, document && document->CanUndo());
}

void CSBView::SetToolTips(BOOL on)
{
    Preview().ShowToolTips(on);
    m_bToolTips = on;
}

INT CSBView::LargestPreviewSizeIndex() const
{
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    // The client height counts once the view has one; before that the work area stands in. The
    // width is the screen's in both cases.
    const INT height = client.Height() > 0 ? client.Height() : WorkAreaHeight();
    return FittingPreviewSizeIndex(::GetSystemMetrics(SM_CXSCREEN), height, StripHeight());
}

// The default height lets the size checks run before Create has made the strip.
INT CSBView::StripHeight() const { return m_pStrip ? m_pStrip->GetHeight() : CStoryboardStrip::kDefaultHeight; }

void CSBView::OnPreviewSizeChanged()
{
    // The order matters: the new size first, then players built for it, then a layout that asks
    // the preview for its player size, and last the open panel, which must hear of the players
    // only once they exist.
    Preview().SetPreviewSize(CSBViewShell::Get().GetPreviewSize());
    Preview().RebuildPlayers();
    RecalcLayout();
    Modes().TellModePanelOfRebuiltPlayers();
}

// Edit routing ------------------------------------------------------------

BOOL CSBView::EditGoesToAudioTracks(Edit edit, UINT* command)
{
    // The audio panel's cut, copy and paste of a track; Delete takes the
    // selected track out as the track list's Delete key does (its cut).
    static constexpr UINT kTrackCommands[] = {40022, 40038, 40039, 40022};
    // The focus mark alone is not enough: the audio mode must be on too, as its panel carries out
    // the command.
    if (CSBViewShell::Get().GetEditFocus() != CSBViewShell::kEditFocusAudioTracks ||
        Modes().GetMode() != EditingMode::Audio)
        return FALSE;
    *command = kTrackCommands[static_cast<int>(edit)];
    return TRUE;
}

void CSBView::RouteEdit(Edit edit)
{
    // The edit goes to one place only, the one that holds the edit focus, with the audio tracks
    // tried before the library and the strip.
    if (UINT track = 0; EditGoesToAudioTracks(edit, &track)) {
        if (track)
            Modes().AudioPanelCommand(track);
        return;
    }
    const INT focus = CSBViewShell::Get().GetEditFocus();
    if (focus == CSBViewShell::kEditFocusLibrary) {
        // Indexed by the number of the Edit value, so the entries must keep the order cut, copy,
        // paste, delete; the track table above relies on the same order.
        static constexpr UINT kLibraryCommands[] = {kLibraryCut, kLibraryCopy, kLibraryPaste, kLibraryDelete};
        if (m_pLibrary)
            m_pLibrary->OnLibraryCommand(kLibraryCommands[static_cast<int>(edit)]);
        return;
    }
    // An edit with the focus on the audio tracks but another mode open also ends here and changes
    // nothing.
    if (focus != CSBViewShell::kEditFocusStrip)
        return;
    CSBStripParts& strip = Strip();
    switch (edit) {
    case Edit::Cut:
        strip.CutStripSelection();
        break;
    case Edit::Copy:
        strip.CopyStripSelection();
        break;
    case Edit::Paste:
        strip.PasteIntoStrip();
        break;
    case Edit::Delete:
        strip.DeleteStripSelection();
        break;
    }
}

// Document forwards -------------------------------------------------------

void CSBView::RepathMedia(LPCSTR oldPath, LPCSTR newPath)
{
    CSBDoc* document = GetDocument();
    if (!document)
        return;
    // A negative end slot means the strip names none, and the document's last index takes its
    // place: -1 with a last index of 7 passes 0 and 7, while an end slot of 4 passes 0 and 4.
    const INT endSlot = Strip().GetStripEndSlot();
    document->RelinkMedia(oldPath, newPath, 0, endSlot >= 0 ? endSlot : document->GetLastIndex());
}

void CSBView::CollectMediaPaths(CStringList* paths)
{
    if (CSBDoc* document = GetDocument())
        document->CollectMediaPaths(paths);
}

void CSBView::RefreshMediaFile(LPCSTR path)
{
    CSBDoc* document = GetDocument();
    // The strip is refreshed only when the document reports that scenes were affected.
    if (document && document->RefreshScenesUsingMedia(path, 0, document->GetLastIndex()))
        Strip().RefreshAfterEdit();
}

// The preview, the files and the library -----------------------------------

StoryboardItem* CSBView::GetPreviewedItem() { return Preview().GetPreviewedItem(); }

void CSBView::RedrawPreviewVideo() { Preview().RedrawVideo(); }

bool CSBView::GetPreviewVideoArea(RECT* rect, HWND* window) { return Preview().GetVideoArea(rect, window) != FALSE; }

void CSBView::EditCut() { RouteEdit(Edit::Cut); }
void CSBView::EditCopy() { RouteEdit(Edit::Copy); }
void CSBView::EditPaste() { RouteEdit(Edit::Paste); }
void CSBView::EditDelete() { RouteEdit(Edit::Delete); }

void CSBView::OpenLibrary(LPCSTR path)
{
    CLibraryWnd* window = m_pLibrary.get();
    if (!window)
        return;
    // The library window's file operations, for the opening rule.
    class Files : public CLibraryFiles {
    public:
        explicit Files(CLibraryWnd& library) : m_library(library) {}
        CString GetLibraryFileName() override { return m_library.GetLibraryFileName(); }
        BOOL LoadLibraryFile(LPCSTR file, BOOL flag) override
        {
            // Null is passed on as the empty path, which asks for a new, empty library.
            return m_library.LoadLibraryFile(file ? file : "", flag != FALSE) ? TRUE : FALSE;
        }
        BOOL SaveLibraryFile(LPCSTR file) override
        {
            return m_library.SaveLibraryFile(file ? file : "") ? TRUE : FALSE;
        }

    private:
        CLibraryWnd& m_library;
    } files(*window);
    CSBViewShell& shell = CSBViewShell::Get();
    // OpenLibraryFile clears this local copy, not the shell's own flag, so later calls depend on
    // what TakeFirstRun answers then.
    BOOL firstRun = shell.TakeFirstRun();
    OpenLibraryFile(files, path, firstRun, shell.GetDefaultLibraryPath());
}

void CSBView::SaveClipAs() { m_pHandOvers->SaveClipAs(); }

void CSBView::ForgetPreviewedFile(LPCSTR path) { m_pHandOvers->ForgetPreviewedFile(path); }

LRESULT CSBView::SplitPreviewedScene() { return m_pHandOvers->SplitPreviewedScene(); }

LRESULT CSBView::ShowClipProgress(WPARAM percent) { return m_pHandOvers->OnProgress(percent); }

void CSBView::ApplyToCurrentMaterial(const COLORREF* value) { m_pHandOvers->ApplyToCurrentMaterial(value); }

void CSBView::TrimCurrentScene(const Scene* edited, double thumbnailSeconds)
{
    // The hand-over takes the scene by reference, so null has to stop here.
    if (!edited)
        return;
    m_pHandOvers->TrimCurrentScene(*edited, thumbnailSeconds);
}

void CSBView::SetSlotThumbnailTime(double seconds) { m_pHandOvers->SetCurrentThumbnailTime(seconds); }

void CSBView::RecheckMedia()
{
    if (CSBDoc* document = GetDocument()) {
        // Marking comes first, so that the redraw shows the new state.
        document->MarkMissingMedia();
        Strip().RedrawStrip();
    }
}

void CSBView::CallLibrary(LPCSTR path, INT flag1, INT flag2)
{
    if (m_pLibrary && path && *path)
        m_pLibrary->AddMediaFile(path, flag1, flag2);
}

void CSBView::AddMediaToStoryboard(LPCSTR path, BOOL select) { Strip().InsertFileIntoStrip(path, select); }

// The library remembers the folder a production wrote to as the last
// folder media came from.
void CSBView::SetLibraryOutputPath(LPCSTR path)
{
    if (!m_pLibrary || !path || !*path)
        return;
    const char* slash = std::strrchr(path, '/');
    // The folder keeps its closing slash: for D:/Out/film.mpg the last slash is at position 6, and
    // 7 characters are kept, D:/Out/. A path without a slash stores an empty folder.
    m_pLibrary->SetLastMediaPath(slash ? CString(path, static_cast<int>(slash - path + 1)) : CString());
}

void CSBView::OnLibraryCommand(UINT id)
{
    if (m_pLibrary)
        m_pLibrary->OnLibraryCommand(id);
}

void CSBView::OnUpdateLibraryCommand(CCmdUI* pCmdUI)
{
    // Without a library window the command is greyed and not left in its former state.
    if (m_pLibrary)
        m_pLibrary->OnUpdateLibraryCommand(pCmdUI);
    else
        pCmdUI->Enable(FALSE);
}

void CSBView::RedrawToolBar()
{
    if (m_pToolBar)
        m_pToolBar->Redraw();
}

void CSBView::OnMenuClosed(INT x, INT y)
{
    if (m_pToolBar)
        m_pToolBar->OnMenuClosed(x, y);
}

// What the modes and the hand-overs ask of the view -------------------------

INT CSBView::AskKeepScene()
{
    // Declared ahead of the dialog, so it is still alive while DoModal loads and runs it.
    CResourceSwitch language(0);
    CKeepSceneDlg question(this);
    const INT_PTR answer = question.DoModal();
    // The close box, Escape and a dialog that could not be made cancel.
    switch (answer) {
    // These values go out unchanged, and the callers compare them with the CEditingModes answers,
    // so the two sets of constants must stay equal.
    case CKeepSceneDlg::kAdd:
    case CKeepSceneDlg::kSave:
    case CKeepSceneDlg::kDiscard:
        return static_cast<INT>(answer);
    default:
        return CEditingModes::kKeepCancel;
    }
}

// The top bit of the result is set while the key is down, which makes it negative. It tells the
// key's state now, not at the time of the message being handled.
BOOL CSBView::IsControlHeld() { return ::GetAsyncKeyState(VK_CONTROL) < 0; }

BOOL CSBView::UsesLargeFonts() { return CSBViewShell::Get().UsesLargeFonts(); }

void CSBView::SetLibraryModeTabs(EditingMode mode)
{
    if (m_pLibrary)
        m_pLibrary->SetModeTabs(ModeNumber(mode));
}

void CSBView::StopLibraryAudio()
{
    if (m_pLibrary)
        m_pLibrary->StopAudioPreview();
}

BOOL CSBView::SaveSceneToLibrary(Scene* scene)
{
    return m_pLibrary && scene && m_pLibrary->SaveSceneToFile(scene) ? TRUE : FALSE;
}

void CSBView::RepaintNow()
{
    if (!GetSafeHwnd())
        return;
    // UpdateWindow paints at once, but only what is already marked invalid; nothing is invalidated
    // here.
    UpdateWindow();
    if (CWnd* frame = GetParent())
        frame->UpdateWindow();
}

void CSBView::ShowMessage(UINT stringId, LPCSTR argument)
{
    CString text;
    // The language string is itself the format, so it may ask for no more than this one text
    // argument. A null argument is replaced by an empty text before it reaches Format.
    text.Format(LanguageString(stringId), argument ? argument : "");
    CShellServices::Get().MessageBox(text, LanguageString(kProgramTitle), MB_OK);
}
