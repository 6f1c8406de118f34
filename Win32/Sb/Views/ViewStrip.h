#pragma once
// CViewStrip: the storyboard view's strip as its neighbour, over the strip
// window the view owns: the selection and the current slot, the keys and
// the redraws, the selection's commands (preview, browse for media, add
// to the library), the frame's edit commands and a file inserted, and what
// the editing modes and the view's hand-overs ask of it. Without the strip window each operation does nothing, and the
// selection and current slot answer "none". UI thread only.

#include <memory>

#include "Win32/Sb/Views/ViewParts.h"

class CStoryboardStrip;

class CViewStrip : public CSBStripParts {
public:
    // `window` is where the view keeps its strip window (null until the
    // view made it); the preview hears of a repaint after an edit through
    // `neighbours`.
    CViewStrip(const std::unique_ptr<CStoryboardStrip>& window, CSBNeighbours& neighbours)
        : m_window(window), m_neighbours(neighbours)
    {
    }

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
    void SelectStripSlot(INT slot) override;
    void InvalidateStrip() override;
    void RepaintCell(INT slot) override;
    void CutStripSelection() override;
    void CopyStripSelection() override;
    void PasteIntoStrip() override;
    void DeleteStripSelection() override;
    INT GetStripEndSlot() override;
    void InsertFileIntoStrip(LPCSTR path, BOOL select) override;

private:
    // The strip, when its window exists.
    CStoryboardStrip* Window() const;

    const std::unique_ptr<CStoryboardStrip>& m_window;
    CSBNeighbours& m_neighbours;
};
