#pragma once
// CStoryboardListing: the list of a storyboard as text with a picture of
// the selected item and a properties button, as the properties sheet's
// contents page and the modeless contents list both show it. The owner
// (a page or dialog holding list 3010, picture control 4352 and button
// 3007) attaches it in OnInitDialog and forwards the list's selection
// changes and the button to it; the style says where the two differ.
// Every slot gives exactly one line, so a line's index is its slot. The
// storyboard is the owner's (never owned); it is read afresh by each call.
// UI thread only.

#include <string>
#include <unordered_map>

#include "Platform/Mfc/Mfc.h"

class CIplImage;
class KLPictureWnd;
class Storyboard;

struct StoryboardListStyle {
    // Slots listed past the last one the storyboard holds: 0 lists up to
    // the last scene slot (a trailing transition slot is left out), 1 lists
    // one slot more.
    int extraSlots;
    // What stands before a transition's name.
    const char* transitionIndent;
    // Whether transition names count for the list's horizontal extent
    // (scene names always do).
    bool measureTransitions;
    // Whether a selection without a picture window is ignored altogether
    // (the properties button then keeps its state).
    bool selectionNeedsPicture;
    // The text of an empty scene slot.
    const char* emptySceneText;
};

// The contents page of the properties sheet and the contents list.
extern const StoryboardListStyle kContentsPageStyle;
extern const StoryboardListStyle kContentsListStyle;

// The slots listed for `storyboard` (may be null: none held).
int StoryboardListSlotCount(const Storyboard* storyboard, const StoryboardListStyle& style);
// The line of `slot`, and in `name` the text the line shows after its
// number or indent.
CString StoryboardListLine(const Storyboard* storyboard, int slot, const StoryboardListStyle& style, CString* name);

class CStoryboardListing {
public:
    static constexpr UINT IDC_LIST = 3010;
    static constexpr UINT IDC_PICTURE = 4352;
    static constexpr UINT IDC_PROPERTIES = 3007;
    static constexpr UINT kNoPictureBitmap = 703;
    static constexpr COLORREF kNoPictureColour = RGB(192, 192, 192);

    explicit CStoryboardListing(const StoryboardListStyle& style);
    ~CStoryboardListing();
    CStoryboardListing(const CStoryboardListing&) = delete;
    CStoryboardListing& operator=(const CStoryboardListing&) = delete;

    // Picture window over 4352 (none when the control cannot be taken
    // over), the list subclassed onto 3010 and emptied, the no-picture
    // image made.
    void Attach(CWnd& owner);
    // Empties the list and lets the control go (WM_DESTROY).
    void Detach();

    // Rebuilds the list, selects line `selection` and shows its picture.
    void Fill(Storyboard* storyboard, int selection);
    // The picture and the button for the selected line.
    void OnSelChange(Storyboard* storyboard);
    // The properties of the selected line's item in a nested sheet over
    // `parent`; nothing without a selection or for an empty slot.
    void OpenProperties(Storyboard* storyboard, CWnd& parent);
    // The selected line, -1 when none.
    int GetSelection() const;

    CListBox& GetList() { return m_list; }
    KLPictureWnd* GetPictureWnd() const { return m_pPictureWnd; }
    CIplImage* GetNoPictureImage() const { return m_pNoPicture; }
    CIplImage* GetTransitionPicture() const { return m_pTransitionPicture; }

private:
    void ShowScenePicture(Storyboard* storyboard, int slot);
    void ShowTransitionPicture(Storyboard* storyboard, int slot);
    // The text width of `name` on `dc`, measured once per name.
    int MeasureName(CDC& dc, const CString& name);

    const StoryboardListStyle& m_style;
    CWnd* m_pOwner = nullptr;
    CListBox m_list;
    KLPictureWnd* m_pPictureWnd = nullptr;
    CIplImage* m_pNoPicture = nullptr;
    CIplImage* m_pTransitionPicture = nullptr;
    // Widths of names already measured with the list's font; a refill on
    // every storyboard change measures only names it has not seen.
    std::unordered_map<std::string, int> m_widths;
};

// Bitmap 703 of the bitmap module as a 24-bit image (the caller's), or
// null when it cannot be read.
CIplImage* LoadNoPictureImage();
