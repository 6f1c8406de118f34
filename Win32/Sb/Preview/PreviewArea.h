#pragma once
// CPreviewArea: the preview window at the right of the editing screen. This
// is its stand-in: a child window that paints the skin's background and
// previews nothing. It keeps the operations the storyboard view and strip
// call with their shapes (the previewed item and slot, previewing a scene
// or a slot range, stopping, the answer to the strip's selection notice
// 0x407, the mode selector's button enabling, tool tips, rebuilding the
// players) so that they reach a real preview area unchanged once it is
// built. The video size follows the preview size index through the preview
// size table. UI thread only.

#include <map>

#include "Platform/Mfc/Mfc.h"

class CSBDoc;
class Scene;
class StoryboardItem;

class CPreviewArea : public CWnd {
public:
    static constexpr UINT kSelectionChanged = 0x407;
    static constexpr int kBackgroundBitmap = 396;

    CPreviewArea();
    ~CPreviewArea() override;

    void SetDocument(CSBDoc* document) { m_pDoc = document; }
    void SetView(CWnd* view) { m_pView = view; }
    BOOL Create(CWnd* parent, const RECT& rect, UINT id);

    // The video player's preview size index (0 to 12) and the video size
    // it gives.
    void SetSizeIndex(INT index) { m_nSizeIndex = index; }
    INT GetSizeIndex() const { return m_nSizeIndex; }
    CSize GetVideoSize() const;

    // Previews a copy of the item (flag 1: it came from the storyboard);
    // the stand-in previews nothing.
    void SetPreviewScene(StoryboardItem* item, INT flag);
    void PreviewRange(INT first, INT last);
    void StopAndClear();
    // The slot of the previewed item, -1 when none is previewed.
    INT GetCurrentSlotIndex() const { return -1; }
    StoryboardItem* GetCurrentItem() const { return nullptr; }
    // The storyboard item the previewed scene now comes from.
    void SetOriginItem(StoryboardItem* item);
    void ReleasePlayers();

    // The mode selector's buttons by command id.
    void EnablePanelButton(UINT id, BOOL enable) { m_buttons[id] = enable; }
    BOOL IsPanelButtonEnabled(UINT id) const;
    void SetToolTips(BOOL on) { m_bToolTips = on; }
    BOOL GetToolTips() const { return m_bToolTips; }
    // Places the mode selector panel over the view's mode column.
    void PlaceModeSelector(const CRect& rect) { m_rcModeSelector = rect; }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg LRESULT OnSelectionChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CSBDoc* m_pDoc = nullptr;
    CWnd* m_pView = nullptr;
    INT m_nSizeIndex = 4;
    BOOL m_bToolTips = TRUE;
    CRect m_rcModeSelector;
    std::map<UINT, BOOL> m_buttons;

public:
    // used by the editing modes and the drag loop
    void OnEditModeChanged(INT flag) { m_nEditMode = flag; }
    void SetEditorPlaybackRate(BOOL on) { m_bEditorRate = on; }
    void SelectPanelButton(UINT id, INT state) { m_nSelectedButton = state ? id : 0; }
    void SelectControlPanel(INT kind) { m_nControlPanel = kind; }
    // Gives up the preview's own scene copy (the caller's); the stand-in
    // holds none.
    Scene* DetachScene(BOOL /*stop*/, BOOL /*forget*/) { return nullptr; }
    void StartPlayback(INT /*flag*/) {}
    void UseRdxControl() {}

private:
    INT m_nEditMode = 0;
    BOOL m_bEditorRate = FALSE;
    UINT m_nSelectedButton = 0;
    INT m_nControlPanel = 0;
};
