#include "Win32/Sb/Preview/PreviewArea.h"

#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Toolkit/SkinState.h"

BEGIN_MESSAGE_MAP(CPreviewArea, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_MESSAGE(kSelectionChanged, OnSelectionChanged)
END_MESSAGE_MAP()

CPreviewArea::CPreviewArea() = default;
CPreviewArea::~CPreviewArea() = default;

BOOL CPreviewArea::Create(CWnd* parent, const RECT& rect, UINT id)
{
    return CWnd::Create(nullptr, "Preview", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

CSize CPreviewArea::GetVideoSize() const { return GetPreviewSizeByIndex(m_nSizeIndex); }

void CPreviewArea::SetPreviewScene(StoryboardItem*, INT) {}
void CPreviewArea::PreviewRange(INT, INT) {}
void CPreviewArea::StopAndClear() {}
void CPreviewArea::SetOriginItem(StoryboardItem*) {}
void CPreviewArea::ReleasePlayers() {}

BOOL CPreviewArea::IsPanelButtonEnabled(UINT id) const
{
    const auto found = m_buttons.find(id);
    return found != m_buttons.end() && found->second;
}

BOOL CPreviewArea::OnEraseBkgnd(CDC* pDC)
{
    FillClientWithSkin(this, pDC, kBackgroundBitmap);
    return TRUE;
}

void CPreviewArea::OnPaint()
{
    CPaintDC dc(this);
}

// Nothing is previewed, so a new strip selection changes nothing here.
LRESULT CPreviewArea::OnSelectionChanged(WPARAM, LPARAM) { return 0; }
