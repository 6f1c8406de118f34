/*
 * Builds the button column from a static table, turns clicks into messages and paints markers
 * beside some mode buttons. CreateWindow loads the markers, sets up the mode flags and makes the
 * buttons row by row. SetSceneMarkers later rewrites the flags from the scene's effects and
 * invalidates the strip, and OnPaint chooses a marker image from each flag. Until CreateWindow has
 * allocated the flags, changing or painting them does nothing.
 */
#include "Win32/Toolkit/QKLModeCtrlPanel.h"

#include "Platform/Com/Com.h"
#include "Platform/DShow/Api/FilterInterfaces.h"
#include "Win32/Imaging/DrawContext.h"
#include "Win32/Imaging/GdiBitmap.h"
#include "Win32/Toolkit/AnimateButtonElement.h"
#include "Win32/Toolkit/BitmapButtonElement.h"
#include "Win32/Toolkit/ButtonElementProperties.h"
#include "Win32/Toolkit/SceneEffectQuery.h"

namespace {

using EP = ElementProperties;

// The optional import filter, which nothing in the program registers.
DEFINE_GUID(CLSID_OptionalImportFilter, 0xDBB81912, 0x7141, 0x11D4, 0xAC, 0xC8, 0x00, 0x50, 0xDA, 0x29, 0x59, 0x3F);

constexpr DWORD kFirstRowStyle = 0x5003000B; // WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_OWNERDRAW
constexpr DWORD kRowStyle = 0x5001000B;      // the same without WS_GROUP
constexpr DWORD kBuiltRows = 0xFFFF;         // rows 0 to 15 start enabled
constexpr INT kMainMenuRow = 1;
constexpr INT kAboutRow = 14;
constexpr INT kOptionalRow = 13;

// The commands that go to the main window.
constexpr UINT kMainWindowCommands[] = {101, 102, 104, 107, 120, 165, 166, 32786, 32789};
constexpr UINT kEmblemId = 200;

// The mode each mode button switches the view to.
struct ModeButton {
    UINT id;
    INT mode;
};
// The modes follow neither the ids nor the rows, so the pairs are listed: 53320 switches to 7 and
// 53324 to 0.
constexpr ModeButton kModeButtons[] = {
    {53320, 7}, {53321, 5}, {53322, 3}, {53323, 2}, {53324, 0},
    {53325, 1}, {53326, 4}, {53327, 8}, {53328, 6}, {53331, 9},
};

// The rows that show a marker, and the indexes SetModeEnabled clears for
// the effects a scene carries.
constexpr INT kFirstMarkedRow = 3;
constexpr INT kLastMarkedRow = 8;
// These indexes count from row 2, the first mode button: 5 means row 7, button 53325, and 1 means
// row 3, button 53321.
constexpr INT kMotionIndex = 5;
constexpr INT kSpectrumIndex = 2;
constexpr INT kTextIndex = 3;
constexpr INT kColourIndex = 1;
constexpr INT kAudioIndex = 6;

// The bottom buttons' tops above the column's bottom edge.
struct BottomButton {
    INT id;
    LONG above;
};
// With the column's bottom at 738, the tops become 618, 670 and 723.
constexpr BottomButton kBottomButtons[] = {{1128, 120}, {107, 68}, {1129, 15}};

} // namespace

QKLModeCtrlPanel::QKLModeCtrlPanel()
{
    SetTable(kRows, kRowCount);
}

QKLModeCtrlPanel::~QKLModeCtrlPanel() = default;

// Failure is -1 because 0 is a real mode, that of button 53324.
INT QKLModeCtrlPanel::ModeOf(UINT id)
{
    for (const ModeButton& button : kModeButtons)
        if (button.id == id)
            return button.mode;
    return -1;
}

bool QKLModeCtrlPanel::OnCommand(UINT id, UINT, void*)
{
    for (UINT command : kMainWindowCommands)
        if (command == id) {
            // The command counts as handled even when there is no main window to receive it.
            if (HWND main = MainWindow())
                ::SendMessageA(main, WM_COMMAND, id, 0);
            return true;
        }
    // The emblem is a button of the table but has no action; its click is swallowed here.
    if (id == kEmblemId)
        return true;
    const INT mode = ModeOf(id);
    if (mode < 0)
        return false;
    const INT button = static_cast<INT>(id);
    // The button states change before the message goes out. SendMessage returns only after the
    // owner has handled it, so the owner already sees the new states and whatever it sets itself
    // stays.
    if (GetButtonState(button) != 0) {
        SelectOnly(button, 0);
        ::SendMessageA(OwnerHwnd(), EditingMessage::kToolCommand, ToolCommand::kClose, 0);
    } else {
        SelectOnly(button, 1);
        ::SendMessageA(OwnerHwnd(), EditingMessage::kSwitchMode, static_cast<WORD>(mode), 0);
    }
    return true;
}

// A value of 0 clears the whole column, whichever id is given; that is how OnCommand unchecks a
// button clicked a second time.
void QKLModeCtrlPanel::SelectOnly(INT id, INT value)
{
    for (INT i = 0; i < m_nRowCount; ++i)
        SetButtonState(m_pRows[i].id, m_pRows[i].id == id ? value : 0);
}

void QKLModeCtrlPanel::SetModeEnabled(INT index, INT flag)
{
    if (!m_pModeFlags)
        return;
    if (index < 0) {
        for (INT user = 3; user <= 8; ++user)
            m_pModeFlags[user] = flag;
        return;
    }
    // Both limits matter: index 8 reaches row 10, the last this call may address, and the row must
    // also exist in the table.
    if (index > 8 || index + 2 >= m_nRowCount)
        return;
    const INT user = m_pRows[index + 2].user;
    // The range check keeps the write inside the ten flags, whatever user value the row holds.
    if (user >= 1 && user <= 9)
        m_pModeFlags[user] = flag;
}

INT QKLModeCtrlPanel::GetModeFlag(INT user) const
{
    return m_pModeFlags && user >= 0 && user < m_nFlagCount ? m_pModeFlags[user] : 0;
}

// Starts from all flags set, so marks of the previously shown scene do not linger; a null scene
// keeps that state.
void QKLModeCtrlPanel::SetSceneMarkers(Scene* scene)
{
    SetModeEnabled(-1, 1);
    if (scene) {
        CSceneEffectQuery& query = CSceneEffectQuery::Get();
        const struct {
            bool carries;
            INT index;
        } effects[] = {
            {query.HasMotionEffect(scene), kMotionIndex},
            {query.HasSpectrumEffect(scene), kSpectrumIndex},
            {query.HasTextEffect(scene), kTextIndex},
            {query.HasColorEffect(scene), kColourIndex},
            {query.GetAudioTrackCount(scene) != 0, kAudioIndex},
        };
        // The sense is inverted: a carried effect clears its flag, and OnPaint then draws the
        // kMarkerClear image.
        for (const auto& effect : effects)
            if (effect.carries)
                SetModeEnabled(effect.index, 0);
    }
    InvalidateModeStrip();
}

void QKLModeCtrlPanel::InvalidateModeStrip()
{
    CGfxRect strip = GetClientRect();
    strip.left = 0;
    strip.right = kModeStripWidth;
    // Top and bottom move by the same amount, so the strip keeps the client area's height: 0 to
    // 700 becomes 150 to 850.
    strip.top += kModeStripTop;
    strip.bottom += kModeStripTop;
    Invalidate(&strip, TRUE);
}

void QKLModeCtrlPanel::MoveTo(const RECT* rect)
{
    SetProperty(EP::kFixed, CTaggedValue(LONG{0}), nullptr);
    SetProperty(EP::kDrag, CTaggedValue(LONG{1}), nullptr);
    // The element's rectangle includes its right and bottom edges, hence the minus one: a right
    // edge of 59 becomes 58. LayoutRightButtons gets the caller's rectangle unchanged, because its
    // distances count from the exclusive bottom.
    MoveTo(CGfxRect(rect->left, rect->top, rect->right - 1, rect->bottom - 1), TRUE);
    Redraw();
    LayoutRightButtons(rect);
}

void QKLModeCtrlPanel::LayoutRightButtons(const RECT* rect)
{
    // Each keeps its own height: stretched down to the column's foot, the
    // decoration above the produce button would cover it.
    for (const BottomButton& placed : kBottomButtons)
        if (PanelElement* button = m_children.FindByKey(placed.id)) {
            const LONG top = rect->bottom - placed.above;
            const LONG height = button->GetBounds().Height();
            // A button that reports no height is stretched to the column's foot instead of
            // vanishing.
            button->MoveTo(CGfxRect(0, top, 58, height > 0 ? top + height : rect->bottom), TRUE);
        }
}

// Probes by really creating the filter in-process and releasing it at once. COM must already be
// initialised on this thread, otherwise the call fails and the answer is false.
bool QKLModeCtrlPanel::HasOptionalFilter()
{
    IUnknown* filter = nullptr;
    if (FAILED(CoCreateInstance(CLSID_OptionalImportFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&filter))) ||
        !filter)
        return false;
    filter->Release();
    return true;
}

// The element stays in a unique_ptr until it is complete, so an early return frees it; release
// then hands it to AddChild. The produce button needs its own branch because it runs an animation
// on a timer instead of showing four fixed faces.
bool QKLModeCtrlPanel::BuildModeRow(TableBuild& build, INT index, const ButtonTableRow& row)
{
    ButtonElementProperties list;
    DescribeRow(build, list, row, LabelUse::FontOnly);
    list.SetProperty(EP::kStyle, CTaggedValue(static_cast<LONG>(index == 0 ? kFirstRowStyle : kRowStyle)));
    if (row.id == kProduceId) {
        list.SetProperty(EP::kDrag, CTaggedValue(LONG{0}));
        list.SetProperty(EP::kFixed, CTaggedValue(LONG{1}));
        auto button = std::make_unique<AnimateButtonElement>();
        if (!button->Create(list))
            return false;
        const CRGBColor key(kProduceKey);
        button->SetAnimation(static_cast<UINT>(row.up), kProduceStrip, 2, 15, &key, 2);
        button->SizeToBackground();
        button->SetTimer(kProduceTimer, kProduceTick, FALSE);
        AddChild(button.release());
        return true;
    }
    // A row without a normal face gets no button, yet that is not an error and the build goes on.
    if (row.up == 0)
        return true;
    auto button = std::make_unique<BitmapButtonElement>();
    if (!button->Create(list))
        return false;
    // A face that does not load leaves the button without images, not
    // skipped.
    button->LoadBitmaps(static_cast<UINT>(row.up), static_cast<UINT>(row.down), static_cast<UINT>(row.focus),
                        static_cast<UINT>(row.disabled), &build.key, &build.key, &build.key, &build.key);
    button->SizeToBackground();
    AddChild(button.release());
    return true;
}

bool QKLModeCtrlPanel::CreateWindow()
{
    // Asked once, before the loop, since each probe creates a COM object.
    const bool optional = HasOptionalFilter();
    TableBuild build(*this);
    if (!StartTableBuild(build, 0, FALSE))
        return false;
    m_nFlagCount = kFlagCount;
    // A marker that does not load is tolerated, as OnPaint skips a null image; a missing
    // background ends the build.
    m_pMarkerClear.reset(build.loader.LoadBitmapById(kMarkerClear));
    m_pMarkerSet.reset(build.loader.LoadBitmapById(kMarkerSet));
    m_pModeFlags = std::make_unique<INT[]>(static_cast<size_t>(m_nFlagCount));
    // Every flag starts at 1, the same state SetSceneMarkers gives for no scene.
    std::fill_n(m_pModeFlags.get(), m_nFlagCount, 1);
    if (!SetBackgroundBitmap(kBackground, &build.loader, nullptr, TRUE))
        return false;
    for (INT i = 0; i < m_nRowCount; ++i) {
        const ButtonTableRow& row = m_pRows[i];
        if (i == kMainMenuRow || i == kAboutRow)
            continue;
        // Of the 22 rows, 20 become buttons when the filter exists and 19 when it does not.
        if (!optional && (i == kOptionalRow || row.id == kOptionalLibraryId))
            continue;
        if (!BuildModeRow(build, i, row))
            return false;
    }
    EnableButtons(kBuiltRows, -1);
    return true;
}

bool QKLModeCtrlPanel::OnPaint(CDrawContext* context, const CGfxRect&)
{
    if (!context || !m_pModeFlags)
        return true;
    for (INT i = kFirstMarkedRow; i <= kLastMarkedRow && i < m_nRowCount; ++i) {
        const ButtonTableRow& row = m_pRows[i];
        PanelElement* button = m_children.FindByKey(row.id);
        if (row.user < 0 || !button)
            continue;
        // The position comes from the button itself, not from the table, so the marker follows a
        // button that has been moved.
        const CGfxRect place = ScreenToClient(button->GetWindowRect());
        CGdiBitmap* marker = row.user < m_nFlagCount && m_pModeFlags[row.user] ? m_pMarkerSet.get()
                                                                                : m_pMarkerClear.get();
        if (!marker)
            continue;
        const CGfxSize size = marker->GetSize();
        // Centres the marker on its button: a top of 186, a height of 36 and a marker 20 high give
        // 194.
        const LONG top = place.top + (place.Height() - size.cy) / 2;
        context->DrawBitmap(marker, CGfxRect(0, top, size.cx - 1, place.bottom), CGfxPoint(0, 0), SRCCOPY);
    }
    return true;
}
