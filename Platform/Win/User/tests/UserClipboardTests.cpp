/*
 * Tests how the clipboard works with real windows and with the desktop outside the program. A
 * recording host plays the desktop: text and pictures set on the clipboard are passed to it on
 * closing, and text changed on its side shows up on the next look at the clipboard. The tests also
 * follow the owner window, which is told when its data is replaced.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Win/Kernel/Memory.h"
#include "Platform/Win/User/tests/UserTestSupport.h"
#include "Platform/Win/User/Clipboard.h"

namespace {

using namespace user_test;

// Stands in for the desktop's clipboard of the sdl back end.
class DesktopClipboard : public win::user::DesktopHost {
public:
    void DesktopChanged() override {}
    bool SetClipboardText(const std::string& text) override
    {
        m_text = text;
        ++m_sets;
        return true;
    }
    bool GetClipboardText(std::string* text) override
    {
        *text = m_text;
        return true;
    }

    bool SetClipboardPicture(const std::vector<BYTE>& dib) override
    {
        m_pictures.push_back(dib);
        return true;
    }

    std::string m_text;
    // Counts the calls made by the clipboard code. A test that writes m_text directly, to play
    // another program, leaves it unchanged.
    int m_sets = 0;
    std::vector<std::vector<BYTE>> m_pictures;
};

// CF_TEXT data ends with a null character, so the block is one byte longer than the text.
HGLOBAL TextBlock(const std::string& text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

// The two bracketed results keep a clipboard that would not open apart from one without text. The
// text is copied before closing because the block belongs to the clipboard.
std::string ClipboardText()
{
    if (!OpenClipboard(nullptr))
        return "<not open>";
    HANDLE data = GetClipboardData(CF_TEXT);
    std::string text = data ? static_cast<const char*>(GlobalLock(data)) : "<none>";
    if (data)
        GlobalUnlock(data);
    CloseClipboard();
    return text;
}

class UserClipboard : public UserTest {
protected:
    void TearDown() override
    {
        // The host a test installed was a local of its body and is gone by now, so the pointer is
        // dropped before the base class starts its own clean-up.
        win::user::SetDesktopHost(nullptr);
        UserTest::TearDown();
    }
};

TEST_F(UserClipboard, EmptyingTellsThePreviousOwnerAndAGoneOwnerLeavesNone)
{
    HWND first = MakeTopLevel(RECT{0, 0, 10, 10});
    HWND second = MakeTopLevel(RECT{0, 0, 10, 10});
    ASSERT_TRUE(OpenClipboard(first));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardOwner(), first);
    // Drops the messages of the first round, so that the count below covers the second emptying
    // alone.
    ClearLog();
    ASSERT_TRUE(OpenClipboard(second));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(MessagesOf(first, {WM_DESTROYCLIPBOARD}).size(), 1u);
    EXPECT_TRUE(MessagesOf(second, {WM_DESTROYCLIPBOARD}).empty());
    EXPECT_EQ(GetClipboardOwner(), second);
    DestroyWindow(second);
    EXPECT_EQ(GetClipboardOwner(), nullptr);
}

TEST_F(UserClipboard, TextIsSharedWithTheDesktopInItsLineEnds)
{
    DesktopClipboard desktop;
    win::user::SetDesktopHost(&desktop);
    HWND w = MakeTopLevel(RECT{0, 0, 10, 10});
    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_TEXT, TextBlock("one\r\ntwo"));
    EXPECT_EQ(desktop.m_sets, 0) << "shared when closed";
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(desktop.m_text, "one\ntwo");
    // The desktop holds the text with bare line feeds by now, yet it must be recognised as the
    // program's own, or the owner would be lost.
    EXPECT_EQ(ClipboardText(), "one\r\ntwo") << "our own text read back unchanged";
    EXPECT_EQ(GetClipboardOwner(), w);

    ClearLog();
    // Changing the host's text behind the clipboard's back plays a copy made in another program.
    desktop.m_text = "from\nelsewhere";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(ClipboardText(), "from\r\nelsewhere");
    EXPECT_EQ(GetClipboardOwner(), nullptr) << "another program owns it now";
    // The availability check and the read both come after the change, but the old owner is told of
    // it once.
    EXPECT_EQ(MessagesOf(w, {WM_DESTROYCLIPBOARD}).size(), 1u);
    EXPECT_EQ(desktop.m_sets, 1) << "reading shares nothing back";
}

TEST_F(UserClipboard, APictureIsOfferedToTheDesktopWhenTheClipboardCloses)
{
    DesktopClipboard desktop;
    win::user::SetDesktopHost(&desktop);
    HWND w = MakeTopLevel(RECT{0, 0, 10, 10});
    // A 2 x 2 24-bit DIB: the header and two rows of eight bytes.
    std::vector<BYTE> dib(40 + 16, 0);
    // The fields are little-endian: header size 40, width 2, height 2, one plane, 24 bits per
    // pixel. The other 24 header bytes stay zero. A row takes 2 * 3 = 6 bytes, padded to 8.
    const BYTE header[] = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    std::memcpy(dib.data(), header, sizeof header);
    // The pixel bytes run from 24 (280 modulo 256) to 129 without repeating, so a shifted or
    // swapped byte would show.
    for (size_t i = 40; i < dib.size(); ++i)
        dib[i] = static_cast<BYTE>(i * 7);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, dib.size());
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_DIB, block);
    EXPECT_TRUE(desktop.m_pictures.empty()) << "offered when closed";
    ASSERT_TRUE(CloseClipboard());
    ASSERT_EQ(desktop.m_pictures.size(), 1u);
    EXPECT_EQ(desktop.m_pictures[0], dib);

    // Text copied after it takes the desktop's clipboard itself.
    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_TEXT, TextBlock("words"));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(desktop.m_text, "words");
    // Replacing the picture with text makes no further picture call, not even an empty one.
    EXPECT_EQ(desktop.m_pictures.size(), 1u);

    // A picture format set without data withdraws the offer.
    ASSERT_TRUE(OpenClipboard(w));
    // The clipboard is not emptied first, so this call alone causes the second entry, an empty
    // picture.
    SetClipboardData(CF_DIB, nullptr);
    ASSERT_TRUE(CloseClipboard());
    ASSERT_EQ(desktop.m_pictures.size(), 2u);
    EXPECT_TRUE(desktop.m_pictures[1].empty());
}

} // namespace
