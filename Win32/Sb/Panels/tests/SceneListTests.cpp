// The scene list of the scene detector on a clip of its own (a source that
// draws each time in a colour of its own, or reads nothing): cuts set by
// hand and found by the scan, the names and their padding, the ends one
// frame before the next start, the times as texts, and the thumbnails the
// list view shows (grey for a frame that cannot be read, the later ones
// still their own, black kept black).

#include <functional>
#include <memory>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Panels/ClipPreviewPanel.h"
#include "Win32/Sb/Panels/SceneDetectorDlg.h"
#include "Win32/Sb/Panels/SceneDetectorControlPanel.h"
#include "Win32/Sb/Panels/SceneList.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"

namespace panel_test {
namespace {

constexpr double kMediaLength = 60.0;
// 25 frames a second: (10,000,000 / 25 + 1) units.
constexpr LONGLONG kFrame = 400001;

// A clip whose frame at t is drawn by `colour` (0xFFFFFFFF: unreadable).
class PaintedSource : public CSceneThumbnailSource {
public:
    explicit PaintedSource(std::function<COLORREF(double)> colour)
        : CSceneThumbnailSource(nullptr, kWidth, kHeight), m_colour(std::move(colour))
    {
        m_rtFrame = kFrame;
    }
    double GetMediaLength() const override { return kMediaLength; }
    CIplImage* GrabFrame(double seconds) override
    {
        const COLORREF colour = m_colour(seconds);
        if (colour == 0xFFFFFFFF)
            return nullptr;
        return new CIplImage(160, 120, colour);
    }

private:
    std::function<COLORREF(double)> m_colour;
};

// An owner window that records the scenes it is told of (0x803).
class SceneOwner : public CWnd {
public:
    std::vector<LPARAM> added;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CSceneList::kSceneAdded)
            added.push_back(lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class SceneListTest : public testing::Test {
protected:
    void SetUp() override
    {
        UseProgramModules();
        ASSERT_TRUE(owner.CreateEx(0, "Static", "scenes", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
        ASSERT_TRUE(listCtrl.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, CRect(0, 0, 600, 400), &owner, 1154));
        ASSERT_TRUE(listCtrl.AttachImages());
    }
    void TearDown() override
    {
        list.reset();
        listCtrl.DestroyWindow();
        owner.DestroyWindow();
    }
    CSceneList& Make(std::function<COLORREF(double)> colour = [](double) { return RGB(200, 30, 30); })
    {
        list = std::make_unique<CSceneList>(std::make_unique<PaintedSource>(std::move(colour)), &owner);
        list->AttachListCtrl(&listCtrl);
        return *list;
    }
    // The colour the image list holds for item `item`, drawn on white.
    COLORREF ThumbnailColour(int item)
    {
        LVITEMA entry{};
        entry.mask = LVIF_IMAGE;
        entry.iItem = item;
        listCtrl.GetItem(&entry);
        HDC screen = ::GetDC(nullptr);
        HDC memory = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 80, 60);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        RECT all{0, 0, 80, 60};
        HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
        ::FillRect(memory, &all, white);
        ::DeleteObject(white);
        ::ImageList_Draw(listCtrl.GetImageList(LVSIL_NORMAL), entry.iImage, memory, 0, 0, ILD_NORMAL);
        const COLORREF colour = ::GetPixel(memory, 40, 30);
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(nullptr, screen);
        return colour;
    }

    SceneOwner owner;
    CSceneListCtrl listCtrl{nullptr};
    std::unique_ptr<CSceneList> list;
};

TEST_F(SceneListTest, AFirstManualCutMakesTwoScenesTheFirstEndingWhereTheSecondStarts)
{
    CSceneList& scenes = Make();
    scenes.AddCutAt(5.0);
    ASSERT_EQ(scenes.GetCount(), 2);
    EXPECT_EQ(scenes.GetAt(0)->m_dStart, 0.0);
    EXPECT_EQ(scenes.GetAt(0)->m_dEnd, 5.0) << "the first scene keeps its last frame, the one before 5.0 s";
    EXPECT_EQ(scenes.GetAt(1)->m_dStart, 5.0);
    EXPECT_EQ(scenes.GetAt(1)->m_dEnd, kMediaLength);
    EXPECT_EQ(CString(scenes.GetAt(0)->m_strName), CString("Scene 1"));
    EXPECT_EQ(CString(scenes.GetAt(1)->m_strName), CString("Scene 2"));
    ASSERT_EQ(owner.added.size(), 1u) << "the owner hears of the new scene";
    EXPECT_EQ(owner.added[0], reinterpret_cast<LPARAM>(scenes.GetAt(1)));
}

TEST_F(SceneListTest, CutsAtZeroAndNearAStartAreRefused)
{
    CSceneList& scenes = Make();
    EXPECT_FALSE(scenes.IsNewCutPosition(0.0));
    EXPECT_TRUE(scenes.IsNewCutPosition(3.0)) << "no scene yet";
    scenes.AddCutAt(5.0);
    // A deleted scene's start still counts.
    scenes.AddCutAt(9.0);
    scenes.GetAt(2)->m_bKept = false;
    struct Case {
        double at;
        bool allowed;
    };
    for (const Case& c : {Case{0.0, false}, Case{0.01, false}, Case{4.99, false}, Case{5.015, false}, Case{5.02, true},
                          Case{9.0, false}, Case{8.99, false}, Case{12.0, true}})
        EXPECT_EQ(scenes.IsNewCutPosition(c.at), c.allowed) << c.at;
}

TEST_F(SceneListTest, NamesAreNumberedToTheWidthOfTheCountAndUserNamesStay)
{
    CSceneList& scenes = Make();
    for (int i = 8; i >= 0; --i)
        scenes.AddScene(i, i * 2.0, 0.0, "x", false);
    scenes.SortAndRenumber();
    for (int i = 0; i < 9; ++i) {
        CString expected;
        expected.Format("Scene %d", i + 1);
        EXPECT_EQ(scenes.GetAt(i)->m_strName, expected) << "nine scenes need no padding";
        EXPECT_EQ(scenes.GetAt(i)->m_nIndex, i);
    }
    scenes.AddScene(9, 1.0, 0.0, "My start", true);
    scenes.SortAndRenumber();
    ASSERT_EQ(scenes.GetCount(), 10);
    EXPECT_EQ(scenes.GetAt(1)->m_strName, CString("My start")) << "a name the user gave stays";
    EXPECT_EQ(scenes.GetAt(0)->m_strName, CString("Scene  1"));
    EXPECT_EQ(scenes.GetAt(2)->m_strName, CString("Scene  3"));
    EXPECT_EQ(scenes.GetAt(9)->m_strName, CString("Scene 10"));
    // Every end is the next start; the last ends with the clip.
    for (int i = 0; i + 1 < 10; ++i)
        EXPECT_EQ(scenes.GetAt(i)->m_dEnd, scenes.GetAt(i + 1)->m_dStart) << i;
    EXPECT_EQ(scenes.GetAt(9)->m_dEnd, kMediaLength);
}

TEST_F(SceneListTest, TimesReadAsMinutesSecondsAndMilliseconds)
{
    struct Case {
        double seconds;
        const char* scene;
    };
    for (const Case& c : {Case{0.0, "00:00.000"}, Case{1.25, "00:01.250"}, Case{61.5, "01:01.500"},
                          Case{3725.125, "62:05.125"}, Case{-3.0, "00:00.000"},
                          // A detected start, held in binary a little under
                          // its value, keeps its last millisecond; a part
                          // of a millisecond is still cut off.
                          Case{4.02, "00:04.020"}, Case{12.02, "00:12.020"}, Case{4.0196, "00:04.019"}}) {
        CString text;
        CSceneList::FormatSceneTime(c.seconds, text);
        EXPECT_EQ(text, CString(c.scene)) << c.seconds;
    }
    struct PanelCase {
        DWORD milliseconds;
        const char* text;
    };
    for (const PanelCase& c : {PanelCase{0, "00:00.000"}, PanelCase{1999, "00:01.999"}, PanelCase{61500, "01:01.500"},
                               PanelCase{3725125, "62:05.125"}}) {
        CString text;
        FormatPanelTime(c.milliseconds, text);
        EXPECT_EQ(text, CString(c.text)) << c.milliseconds;
    }
}

TEST_F(SceneListTest, UnreadableFramesShowGreyAndEveryLaterThumbnailStaysItsOwn)
{
    // Red, then nothing readable, then blue, then black.
    CSceneList& scenes = Make([](double t) -> COLORREF {
        if (t < 10)
            return RGB(220, 20, 20);
        if (t < 20)
            return 0xFFFFFFFF;
        if (t < 30)
            return RGB(20, 20, 220);
        return RGB(0, 0, 0);
    });
    for (double cut : {0.0, 12.0, 25.0, 35.0})
        scenes.OnCutDetected(cut);
    ASSERT_EQ(listCtrl.GetItemCount(), 4);
    EXPECT_EQ(ImageList_GetImageCount(listCtrl.GetImageList(LVSIL_NORMAL)), 4) << "one picture per item";
    EXPECT_EQ(ThumbnailColour(0), RGB(220, 20, 20));
    EXPECT_EQ(ThumbnailColour(1), CSceneList::kUnreadableGrey);
    EXPECT_EQ(ThumbnailColour(2), RGB(20, 20, 220)) << "the scene after an unreadable one keeps its own";
    EXPECT_EQ(ThumbnailColour(3), RGB(0, 0, 0)) << "black is no mask";
    EXPECT_EQ(listCtrl.GetItemText(2, 0), CString("Scene 3\r\n00:25.000"));
    EXPECT_EQ(listCtrl.GetItemText(2, 3), CString("Scene 3\r\n00:25.000"));

    // Filled again from scenes without thumbnails, the same holds.
    listCtrl.DeleteAllItems();
    listCtrl.GetImages().SetImageCount(0);
    scenes.DeleteAll();
    for (double start : {0.0, 15.0, 22.0})
        scenes.AddScene(0, start, 0.0, "", false);
    scenes.SortAndRenumber();
    scenes.FillList(true);
    ASSERT_EQ(listCtrl.GetItemCount(), 3);
    EXPECT_EQ(ThumbnailColour(1), CSceneList::kUnreadableGrey);
    EXPECT_EQ(ThumbnailColour(2), RGB(20, 20, 220));
}

TEST_F(SceneListTest, KeepAllNamesTheFirstSceneThatWasDeleted)
{
    CSceneList& scenes = Make();
    for (double start : {0.0, 1.0, 2.0, 3.0})
        scenes.AddScene(0, start, 0.0, "", false);
    EXPECT_EQ(scenes.KeepAll(), nullptr);
    scenes.GetAt(3)->m_bKept = false;
    scenes.GetAt(1)->m_bKept = false;
    EXPECT_EQ(scenes.KeepAll(), scenes.GetAt(1));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(scenes.GetAt(i)->m_bKept);
}

TEST(SceneCutStart, ACutStartsWhereTheFrameItLiesInStarts)
{
    // 25 frames a second, counted in frames of 400001 units.
    const double frame = kFrame / 10000000.0;
    EXPECT_EQ(CSceneDetectorControlPanel::FrameStartOf(0.0, kFrame), 0.0);
    EXPECT_EQ(CSceneDetectorControlPanel::FrameStartOf(0.02, kFrame), 0.0) << "the middle of the first frame";
    // The detector's time of frame 77 (its middle), the player's position
    // on it, and its start a hair short by rounding: all frame 77.
    for (double at : {3.10, 3.0800077, 3.0999, 3.0799999}) {
        const double start = CSceneDetectorControlPanel::FrameStartOf(at, kFrame);
        EXPECT_DOUBLE_EQ(start, 77 * frame) << at;
        EXPECT_GE(start, 3.08) << "never before the frame's own start";
        CString shown;
        CSceneList::FormatSceneTime(start, shown);
        EXPECT_EQ(CString(shown), CString("00:03.080")) << at;
    }
}

} // namespace
} // namespace panel_test
