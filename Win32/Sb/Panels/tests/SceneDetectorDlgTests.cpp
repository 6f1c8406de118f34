// The scene detector dialog on generated clips of coloured shots: the scan
// finding each cut, listing it with its thumbnail, renaming, deleting and
// restoring; the scenes the library passed in, kept when a scan cannot
// start; manual cuts where the panel allows them; the scenes handed back in
// order with their merged spans; the messages of its interface at any time;
// a power suspend; and the library running the real dialog through its
// seam.

#include <cmath>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibraryItemView.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Panels/SceneDetectorControlPanel.h"
#include "Win32/Sb/Panels/SceneDialogsForLibrary.h"
#include "Win32/Sb/Panels/SceneList.h"
#include "Win32/Sb/Panels/tests/ClipDialogTestSupport.h"
#include "Win32/Toolkit/ButtonElement.h"
#include "Win32/Utils/MediaTime.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

// One scene as the dialog hands it back, copied into plain values so that a test can still compare
// it after the picture itself has been deleted.
struct Handed {
    // The scene's place in the dialog's full list, deleted scenes counted: with item 3 of five
    // deleted, the four scenes handed back carry 0, 1, 2 and 4.
    int index;
    double start;
    double end;
    std::string name;
    // 1 where the name was given by hand, as after a rename.
    int named;
    bool picture;
};

// Asks for one scene after another until GetNextScene says there are no more. It is called after
// OK, so the dialog object has to outlive its closing.
std::vector<Handed> HandBack(CSceneDetectorDlg& dialog)
{
    std::vector<Handed> scenes;
    int index = 0;
    double start = 0, end = 0;
    CString name;
    BYTE named = 0;
    CIplImage* picture = nullptr;
    // The index goes in as the place to look from and comes out as the place of the scene found,
    // past any deleted one. The increment at the end of the loop then steps beyond that scene.
    while (dialog.GetNextScene(index, start, end, name, named, picture)) {
        scenes.push_back({index, start, end, static_cast<LPCSTR>(name), named, picture && picture->GetImage()});
        // Each picture belongs to the caller. What the test needs of it was reduced to a bool just
        // above.
        delete picture;
        ++index;
    }
    return scenes;
}

class SceneDetectorTest : public ClipDialogTest {
protected:
    CListCtrl& List() { return detector->GetListCtrl(); }
    // Makes the selection exactly `items` and tells the dialog, so that its buttons and fields
    // match before the next check.
    void Select(std::initializer_list<int> items)
    {
        // Whatever an earlier step or the dialog itself left selected is cleared first, otherwise
        // it would be deleted or renamed along with the new items.
        for (int i = 0; i < List().GetItemCount(); ++i)
            List().SetItemState(i, 0, LVIS_SELECTED);
        for (int item : items)
            List().SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
        detector->SendMessage(CSceneDetectorDlg::kSelectionChanged);
        Pump();
    }
    int Selected() { return List().GetNextItem(-1, LVNI_SELECTED); }
    // Does what the panel's detect button does: with mode 1 it starts a scan, with mode 0 it sets
    // a cut at the player's position.
    void Detect()
    {
        detector->SendMessage(PanelMessage::kPlayer, CSceneDetectorControlPanel::kDetect);
        Pump();
    }
    // Pumps messages until the dialog reports no scan. This also holds when no scan was ever
    // started, so a test that cares checks IsDetecting() before it.
    bool ScanEnds()
    {
        return PumpUntil([&] { return !detector->IsDetecting(); });
    }
    // Four scenes the library kept, of a clip of `shots` shots.
    void PassFour(CSceneDetectorDlg& dialog)
    {
        // The first three ends lie 40 ms before the next start. A merged scene can thus be told by
        // its end: scene 1 alone ends at 0.96, with scenes 2 and 3 merged in at 2.96.
        dialog.AddScene(0, 0.0, 0.96, "One", 1);
        dialog.AddScene(1, 1.0, 1.96, "Two", 1);
        dialog.AddScene(2, 2.0, 2.96, "Three", 1);
        dialog.AddScene(3, 3.0, 4.0, "Four", 1);
    }
    // The average colour of the list's thumbnail of `item`.
    COLORREF Thumbnail(int item)
    {
        LVITEMA entry{};
        entry.mask = LVIF_IMAGE;
        entry.iItem = item;
        // The picture's number is read from the item, because it need not equal the item's own
        // position.
        List().GetItem(&entry);
        HDC screen = ::GetDC(nullptr);
        HDC memory = ::CreateCompatibleDC(screen);
        // Made from the screen's context, since a fresh memory context holds a monochrome bitmap
        // and would yield a black and white one.
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 80, 60);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::ImageList_Draw(List().GetImageList(LVSIL_NORMAL), entry.iImage, memory, 0, 0, ILD_NORMAL);
        // Below the frame number's bars.
        const COLORREF colour = ::GetPixel(memory, 40, 45);
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(nullptr, screen);
        return colour;
    }
};

// Allows each channel to be off by less than 60. The shots' colours differ by 255 in at least one
// channel, so two different ones still cannot pass for each other.
bool Near(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) < 60 && std::abs(GetGValue(a) - GetGValue(b)) < 60 &&
           std::abs(GetBValue(a) - GetBValue(b)) < 60;
}

TEST_F(SceneDetectorTest, TheScanListsEachCutWithItsPictureAndScenesAreRenamedDeletedAndRestored)
{
    CSceneDetectorDlg& dialog = OpenDetector(ShotsClip("shots.avi", 5));
    ASSERT_NE(dialog.GetPanel()->GetPlayer(), nullptr) << "the clip plays";
    EXPECT_EQ(dialog.GetMode(), 1);
    EXPECT_EQ(dialog.GetSensitivity(), 50);
    Detect();
    EXPECT_TRUE(dialog.IsDetecting());
    EXPECT_FALSE(Enabled(dialog, IDOK)) << "OK waits for the scan";
    ASSERT_TRUE(ScanEnds());
    ASSERT_EQ(List().GetItemCount(), 5);
    const COLORREF shots[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0), RGB(255, 0, 0)};
    for (int i = 0; i < 5; ++i) {
        const auto* scene = reinterpret_cast<const SceneEntry*>(List().GetItemData(i));
        // A cut may lie up to one frame from the shot's true start, with a little more for
        // rounding.
        EXPECT_NEAR(scene->m_dStart, i, 1.0 / kRate + 1e-9) << "cut " << i;
        EXPECT_TRUE(Near(Thumbnail(i), shots[i])) << "the thumbnail of scene " << i << " shows its shot";
    }
    EXPECT_NE(dialog.GetStatusText().Find("5"), -1) << static_cast<LPCSTR>(dialog.GetStatusText());
    EXPECT_TRUE(Enabled(dialog, IDOK));

    // The last scene is as long as what is left of the clip.
    Select({4});
    CMediaTime rest;
    // Taken from the start the scan really found rather than from an even 4.0 s, because the text
    // must match to the last digit even if the cut is a frame off.
    rest.SetSeconds(dialog.GetMediaLength() - reinterpret_cast<const SceneEntry*>(List().GetItemData(4))->m_dStart);
    CString expected;
    rest.Format(expected, FALSE);
    EXPECT_NEAR(dialog.GetMediaLength(), 5.0, 0.05);
    EXPECT_EQ(Text(dialog, CSceneDetectorDlg::kLength), std::string(expected));

    // A rename to blanks cannot be taken; a real one shows in the list.
    Select({1});
    // Starts as true so that the check below fails if the step that reads the button does not run.
    bool okWithBlanks = true;
    // The rename command waits in the name dialog, so the steps act on that dialog while the
    // command is still running, and the last one has to close it.
    RunWithSteps({[&] { ::SetDlgItemTextA(ActiveDialog(), CSceneNameDlg::kName, "   "); },
                  [&] {
                      okWithBlanks = ::IsWindowEnabled(::GetDlgItem(ActiveDialog(), IDOK)) != FALSE;
                      ::SendMessageA(ActiveDialog(), WM_COMMAND, IDCANCEL, 0);
                  }},
                 [&] { Command(dialog, CSceneDetectorDlg::kRename); });
    EXPECT_FALSE(okWithBlanks);
    Select({1});
    RunWithSteps({[&] { ::SetDlgItemTextA(ActiveDialog(), CSceneNameDlg::kName, " Beach "); },
                  [&] { ::SendMessageA(ActiveDialog(), WM_COMMAND, IDOK, 0); }},
                 [&] { Command(dialog, CSceneDetectorDlg::kRename); });
    CString time;
    CSceneList::FormatSceneTime(reinterpret_cast<const SceneEntry*>(List().GetItemData(1))->m_dStart, time);
    // The blanks around the name are kept: a name is refused for being nothing but blanks, yet it
    // is not trimmed. The item's text is the name, a line break and the start time.
    EXPECT_EQ(std::string(List().GetItemText(1, 0)), " Beach \r\n" + std::string(time));

    // Delete two, restore them: the first deleted is selected.
    Select({2, 3});
    dialog.SendMessage(CSceneDetectorDlg::kDeleteScenes);
    ASSERT_EQ(List().GetItemCount(), 3);
    // Items 2 and 3 are gone, so item 2 is now the clip's fifth scene, which was item 4.
    EXPECT_EQ(Selected(), 2) << "the item now where the first deleted one was";
    EXPECT_TRUE(Enabled(dialog, CSceneDetectorDlg::kRestore));
    dialog.SendMessage(CSceneDetectorDlg::kRestoreScenes);
    ASSERT_EQ(List().GetItemCount(), 5);
    EXPECT_EQ(Selected(), 2);
    EXPECT_FALSE(Enabled(dialog, CSceneDetectorDlg::kRestore));

    // OK hands them back in order, named and numbered, with pictures.
    Select({3});
    dialog.SendMessage(CSceneDetectorDlg::kDeleteScenes);
    Command(dialog, IDOK);
    const std::vector<Handed> handed = HandBack(dialog);
    ASSERT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed[1].name, " Beach ");
    EXPECT_EQ(handed[1].named, 1);
    EXPECT_EQ(handed[0].name, "Scene 1");
    // A scanned scene ends exactly where the next one starts, so after taking over scene 4's span,
    // scene 3 ends at the start of scene 5.
    EXPECT_EQ(handed[2].end, handed[3].start) << "scene 3 took the deleted scene 4's span";
    // The fourth scene handed back is the fifth of the list, as the deleted one keeps its place in
    // the numbering.
    EXPECT_EQ(handed[3].index, 4);
    for (const Handed& scene : handed)
        EXPECT_TRUE(scene.picture);
}

TEST_F(SceneDetectorTest, DeletingAndMergingFollowTheKeptScenes)
{
    const std::string clip = ShotsClip("four.avi", 4);
    struct Case {
        const char* what;
        std::vector<int> deleted;
        std::vector<std::pair<double, double>> handed; // start, end
        // The item selected once the delete is done, or -1 when the list is empty.
        int selectedAfter;
    };
    // A deleted scene's span goes to the kept scene before it: without items 1 and 2, the first
    // scene runs from 0.0 to 2.96. Scene 1 has none before it, so its span is dropped and the next
    // scene still starts at 1.0. The selection stays at the first deleted place, but deleting item
    // 3 leaves no item there and it falls back to 0.
    const Case cases[] = {
        {"scenes 2 and 3", {1, 2}, {{0.0, 2.96}, {3.0, 4.0}}, 1},
        {"scene 1", {0}, {{1.0, 1.96}, {2.0, 2.96}, {3.0, 4.0}}, 0},
        {"the last", {3}, {{0.0, 0.96}, {1.0, 1.96}, {2.0, 4.0}}, 0},
        {"all", {0, 1, 2, 3}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog of the previous case is gone before a new one opens on the same clip, so no
        // deleted scene carries over.
        detector.reset();
        CSceneDetectorDlg& dialog = OpenDetector(clip, [&](CSceneDetectorDlg& d) { PassFour(d); });
        ASSERT_EQ(List().GetItemCount(), 4);
        // The loops of Select() are repeated here because it takes an initializer list, and a case
        // holds its items in a vector.
        for (int i = 0; i < List().GetItemCount(); ++i)
            List().SetItemState(i, 0, LVIS_SELECTED);
        for (int item : c.deleted)
            List().SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
        Command(dialog, CSceneDetectorDlg::kDelete);
        EXPECT_EQ(Selected(), c.selectedAfter);
        Command(dialog, IDOK);
        const std::vector<Handed> handed = HandBack(dialog);
        ASSERT_EQ(handed.size(), c.handed.size());
        for (size_t i = 0; i < handed.size(); ++i) {
            EXPECT_NEAR(handed[i].start, c.handed[i].first, 1e-9) << i;
            EXPECT_NEAR(handed[i].end, c.handed[i].second, 1e-9) << i;
        }
    }
}

TEST_F(SceneDetectorTest, AScanThatCannotStartKeepsTheLibrarysScenes)
{
    const std::string clip = ShotsClip("kept.avi", 4);
    CSceneDetectorDlg& dialog = OpenDetector(clip, [&](CSceneDetectorDlg& d) { PassFour(d); });
    // With the module's registration removed, the scan cannot create what it needs from it and
    // fails while starting.
    ASSERT_EQ(graph_test::CallModule("Generic", "DllUnregisterServer"), S_OK);
    Detect();
    // Registered again straight after the attempt, before any check on the dialog can leave the
    // test and pass the missing module on to later ones.
    ASSERT_EQ(graph_test::CallModule("Generic", "DllRegisterServer"), S_OK);
    EXPECT_FALSE(dialog.IsDetecting());
    EXPECT_EQ(List().GetItemCount(), 4) << "the scenes are listed again";
    CString reason;
    {
        // The reason is loaded under the same language as the dialog's texts, and the braces end
        // the switch right after it.
        CResourceSwitch language(kResourceLanguage);
        reason.LoadString(CSceneDetectorDlg::kCouldNotStart);
    }
    EXPECT_NE(dialog.GetStatusText().Find(reason), -1) << static_cast<LPCSTR>(dialog.GetStatusText());
    Command(dialog, IDOK);
    const std::vector<Handed> handed = HandBack(dialog);
    ASSERT_EQ(handed.size(), 4u) << "OK hands back what the library had";
    // The name survives too: a scene passed in as named is not renumbered to "Scene 3" when the
    // list is filled again.
    EXPECT_EQ(handed[2].name, "Three");
}

TEST_F(SceneDetectorTest, EveryCutReachesTheListWhenTheClipEndsBetweenTwoTicks)
{
    CSceneDetectorDlg& dialog = OpenDetector(ShotsClip("quick.avi", 5));
    // No tick at all: only the scan's end can take the cuts.
    CSceneDetectorControlPanel* panel = dialog.GetPanel();
    ::KillTimer(panel->GetWnd()->GetSafeHwnd(), panel->GetTimerId());
    Detect();
    ASSERT_TRUE(ScanEnds());
    EXPECT_EQ(List().GetItemCount(), 5);
    // Five shots make five cuts, because the clip's start counts as the first.
    EXPECT_EQ(panel->GetNextCut(), 5);
}

TEST_F(SceneDetectorTest, ManualCutsGoWhereThePanelAllowsThem)
{
    CSceneDetectorDlg& dialog = OpenDetector(ShotsClip("manual.avi", 4));
    // The dialog opens in mode 1, so manual cutting has to be chosen first.
    Command(dialog, CSceneDetectorDlg::kManual);
    ASSERT_EQ(dialog.GetMode(), 0);
    CSceneDetectorControlPanel* panel = dialog.GetPanel();
    // Seeks, lets the panel's timer run, then reads the button. A missing button also counts as
    // disabled, so the refusals mean something only beside the checks that expect it enabled.
    auto detectEnabledAt = [&](double seconds) {
        panel->SeekToSeconds(seconds);
        // The next tick decides.
        const DWORD ticks = ::GetTickCount();
        // Used as a plain wait. More than two timer periods leave room for a whole tick after the
        // seek, and the unsigned difference stays right even when the tick count wraps to 0.
        PumpUntil([&] { return ::GetTickCount() - ticks > 2 * ClipPreviewPanel::kTimerMilliseconds; });
        ButtonElement* button = panel->FindButton(CSceneDetectorControlPanel::kDetect);
        return button && ::IsWindowEnabled(button->GetHwnd()) != FALSE;
    };
    EXPECT_FALSE(detectEnabledAt(0.0)) << "no cut at the very start";
    ASSERT_TRUE(detectEnabledAt(2.5));
    Detect();
    // A first manual cut makes two scenes, one from 0 to the cut and one from the cut to the
    // clip's end.
    ASSERT_EQ(dialog.GetSceneList()->GetCount(), 2);
    ASSERT_EQ(List().GetItemCount(), 2);
    // The player stops on a frame, and with frames 40 ms apart that may be a little off the 2.5 s
    // asked for.
    EXPECT_NEAR(dialog.GetSceneList()->GetAt(1)->m_dStart, 2.5, 0.05);
    EXPECT_EQ(Selected(), 1) << "the new scene is selected";
    // Frames lie 40 ms apart: only the cut's own frame is nearer than 16 ms.
    EXPECT_FALSE(detectEnabledAt(dialog.GetSceneList()->GetAt(1)->m_dStart)) << "on the cut";
    EXPECT_TRUE(detectEnabledAt(1.2));
}

TEST_F(SceneDetectorTest, TheInterfaceMessagesAndTheStopButtonsWorkAtAnyTime)
{
    CSceneDetectorDlg& dialog = OpenDetector(ShotsClip("any.avi", 3), [&](CSceneDetectorDlg& d) { PassFour(d); });
    // Runs through the dialog's whole range of message numbers with empty parameters. kSceneAdded
    // is left out because its lParam carries a pointer to the new scene, and there is none to
    // send.
    for (UINT message = CSceneDetectorDlg::kStopByUser; message <= CSceneDetectorDlg::kSelectionChanged; ++message)
        if (message != CSceneList::kSceneAdded)
            dialog.SendMessage(message);
    Pump();
    EXPECT_EQ(List().GetItemCount(), 4) << "restore brought back what the delete took";
    // An empty list takes Ctrl+A and Delete.
    for (int i = 0; i < 4; ++i)
        List().SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    dialog.SendMessage(CSceneDetectorDlg::kDeleteScenes);
    ASSERT_EQ(List().GetItemCount(), 0);
    // The keys go to the window with the focus, so the list has to have it.
    List().SetFocus();
    win::user::InjectKey(VK_CONTROL, true);
    PressKey('A');
    // Control is let go before Delete is pressed, so that the key arrives on its own and not as
    // Ctrl+Delete.
    win::user::InjectKey(VK_CONTROL, false);
    PressKey(VK_DELETE);
    Pump();
    EXPECT_EQ(List().GetItemCount(), 0);
    dialog.SendMessage(CSceneDetectorDlg::kRestoreScenes);
    ASSERT_EQ(List().GetItemCount(), 4);

    // OK and Cancel while a scan runs stop it; the dialog stays.
    for (int button : {IDOK, IDCANCEL}) {
        Detect();
        ASSERT_TRUE(dialog.IsDetecting());
        Command(dialog, button);
        EXPECT_FALSE(dialog.IsDetecting()) << button;
        EXPECT_TRUE(dialog.GetSafeHwnd() && dialog.IsWindowVisible()) << button;
        // The dialog and its panel each keep a scanning state of their own, and both have to be
        // cleared.
        EXPECT_FALSE(dialog.GetPanel()->IsScanning()) << button;
    }
}

TEST_F(SceneDetectorTest, ASuspendStopsTheScanAndTheResumeEndsItWithTheCutsFound)
{
    CSceneDetectorDlg& dialog = OpenDetector(ShotsClip("power.avi", 4));
    Detect();
    ASSERT_TRUE(dialog.IsDetecting());
    dialog.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND);
    EXPECT_EQ(dialog.GetPanel()->GetPlayer(), nullptr) << "the player is let go";
    // The suspend lets the player go but leaves the dialog in its detecting state. OK comes back
    // with the resume.
    EXPECT_FALSE(Enabled(dialog, IDOK));
    dialog.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
    // Nothing is pumped in between: the scan is ended and the player opened again within the
    // resume message itself.
    EXPECT_FALSE(dialog.IsDetecting());
    EXPECT_NE(dialog.GetPanel()->GetPlayer(), nullptr) << "the player is back";
    EXPECT_TRUE(Enabled(dialog, IDOK));
    // Any other power event changes nothing.
    dialog.SendMessage(WM_POWERBROADCAST, 0x9999);
    EXPECT_NE(dialog.GetPanel()->GetPlayer(), nullptr);
}

TEST_F(SceneDetectorTest, AClipThatCannotBeOpenedOffersNothingToPlayAndAScanEndsAtOnce)
{
    const std::string text = files.File("notes.avi");
    {
        // Closed before the dialog opens it, so that the text is on disk by then.
        FILE* file = std::fopen(text.c_str(), "w");
        std::fputs("no video here", file);
        std::fclose(file);
    }
    CSceneDetectorDlg& dialog = OpenDetector(text);
    CSceneDetectorControlPanel* panel = dialog.GetPanel();
    EXPECT_EQ(panel->GetPlayer(), nullptr);
    // With no player, each of these commands has to return without touching one. There is no
    // result to compare; the test passes by getting through them.
    for (UINT id : {CSceneDetectorControlPanel::kPlay, CSceneDetectorControlPanel::kNext,
                    CSceneDetectorControlPanel::kPrevious, CSceneDetectorControlPanel::kStop})
        panel->OnCommand(id, 0, nullptr);
    Detect();
    EXPECT_FALSE(dialog.IsDetecting());
    EXPECT_EQ(List().GetItemCount(), 0);
    Command(dialog, IDOK);
    // No scenes were passed in and none were found, so the first request already ends the
    // hand-back.
    EXPECT_TRUE(HandBack(dialog).empty());
}

TEST_F(SceneDetectorTest, TheLibraryRunsTheRealDialogAndKeepsItsScenesAsClips)
{
    const std::string clip = ShotsClip("library.avi", 4);
    CSceneDialogsForLibrary dialogs;
    SetLibrarySceneDialogs(&dialogs);
    CLibraryWnd* library = view->GetLibrary();
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(library->AddMediaFile(clip.c_str()), 1);
    library->ShowCategory("Video");
    CLibraryCategory* videos = library->GetCategory("Video");
    ASSERT_EQ(videos->GetCount(), 1);
    auto* video = static_cast<CLibrarySceneItem*>(videos->GetAt(0));
    video->ModifyFlags(CLibraryItem::kSelected, 0);
    ASSERT_TRUE(library->CanDetectScenes());
    bool scanned = false;
    // DetectScenes() does not return before its dialog is closed, so the scan is started, awaited
    // and confirmed by steps that run meanwhile.
    RunWithSteps({[] { ::SendMessageA(ActiveDialog(), PanelMessage::kPlayer, CSceneDetectorControlPanel::kDetect, 0); },
                  WaitStep([&] {
                      // The steps after wait until the scan has ended.
                      auto* dialog = dynamic_cast<CSceneDetectorDlg*>(CWnd::FromHandle(ActiveDialog()));
                      // The cast gives null while the active window is not the detector. The step
                      // then goes on waiting, and the check after the run would show that the real
                      // dialog never came up.
                      scanned = dialog != nullptr;
                      return dialog && !dialog->IsDetecting();
                  }),
                  [] { ::SendMessageA(ActiveDialog(), WM_COMMAND, IDOK, 0); }},
                 [&] { library->DetectScenes(); });
    // The library lets go of `dialogs`, a local of this test, before the checks below can return
    // early.
    SetLibrarySceneDialogs(nullptr);
    EXPECT_TRUE(scanned);
    CLibraryCategory& scenes = video->GetScenes();
    std::vector<double> starts;
    // The item's kind is compared before the cast, because an in point is read from clip items
    // alone.
    for (int i = 0; i < scenes.GetCount(); ++i)
        if (CLibraryItem* item = scenes.GetAt(i); item->GetKind() == CLibraryClipItem::kKind)
            starts.push_back(static_cast<CLibraryClipItem*>(item)->GetInPoint());
    ASSERT_EQ(starts.size(), 4u);
    // The starts are the whole seconds 0 to 3, within the one frame that a scanned cut may be off.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(starts[static_cast<size_t>(i)], i, 1.0 / kRate + 1e-9);
}

} // namespace
} // namespace panel_test
