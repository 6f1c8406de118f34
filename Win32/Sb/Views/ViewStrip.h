#pragma once
// CViewStrip: the storyboard view's strip as its neighbour, over the strip
// window the view owns: the selection and the current slot, the keys and
// the redraws, and the selection's commands (preview, browse for media, add
// to the library). Without the strip window each operation does nothing,
// and the selection and current slot answer "none". UI thread only.

#include "Win32/Sb/Views/ViewParts.h"

class CSBView;
class CStoryboardStrip;

class CViewStrip : public CSBStripParts {
public:
    explicit CViewStrip(CSBView& view) : m_view(view) {}

    BOOL GetStripSelection(INT* first, INT* last) override;
    INT GetStripCurrentSlot() override;
    void SelectSlotAndScroll(INT slot) override;
    void SetStripCurrentSlot(INT slot) override;
    void ResetStripSelection() override;
    void SelectAllSlots() override;
    void ClearStripSelection() override;
    void PreviewStripSelection() override;
    void BrowseMediaForSelection() override;
    void AddSelectionToLibrary() override;
    void RedrawStrip() override;
    void RefreshAfterEdit() override;
    void SendKeyToStrip(UINT key) override;

private:
    // The strip, when its window exists.
    CStoryboardStrip* Window() const;

    CSBView& m_view;
};
