// The clip tools as they look: the cutting room docked for a clip and for
// a still, the still dialog, the scene detector with five scenes found and
// the time-warp dialog previewing its clip, compared with golden pictures
// (headless); and under a virtual X server of the test's own through the
// sdl back end, the view in mode 7 with the still dialog and the library's
// two dialogs on a generated clip, each kept as a PNG in the build's test
// folder and checked for its size and what it shows.

#include <algorithm>
#include <cstdlib>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Panels/CuttingRoomPanel.h"
#include "Win32/Sb/Panels/ExtractStillDlg.h"
#include "Win32/Sb/Panels/RetimerControlPanel.h"
#include "Win32/Sb/Panels/SceneDetectorControlPanel.h"
#include "Win32/Sb/Panels/SceneList.h"
#include "Win32/Sb/Panels/tests/ClipDialogTestSupport.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Toolkit/SkinState.h"
#include "tests/support/TempDir.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

// The picture a window shows, as 0x00RRGGBB pixels.
struct Shot {
    // Row by row from the top with no padding between rows: the pixel at x, y is at y * width + x.
    std::vector<DWORD> pixels;
    LONG width = 0;
    LONG height = 0;
    // How many pixels within `tolerance` of `colour` (0x00RRGGBB) lie in
    // the rectangle (window coordinates).
    size_t Count(DWORD colour, const RECT& area, int tolerance = 40) const
    {
        size_t count = 0;
        // The area is cut to the picture, so one that lies partly or wholly outside is allowed; an
        // empty one counts 0.
        for (LONG y = std::max<LONG>(0, area.top); y < std::min<LONG>(height, area.bottom); ++y)
            for (LONG x = std::max<LONG>(0, area.left); x < std::min<LONG>(width, area.right); ++x) {
                const DWORD p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                bool near = true;
                // Blue, green and red are compared one by one and the top byte is ignored. With a
                // tolerance of 40, 0x00FF00 accepts green from 215 up and red and blue up to 40.
                for (int shift : {0, 8, 16})
                    near = near && std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                            static_cast<int>((colour >> shift) & 0xFF)) <= tolerance;
                count += near ? 1 : 0;
            }
        return count;
    }
};

// A COLORREF keeps red in its lowest byte, the pictures keep blue there. RGB(10, 20, 30) is
// 0x001E140A and becomes 0x000A141E.
DWORD Rgb(COLORREF colour) { return DWORD{GetRValue(colour)} << 16 | DWORD{GetGValue(colour)} << 8 | GetBValue(colour); }

// A child's rectangle in its top-level window's coordinates.
RECT InWindow(HWND top, HWND child)
{
    // Both rectangles come in screen coordinates. Taking off the top window's corner, frame
    // included, gives places that fit a picture of the whole window: a child at 150, 220 in a
    // window at 100, 200 is at 50, 20.
    RECT r{};
    ::GetWindowRect(child, &r);
    RECT t{};
    ::GetWindowRect(top, &t);
    ::OffsetRect(&r, -t.left, -t.top);
    return r;
}

// Golden pictures need a still screen: the helpers wait for players and painting, stop the timers
// and replace texts that hold the test's folder, before Matches compares the window.
class ClipToolPictures : public ClipDialogTest {
protected:
    // Waits for the scan to end and the first scene to be shown.
    void ScanAndShowFirstScene(CSceneDetectorDlg& dialog)
    {
        // The message only starts the scan; its end has to be waited for while messages are
        // pumped.
        dialog.SendMessage(PanelMessage::kPlayer, CSceneDetectorControlPanel::kDetect);
        ASSERT_TRUE(PumpUntil([&] { return !dialog.IsDetecting(); }));
        ASSERT_EQ(dialog.GetListCtrl().GetItemCount(), 5);
        dialog.GetListCtrl().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        // The dialog is told of the new selection by this message, sent here directly and not left
        // to the list's own notice.
        dialog.SendMessage(CSceneDetectorDlg::kSelectionChanged);
        Settle(dialog, dialog.GetPanel()->GetPlayer(), CSceneDetectorDlg::kVideo);
    }
    // Lets the players land on their frames and everything paint.
    void Settle(CWnd& window, CAMPlayControl* player = nullptr, int videoId = 0)
    {
        // Callers pass no player when its graph has already been waited for, or when there is
        // none.
        if (player && player->m_pGraph) {
            com::ComPtr<IMediaControl> control;
            OAFilterState state = State_Stopped;
            // Waits up to ten seconds for the graph to finish its change of state. The answer is
            // not used: a player that is late shows up in the picture check.
            if (SUCCEEDED(control.QueryFrom(player->m_pGraph.Get(), IID_IMediaControl)))
                control->GetState(10000, &state);
        }
        const DWORD start = ::GetTickCount();
        // Messages are pumped during the wait, since windows of this thread paint only when their
        // messages are handled. The subtraction stays right when the tick count wraps.
        PumpUntil([&] { return ::GetTickCount() - start > 600; });
        window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        PaintOtherThreads(window);
        // A player's video window belongs to its renderer's thread, which
        // paints it again in its own time after the redraw: that is waited
        // for (black or the window's own fill until then).
        for (int tries = 0; tries < 200 && videoId && !VideoDrawn(window, videoId); ++tries) {
            // At most 200 rounds of some 50 ms, about ten seconds. Running out is no failure here;
            // the comparison that follows has to tell.
            const DWORD again = ::GetTickCount();
            PumpUntil([&] { return ::GetTickCount() - again > 50; });
        }
    }
    static void PaintOtherThreads(CWnd& window)
    {
        ::EnumChildWindows(
            window.GetSafeHwnd(),
            [](HWND child, LPARAM) -> BOOL {
                // Windows of this thread were painted by the redraw before. For another thread's
                // window, UpdateWindow sends the paint message across and waits until it is
                // handled.
                if (::GetWindowThreadProcessId(child, nullptr) != ::GetCurrentThreadId())
                    ::UpdateWindow(child);
                // TRUE keeps the enumeration going; FALSE would end it at this child.
                return TRUE;
            },
            0);
        Pump();
    }
    // Whether the middle of the dialog's video window shows a picture.
    bool VideoDrawn(CWnd& window, int videoId)
    {
        const std::string shot = files.File("settle.png");
        Shot picture;
        // A snapshot that cannot be taken or read counts as not drawn yet, so the caller tries
        // again.
        if (!display::SaveWindowPng(window.GetSafeHwnd(), shot) ||
            !display::ReadPng(shot, &picture.pixels, &picture.width, &picture.height))
            return false;
        const RECT video = InWindow(window.GetSafeHwnd(), ::GetDlgItem(window.GetSafeHwnd(), videoId));
        // A square of 8 by 8 pixels around the centre.
        const RECT middle{(video.left + video.right) / 2 - 4, (video.top + video.bottom) / 2 - 4,
                          (video.left + video.right) / 2 + 4, (video.top + video.bottom) / 2 + 4};
        // A single pixel near black or near 0x404040 means not drawn. A clip that is really that
        // dark in the middle would never pass; the coloured shots are not.
        return picture.Count(0x000000, middle, 8) == 0 && picture.Count(0x404040, middle, 8) == 0;
    }
    // The still dialog with a name that does not depend on the test's folder.
    CExtractStillDlg* OpenStillDialog(CCuttingRoomPanel* panel)
    {
        panel->SendMessage(WM_COMMAND, CCuttingRoomPanel::kExtractStills, 0);
        Pump();
        // Null when no dialog was opened; callers must check before using it.
        CExtractStillDlg* dialog = panel->GetStillDialog();
        if (dialog)
            ::SetDlgItemTextA(dialog->GetSafeHwnd(), CExtractStillDlg::kName, "/media/Holiday.bmp");
        return dialog;
    }
    // Stops a panel's timer with its slider and position at the start, so
    // that no tick moves them while the picture is taken.
    static void HoldAtStart(ClipPreviewPanel* panel)
    {
        ::KillTimer(panel->GetWnd()->GetSafeHwnd(), panel->GetTimerId());
        panel->SetShuttlePosition(0);
        panel->SetPaneTime(0, 0);
    }
    // The dialog is opened with the test's temporary folder, whose path would make each run's
    // picture differ from the golden one.
    void FixOutputName(CRetimerDlg& dialog)
    {
        ::SetDlgItemTextA(dialog.GetSafeHwnd(), CRetimerDlg::kOutput, "/media/shots_warped.avi");
    }
    testing::AssertionResult Matches(HWND window, const std::string& name)
    {
        // The snapshot goes to the test's own folder; the golden picture is found by the same
        // name.
        const std::string shot = files.File(name + ".png");
        if (!display::SaveWindowPng(window, shot))
            return testing::AssertionFailure() << "no snapshot of " << name;
        return display_test::MatchesGoldenPng(shot, KESTRELON_PANELS_GOLDEN, name);
    }
};

TEST_F(ClipToolPictures, TheCuttingRoomAndTheStillDialog)
{
    const std::string clip = ShotsClip("Holiday.avi", 2);
    // The second scene lands in slot 2, because odd slots are for transitions, hence EnterMode(0)
    // and EnterMode(2) below.
    Build({new Scene(clip.c_str()), StillScene("still", 4)});
    auto* forClip = dynamic_cast<CCuttingRoomPanel*>(EnterMode(0, CCuttingRoomPanel::kMode));
    ASSERT_NE(forClip, nullptr);
    Settle(*forClip);
    EXPECT_TRUE(Matches(forClip->GetSafeHwnd(), "cutting-room-clip"));
    auto* forStill = dynamic_cast<CCuttingRoomPanel*>(EnterMode(2, CCuttingRoomPanel::kMode));
    ASSERT_NE(forStill, nullptr);
    Settle(*forStill);
    EXPECT_TRUE(Matches(forStill->GetSafeHwnd(), "cutting-room-still"));
    CExtractStillDlg* still = OpenStillDialog(forStill);
    ASSERT_NE(still, nullptr);
    Settle(*still);
    EXPECT_TRUE(Matches(still->GetSafeHwnd(), "still-dialog"));
}

TEST_F(ClipToolPictures, TheSceneDetectorWithFiveScenesAndTheTimeWarpPreviewing)
{
    const std::string clip = ShotsClip("shots.avi", 5);
    CSceneDetectorDlg& scenes = OpenDetector(clip);
    ScanAndShowFirstScene(scenes);
    // Held only after the first scene has been shown, then settled once more so that the reset
    // slider and time are painted.
    HoldAtStart(scenes.GetPanel());
    Settle(scenes, nullptr, CSceneDetectorDlg::kVideo);
    EXPECT_TRUE(Matches(scenes.GetSafeHwnd(), "scene-detector"));
    // The detector is closed before the time-warp dialog opens the same clip.
    detector.reset();

    Scene scene(clip.c_str());
    CRetimerDlg& warp = OpenRetimer(scene);
    FixOutputName(warp);
    // The first wait is for the player's graph. The second, after the hold, passes no player and
    // waits for painting alone.
    Settle(warp, warp.GetPanel()->GetPlayer(), CRetimerDlg::kVideo);
    HoldAtStart(warp.GetPanel());
    Settle(warp, nullptr, CRetimerDlg::kVideo);
    EXPECT_TRUE(Matches(warp.GetSafeHwnd(), "time-warp"));
}

// The same helpers on a real window system. The X server has to be there before the first window
// is made and outlast the last one, which sets the order in SetUp and TearDown.
class ClipToolsUnderX : public ClipToolPictures {
protected:
    void SetUp() override
    {
        // Without a server the panel set-up is not run, so no view is made.
        if (!m_x.Open(display_test::XDesktopOptions().Screen(1280, 1024)))
            return;
        ClipToolPictures::SetUp();
    }
    void TearDown() override
    {
        // The windows go first, while their server still answers.
        ClipToolPictures::TearDown();
        m_x.Close();
    }
    // Keeps the window's PNG under the build's test folder; its picture.
    Shot Keep(HWND window, const std::string& name)
    {
        // This folder outlives the test, unlike the temporary one, so the pictures can be looked
        // at afterwards. The checks are EXPECT because the function returns a value.
        const std::string path = testing_support::OutputFolder() + "/" + name;
        Shot shot;
        EXPECT_TRUE(display::SaveWindowPng(window, path)) << name;
        EXPECT_TRUE(display_test::IsDrawnSnapshotOf(window, path)) << name;
        EXPECT_TRUE(display::ReadPng(path, &shot.pixels, &shot.width, &shot.height)) << name;
        return shot;
    }

    display_test::XDesktop m_x;
};

TEST_F(ClipToolsUnderX, TheViewInModeSevenTheStillDialogAndTheLibrarysClipDialogs)
{
    // Turned into the pictures' byte order, so that Count can look for it.
    const DWORD skin = Rgb(GetSkinState().m_crDialogBack);
    const std::string clip = ShotsClip("shots.avi", 5);
    Build({new Scene(clip.c_str())});
    auto* room = dynamic_cast<CCuttingRoomPanel*>(EnterMode(0, CCuttingRoomPanel::kMode));
    ASSERT_NE(room, nullptr);
    // Each shot lasts a second, so 1,100 ms lies 100 ms inside the second one.
    view->GetPreviewArea()->SendMessage(PanelMessage::kPlayer, PanelMessage::kShuttleReleased, 1100);
    CExtractStillDlg* still = OpenStillDialog(room);
    ASSERT_NE(still, nullptr);
    Settle(*view->GetTopLevelParent());
    const HWND top = view->GetTopLevelParent()->GetSafeHwnd();
    const Shot viewShot = Keep(top, "cutting-room-view-x.png");
    EXPECT_GT(viewShot.Count(0x00FF00, InWindow(top, view->GetPreviewArea()->GetSafeHwnd())), 500u)
        << "the preview shows the clip's second (green) shot";
    // The docked room is a window of its own over the view's panel band,
    // drawn with the view's background tile.
    const Shot roomShot = Keep(room->GetSafeHwnd(), "cutting-room-x.png");
    EXPECT_GT(roomShot.Count(0x4A4B54, RECT{0, 0, roomShot.width, roomShot.height}, 4), 10000u)
        << "the room on the skin's tile";
    const Shot stillShot = Keep(still->GetSafeHwnd(), "still-dialog-x.png");
    EXPECT_GT(stillShot.Count(skin, RECT{0, 0, stillShot.width, stillShot.height}, 6), 1000u);
    // Leaves the cutting room before the library's dialogs open over the view.
    view->Modes().SetMode(EditingMode::None);
    Pump();

    CSceneDetectorDlg& scenes = OpenDetector(clip);
    ScanAndShowFirstScene(scenes);
    const HWND detectorWindow = scenes.GetSafeHwnd();
    const Shot detectorShot = Keep(detectorWindow, "scene-detector-x.png");
    const RECT list = InWindow(detectorWindow, scenes.GetListCtrl().GetSafeHwnd());
    // Four colours for five scenes: the fifth shot is red again, so it adds no colour of its own.
    for (DWORD colour : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u})
        EXPECT_GT(detectorShot.Count(colour, list), 300u) << std::hex << colour << ": the thumbnails are drawn";
    const RECT video = InWindow(detectorWindow, ::GetDlgItem(detectorWindow, CSceneDetectorDlg::kVideo));
    EXPECT_GT(detectorShot.Count(0xFF0000, video), 5000u) << "the video shows the first (red) scene";
    EXPECT_GT(detectorShot.Count(skin, RECT{0, 0, detectorShot.width, detectorShot.height}, 6), 10000u);
    detector.reset();

    Scene scene(clip.c_str());
    CRetimerDlg& warp = OpenRetimer(scene);
    Settle(warp, warp.GetPanel()->GetPlayer(), CRetimerDlg::kVideo);
    const HWND warpWindow = warp.GetSafeHwnd();
    const Shot warpShot = Keep(warpWindow, "time-warp-x.png");
    const RECT warpVideo = InWindow(warpWindow, ::GetDlgItem(warpWindow, CRetimerDlg::kVideo));
    EXPECT_GT(warpShot.Count(0xFF0000, warpVideo), 5000u) << "the video shows the clip's start";
    EXPECT_GT(warpShot.Count(skin, RECT{0, 0, warpShot.width, warpShot.height}, 6), 10000u);
}

TEST_F(ClipToolsUnderX, CopyPutsTheFrameOnTheDesktopsClipboardUntilAnotherProgramTakesIt)
{
    Build({new Scene(ShotsClip("copy.avi", 3).c_str())});
    auto* room = dynamic_cast<CCuttingRoomPanel*>(EnterMode(0, CCuttingRoomPanel::kMode));
    ASSERT_NE(room, nullptr);
    // 2,100 ms is inside the third shot, the blue one.
    view->GetPreviewArea()->SendMessage(PanelMessage::kPlayer, PanelMessage::kShuttleReleased, 2100);
    Settle(*view->GetTopLevelParent());
    CExtractStillDlg* still = OpenStillDialog(room);
    ASSERT_NE(still, nullptr);
    // Sent as a click on the button would be, with the button's window as the sender.
    still->SendMessage(WM_COMMAND, MAKEWPARAM(CExtractStillDlg::kCopy, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(still->GetSafeHwnd(), CExtractStillDlg::kCopy)));
    Pump();
    // The frame the dialog copied, grabbed again.
    BITMAPINFOHEADER* frame = view->GetPreviewArea()->GrabCurrentFrame(TRUE);
    ASSERT_NE(frame, nullptr);
    // The comparison below steps three bytes a pixel and expects no colour table, both true of 24
    // bits only.
    ASSERT_EQ(frame->biBitCount, 24);
    // The height is negative in a top-down bitmap, so its absolute value gives the number of rows.
    const size_t bits = static_cast<size_t>(GetDibStride(frame)) * static_cast<size_t>(std::abs(frame->biHeight));
    std::vector<uint8_t> expected(reinterpret_cast<const uint8_t*>(GetDibBits(frame)),
                                  reinterpret_cast<const uint8_t*>(GetDibBits(frame)) + bits);
    // Size and direction are read out now, because the header goes with FreeDib.
    const LONG width = frame->biWidth;
    const LONG height = std::abs(frame->biHeight);
    const bool bottomUp = frame->biHeight > 0;
    FreeDib(frame);

    std::vector<uint8_t> bytes;
    std::string type;
    // The offer may not be there at once, so the list of formats is asked for again, with messages
    // pumped between, until the bitmap is in it.
    ASSERT_TRUE(PumpUntil([&] {
        return m_x->ReadSelection("TARGETS", &bytes, &type) &&
               std::string(bytes.begin(), bytes.end()).find("image/bmp") != std::string::npos;
    }));
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("image/png"), std::string::npos);
    ASSERT_TRUE(m_x->ReadSelection("image/bmp", &bytes, &type));
    // A file header of 14 bytes and an info header of 40, then the pixels at 54. The size has to
    // match before the comparison, which reads as many bytes as the grabbed frame has.
    ASSERT_EQ(bytes.size(), 14 + 40 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 54)) << "the grabbed frame";
    ASSERT_TRUE(m_x->ReadSelection("image/png", &bytes, &type));
    const std::string png = files.File("copied.png");
    {
        FILE* file = std::fopen(png.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Closed before it is read back, so that buffered bytes are on disk.
        std::fclose(file);
    }
    Shot picture;
    ASSERT_TRUE(display::ReadPng(png, &picture.pixels, &picture.width, &picture.height));
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    // The PNG holds the same pixels (top-down) as the frame (bottom-up BGR).
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    int wrong = 0;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            // In a bottom-up frame the top row is stored last: with 240 rows, y = 0 is row 239.
            const size_t row = static_cast<size_t>(bottomUp ? height - 1 - y : y);
            // Rows are padded to a multiple of four bytes: five pixels take 15 bytes and a stride
            // of 16. Using the plain width would slant the picture.
            const uint8_t* bgr = expected.data() + row * stride + static_cast<size_t>(x) * 3;
            const DWORD rgb = DWORD{bgr[2]} << 16 | DWORD{bgr[1]} << 8 | bgr[0];
            wrong += picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != rgb;
        }
    EXPECT_EQ(wrong, 0);
    // The lower half holds half of all pixels, so a quarter of the whole means that more than half
    // of it must be blue: over 19,200 of 38,400 at 320 by 240.
    EXPECT_GT(picture.Count(0x0000FF, RECT{0, height / 2, width, height}), static_cast<size_t>(width * height / 4))
        << "the third (blue) shot";

    // Noted first, to show that the clipboard really changes hands below.
    const display_test::XId ours = m_x->ClipboardOwner();
    m_x->TakeClipboard();
    const display_test::XId theirs = m_x->ClipboardOwner();
    EXPECT_NE(theirs, ours);
    const DWORD start = ::GetTickCount();
    // Gives this program time to handle the loss; if it then took the clipboard back, the owner
    // would no longer be theirs.
    PumpUntil([&] { return ::GetTickCount() - start > 300; });
    EXPECT_EQ(m_x->ClipboardOwner(), theirs) << "ours has ended";
}

} // namespace
} // namespace panel_test
