#include "Win32/Sb/Views/SBView.h"

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Toolkit/SkinState.h"

IMPLEMENT_DYNCREATE(CSBView, CView)

namespace {

// The program messages of the view's message map.
constexpr UINT kStripSelectionChanged = 0x407;
constexpr UINT kCloseModePanel = 0x409;
constexpr UINT kToolResult = 0x40D;
constexpr UINT kOpenTool = 0x410;
constexpr UINT kSwitchMode = 0x411;
constexpr UINT kSplitScene = 0x413;

} // namespace

BEGIN_MESSAGE_MAP(CSBView, CView)
    ON_WM_ERASEBKGND()
    ON_MESSAGE(kStripSelectionChanged, OnStripSelectionChanged)
    ON_MESSAGE(kCloseModePanel, OnCloseModePanel)
    ON_MESSAGE(kToolResult, OnToolResult)
    ON_MESSAGE(kOpenTool, OnOpenTool)
    ON_MESSAGE(kSwitchMode, OnSwitchMode)
    ON_MESSAGE(kSplitScene, OnSplitScene)
END_MESSAGE_MAP()

CSBView::CSBView() : m_pParts(std::make_unique<CSBViewParts>()) {}

CSBView::~CSBView() = default;

CSBDoc* CSBView::GetDocument() const
{
    CDocument* document = CView::GetDocument();
    return document && document->IsKindOf(RUNTIME_CLASS(CSBDoc)) ? static_cast<CSBDoc*>(document) : nullptr;
}

void CSBView::SetParts(std::unique_ptr<CSBViewParts> parts)
{
    m_pParts = parts ? std::move(parts) : std::make_unique<CSBViewParts>();
}

BOOL CSBView::PreCreateWindow(CREATESTRUCT& cs)
{
    // The view is the frame's whole client area: no border, no client edge.
    cs.style &= ~static_cast<LONG>(WS_BORDER);
    CView::PreCreateWindow(cs);
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

// Everything the view shows is the background; its parts draw themselves.
void CSBView::OnDraw(CDC*) {}

BOOL CSBView::OnEraseBkgnd(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    if (CFrameBitmap* background = GetSkinFrameBitmap(kBackgroundBitmap))
        background->DrawFill(pDC, &client);
    return TRUE;
}

LRESULT CSBView::OnStripSelectionChanged(WPARAM wParam, LPARAM lParam)
{
    return m_pParts->ViewMessage(kStripSelectionChanged, wParam, lParam);
}
LRESULT CSBView::OnCloseModePanel(WPARAM wParam, LPARAM lParam)
{
    return m_pParts->ViewMessage(kCloseModePanel, wParam, lParam);
}
LRESULT CSBView::OnToolResult(WPARAM wParam, LPARAM lParam)
{
    return m_pParts->ViewMessage(kToolResult, wParam, lParam);
}
LRESULT CSBView::OnOpenTool(WPARAM wParam, LPARAM lParam) { return m_pParts->ViewMessage(kOpenTool, wParam, lParam); }
LRESULT CSBView::OnSwitchMode(WPARAM wParam, LPARAM lParam)
{
    return m_pParts->ViewMessage(kSwitchMode, wParam, lParam);
}
LRESULT CSBView::OnSplitScene(WPARAM wParam, LPARAM lParam)
{
    return m_pParts->ViewMessage(kSplitScene, wParam, lParam);
}

StoryboardItem* CSBView::GetPreviewedItem() { return m_pParts->GetPreviewedItem(); }
void CSBView::OpenLibrary(LPCSTR path) { m_pParts->ViewOperation("OpenLibrary", path, 0); }
void CSBView::PreviewMediaFile(LPCSTR path) { m_pParts->ViewOperation("PreviewMediaFile", path, 0); }
void CSBView::EditPreviewedScene() { m_pParts->ViewOperation("EditPreviewedScene", nullptr, 0); }
void CSBView::OnSaveClipAs() { m_pParts->ViewOperation("OnSaveClipAs", nullptr, 0); }
void CSBView::RecheckMedia() { m_pParts->ViewOperation("RecheckMedia", nullptr, 0); }
void CSBView::UpdateCommandButtons(BOOL selectionChanged, BOOL busy)
{
    m_pParts->ViewOperation("UpdateCommandButtons", nullptr, (selectionChanged ? 1 : 0) | (busy ? 2 : 0));
}
BOOL CSBView::KeepPreviewedScene(INT ask)
{
    m_pParts->ViewOperation("KeepPreviewedScene", nullptr, ask);
    return TRUE;
}
void CSBView::AudioCommand(UINT id) { m_pParts->ViewOperation("AudioCommand", nullptr, static_cast<INT>(id)); }
void CSBView::SetMode(INT mode) { m_pParts->ViewOperation("SetMode", nullptr, mode); }
INT CSBView::GetMode() { return m_pParts->GetMode(); }
UINT CSBView::GetModePanel() { return m_pParts->GetModePanelId(); }

BOOL CSBView::HasStripSelection()
{
    INT first = -1, last = -1;
    return GetStripSelection(&first, &last);
}
BOOL CSBView::GetStripSelection(INT* first, INT* last) { return m_pParts->GetStripSelection(first, last); }
INT CSBView::GetStripCurrentSlot() { return m_pParts->GetStripCurrentSlot(); }
void CSBView::SelectSlotAndScroll(INT slot) { m_pParts->StripOperation("SelectSlotAndScroll", slot); }
void CSBView::SetStripCurrentSlot(INT slot) { m_pParts->StripOperation("SetStripCurrentSlot", slot); }
void CSBView::ResetStripSelection() { m_pParts->StripOperation("ResetStripSelection", 0); }
void CSBView::SelectAllSlots() { m_pParts->StripOperation("SelectAllSlots", 0); }
void CSBView::ClearStripSelection() { m_pParts->StripOperation("ClearStripSelection", 0); }
void CSBView::PreviewStripSelection() { m_pParts->StripOperation("PreviewStripSelection", 0); }
void CSBView::BrowseMediaForSelection() { m_pParts->StripOperation("BrowseMediaForSelection", 0); }
void CSBView::AddSelectionToLibrary() { m_pParts->StripOperation("AddSelectionToLibrary", 0); }
void CSBView::RedrawStrip() { m_pParts->StripOperation("RedrawStrip", 0); }
void CSBView::RefreshAfterEdit() { m_pParts->StripOperation("RefreshAfterEdit", 0); }
void CSBView::SendKeyToStrip(UINT key) { m_pParts->StripOperation("SendKeyToStrip", static_cast<INT>(key)); }
void CSBView::EditCut() { m_pParts->ViewOperation("EditCut", nullptr, 0); }
void CSBView::EditCopy() { m_pParts->ViewOperation("EditCopy", nullptr, 0); }
void CSBView::EditPaste() { m_pParts->ViewOperation("EditPaste", nullptr, 0); }
void CSBView::EditDelete() { m_pParts->ViewOperation("EditDelete", nullptr, 0); }
void CSBView::RedrawToolBar() { m_pParts->RedrawToolBar(); }
void CSBView::OnMenuClosed(INT x, INT y) { m_pParts->OnMenuClosed(x, y); }
