#pragma once
// c_VideoPlayer: the child window of the preview in which the preview
// picture is shown. It draws the skin around the video area for the chosen
// preview size (one fixed bitmap for sizes 0 to 4, two nine-slice frames
// for 5 to 12), the title above the picture, a still image when asked and a
// small menu button in its top-right corner. It is the preview's drop
// target and drag source, opens the preview's context menu and leaves full
// screen on Escape or Space. The players never draw through it: they draw
// into it (the DirectShow player parents its video window here).
//
// What it asks of its parent goes through CVideoPlayerParent; a parent
// without it gets nothing. Kept images are not owned. UI thread only.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/FrameBitmap.h"
#include "Win32/Toolkit/ImageHolder.h"
#include "Win32/Toolkit/DragMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

class CIplImage;
class CVideoPlayerParent;
class klFourButton;

class c_VideoPlayer : public CWnd {
public:
    static constexpr UINT kSingleSkinBitmap = 460;
    static constexpr UINT kFrameBitmapA = 608;
    static constexpr UINT kFrameBitmapB = 609;
    static constexpr UINT kPanelFont = 2074;
    static constexpr UINT kContextMenu = 173;
    static constexpr INT kMenuButtonId = 53383;
    static constexpr UINT kMenuButtonBackground = 893;
    // The preview area's ground (the application's background skin).
    static constexpr int kGroundBitmap = 396;
    static constexpr UINT kTitleFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX; // 0x824
    static constexpr int kMaxTitleBytes = 356;
    // The message of the menu button.

    c_VideoPlayer();
    ~c_VideoPlayer() override;

    // Makes the window as the preview makes it: topmost child of `parent`.
    BOOL CreatePanel(CWnd* parent, const RECT& rect, UINT id);
    void SetSizeIndex(int index);
    int GetSizeIndex() const { return m_nSizeIndex; }
    CSize GetPreviewSize() const;
    CSize GetPanelSize() const { return m_szPanel; }
    const CRect& GetVideoAreaRect() const { return m_rcVideoArea; }
    CRect GetVideoRect() const;
    const CRect& GetTitleRect() const { return m_rcTitle; }
    const CString& GetTitle() const { return m_strTitle; }
    BOOL IsSingleSkin() const { return m_bSingleSkin; }
    // The title line shows `text` (a path's file name) cut with "..." to fit;
    // `kept` follows it whole (a production's figure), so that only the
    // text is shortened.
    void SetTitle(LPCSTR text, LPCSTR kept = nullptr);
    void SetViewStatus(LPCSTR text);
    void ShowImage(CIplImage* image, BOOL keep);
    void CreateMenuButton(UINT id);
    klFourButton* GetMenuButton() const { return m_pMenuButton; }
    void PositionPanel(const RECT& rect);
    CFont& GetPanelFont() { return m_Font; }

    // Whether a drag of `kind` may be dropped here now.
    BOOL CanAcceptDrag(WPARAM kind, BOOL forDrop);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnButtonCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStartDrag(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCanAccept(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDrop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTakeBack(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnModePanelMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CVideoPlayerParent* Host() const;
    BOOL IsPlayerFullScreen() const;
    void PaintPanel(CDC* dc);
    void DrawSkin(CDC* dc);
    void DrawGroundAround(CDC* dc, const CRect& skin);
    // The rectangle an image is drawn in (moved down a pixel on repaints).
    CRect ImageRect(const CIplImage* image, int down) const;
    void PopupMenuAt(POINT screen);

    int m_nSizeIndex = -1;
    CSize m_szPanel;
    CRect m_rcVideoArea;
    klFourButton* m_pMenuButton = nullptr;
    CRect m_rcTitle;
    BOOL m_bSingleSkin = TRUE;
    CString m_strTitle;
    CFont m_Font;
    CImageHolder m_SkinImage;
    CFrameBitmap m_FrameA;
    CFrameBitmap m_FrameB;
    CIplImage* m_pKeptImage = nullptr;
};
