/*
 * Connects an editing-mode panel to its surroundings. CreatePanel builds the window, drag messages
 * go on to the derived panel's virtual handlers, and the player helpers read positions from the
 * preview area's player. Drawing goes the other way, through RedrawPreviewVideo, which falls back
 * to the owner when there is no preview window. The free functions below serve the Add-to-library
 * step: AddEffectToLibrary asks for a name, writes the effect to the template store, and only then
 * adds an item to the library window. The preview, its player, the view and the library may each
 * be missing, so the helpers test for them first.
 */
#include "Win32/Sb/Panels/ModePanel.h"

#include <vector>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Panels/AudioMessage.h"
#include "Win32/Sb/Panels/EffectStoreLink.h"
#include "Win32/Sb/Panels/NameEffectDlg.h"
#include "Win32/Sb/Panels/PanelTemplates.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/ToolFourButton.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

// Counted in UTF-16 units, as EffectNameToWide cuts the name, not in bytes or visible characters.
constexpr size_t kNameLimit = 62;
// The template the user named could not be kept (one %s: its name).
constexpr UINT kTemplateNotSavedMessage = 35092;

// Both separators count, so "C:\Lib/My.lib" gives "My.lib". A path without a separator comes back
// whole, and one that ends in a separator gives an empty name.
CString FileNameOf(const CString& path)
{
    std::string text(static_cast<LPCSTR>(path));
    const size_t at = text.find_last_of("/\\");
    return CString(at == std::string::npos ? text.c_str() : text.c_str() + at + 1);
}

CString NarrowName(const std::u16string& name)
{
    // A zero length makes WideCharToMultiByte fail, so the empty name is answered here.
    if (name.empty())
        return CString();
    // The length is passed explicitly, so the size has no room for a terminator; std::string keeps
    // its own. A failed conversion gives 0 and ends as an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), static_cast<int>(name.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, name.c_str(), static_cast<int>(name.size()), text.data(), size, nullptr,
                            nullptr);
    return CString(text.c_str());
}

} // namespace

BEGIN_MESSAGE_MAP(CModePanel, KLToolDialog)
    ON_MESSAGE(DragMessage::kCanAccept, OnCanAcceptDrop)
    ON_MESSAGE(DragMessage::kDrop, OnDropItem)
END_MESSAGE_MAP()

CModePanel::CModePanel(EditingMode mode, CWnd* owner, CPreviewArea* preview, BOOL largeFonts)
    : KLToolDialog(ModePanelTemplateId(mode, FALSE), owner,
                   FindModePanelTemplate(mode) ? FindModePanelTemplate(mode)->modeButtonId : 0, mode),
      m_pPreview(preview), m_bLargeFonts(largeFonts)
{
}

// Defined here, where klToolFourButton is a complete type; the header only declares it, and the
// unique_ptr could not delete it there.
CModePanel::~CModePanel() = default;

BOOL CModePanel::CreatePanel()
{
    // Stays in force until the function returns, so that the dialog template is looked up under
    // the language resources.
    CResourceSwitch language(kResourceLanguage);
    if (!Create(ModePanelTemplateId(GetMode(), m_bLargeFonts), m_pParent))
        return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

// Null when the owner is missing or is another kind of window, so callers test the result.
CSBView* CModePanel::GetView() const { return dynamic_cast<CSBView*>(m_pParent); }

void CModePanel::SeekPreview(LONG milliseconds)
{
    // Sent rather than posted: the preview's handler has run by the time the call returns.
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->SendMessage(PanelMessage::kPlayer, PanelMessage::kSeek, milliseconds);
}

void CModePanel::RedrawPreviewVideo()
{
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->RedrawVideo();
    else
        // The owner's redraw, never the panel's own (which comes back here).
        KLToolDialog::RedrawPreview();
}

void CModePanel::SetModeIndicator(int index, int flag)
{
    if (m_pPreview)
        m_pPreview->SetModeEnabled(index, flag);
}

LONG CModePanel::PlayerOffset()
{
    // With a player that starts at 2000 and stands at 3500 the offset is 1500, the same origin the
    // motion panel's key times use.
    RDXControl* player = m_pPreview ? m_pPreview->GetRdxControl() : nullptr;
    return player ? player->GetPosition() - player->GetStart() : 0;
}

LONG CModePanel::PlayerStart()
{
    RDXControl* player = m_pPreview ? m_pPreview->GetRdxControl() : nullptr;
    return player ? player->GetStart() : 0;
}

LONG CModePanel::PlayerStop()
{
    RDXControl* player = m_pPreview ? m_pPreview->GetRdxControl() : nullptr;
    return player ? player->GetStop() : 0;
}

QKLPlayCtrlPanel* CModePanel::PlayPanel() const { return m_pPreview ? m_pPreview->GetPlayPanel() : nullptr; }

void CModePanel::ShowMarkStrip(int rows, bool show)
{
    QKLPlayCtrlPanel* panel = PlayPanel();
    if (!panel)
        return;
    // Every count other than 4 picks the two-button strip. The panel that showed a strip has to
    // hide it with the same count, or the other strip is the one that loses its owner.
    klFourButton& strip = rows == 4 ? panel->GetFourButtonStrip() : panel->GetTwoButtonStrip();
    // Hiding also clears the owner, so that the strip, which outlives the panel, keeps no pointer
    // to it.
    strip.SetOwnerWindow(show ? this : nullptr);
    strip.Show(show);
    m_nMarkRows = show ? rows : 0;
}

void CModePanel::SetTransportRange(int marker, LONG from, LONG to)
{
    if (QKLPlayCtrlPanel* panel = PlayPanel())
        panel->SetShuttleMarker(marker, from, to);
}

void CModePanel::ClearTransportRange(int marker)
{
    if (QKLPlayCtrlPanel* panel = PlayPanel())
        panel->ClearShuttleMarker(marker);
}

void CModePanel::EnableAddToLibrary(BOOL enable)
{
    EnableDlgItem(kAddToLibrary, enable);
    if (m_pStrip)
        m_pStrip->EnableButton(kAddToLibrary, enable ? true : false);
}

void CModePanel::CreateStrip(bool oneButton, UINT windowId)
{
    CWnd* placeholder = GetDlgItem(kStripPlaceholder);
    if (!placeholder)
        return;
    CRect r;
    placeholder->GetWindowRect(&r);
    // The strip is created as a child of the panel, so the placeholder's screen rectangle has to
    // become client coordinates.
    ScreenToClient(&r);
    auto strip = std::make_unique<klToolFourButton>(oneButton ? 1 : 0);
    if (!strip->Create(this, windowId, &r, 0, nullptr))
        return;
    // Its buttons are Tab stops after the panel's own controls: Tab from a
    // sub-dialog's last box still goes on to Apply.
    strip->GetWnd()->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    strip->SetSelection(0, this);
    // Kept only after Create succeeded: a non-null m_pStrip means that the strip has its window.
    m_pStrip = std::move(strip);
}

void CModePanel::DestroyStrip()
{
    // Takes back the panel given as receiver in CreateStrip before the strip is deleted. Harmless
    // when no strip was made.
    if (m_pStrip)
        m_pStrip->SetSelection(-1, nullptr);
    m_pStrip.reset();
}

LRESULT CModePanel::OnCanAcceptDrop(WPARAM kind, LPARAM data) { return CanAcceptDrop(static_cast<int>(kind), data); }

LRESULT CModePanel::OnDropItem(WPARAM kind, LPARAM data) { return AcceptDrop(static_cast<int>(kind), data); }

CString LibraryNameOf(CModePanel& panel)
{
    CSBView* view = panel.GetView();
    CLibraryWnd* library = view ? view->GetLibrary() : nullptr;
    return library ? FileNameOf(library->GetLibraryFileName()) : CString();
}

std::u16string EffectNameToWide(const CString& name, size_t limit)
{
    LPCSTR text = name;
    // With length -1 the count includes the terminator: 0 is a failed conversion and 1 an empty
    // name, and both give an empty result.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (size <= 1)
        return std::u16string();
    std::vector<WCHAR> wide(static_cast<size_t>(size));
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    std::u16string result(wide.data());
    if (result.size() > limit) {
        // With a limit of 62, a pair at indices 61 and 62 would be split; result[61] is then a
        // high surrogate and the cut moves to 61.
        size_t cut = limit;
        // A high surrogate left without its low half is dropped.
        if (cut > 0 && result[cut - 1] >= 0xD800 && result[cut - 1] <= 0xDBFF)
            --cut;
        result.resize(cut);
    }
    return result;
}

// The caller owns the returned image and deletes it.
CIplImage* LoadSampleThumbnail(UINT bitmapId, int width, int height)
{
    CResourceSwitch bitmaps(kResourceBitmaps);
    CIplImage sample(bitmapId);
    if (!sample.GetImage())
        return nullptr;
    if (CIplImage* resized = sample.CreateResized(width, height))
        return resized;
    // The loaded sample is a local that ends with the function, so a copy on the heap is returned.
    return new CIplImage(&sample);
}

bool AddEffectToLibrary(CModePanel& panel, int kind, const Effect& effect,
                        const std::function<CIplImage*()>& makeThumbnail)
{
    CNameEffectDlg dialog(&panel, kind, FALSE);
    {
        // Covers the default name and the dialog alone; the block ends before the store is opened.
        CResourceSwitch language(kResourceLanguage);
        dialog.m_strName.LoadString(CNameEffectDlg::kDefaultName);
        if (dialog.DoModal() != IDOK)
            return false;
    }
    CSBView* view = panel.GetView();
    CLibraryWnd* library = view ? view->GetLibrary() : nullptr;
    std::unique_ptr<CEffectStoreLink> store = OpenEffectStore(kind, GetLibraryProgramFolder(), LibraryNameOf(panel));
    // A name that converts to nothing is passed on as null, so the name and key used below are
    // read back from the store instead of taken from the dialog.
    const std::u16string wide = EffectNameToWide(dialog.m_strName, kNameLimit);
    std::u16string name, key;
    // The user named the template: a store that cannot take it (its file
    // held by another program, or a folder that cannot be written) says so,
    // rather than leave the user to find it missing from the library.
    if (!store || !store->Reload() || !store->AddTemplate(wide.empty() ? nullptr : wide.c_str(), effect) ||
        !store->GetCurrentEntry(&name, &key)) {
        ShowAudioMessage(kTemplateNotSavedMessage, dialog.m_strName);
        return false;
    }
    // The thumbnail is owned here and only lent to the library. An item is added even when no
    // picture could be made.
    std::unique_ptr<CIplImage> thumbnail(makeThumbnail ? makeThumbnail() : nullptr);
    // Without a library window the template is still in the store, and the function still
    // succeeds.
    if (library)
        library->AddCustomEffect(thumbnail.get(), NarrowName(name), key.c_str(), nullptr);
    panel.EnableAddToLibrary(FALSE);
    return true;
}
