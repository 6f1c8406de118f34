/*
 * Holds the skin's colours, brushes, UI fonts, frame bitmaps and custom colours, and decides which
 * skin is current. GetSkinState gives the skin installed through SetSkinState, else a default
 * built on first need, and the free drawing helpers go through it. Custom colours start white;
 * LoadCustomColours reads them from the application profile, and SetCustomColours writes them
 * back.
 */
#include "Win32/Toolkit/SkinState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Win32/Utils/ResourceSwitch.h"

namespace {

// The language module's font strings: face, height, and the height taken
// when the height string is missing.
struct UIFontStrings {
    UINT face;
    UINT height;
    // In a LOGFONT a negative height is the character height and a positive one the cell height,
    // so the sign matters.
    LONG missingHeight;
};
constexpr UINT kUIFontCharsetString = 4383;
constexpr UIFontStrings kUIFont = {4382, 4385, -8};
constexpr UIFontStrings kUIFontLarge = {4381, 4387, 14};
constexpr int kLargeFontsPixelsPerInch = 120;

// Up to `size` - 1 characters of string `id` of the current resource module;
// false when it is missing or empty.
bool LoadResourceString(UINT id, char* buffer, int size)
{
    buffer[0] = '\0';
    return LoadStringA(GetCurrentResourceHandle(), id, buffer, size) > 0;
}

void MakeUIFont(CFont& font, const UIFontStrings& strings, BYTE charset)
{
    LOGFONTA logFont{};
    logFont.lfCharSet = charset;
    logFont.lfWeight = FW_NORMAL;
    char text[64];
    // The face field keeps its terminator: at most 31 characters are copied.
    if (LoadResourceString(strings.face, text, sizeof(logFont.lfFaceName)))
        std::memcpy(logFont.lfFaceName, text, std::strlen(text) + 1);
    // Base 0 lets the string be decimal, hexadecimal with 0x, or octal with a leading 0: "010"
    // gives 8.
    logFont.lfHeight = LoadResourceString(strings.height, text, sizeof(text))
                           ? static_cast<LONG>(std::strtol(text, nullptr, 0))
                           : strings.missingHeight;
    // Dropping the old font first lets CreateUIFonts run again on fonts that already exist.
    font.DeleteObject();
    font.CreateFontIndirect(&logFont);
}

// Not owned: SetSkinState only swaps the pointer and deletes nothing.
CSkinState* g_installedSkin = nullptr;

} // namespace

// The delegated constructor sets up brushes and frame ids first; the DPI reading and the fonts
// follow.
CSkinState::CSkinState() : CSkinState(DeferFonts{})
{
    ReadLargeFonts();
    CreateUIFonts();
}

// Makes no fonts and does not read the DPI, so ReadLargeFonts and CreateUIFonts are left to be
// called before GetUIFont is of use.
CSkinState::CSkinState(DeferFonts)
{
    // The brushes copy the colours as they are now; a later change to a colour member does not
    // reach them.
    m_brEditBack.CreateSolidBrush(m_crEditBack);
    m_brDialogBack.CreateSolidBrush(m_crDialogBack);
    m_brDialogBackAlt.CreateSolidBrush(m_crDialogBackAlt);
    m_brButtonBack.CreateSolidBrush(m_crButtonBack);
    SetFrameBitmapIds();
    std::fill_n(m_crCustomColours, kCustomColourCount, COLORREF{0xFFFFFF});
}

void CSkinState::ReadLargeFonts()
{
    if (HDC desktop = GetWindowDC(GetDesktopWindow())) {
        // Only exactly 120 pixels per inch counts as large: 96 and 144 both select the normal
        // font. Without a desktop DC the flag keeps its value.
        m_bLargeFonts = GetDeviceCaps(desktop, LOGPIXELSX) == kLargeFontsPixelsPerInch;
        ReleaseDC(GetDesktopWindow(), desktop);
    }
}

CSkinState::~CSkinState() = default;

CFont* CSkinState::GetUIFont()
{
    return m_bLargeFonts ? &m_fontUILarge : &m_fontUI;
}

void CSkinState::CreateUIFonts()
{
    // The string ids belong to the language module, so the switch must stay in force until both
    // fonts are made.
    CResourceSwitch language(kResourceLanguage);
    char text[16];
    const BYTE charset = LoadResourceString(kUIFontCharsetString, text, sizeof(text))
                             ? static_cast<BYTE>(std::strtol(text, nullptr, 0))
                             : 0;
    MakeUIFont(m_fontUI, kUIFont, charset);
    MakeUIFont(m_fontUILarge, kUIFontLarge, charset);
}

// Sets the DC's colours for a control of the given type and returns the brush for its background.
// The brush stays owned by the skin, so the receiver must not delete it.
HBRUSH CSkinState::GetCtlColorBrush(CDC* dc, CWnd* wnd, UINT type, BOOL alternate)
{
    const COLORREF back = alternate ? m_crDialogBackAlt : m_crDialogBack;
    CBrush& brush = alternate ? m_brDialogBackAlt : m_brDialogBack;
    auto answer = [dc](COLORREF text, COLORREF background, bool transparent, HBRUSH result) {
        // A null DC still gets the brush; only the colour setting is skipped.
        if (dc) {
            dc->SetTextColor(text);
            dc->SetBkColor(background);
            if (transparent)
                dc->SetBkMode(TRANSPARENT);
        }
        return result;
    };
    switch (type) {
    case CTLCOLOR_EDIT:
    case CTLCOLOR_LISTBOX:
        return answer(m_crEditText, m_crEditBack, false, static_cast<HBRUSH>(m_brEditBack.GetSafeHandle()));
    case CTLCOLOR_DLG:
        return answer(m_crDialogText, back, true, static_cast<HBRUSH>(brush.GetSafeHandle()));
    case CTLCOLOR_STATIC: {
        // Pictures, rectangles and frames get the dialog's brush; text
        // statics draw over whatever lies under them.
        const LONG kind = wnd && wnd->GetSafeHwnd() ? (GetWindowLongA(wnd->GetSafeHwnd(), GWL_STYLE) & 0xF) : 0;
        // The kind is the low four style bits: 3 (SS_ICON) to 9 (SS_WHITEFRAME) and 11 take the
        // solid brush. SS_LEFT is 0 and takes the null brush, as does a missing window.
        const bool picture = (kind >= 3 && kind <= 9) || kind == 11;
        return answer(m_crDialogText, back, true,
                      picture ? static_cast<HBRUSH>(brush.GetSafeHandle()) : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    }
    default:
        return answer(m_crButtonText, m_crButtonBack, true, static_cast<HBRUSH>(m_brButtonBack.GetSafeHandle()));
    }
}

CFrameBitmap* CSkinState::GetFrameBitmap(int bitmapId)
{
    // The id table and m_frameBitmaps run in parallel, so the index of the id is the index of the
    // bitmap. An id outside the table gives null, which callers must check.
    for (int i = 0; i < 14; ++i) {
        if (kSkinFrameBitmapIds[i] == bitmapId)
            return &m_frameBitmaps[i];
    }
    return nullptr;
}

void CSkinState::SetFrameBitmapIds()
{
    for (int i = 0; i < 14; ++i)
        m_frameBitmaps[i].SetBitmapId(kSkinFrameBitmapIds[i]);
}

CSkinState& GetSkinState()
{
    if (g_installedSkin)
        return *g_installedSkin;
    // Made once and kept to the end of the process: windows may still paint
    // while static objects are destroyed.
    static CSkinState* defaultSkin = new CSkinState;
    return *defaultSkin;
}

// Passing null brings the default skin back. The returned pointer lets the caller restore the
// earlier skin, and is null when none was installed.
CSkinState* SetSkinState(CSkinState* state)
{
    CSkinState* previous = g_installedSkin;
    g_installedSkin = state;
    return previous;
}

CFrameBitmap* GetSkinFrameBitmap(int bitmapId)
{
    return GetSkinState().GetFrameBitmap(bitmapId);
}

void FillClientWithSkin(CWnd* window, CDC* dc, int bitmapId)
{
    CRect client;
    window->GetClientRect(&client);
    // An unknown id leaves the client area unpainted.
    if (CFrameBitmap* background = GetSkinFrameBitmap(bitmapId))
        background->DrawFill(dc, &client);
}

namespace {

constexpr const char* kCustomColourSection = "Custom Colour Table";
constexpr COLORREF kDefaultCustomColour = 0xFFFFFF;

} // namespace

void CSkinState::GetCustomColours(COLORREF* colours, int count) const
{
    // The count is limited to the table, so a negative one copies nothing and a larger one leaves
    // the rest of the caller's array untouched.
    if (colours)
        std::copy_n(m_crCustomColours, std::clamp(count, 0, kCustomColourCount), colours);
}

void CSkinState::SetCustomColours(const COLORREF* colours, int count)
{
    if (colours)
        std::copy_n(colours, std::clamp(count, 0, kCustomColourCount), m_crCustomColours);
    // Saving writes the whole table, even when fewer colours or a null pointer were passed.
    SaveCustomColours();
}

void CSkinState::LoadCustomColours()
{
    CWinApp* app = AfxGetApp();
    for (int i = 0; i < kCustomColourCount; ++i) {
        // "Color" and up to ten digits with the terminator fill 16 characters exactly.
        char name[16];
        std::snprintf(name, sizeof name, "Color%d", i);
        const UINT stored = app ? app->GetProfileInt(kCustomColourSection, name, kDefaultCustomColour)
                                : kDefaultCustomColour;
        // Only the 24 colour bits are kept: a stored 0x12345678 becomes 0x345678.
        m_crCustomColours[i] = stored & 0xFFFFFF;
    }
}

void CSkinState::SaveCustomColours()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int i = 0; i < kCustomColourCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Color%d", i);
        app->WriteProfileInt(kCustomColourSection, name, static_cast<int>(m_crCustomColours[i]));
    }
}
