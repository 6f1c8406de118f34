// The track list: shortened names, row colours by record kind, the Delete
// key, the right button and the drag path of the selected clip.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Win/User/User.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Panels/AudioTrackListBox.h"
#include "Win32/Sb/Panels/AudioTrackTable.h"
#include "Win32/Sb/Panels/tests/AudioTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using outside_testing::Tone;
using outside_testing::WavLayout;
using outside_testing::WriteWav;

// A shortened name is again 22 characters: with an extension, 16 + "~1" + ".wav"; without one, 20
// + "~1". Different long names can end up the same, as the 23 and 25 character cases do, so the
// shown text does not identify a track.
TEST(AudioTrackListBox, NamesPast22CharactersAreShortened)
{
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"abcdefghijklmnopqr.wav", "abcdefghijklmnopqr.wav"}, // 22: unchanged
        {"abcdefghijklmnopqrs.wav", "abcdefghijklmnop~1.wav"},   // 23 with a dot
        {"abcdefghijklmnopqrstu.wav", "abcdefghijklmnop~1.wav"}, // 25: 16, ~1, .wav
        {"abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrst~1"},   // 23 without a dot
        {"short.wav", "short.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(AudioTrackListBox::ShortenName(c.name)), c.shown) << c.name;
}

// Only counts the calls, so a test can tell that a key or click reached the owner exactly once.
class FakeOwner : public AudioTrackListOwner {
public:
    void CutTrack() override { ++cuts; }
    void ShowTrackMenu(CPoint) override { ++menus; }
    int cuts = 0;
    int menus = 0;
};

class AudioTrackListBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        audio_test::UsePlatform();
        const std::string path = m_dir.File("tone.wav");
        ASSERT_TRUE(WriteWav(path, WavLayout{}, Tone(440, 11025, 2000, 8000)));
        // All four records use the same file and differ only in the three flags before the last
        // argument: the first marks the clip's own sound, the second an overlay, the third a
        // carried track. With none set it is a plain track.
        m_own.SetFile(CString(path.c_str()), 0, 1, 0, 0, 1);
        m_carried.SetFile(CString(path.c_str()), 0, 0, 0, 1, 1);
        m_track.SetFile(CString(path.c_str()), 0, 0, 0, 0, 1);
        m_overlay.SetFile(CString(path.c_str()), 0, 0, 1, 0, 1);
    }

    // The colour at the left edge of a row drawn for `record` (null: a
    // blank row), left of the channel icon; the row's pixels to `row`.
    COLORREF RowColour(AudioTrackRecord* record, UINT state, COLORREF* textArea = nullptr,
                       std::vector<COLORREF>* row = nullptr)
    {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap,
        // and one compatible with that would lose the row colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 24);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.itemID = 0;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = state;
        item.hDC = dc;
        item.rcItem = {0, 0, 200, 24};
        item.itemData = reinterpret_cast<ULONG_PTR>(record);
        AudioTrackListBox list;
        // The list has no window here; DrawItem is called directly with a hand-filled item, so the
        // icons must be loaded first.
        list.LoadBitmaps();
        list.DrawItem(&item);
        const COLORREF colour = GetPixel(dc, 2, 12);
        // Pixels are appended row by row, so (x, y) is at y * 200 + x only if the vector was empty
        // on entry.
        if (row)
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 200; ++x)
                    row->push_back(GetPixel(dc, x, y));
        if (textArea) {
            // Any pixel of the text area that is not the background.
            *textArea = colour;
            // The scan lies between the channel icon, which ends at x = 20, and the first flag
            // cell at x = 120. If nothing differs, textArea keeps the background colour, which is
            // how a caller recognises a row without text.
            for (int x = 28; x < 100; ++x)
                for (int y = 4; y < 20; ++y)
                    if (GetPixel(dc, x, y) != colour)
                        *textArea = GetPixel(dc, x, y);
        }
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return colour;
    }

    testing_support::TempDir m_dir;
    AudioTrackRecord m_own;
    AudioTrackRecord m_carried;
    AudioTrackRecord m_track;
    AudioTrackRecord m_overlay;
};

TEST_F(AudioTrackListBoxTest, RowsAreColouredByRecordKind)
{
    struct Case {
        AudioTrackRecord* record;
        UINT state;
        COLORREF colour;
    };
    // A carried track keeps its colour even when selected, while an overlay is coloured like the
    // clip's own sound. A selected blank row still shows the selection.
    const Case cases[] = {
        {&m_track, 0, AudioTrackListBox::kBackground},     {&m_track, ODS_SELECTED, AudioTrackListBox::kSelected},
        {&m_own, 0, AudioTrackListBox::kOwnSound},         {&m_own, ODS_SELECTED, AudioTrackListBox::kSelected},
        {&m_carried, 0, AudioTrackListBox::kCarried},      {&m_carried, ODS_SELECTED, AudioTrackListBox::kCarried},
        {&m_overlay, 0, AudioTrackListBox::kOwnSound},     {&m_overlay, ODS_SELECTED, AudioTrackListBox::kSelected},
        {nullptr, ODS_SELECTED, AudioTrackListBox::kSelected},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowColour(c.record, c.state), c.colour) << (c.record ? std::string(c.record->m_strName) : "blank");
}

TEST_F(AudioTrackListBoxTest, ABlankRowIsPaintedOnlyAndANamedRowHasText)
{
    COLORREF text = 0;
    const COLORREF blank = RowColour(nullptr, 0, &text);
    EXPECT_EQ(text, blank) << "no text on a blank row";
    const COLORREF named = RowColour(&m_track, 0, &text);
    EXPECT_NE(text, named) << "the name is drawn";
}

TEST_F(AudioTrackListBoxTest, TheIconsFillTheirCellsForTheFlagsSet)
{
    // Four cells of the loop icon's size at the right end, 4 pixels apart:
    // audible, fade-in, fade-out, loop.
    AudioTrackListBox list;
    list.LoadBitmaps();
    const RECT row{0, 0, 200, 24};
    for (int cell = 1; cell <= 4; ++cell) {
        const RECT place = list.IconCell(row, cell);
        // For a 200-pixel row the cells start at 120, 140, 160 and 180; the last ends at 196,
        // leaving 4 pixels at the right. The 16-pixel icon is centred in the 24-pixel height,
        // hence top 4.
        EXPECT_EQ(place.left, 200 - (4 * 16 + 16) + (cell - 1) * 20) << cell;
        EXPECT_EQ(place.top, 4);
        EXPECT_EQ(place.right - place.left, 16);
    }
    // Pixels of cell `cell` (0: the channel icon at the left) that are not
    // the row's background.
    const auto drawn = [&list](const std::vector<COLORREF>& pixels, int cell) {
        const RECT place = cell == 0 ? RECT{4, 4, 20, 20} : list.IconCell(RECT{0, 0, 200, 24}, cell);
        int count = 0;
        for (LONG y = place.top; y < place.bottom; ++y)
            for (LONG x = place.left; x < place.right; ++x)
                count += pixels[static_cast<size_t>(y * 200 + x)] != AudioTrackListBox::kBackground;
        return count;
    };
    AudioClip* clip = m_track.GetClip();
    ASSERT_NE(clip, nullptr);
    struct Case {
        INT audible, fadeIn, fadeOut, loop;
    };
    // Besides all on and all off, the two alternating patterns would expose a flag drawn in its
    // neighbour's cell.
    for (const Case& c : {Case{1, 1, 1, 1}, Case{0, 0, 0, 0}, Case{1, 0, 1, 0}, Case{0, 1, 0, 1}}) {
        // The setters change the clip held by m_track itself, so the next RowColour call draws the
        // new flags, and each case must set all four.
        clip->SetPanelFlag(c.audible);
        clip->SetFadeIn(c.fadeIn);
        clip->SetFadeOut(c.fadeOut);
        clip->SetRepeat(c.loop);
        std::vector<COLORREF> pixels;
        RowColour(&m_track, 0, nullptr, &pixels);
        EXPECT_GT(drawn(pixels, 0), 0) << "the mono icon";
        const INT flags[] = {c.audible, c.fadeIn, c.fadeOut, c.loop};
        for (int cell = 1; cell <= 4; ++cell)
            EXPECT_EQ(drawn(pixels, cell) > 0, flags[cell - 1] != 0)
                << "cell " << cell << " of " << c.audible << c.fadeIn << c.fadeOut << c.loop;
    }
}

TEST_F(AudioTrackListBoxTest, KeysButtonsAndTheDragPathReachTheOwner)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "panel", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
    AudioTrackListBox list;
    // LBS_HASSTRINGS makes the list keep its own text, leaving the item data free for the record
    // pointer. Without LBS_SORT the rows stay in the order added: "own" is 0 and the blank row 1,
    // as the checks below rely on.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY,
                            CRect(0, 0, 300, 300), &parent, 1018));
    FakeOwner owner;
    list.SetOwnerPanel(&owner);
    list.SetItemDataPtr(list.AddString("own"), &m_own);
    list.SetItemDataPtr(list.AddString(" "), nullptr);

    // Below the last row: nothing selected, the menu still opens.
    list.SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(10, 250));
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_EQ(owner.menus, 1);
    list.SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(10, 5));
    // The right button selects the row under it before the menu opens, so the menu acts on the
    // clicked track. The Delete key below relies on this selection.
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(owner.menus, 2);

    // The cut is triggered by releasing the key; no key-down is sent.
    list.SendMessage(WM_KEYUP, VK_DELETE, 0);
    EXPECT_EQ(owner.cuts, 1);

    // The reply is a heap-allocated CString that passes to whoever sent the message, so the test
    // deletes it. Zero means there is nothing to drag.
    auto* path = reinterpret_cast<CString*>(list.SendMessage(DragMessage::kTake, 4, 0));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(*path, m_own.GetClip()->GetSourcePath());
    delete path;
    EXPECT_EQ(list.SendMessage(DragMessage::kTake, 3, 0), 0) << "kind 4 only";
    list.SetCurSel(1);
    EXPECT_EQ(list.SendMessage(DragMessage::kTake, 4, 0), 0) << "a blank row";
    // This also destroys the child list's window, while the owner it points to still exists.
    parent.DestroyWindow();
}

} // namespace
