#pragma once
// CLibraryDropdown: the list of the most recently used library files and
// the skinned popup that shows it under the library window's path box.
// The list (at most five paths after AddRecent, most recent first) is read
// from the profile section "Library" ("NumRecent", "1".."n") when the
// object is made and written back when it goes.
//
// The popup is a WS_POPUP window that holds the mouse capture while it is
// open: it unrolls by a quarter of its size per tick of timer 555, and a
// button release closes it, loading the entry under the pointer (after
// saving the current library) when there is one. Losing the capture closes
// it too. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Library/LibraryImageFactory.h"

class CLibraryWnd;

class CLibraryDropdown : public CWnd {
public:
    static constexpr UINT kUnrollTimer = 555;
    static constexpr UINT kUnrollPeriod = 50;
    static constexpr int kMaxRecent = 5;
    static constexpr UINT kMissingLibraryString = 60463;

    CLibraryDropdown();
    ~CLibraryDropdown() override;

    void SetLibraryWindow(CLibraryWnd* library) { m_pLibrary = library; }
    void AddRecent(const CString& path);
    void RemoveRecent(const CString& path);
    const CStringArray& GetEntries() const { return m_entries; }
    // Writes the list to the profile (the destructor does it too).
    void WriteProfile();

    // Opens the popup with its top-left corner at `screen`; false when
    // "LibUI" cannot be opened or the list is empty.
    bool Open(CWnd* owner, POINT screen);
    // One tick of the unrolling; true while it goes on.
    bool Unroll();
    const CRect& GetTargetRect() const { return m_rcTarget; }
    int GetHotIndex() const { return m_nHot; }
    int GetRowHeight() const { return m_nRowHeight; }

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnClose();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    void Choose(int index);

    BYTE m_bPressed = 0;
    CLibraryWnd* m_pLibrary = nullptr;
    BYTE m_bUnrolling = 0;
    int m_nHot = -1;
    int m_nRowHeight = 0;
    int m_nWidth = 0;
    CRect m_rcTarget{0, 0, 0, 0};
    CStringArray m_entries;
    LibraryImageFactory::Handle m_factoryUse;
    LibraryPicture m_pPicture;
    LibraryPicture m_pSurface;
};
