#pragma once
// CStoryboardListDlg: the modeless contents list of the open storyboard,
// beside the main frame: one numbered line per scene slot, one indented
// line per transition slot (one slot past the last listed), a picture of
// the selected item, its properties in a nested sheet (3007) and the way
// to it in the strip (3008). The frame creates it once (command 40051),
// refills it on every storyboard change and hides it when the dialog posts
// kHideMessage (kHideByEnter or kHideByEscape); the dialog never closes
// itself.
// The storyboard is the frame's active document's (never owned); a parent
// that is not the main frame leaves the one given with SetStoryboard.
// UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Shell/StoryboardListing.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class Storyboard;

class CStoryboardListDlg : public KLDialog {
    DECLARE_DYNAMIC(CStoryboardListDlg)
public:
    static constexpr UINT IDD = 117;
    static constexpr UINT IDC_GO_TO = 3008;
    static constexpr UINT kTitle = 80;
    // Posted to the parent: hide the list.
    static constexpr UINT kHideMessage = 0x41D;
    static constexpr WPARAM kHideByEnter = 1;
    static constexpr WPARAM kHideByEscape = 1006;

    // Creates the dialog over `parent` and shows it.
    explicit CStoryboardListDlg(CWnd* parent, Storyboard* storyboard = nullptr);
    ~CStoryboardListDlg() override;

    // Rebuilds the list from the storyboard and selects line `selection`.
    void FillList(int selection);
    void SetStoryboard(Storyboard* storyboard) { m_pStoryboard = storyboard; }
    CStoryboardListing& GetListing() { return m_listing; }
    // The line last chosen with 3008, -1 after a fill.
    int GetSelection() const { return m_nSelection; }

    BOOL OnInitDialog() override;

protected:
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnSelChange();
    afx_msg void OnProperties();
    afx_msg void OnGoTo();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // The frame's active storyboard when the parent is the main frame.
    Storyboard* ActiveStoryboard();

    Storyboard* m_pStoryboard;
    CStoryboardListing m_listing;
    int m_nSelection = -1;
    HWND m_hParent;
};
