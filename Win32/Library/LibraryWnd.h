#pragma once
// CLibraryWnd: the media library's pane at the left of the editing screen.
// This is its stand-in: a child window that paints the skin's background
// and holds no library. It keeps the operations the storyboard view calls
// with their shapes (the library's commands and their enabling, the mode
// tabs, whether its selected item allows a command) so that they reach a
// real library window unchanged once it is built. UI thread only.

#include "Platform/Mfc/Mfc.h"

class CSBDoc;

class CLibraryWnd : public CWnd {
public:
    static constexpr int kBackgroundBitmap = 396;

    CLibraryWnd();
    ~CLibraryWnd() override;

    void SetDocument(CSBDoc* document) { m_pDoc = document; }
    void SetView(CWnd* view) { m_pView = view; }
    BOOL Create(CWnd* parent, const RECT& rect, UINT id);

    // A library command forwarded by the main frame; without a library
    // nothing happens (the last id is kept) and every command is disabled.
    void OnLibraryCommand(UINT id) { m_nLastCommand = id; }
    UINT GetLastCommand() const { return m_nLastCommand; }
    void OnUpdateLibraryCommand(CCmdUI* pCmdUI);
    // Whether the selected item allows command `id` (32786, 32789).
    BOOL IsCommandAllowed(UINT id) const;
    // The tabs of editing mode `mode` (-1 none).
    void SetModeTabs(INT mode) { m_nModeTabs = mode; }
    INT GetModeTabs() const { return m_nModeTabs; }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CSBDoc* m_pDoc = nullptr;
    CWnd* m_pView = nullptr;
    INT m_nModeTabs = -1;
    UINT m_nLastCommand = 0;

public:
    // used by the editing modes and the drag loop
    BOOL LoadLibraryFile(LPCSTR path, BOOL /*flag*/)
    {
        m_strLibraryFile = path ? path : "";
        return TRUE;
    }
    BOOL SaveLibraryFile(LPCSTR /*path*/) { return TRUE; }
    CString GetLibraryFileName() const { return m_strLibraryFile; }

private:
    CString m_strLibraryFile;
};
