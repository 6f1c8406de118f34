/*
 * Turns a storyboard into lines of text and shows the selected slot's picture. Even slots are
 * scenes and odd ones transitions, and a line's index in the list box is its slot, so a selection
 * leads straight back to the item. Attach must come first, as Fill does nothing without the list
 * window; Fill ends in OnSelChange, which sets the picture and the button. Scene thumbnails are
 * borrowed from their items, while a transition's picture is a copy this class owns.
 */
#include "Win32/Sb/Shell/StoryboardListing.h"

#include <memory>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Shell/ItemPageText.h"
#include "Win32/Sb/Shell/ItemPropertiesSheet.h"
#include "Win32/Toolkit/SkinnedControls.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr UINT kEmptyTransitionText = 600;

// The image of an item's thumbnail, or null.
CIplImage* ThumbnailImage(StoryboardItem* item)
{
    MediaFrame* frame = item != nullptr ? item->GetThumbnail() : nullptr;
    return frame != nullptr ? frame->m_pImage : nullptr;
}

} // namespace

const StoryboardListStyle kContentsPageStyle{0, "          ", false, false, ""};
const StoryboardListStyle kContentsListStyle{1, "        ", true, true, " "};

int StoryboardListSlotCount(const Storyboard* storyboard, const StoryboardListStyle& style)
{
    int last = storyboard != nullptr ? storyboard->GetLastIndex() : -1;
    if (style.extraSlots == 0) {
        // With 5 as the last index the trailing transition is dropped and slots 0 to 4 make five
        // lines; with 4 nothing is dropped and it is five again.
        if (IsOdd(last))
            --last;
        return last + 1;
    }
    // One extra slot turns a last index of 4 into six lines, and a null storyboard, with -1, into
    // one.
    return last + 1 + style.extraSlots;
}

CString StoryboardListLine(const Storyboard* storyboard, int slot, const StoryboardListStyle& style, CString* name)
{
    StoryboardItem* item = storyboard != nullptr ? storyboard->GetItem(slot) : nullptr;
    CString text;
    CString line;
    if (IsEven(slot)) {
        text = style.emptySceneText;
        if (item != nullptr && item->GetKind() == StoryboardItem::kKindScene) {
            LPCSTR path = static_cast<Scene*>(item)->GetMediaPath();
            text = path != nullptr ? path : "";
            StripToFileName(text);
        }
        // Slot 6 becomes scene number 4. With extra slots, a scene without a path leaves the line
        // empty; Fill still adds it, so that later lines keep their index.
        if (!text.IsEmpty() || style.extraSlots == 0)
            line.Format(" %4d :  %s", slot / 2 + 1, static_cast<LPCSTR>(text));
    } else {
        if (item != nullptr && item->GetKind() == StoryboardItem::kKindTransition)
            static_cast<Transition*>(item)->GetName(text);
        else
            text = item_page::LoadText(kEmptyTransitionText);
        if (!text.IsEmpty())
            line = CString(style.transitionIndent) + text;
    }
    if (name != nullptr)
        *name = text;
    return line;
}

CIplImage* LoadNoPictureImage()
{
    CResourceSwitch bitmaps(kResourceBitmaps);
    HBITMAP bitmap = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCE(CStoryboardListing::kNoPictureBitmap));
    if (bitmap == nullptr)
        return nullptr;
    BITMAP size{};
    CIplImage* image = nullptr;
    if (GetObjectA(bitmap, sizeof size, &size) != 0 && size.bmWidth > 0 && size.bmHeight > 0) {
        if (BITMAPINFOHEADER* dib = AllocDib(3, size.bmWidth, size.bmHeight)) {
            HDC dc = GetDC(nullptr);
            const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(size.bmHeight), GetDibBits(dib),
                                        reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
            ReleaseDC(nullptr, dc);
            // On success the image takes over the DIB; if no lines were read it is freed here.
            if (lines > 0)
                image = new CIplImage(dib, true);
            else
                FreeDib(dib);
        }
    }
    DeleteObject(bitmap);
    return image;
}

CStoryboardListing::CStoryboardListing(const StoryboardListStyle& style) : m_style(style) {}

CStoryboardListing::~CStoryboardListing()
{
    // The picture window goes first, so that it does not outlive the images set into it.
    delete m_pPictureWnd;
    delete m_pNoPicture;
    delete m_pTransitionPicture;
}

void CStoryboardListing::Attach(CWnd& owner)
{
    m_pOwner = &owner;
    if (HWND picture = ::GetDlgItem(owner.m_hWnd, IDC_PICTURE)) {
        m_pPictureWnd = new KLPictureWnd(picture);
        // From here on a null m_pPictureWnd means there is no picture to draw, and the code below
        // tests for that.
        if (!m_pPictureWnd->IsSubclassed()) {
            delete m_pPictureWnd;
            m_pPictureWnd = nullptr;
        }
    }
    if (m_pPictureWnd != nullptr)
        m_pPictureWnd->m_bDialogLook = TRUE;
    m_list.SubclassDlgItem(IDC_LIST, &owner);
    if (m_list.m_hWnd != nullptr)
        m_list.ResetContent();
    m_pNoPicture = LoadNoPictureImage();
}

void CStoryboardListing::Detach()
{
    if (m_list.m_hWnd != nullptr) {
        m_list.ResetContent();
        // Once unsubclassed, m_list has no window, and later calls to Fill or GetSelection find
        // nothing to do.
        m_list.UnsubclassWindow();
    }
}

int CStoryboardListing::MeasureName(CDC& dc, const CString& name)
{
    const std::string key(static_cast<LPCSTR>(name));
    // The key is the text alone, so the widths hold for one font; a change of the list's font
    // would have to clear m_widths.
    auto found = m_widths.find(key);
    if (found != m_widths.end())
        return found->second;
    const int width = dc.GetTextExtent(name).cx;
    m_widths.emplace(key, width);
    return width;
}

void CStoryboardListing::Fill(Storyboard* storyboard, int selection)
{
    if (m_list.m_hWnd == nullptr)
        return;
    m_list.SetRedraw(FALSE);
    m_list.ResetContent();
    // A new device context has the system font, so the list's own is selected for the widths to be
    // right.
    CClientDC dc(&m_list);
    CFont* font = m_list.GetFont();
    CFont* previous = font != nullptr ? dc.SelectObject(font) : nullptr;
    int widest = 0;
    const int count = StoryboardListSlotCount(storyboard, m_style);
    for (int slot = 0; slot < count; ++slot) {
        CString name;
        const CString line = StoryboardListLine(storyboard, slot, m_style, &name);
        if ((IsEven(slot) || m_style.measureTransitions) && !name.IsEmpty())
            widest = std::max(widest, MeasureName(dc, name));
        // Empty lines are added too, and the list box must not sort, or index and slot would part.
        m_list.AddString(line);
    }
    if (previous != nullptr)
        dc.SelectObject(previous);
    if (widest > 0)
        m_list.SetHorizontalExtent(widest);
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
    // SetCurSel sends no LBN_SELCHANGE, so the picture and button are updated by a direct call.
    m_list.SetCurSel(selection);
    OnSelChange(storyboard);
}

int CStoryboardListing::GetSelection() const
{
    return m_list.m_hWnd != nullptr ? m_list.GetCurSel() : -1;
}

void CStoryboardListing::OnSelChange(Storyboard* storyboard)
{
    const int slot = GetSelection();
    if (slot < 0 || (m_pPictureWnd == nullptr && m_style.selectionNeedsPicture))
        return;
    if (IsEven(slot))
        ShowScenePicture(storyboard, slot);
    else
        ShowTransitionPicture(storyboard, slot);
    StoryboardItem* item = storyboard != nullptr ? storyboard->GetItem(slot) : nullptr;
    if (HWND button = ::GetDlgItem(m_pOwner->m_hWnd, IDC_PROPERTIES))
        ::EnableWindow(button, item != nullptr);
}

void CStoryboardListing::ShowScenePicture(Storyboard* storyboard, int slot)
{
    if (m_pPictureWnd == nullptr)
        return;
    m_pPictureWnd->ShowWindow(SW_SHOW);
    StoryboardItem* item = storyboard != nullptr ? storyboard->GetItem(slot) : nullptr;
    if (item == nullptr) {
        m_pPictureWnd->SetColor(kNoPictureColour);
        return;
    }
    if (CIplImage* image = ThumbnailImage(item))
        m_pPictureWnd->SetImage(image);
    else if (m_pNoPicture != nullptr)
        m_pPictureWnd->SetImage(m_pNoPicture);
    else
        m_pPictureWnd->SetColor(kNoPictureColour);
}

void CStoryboardListing::ShowTransitionPicture(Storyboard* storyboard, int slot)
{
    if (m_pPictureWnd == nullptr)
        return;
    m_pPictureWnd->ShowWindow(SW_SHOW);
    // The old copy lives until the function returns, because the picture window may still refer to
    // it until SetImage or SetColor replaces it.
    std::unique_ptr<CIplImage> old(m_pTransitionPicture);
    m_pTransitionPicture = nullptr;
    StoryboardItem* item = storyboard != nullptr ? storyboard->GetItem(slot) : nullptr;
    if (item != nullptr) {
        if (CIplImage* image = ThumbnailImage(item))
            m_pTransitionPicture = new CIplImage(image);
    } else {
        // An empty slot shows the transition mask instead. Its frame is deleted at the end of this
        // block, so the image must be copied.
        std::unique_ptr<MediaFrame> first(LoadTransitionMaskBitmap());
        if (first != nullptr && first->m_pImage != nullptr)
            m_pTransitionPicture = new CIplImage(first->m_pImage);
    }
    if (m_pTransitionPicture != nullptr)
        m_pPictureWnd->SetImage(m_pTransitionPicture);
    else
        m_pPictureWnd->SetColor(kNoPictureColour);
}

void CStoryboardListing::OpenProperties(Storyboard* storyboard, CWnd& parent)
{
    const int slot = GetSelection();
    StoryboardItem* item = slot >= 0 && storyboard != nullptr ? storyboard->GetItem(slot) : nullptr;
    if (item == nullptr)
        return;
    Scene* scene = item->GetKind() == StoryboardItem::kKindScene ? static_cast<Scene*>(item) : nullptr;
    // Whatever is not a scene is taken to be a transition, so a third kind of item would need its
    // own case here.
    Transition* transition = scene == nullptr ? static_cast<Transition*>(item) : nullptr;
    CWinApp* app = AfxGetApp();
    if (app != nullptr)
        app->DoWaitCursor(1);
    {
        CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, &parent, "", scene, nullptr, transition, TRUE);
        sheet.DoModal();
        // Matches the count raised above; the early return for an empty slot comes before it, so
        // the two stay in balance.
        if (app != nullptr)
            app->DoWaitCursor(-1);
    }
}
