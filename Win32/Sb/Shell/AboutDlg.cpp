/*
 * Runs an about box that paints version texts over a bitmap and can play two videos from the
 * program folder. Its behaviour hangs on m_nShowState: 0 before the first video, 1 with the texts
 * showing, 2 while a video plays, 3 with a second picture over the background. OnCredits moves
 * between the first three and serves both the button and the message that a video has ended,
 * OnRButtonDblClk leads to 3, and OnPaint draws what the state calls for. Bitmaps and strings come
 * from different resources, so a CResourceSwitch must be alive around each load.
 */
#include "Win32/Sb/Shell/AboutDlg.h"

#include <algorithm>
#include <cstdlib>

#include "Win32/Utils/ResourceSwitch.h"

namespace {

// Shared by all instances of the dialog; while it is null, GetTickCount supplies the seed.
CAboutDlg::SeedSource g_seedSource = nullptr;

constexpr UINT kStopText = 35069;
constexpr UINT kPlayText = 61470;

// The texts painted over the background from y 60, in order: string id
// (0: the version text, 1: the MMX line), small or medium font, and what
// follows each (extra pixels, or a height of five quarters).
struct TextRow {
    UINT id;
    bool medium;
    int extra;
    bool fiveQuarters;
};
constexpr UINT kVersionText = 0;
constexpr UINT kMmxText = 1;
// The version row must stay ahead of the MMX row: without MMX, OnPaint leaves a gap as high as the
// version text it has just measured.
constexpr TextRow kTextRows[] = {
    {kVersionText, false, 2, false}, {kMmxText, false, 2, false}, {3033, true, 0, false},
    {3034, false, 2, false},         {3036, false, 0, true},      {35061, false, 0, false},
    {35060, false, 0, false},        {3034, false, 4, false},     {35073, false, 4, false},
    {35063, false, 0, false},
};

} // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, KLDialog)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_RBUTTONDBLCLK()
    ON_MESSAGE(kGraphEventMessage, OnGraphEvent)
    ON_MESSAGE(WM_ABOUT_VIDEOENDED, OnVideoEnded)
    ON_BN_CLICKED(CAboutDlg::kCreditsButton, OnCredits)
END_MESSAGE_MAP()

CString FormatAboutDate(const CTime& time)
{
    CString text;
    // The month comes first and nothing is padded with zeros, whatever the regional settings.
    text.Format("%d/%d/%d", time.GetMonth(), time.GetDay(), time.GetYear());
    return text;
}

CRect SurpriseZone(const CRect& client)
{
    // What remains is the top eighth of a strip at the right. A client area of 500 x 400 gives
    // left 394, top 42, right 490 and bottom 358; the height of 316 loses 276, so the zone ends at
    // 82. A client area 404 wide or less leaves no zone, and no point lies in it.
    CRect zone = client;
    zone.DeflateRect(10, 10);
    zone.left += 384;
    zone.top += 32;
    zone.bottom -= 32;
    zone.bottom -= zone.Height() * 7 / 8;
    return zone;
}

CAboutDlg::CAboutDlg(CWnd* pParent) : KLDialog(IDD, pParent) {}

CAboutDlg::~CAboutDlg() = default;

CAboutDlg::SeedSource CAboutDlg::SetSeedSource(SeedSource source)
{
    SeedSource previous = g_seedSource;
    g_seedSource = source;
    return previous;
}

BOOL CAboutDlg::PreCreateWindow(CREATESTRUCT& cs)
{
    // Keeps the dialog's own painting from covering its child controls.
    cs.style |= WS_CLIPCHILDREN;
    return KLDialog::PreCreateWindow(cs);
}

int CAboutDlg::OnCreate(LPCREATESTRUCT lpCreateStruct) { return KLDialog::OnCreate(lpCreateStruct); }

BOOL CAboutDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    BOOL loaded = FALSE;
    {
        CResourceSwitch bitmaps(kResourceBitmaps);
        loaded = m_bmpBackground.LoadBitmap(kBackgroundId);
    }
    // The layout takes its size from the bitmap and must come before CenterWindow, which needs the
    // final window size.
    if (loaded)
        LayOut();
    {
        CResourceSwitch language(kResourceLanguage);
        CenterWindow();
        ShowFileDate();
    }
    UpdateWindow();
    // State 0 has to be set before the call to OnCredits below, as it makes that call choose
    // Splash.avi.
    m_nShowState = 0;
    const CString folder = GetAboutProgramFolder();
    const BOOL bothVideos = AboutFileExists(folder + "Splash.avi") && AboutFileExists(folder + "Credits.avi");
    if (CWnd* credits = GetDlgItem(kCreditsButton))
        credits->EnableWindow(bothVideos);
    if (bothVideos)
        OnCredits();
    else
        Invalidate();
    return TRUE;
}

void CAboutDlg::LayOut()
{
    BITMAP info{};
    m_bmpBackground.GetBitmap(&info);
    CRect window;
    GetWindowRect(&window);
    int height = window.Height();
    CWnd* close = GetDlgItem(IDCANCEL);
    if (close) {
        CRect button;
        close->GetWindowRect(&button);
        // A bitmap 300 high and a button 23 high give a window height of 383, frame included.
        height = info.bmHeight + button.Height() + 60;
    }
    SetWindowPos(nullptr, 0, 0, info.bmWidth + 24, height, SWP_NOMOVE | SWP_NOZORDER);
    // Controls are placed in client coordinates, inside the frame.
    CRect client;
    GetClientRect(&client);
    for (int id : {static_cast<int>(IDCANCEL), kCreditsButton}) {
        CWnd* button = GetDlgItem(id);
        if (!button)
            continue;
        CRect r;
        button->GetWindowRect(&r);
        ScreenToClient(&r);
        button->MoveWindow(r.left, client.bottom - 12 - r.Height(), r.Width(), r.Height());
    }
    if (CWnd* date = GetDlgItem(kDateText)) {
        CRect r;
        date->GetWindowRect(&r);
        int left = client.right - 12 - r.Width();
        // The date keeps clear of the Close button: laid over the button's
        // right end it would paint over it and over its focus mark.
        if (close) {
            CRect button;
            close->GetWindowRect(&button);
            ScreenToClient(&button);
            left = std::max<int>(left, button.right + 8);
        }
        // With a client width of 400, a date 150 wide would start at 238. If the button ends at
        // 260, the start moves to 268 and the width shrinks to 120; the lower bound of 0 prevents
        // a negative width.
        date->MoveWindow(left, client.bottom - 12 - r.Height(), std::max<int>(0, client.right - 12 - left), r.Height());
    }
}

void CAboutDlg::ShowFileDate()
{
    CWnd* date = GetDlgItem(kDateText);
    if (!date)
        return;
    // The program file is "Kestrelon.exe" where it was installed under that
    // name; otherwise it is the running program's own file.
    CFileStatus status;
    char running[4096] = {};
    const DWORD length = GetModuleFileNameA(nullptr, running, sizeof running);
    // GetModuleFileNameA returns 0 on failure and the buffer size when the path was cut off, so
    // neither counts as a path. If no file status can be read, the control keeps its text.
    if (CFile::GetStatus(GetAboutProgramFolder() + "Kestrelon.exe", status) ||
        (length > 0 && length < sizeof running && CFile::GetStatus(running, status)))
        date->SetWindowText(FormatAboutDate(status.m_mtime));
}

void CAboutDlg::SetCreditsButtonText(UINT id)
{
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.LoadString(id);
    SetDlgItemText(kCreditsButton, text);
}

BOOL CAboutDlg::PlayFromProgramFolder(LPCSTR file)
{
    const CString path = GetAboutProgramFolder() + file;
    return AboutFileExists(path) && m_painter.PlayVideo(this, path, kVideoRect);
}

void CAboutDlg::OnCredits()
{
    m_painter.StopVideo();
    switch (m_nShowState) {
    case 0:
    case 1: {
        // The first press plays the splash video, later ones the credits;
        // the button reads "stop" only while one of them plays.
        SetCreditsButtonText(kStopText);
        const bool first = m_nShowState == 0;
        // The background and texts are repainted at once, while the state is still 1; in state 2
        // OnPaint draws nothing.
        if (!first && AboutFileExists(GetAboutProgramFolder() + "Credits.avi"))
            RedrawWindow();
        if (PlayFromProgramFolder(first ? "Splash.avi" : "Credits.avi")) {
            m_nShowState = 2;
        } else {
            // A failed start also leaves state 0, so the next press tries the credits and not the
            // splash again.
            m_nShowState = 1;
            SetCreditsButtonText(kPlayText);
        }
        break;
    }
    case 2:
        SetCreditsButtonText(kPlayText);
        m_nShowState = 1;
        Invalidate();
        break;
    // In state 3 the picture stays, and a press does no more than stop the painter's video.
    default:
        break;
    }
}

LRESULT CAboutDlg::OnGraphEvent(WPARAM, LPARAM)
{
    m_painter.OnGraphEvent();
    return 0;
}

LRESULT CAboutDlg::OnVideoEnded(WPARAM, LPARAM)
{
    OnCredits();
    return 0;
}

BOOL CAboutDlg::OnEraseBkgnd(CDC* pDC)
{
    KLDialog::OnEraseBkgnd(pDC);
    return TRUE;
}

void CAboutDlg::OnPaint()
{
    // Must be created before the early return: it validates the update region, and without that
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (!m_bmpBackground.GetSafeHandle() || m_nShowState == 2)
        return;
    BITMAP info{};
    m_bmpBackground.GetBitmap(&info);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap* old = memory.SelectObject(&m_bmpBackground);
    dc.BitBlt(12, 23, info.bmWidth, info.bmHeight, &memory, 0, 0, SRCCOPY);
    if (m_nShowState == 3 && m_bmpPicture.GetSafeHandle()) {
        memory.SelectObject(&m_bmpPicture);
        dc.BitBlt(32, 32, 352, 240, &memory, 0, 0, SRCCOPY);
    }
    // The memory DC's first bitmap goes back in, so that neither member bitmap is still selected
    // when the DC is destroyed.
    memory.SelectObject(old);

    CRect client;
    GetClientRect(&client);
    const int x = 32, width = client.right - 20 - x;
    int y = 60;
    int versionHeight = 0;
    CResourceSwitch language(kResourceLanguage);
    for (const TextRow& row : kTextRows) {
        CString text;
        if (row.id == kVersionText)
            text = m_painter.m_strVersion;
        else if (row.id == kMmxText && !m_painter.m_bMMX) {
            // For a version text 30 high, the missing MMX line moves y on by 30 + 2.
            y += versionHeight + row.extra;
            continue;
        } else
            text.LoadString(row.id == kMmxText ? 61459 : row.id);
        CFont* font = row.medium ? &m_painter.m_fontMedium : &m_painter.m_fontSmall;
        const int lineHeight = row.medium ? m_painter.m_nMediumHeight : m_painter.m_nSmallHeight;
        const int height = m_painter.DrawTextBlock(&dc, text, x, y, width, lineHeight, font);
        if (row.id == kVersionText)
            versionHeight = height;
        // Integer arithmetic rounds down: a height of 26 moves y on by 32. The row's extra is
        // ignored in this case.
        y += row.fiveQuarters ? height * 5 / 4 : height + row.extra;
    }
}

void CAboutDlg::OnRButtonDblClk(UINT nFlags, CPoint point)
{
    constexpr UINT kMouseKeys = MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_MBUTTON;
    if (m_nShowState == 3 || !(nFlags & kMouseKeys))
        return;
    CRect client;
    GetClientRect(&client);
    if (!SurpriseZone(client).PtInRect(point))
        return;
    // Seeding on each try makes the outcome depend on the seed alone, so a fixed seed source gives
    // a repeatable result. Only a remainder of 3 out of 0 to 4 goes on, about one try in five.
    std::srand(g_seedSource ? g_seedSource() : GetTickCount());
    if (std::rand() % 5 != 3)
        return;
    m_painter.StopVideo();
    SetCreditsButtonText(kPlayText);
    if (!m_bmpPicture.GetSafeHandle()) {
        CResourceSwitch bitmaps(kResourceBitmaps);
        m_bmpPicture.LoadBitmap(kPictureId);
    }
    if (m_bmpPicture.GetSafeHandle())
        m_nShowState = 3;
    Invalidate();
}

void CAboutDlg::OnCancel()
{
    // The video plays in this window, so it is stopped before the base class closes the dialog.
    m_painter.StopVideo();
    KLDialog::OnCancel();
}
