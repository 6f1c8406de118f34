#include "Win32/Sb/Shell/SBWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/Win/Kernel/VersionInfo.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Media/DShowReader.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/StoryboardListDlg.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardCell.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Toolkit/PopupMenu.h"
#include "Win32/Toolkit/PopupMenuService.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

IMPLEMENT_DYNCREATE(CSBWindow, CFrameWnd)

HWND g_hMainFrame = nullptr;
HMENU g_menuFrame = nullptr;
UINT g_nUpdateMessage = RegisterWindowMessageA("Update!");
INT g_nTitleProgress = -1;

namespace {

constexpr UINT kTitleString = 51;
constexpr UINT kUntitledString = 61453;
constexpr UINT kOutputNameString = 4376;
constexpr int kLanguageModule = 0;

// Power and device events the frame answers.
constexpr WPARAM kQuerySuspend = 0;          // PBT_APMQUERYSUSPEND
constexpr LRESULT kQueryDeny = 0x424D5144;   // BROADCAST_QUERY_DENY
constexpr WPARAM kDeviceArrival = 0x8000;    // DBT_DEVICEARRIVAL

// The palette file's fields.
constexpr size_t kPaletteVersionAt = 20;
constexpr size_t kPaletteCountAt = 22;
constexpr size_t kPaletteEntriesAt = 24;
constexpr WORD kPaletteVersion = 0x300;
constexpr size_t kMaxPaletteEntries = 256;

WORD ReadWord(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

CKestrelonApp* App() { return dynamic_cast<CKestrelonApp*>(AfxGetApp()); }

void Log(int level, const char* text) { CKestrelonApp::DebugLog(App(), level, text); }

CString LanguageString(UINT id)
{
    CResourceSwitch language(kLanguageModule);
    CString text;
    text.LoadString(id);
    return text;
}

} // namespace

// The tool bar's tabs open the frame's menus through this.
class CSBWindow::PopupService : public CPopupMenuService {
public:
    explicit PopupService(CSBWindow& frame) : m_frame(frame) { m_pPrevious = Install(this); }
    ~PopupService() override { Install(m_pPrevious); }
    void DoPopupMenuById(UINT menuId, POINT screenPoint, UINT flags) override
    {
        m_frame.DoPopupMenuById(menuId, screenPoint.x, screenPoint.y, flags);
    }

private:
    CSBWindow& m_frame;
    CPopupMenuService* m_pPrevious = nullptr;
};

BOOL ReadPaletteEntries(const BYTE* data, size_t size, std::vector<PALETTEENTRY>& entries)
{
    entries.clear();
    if (!data || size < kPaletteEntriesAt || std::memcmp(data, "RIFF", 4) != 0 ||
        ReadWord(data + kPaletteVersionAt) != kPaletteVersion)
        return FALSE;
    const size_t count = ReadWord(data + kPaletteCountAt);
    const size_t held = (size - kPaletteEntriesAt) / sizeof(PALETTEENTRY);
    if (count == 0 || count > kMaxPaletteEntries || count > held)
        return FALSE;
    for (size_t i = 0; i < count; ++i) {
        const BYTE* at = data + kPaletteEntriesAt + i * sizeof(PALETTEENTRY);
        entries.push_back(PALETTEENTRY{at[0], at[1], at[2], at[3]});
    }
    return TRUE;
}

CString FormatFrameTitle(const CString& title, INT progress, const CString& path, const CString& untitled)
{
    CString text = title;
    if (progress > 0 && progress < 10000) {
        char percent[32];
        std::snprintf(percent, sizeof percent, " %5.2f%% ", progress / 100.0);
        LocalizeDecimalPoint(percent);
        text += percent;
    }
    text += " - ";
    if (path.IsEmpty()) {
        text += untitled;
    } else {
        const int cut = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
        text += path.Mid(cut + 1);
    }
    return text;
}

CSBWindow::CSBWindow()
{
    if (CKestrelonApp* app = App()) {
        CString folder;
        if (app->m_hAppKey) {
            char value[260] = {};
            DWORD size = sizeof value - 1;
            DWORD type = 0;
            if (RegQueryValueExA(app->m_hAppKey, "Productions Directory", nullptr, &type,
                                 reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                type == REG_SZ)
                folder = value;
        }
        m_strProductionFolder = app->GetProfileString("Directories", "Last Production Path", folder);
    }
    LoadPalette();
    BuildTitle();
    m_strOutputFile = JoinPath(m_strProductionFolder, LanguageString(kOutputNameString));
}

CSBWindow::~CSBWindow()
{
    if (m_hPalette)
        DeleteObject(m_hPalette);
}

void CSBWindow::LoadPalette()
{
    CString folder;
    if (CKestrelonApp* app = App())
        app->GetProgramFolder(folder);
    CFile file;
    if (!file.Open(JoinPath(folder, kPaletteFile), CFile::modeRead | CFile::shareDenyNone))
        return;
    // A palette file is small: anything past the largest one is not read.
    std::vector<BYTE> data(kPaletteEntriesAt + kMaxPaletteEntries * sizeof(PALETTEENTRY));
    data.resize(file.Read(data.data(), static_cast<UINT>(data.size())));
    std::vector<PALETTEENTRY> entries;
    if (!ReadPaletteEntries(data.data(), data.size(), entries))
        return;
    std::vector<BYTE> logical(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(logical.data());
    palette->palVersion = kPaletteVersion;
    palette->palNumEntries = static_cast<WORD>(entries.size());
    std::copy(entries.begin(), entries.end(), palette->palPalEntry);
    m_hPalette = CreatePalette(palette);
}

void CSBWindow::BuildTitle()
{
    m_strTitle = LanguageString(kTitleString);
    CString program;
    if (CKestrelonApp* app = App())
        app->GetProgramFolder(program);
    program += "Kestrelon.exe";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(program, &handle);
    if (size == 0)
        return;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(program, handle, size, block.data()))
        return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    char* special = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length) || !fixed ||
        !VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\SpecialBuild", reinterpret_cast<LPVOID*>(&special),
                        &length) ||
        !special || !*special)
        return;
    m_strTitle.Format("%s %d.%d.%d (%s)", static_cast<LPCSTR>(m_strTitle), HIWORD(fixed->dwFileVersionMS),
                      LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS), special);
}

CSBView* CSBWindow::GetSBView() const
{
    CView* view = GetActiveView();
    return view && view->IsKindOf(RUNTIME_CLASS(CSBView)) ? static_cast<CSBView*>(view) : nullptr;
}

CSBDoc* CSBWindow::GetSBDocument()
{
    CDocument* document = GetActiveDocument();
    return document && document->IsKindOf(RUNTIME_CLASS(CSBDoc)) ? static_cast<CSBDoc*>(document) : nullptr;
}

CRect CSBWindow::FixedRect(DWORD style, DWORD exStyle)
{
    CRect work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    AdjustWindowRectEx(&work, style, FALSE, exStyle);
    return work;
}

BOOL CSBWindow::PreCreateWindow(CREATESTRUCT& cs)
{
    CFrameWnd::PreCreateWindow(cs);
    const HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASSA existing{};
    if (!GetClassInfoA(instance, kClassName, &existing)) {
        WNDCLASSA base{};
        if (!cs.lpszClass || !GetClassInfoA(instance, cs.lpszClass, &base))
            AfxThrowResourceException();
        base.style &= ~(CS_HREDRAW | CS_VREDRAW);
        base.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(128));
        base.lpszClassName = kClassName;
        base.hInstance = instance;
        if (!RegisterClassA(&base))
            AfxThrowResourceException();
    }
    cs.lpszClass = kClassName;
    cs.style &= ~static_cast<LONG>(WS_MAXIMIZE | WS_CAPTION | WS_THICKFRAME | FWS_PREFIXTITLE);
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    // The view covers the whole client area: the frame never paints over it
    // (a repaint of the frame would otherwise leave the view's windows
    // painted over until each is drawn again for a reason of its own).
    cs.style |= WS_CLIPCHILDREN;
    const CRect fixed = FixedRect(static_cast<DWORD>(cs.style), cs.dwExStyle);
    cs.x = fixed.left;
    cs.y = fixed.top;
    cs.cx = fixed.Width();
    cs.cy = fixed.Height();
    return TRUE;
}

namespace {

bool IsEditingKey(WPARAM key)
{
    if (!(::GetKeyState(VK_CONTROL) & 0x8000))
        return key != VK_F1;
    return key == 'Z' || key == 'X' || key == 'C' || key == 'V' || key == 'A' || key == VK_CONTROL;
}

} // namespace

BOOL CSBWindow::PreTranslateMessage(MSG* pMsg)
{
    // After Alt alone, the next key press picks a tab's menu by its letter
    // (or leaves the menu keys, as Escape or any other key does).
    if (m_bMenuKeyArmed && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN ||
                            pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_RBUTTONDOWN)) {
        m_bMenuKeyArmed = FALSE;
        // A letter that names no tab is refused with the beep, as the
        // menu keys refuse it.
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam >= 'A' && pMsg->wParam <= 'Z') {
            if (!OpenTabMenuByKey(static_cast<UINT>(pMsg->wParam)))
                MessageBeep(0);
            return TRUE;
        }
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE)
            return TRUE;
    }
    // Escape ends a drag of the view whichever window has the focus.
    if (CSBView* view = GetSBView(); view && view->GetSafeHwnd() && view->PreTranslateDragKey(pMsg))
        return TRUE;
    // An edit field keeps the editing keys (Ctrl+Z, X, C, V, A); the
    // others (Ctrl+S, Ctrl+O, F1, ...) act on the program there too.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && IsEditingKey(pMsg->wParam))
        if (HWND focus = ::GetFocus()) {
            char name[16] = {};
            GetClassNameA(focus, name, sizeof name);
            if (CString(name).CompareNoCase("Edit") == 0)
                return CWnd::PreTranslateMessage(pMsg);
        }
    return CFrameWnd::PreTranslateMessage(pMsg);
}

int CSBWindow::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // An overlapped window is given a caption when it is made; the frame
    // shows none (the view draws the program's own), so that it covers the
    // work area and no more on any desktop, and no window manager puts a
    // title bar of its own above it.
    ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
    UpdateFrameTitle();
    if (CMenu* system = GetSystemMenu(FALSE)) {
        system->DeleteMenu(static_cast<UINT>(SC_MOVE), MF_BYCOMMAND);
        system->DeleteMenu(static_cast<UINT>(SC_SIZE), MF_BYCOMMAND);
        system->DeleteMenu(static_cast<UINT>(SC_MAXIMIZE), MF_BYCOMMAND);
    }
    EnableWindow(FALSE);
    g_hMainFrame = m_hWnd;
    m_pPopupService = std::make_unique<PopupService>(*this);
    return 0;
}

void CSBWindow::OnDestroy()
{
    delete m_pStoryboardList;
    m_pStoryboardList = nullptr;
    m_pPopupService.reset();
    if (g_hMainFrame == m_hWnd)
        g_hMainFrame = nullptr;
    CFrameWnd::OnDestroy();
}

void CSBWindow::OnSize(UINT nType, int cx, int cy)
{
    if (!g_menuFrame || !IsMenu(g_menuFrame))
        g_menuFrame = CreateMenu();
    if (GetMenu() == nullptr || ::GetMenu(m_hWnd) != g_menuFrame)
        ::SetMenu(m_hWnd, g_menuFrame);
    CFrameWnd::OnSize(nType, cx, cy);
}

void CSBWindow::OnMove(int, int)
{
    // A minimised frame lies where the window manager keeps its icon: moved
    // back to its place it would no longer be minimised, and the restore
    // that follows would find nothing to restore.
    if (m_bRepositioning || IsIconic())
        return;
    const CRect fixed = FixedRect();
    m_bRepositioning = TRUE;
    MoveWindow(fixed.left, fixed.top, fixed.Width(), fixed.Height(), TRUE);
    m_bRepositioning = FALSE;
}

void CSBWindow::OnGetMinMaxInfo(MINMAXINFO* info)
{
    const int screenX = GetSystemMetrics(SM_CXSCREEN), screenY = GetSystemMetrics(SM_CYSCREEN);
    info->ptMaxSize = POINT{screenX + 100, screenY + 100};
    info->ptMaxTrackSize = info->ptMaxSize;
    info->ptMaxPosition = POINT{0, 0};
    if (CSBDoc* document = GetSBDocument()) {
        // The strip's smallest useful width is two scene cells (even slots)
        // around one transition cell (odd slots).
        const int sceneWidth = document->GetCellWidth(0);
        const int transitionWidth = document->GetCellWidth(1);
        info->ptMinTrackSize.x = 2 * sceneWidth + transitionWidth + 2 * GetSystemMetrics(SM_CXFRAME) +
                                 GetSystemMetrics(SM_CXVSCROLL) + 5;
        const int stripHeight = GetSBView() ? document->GetStripHeight() : 76;
        info->ptMinTrackSize.y = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME) +
                                 4 * GetSystemMetrics(SM_CYMENU) + stripHeight + 100;
    }
    Default();
}

void CSBWindow::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CFrameWnd::OnActivate(nState, pWndOther, bMinimized);
    DWORD otherProcess = 0, ownProcess = GetCurrentProcessId();
    if (pWndOther)
        GetWindowThreadProcessId(pWndOther->m_hWnd, &otherProcess);
    if (otherProcess != ownProcess)
        FollowApplicationActivation(nState != WA_INACTIVE);
    UpdateFrameTitle();
}

LRESULT CSBWindow::OnActivateApplication(WPARAM active, LPARAM)
{
    // The program may come back through another of its windows (a mode
    // panel, a pop-up) or leave from one: then this frame, not being the
    // window activated, hears of it only here. When the frame itself is
    // activated, its own activation follows and says it.
    if (!active || ::GetActiveWindow() != m_hWnd)
        FollowApplicationActivation(active != 0);
    return Default();
}

void CSBWindow::FollowApplicationActivation(bool active)
{
    CSBView* view = GetSBView();
    if (!view)
        return;
    if (active) {
        view->Preview().ResumeAudioPanel();
        view->RecheckMedia();
    } else {
        view->Preview().PauseAudioPanel();
    }
}

void CSBWindow::OnPaletteChanged(CWnd* pFocusWnd)
{
    Default();
    if (pFocusWnd == this || !m_hPalette)
        return;
    CClientDC dc(this);
    const HPALETTE old = SelectPalette(dc.GetSafeHdc(), m_hPalette, FALSE);
    const UINT changed = ::RealizePalette(dc.GetSafeHdc());
    SelectPalette(dc.GetSafeHdc(), old, FALSE);
    if (changed)
        UpdateColors(dc.GetSafeHdc());
}

BOOL CSBWindow::OnQueryNewPalette()
{
    if (m_hPalette) {
        CClientDC dc(this);
        const HPALETTE old = SelectPalette(dc.GetSafeHdc(), m_hPalette, FALSE);
        const UINT changed = ::RealizePalette(dc.GetSafeHdc());
        SelectPalette(dc.GetSafeHdc(), old, FALSE);
        if (changed)
            Invalidate();
    }
    return static_cast<BOOL>(Default());
}

void CSBWindow::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CSBView* view = GetSBView();
    CStoryboardCell::PassKeyToStrip(view ? view->GetStrip() : nullptr, nChar, nRepCnt, nFlags);
}

void CSBWindow::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT item)
{
    if (item->CtlType != ODT_MENU || !m_pPopupMenu) {
        Default();
        return;
    }
    if (CKestrelonApp* app = App(); app && app->m_nDebugLevel > 3) {
        CString line;
        line.Format("DI: CtlType(%x) ID(%x) iID(%x) Act(%x) State(%x) wnd(%x) rc(%d, %d, %d, %d) data(%x)\r\n",
                    item->CtlType, item->CtlID, item->itemID, item->itemAction, item->itemState,
                    static_cast<UINT>(reinterpret_cast<UINT_PTR>(item->hwndItem)), item->rcItem.left,
                    item->rcItem.top, item->rcItem.right, item->rcItem.bottom,
                    static_cast<UINT>(item->itemData));
        app->WriteDebugLog(line);
    }
    m_pPopupMenu->DrawItem(item);
    (void)nIDCtl;
}

void CSBWindow::OnMeasureItem(int, LPMEASUREITEMSTRUCT item)
{
    if (item->CtlType == ODT_MENU && m_pPopupMenu)
        m_pPopupMenu->MeasureItem(item);
    else
        Default();
}

LRESULT CSBWindow::OnMenuChar(UINT nChar, UINT, CMenu* pMenu)
{
    // The tab menus are drawn by the skin: their underlined letters are
    // known to it alone.
    return m_pPopupMenu && pMenu ? m_pPopupMenu->MenuChar(nChar, pMenu->GetSafeHmenu()) : 0;
}

LRESULT CSBWindow::OnDeviceChange(WPARAM wParam, LPARAM lParam)
{
    if (CSBView* view = GetSBView()) {
        if (wParam == kDeviceArrival)
            view->Preview().TellTransportOfArrivedDevice(wParam);
        view->Modes().TellModePanelOfDeviceChange(wParam, lParam);
    }
    return -1;
}

LRESULT CSBWindow::OnPowerBroadcast(WPARAM wParam, LPARAM)
{
    CSBView* view = GetSBView();
    if (!view)
        return TRUE;
    m_bPowerFlag = FALSE;
    if (wParam == kQuerySuspend && view->Modes().GetMode() == EditingMode::Capture)
        return kQueryDeny;
    return TRUE;
}

LRESULT CSBWindow::OnHideStoryboardList(WPARAM, LPARAM)
{
    if (m_pStoryboardList != nullptr)
        m_pStoryboardList->ShowWindow(SW_HIDE);
    return 0;
}

// The media readers' graphs name the reader in lParam; a reader gone since
// the event was posted is not asked.
LRESULT CSBWindow::OnGraphEvent(WPARAM, LPARAM lParam)
{
    CDShowReader::OnReaderGraphEvent(lParam);
    return 0;
}

LRESULT CSBWindow::OnStoryboardChanged(WPARAM wParam, LPARAM)
{
    CSBDoc* document = GetSBDocument();
    if (m_pStoryboardList != nullptr && document != nullptr && !document->IsStoryboardEmpty())
        m_pStoryboardList->FillList(static_cast<int>(wParam));
    if (document != nullptr)
        document->ClampAllTransitions();
    return 0;
}

LRESULT CSBWindow::OnUpdateMessage(WPARAM, LPARAM)
{
    UpdateFrameTitle();
    return 0;
}

// The framework's own title would replace the frame's: it never runs.
void CSBWindow::OnUpdateFrameTitle(BOOL) { UpdateFrameTitle(); }

void CSBWindow::UpdateFrameTitle()
{
    const CString untitled = LanguageString(kUntitledString);
    CSBView* view = GetSBView();
    CSBDoc* document = GetSBDocument();
    INT progress = -1;
    if (m_hWnd && IsIconic() && view && view->Preview().HasProgressCaption())
        progress = view->Preview().GetProgress();
    g_nTitleProgress = progress;
    if (!view || !document)
        return;
    SetWindowText(FormatFrameTitle(m_strTitle, progress, document->GetStoryboardPath(), untitled));
    view->RedrawToolBar();
    const BOOL hasSlots = !document->IsStoryboardEmpty();
    EnableMenuCommand(105, hasSlots);
    EnableMenuCommand(107, hasSlots);
    EnableMenuCommand(125, hasSlots);
    const INT current = view->Strip().GetStripCurrentSlot();
    const BOOL sceneSlot = current >= 0 && (current & 1) == 0;
    EnableMenuCommand(133, sceneSlot);
    EnableMenuCommand(144, !sceneSlot);
}

void CSBWindow::EnableMenuCommand(UINT id, BOOL enable)
{
    if (HMENU bar = ::GetMenu(m_hWnd))
        EnableMenuItem(bar, id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

BOOL CSBWindow::IsNotInAudioMode()
{
    CSBView* view = GetSBView();
    return !view || view->Modes().GetMode() != EditingMode::Audio;
}

void CSBWindow::DoPopupMenu(CMenu* menu, int x, int y, UINT)
{
    if (!menu) {
        Log(1, "CSBWindow::DoPopupMenu NULL\r\n");
        return;
    }
    if (CKestrelonApp* app = App(); app && app->m_nDebugLevel > 3) {
        CString line;
        line.Format("DoPopupMenu pMenu(%p) m_pMenu(%p) Point(%d, %d)\r\n", static_cast<void*>(menu),
                    static_cast<void*>(m_pPopupMenu), x, y);
        app->WriteDebugLog(line);
    }
    TrackPopup(menu, x, y);
}

void CSBWindow::DoPopupMenuById(UINT id, int x, int y, UINT mask)
{
    CMenu loaded;
    {
        CResourceSwitch language(kLanguageModule);
        if (!loaded.LoadMenu(id)) {
            // Nothing was loaded: there is no sub-menu to take.
            Log(1, "DoPopupMenu: unable to load resource\r\n");
            return;
        }
    }
    CMenu* sub = loaded.GetSubMenu(0);
    if (!sub) {
        Log(1, "DoPopupMenu:Unable to get PopupMenu\r\n");
        return;
    }
    if (CKestrelonApp* app = App(); app && app->m_nDebugLevel > 3) {
        CString line;
        line.Format("DoPopupMenu pPopupMenu(%p) m_pMenu(%p) Point(%d, %d)\r\n", static_cast<void*>(sub),
                    static_cast<void*>(m_pPopupMenu), x, y);
        app->WriteDebugLog(line);
    }
    // The sub-menu leaves the loaded bar, which is destroyed without it.
    const HMENU popup = sub->GetSafeHmenu();
    loaded.RemoveMenu(0, MF_BYPOSITION);
    CMenu owned;
    owned.Attach(popup);
    for (int position = 10; position >= 0; --position)
        if (!(mask & (1u << position)))
            owned.RemoveMenu(static_cast<UINT>(position), MF_BYPOSITION);
    MSG pending;
    PeekMessageA(&pending, m_hWnd, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
    TrackPopup(&owned, x, y);
    // Where the click that closed the menu landed, which the tool bar looks
    // at to open the tab clicked. The pointer may have moved on since: the
    // click's own position is taken, not where the cursor is now. A menu
    // closed by a key, or by choosing an item, closed at no place, and no
    // other menu opens.
    POINT closedAt{-1, -1};
    if (GetKeyState(VK_LBUTTON) < 0) {
        const DWORD at = GetMessagePos();
        closedAt = POINT{GET_X_LPARAM(static_cast<LPARAM>(at)), GET_Y_LPARAM(static_cast<LPARAM>(at))};
    }
    owned.DestroyMenu();
    if (CSBView* view = GetSBView())
        view->OnMenuClosed(closedAt.x, closedAt.y);
}

void CSBWindow::TrackPopup(CMenu* menu, int x, int y)
{
    auto skin = std::make_unique<KLMenu>();
    m_pPopupMenu = skin.get();
    m_pPopupMenu->PrepareItems(menu, x, y, 0);
    TrackPopupMenu(menu->GetSafeHmenu(), TPM_CENTERALIGN, x, y, 0, m_hWnd, nullptr);
    m_pPopupMenu->PrepareItems(nullptr, 0, 0, -1);
    m_pPopupMenu = nullptr;
}
