/*
 * Passes requests on to the strip and keeps no state of its own: it holds references to the
 * owner's pointer and to the neighbours, so a strip made later is picked up without being told.
 * Requests that paint, scroll or send a key go through Window(), which wants a live HWND, while
 * reading the selection, plain selecting and the edit commands need just the strip object. After
 * an edit the preview is told as well.
 */
#include "Win32/Sb/Views/ViewStrip.h"

#include "Win32/Sb/Views/StoryboardCell.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Toolkit/EditingMessages.h"

CStoryboardStrip* CViewStrip::Window() const
{
    // The strip object can exist while its HWND does not, so both are tested; callers see null in
    // either case.
    CStoryboardStrip* strip = m_window.get();
    return strip && strip->GetSafeHwnd() ? strip : nullptr;
}

BOOL CViewStrip::GetStripSelection(INT* first, INT* last)
{
    CStoryboardStrip* strip = m_window.get();
    // On FALSE neither `first` nor `last` has been written.
    if (!strip || !strip->HasSelection())
        return FALSE;
    strip->GetSelection(first, last);
    return TRUE;
}

INT CViewStrip::GetStripCurrentSlot() { return m_window ? m_window->GetCurrentSlot() : -1; }

void CViewStrip::SelectSlotAndScroll(INT slot)
{
    if (CStoryboardStrip* strip = Window())
        strip->ScrollSlotIntoView(slot);
}

void CViewStrip::SetStripCurrentSlot(INT slot)
{
    if (CStoryboardStrip* strip = Window()) {
        // Select comes first so that the notification reports the new slot; SelectStripSlot is the
        // variant that does not notify.
        strip->Select(slot);
        strip->NotifySelectionChanged(0);
    }
}

void CViewStrip::ResetStripSelection()
{
    if (CStoryboardStrip* strip = Window())
        strip->ResetSelection();
}

void CViewStrip::SelectAllSlots()
{
    if (CStoryboardStrip* strip = Window())
        strip->SelectAll();
}

void CViewStrip::ClearStripSelection()
{
    if (CStoryboardStrip* strip = Window())
        strip->ClearSelection();
}

void CViewStrip::PreviewStripSelection()
{
    if (CStoryboardStrip* strip = Window())
        strip->PreviewSelection();
}

void CViewStrip::BrowseMediaForSelection()
{
    if (CStoryboardStrip* strip = Window())
        strip->BrowseMediaForSelection();
}

void CViewStrip::AddSelectionToLibrary()
{
    if (CStoryboardStrip* strip = Window())
        strip->AddSelectionToLibrary();
}

void CViewStrip::RedrawStrip()
{
    if (CStoryboardStrip* strip = Window()) {
        // UpdateWindow paints at once, but only what is marked invalid, so the order matters.
        strip->Invalidate();
        strip->UpdateWindow();
    }
}

void CViewStrip::RefreshAfterEdit()
{
    if (CStoryboardStrip* strip = Window())
        strip->Invalidate();
    // Sent even when the strip has no window; the repaint above is the part that is skipped.
    m_neighbours.Preview().TellOfStripSelection(EditingMessage::kNoticeFromStrip, 0);
}

void CViewStrip::SendKeyToStrip(UINT key)
{
    // Sent, not posted: the strip has handled the key when this returns.
    if (CStoryboardStrip* strip = Window())
        strip->SendMessage(WM_KEYDOWN, static_cast<WPARAM>(key), 0);
}

void CViewStrip::SelectStripSlot(INT slot)
{
    if (CStoryboardStrip* strip = m_window.get())
        strip->Select(slot);
}

void CViewStrip::InvalidateStrip()
{
    if (CStoryboardStrip* strip = Window())
        strip->Invalidate(TRUE);
}

void CViewStrip::RepaintCell(INT slot)
{
    CStoryboardStrip* strip = Window();
    CStoryboardCell* cell = strip ? strip->GetCellForSlot(slot) : nullptr;
    // A slot may have no cell, or a cell without a window; both are passed over.
    if (cell && cell->GetSafeHwnd())
        cell->Redraw();
}

void CViewStrip::CutStripSelection()
{
    if (CStoryboardStrip* strip = m_window.get())
        strip->CutSelection();
}

void CViewStrip::CopyStripSelection()
{
    if (CStoryboardStrip* strip = m_window.get())
        strip->CopySelection();
}

void CViewStrip::PasteIntoStrip()
{
    if (CStoryboardStrip* strip = m_window.get())
        strip->PasteAtCurrent();
}

void CViewStrip::DeleteStripSelection()
{
    if (CStoryboardStrip* strip = m_window.get())
        strip->DeleteSelection();
}

INT CViewStrip::GetStripEndSlot() { return m_window ? m_window->GetEndSlot() : -1; }

void CViewStrip::InsertFileIntoStrip(LPCSTR path, BOOL select)
{
    CStoryboardStrip* strip = Window();
    // A null or empty path is refused before the strip sees it.
    if (!strip || !path || !*path)
        return;
    strip->InsertFile(path, -1, select);
    strip->Invalidate();
    strip->UpdateWindow();
}
