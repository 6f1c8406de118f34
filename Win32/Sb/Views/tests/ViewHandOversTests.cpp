// The view's hand-overs around the previewed scene, over a recording editing
// screen and the real document: the split at the preview's frame, the clip
// saved from a generated AVI and read back, the source refused as target,
// a file forgotten when the document replaces it, and the cutting room's
// changes to the scene at the strip's current slot.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Views/tests/ModeTestSupport.h"

namespace view_test {
namespace {

namespace fs = std::filesystem;

// Each test sets what the recording screen reports (previewed item, slot, frame, selection), calls
// one hand-over, then checks the real document, the files on disk and the entries in the shared
// log. The screen, the modes and the hand-overs fetch the document through a callback or reach
// each other by pointer, so SetUp builds them in dependency order and TearDown takes them down in
// reverse. Tests clear the log after their preparations wherever they compare what one call wrote.
class HandOvers : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UseProgramModules();
        // The grab reader reads the clips' lengths and rates; the copy's
        // pre-roll ends in a discard sink.
        for (const char* module : {"Grabwell", "Tessaly"})
            ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
    }
    void SetUp() override
    {
        fs::create_directories(m_dir);
        g_log = &log;
        InstallRecordingPanels();
        // Install returns the shell that was in place; TearDown puts it back, so the fixture's own
        // shell is not left installed once the fixture is gone.
        previousShell = CSBViewShell::Install(&shell);
        document = std::make_unique<CSBDoc>();
        // The lambda looks the document up at each call instead of keeping a pointer taken now.
        // The screen is passed twice because it fills two separate parameters.
        modes = std::make_unique<CEditingModes>(screen, screen, [this] { return document.get(); });
        // A plain pointer without ownership: TearDown clears it before the modes are destroyed, so
        // that the screen can't call into a dead object.
        screen.modes = modes.get();
        handOvers = std::make_unique<CViewHandOvers>(screen, screen, [this] { return document.get(); });
    }
    void TearDown() override
    {
        handOvers.reset();
        screen.modes = nullptr;
        modes.reset();
        CSBViewShell::Install(previousShell);
        RemoveModePanels();
        g_log = nullptr;
        fs::remove_all(m_dir);
    }
    std::string Path(const char* name) const { return (m_dir / name).string(); }
    // Matches a whole entry, not a prefix, so the expected text must include the arguments and
    // their spacing.
    bool Saw(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    // A PAL DV clip of `frames` frames (25 a second, so that frames and
    // times convert exactly) at `name`.
    std::string Clip(const char* name, int frames)
    {
        const std::string path = Path(name);
        // EXPECT instead of ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. If the write fails, the test goes on with the path of a missing or
        // partial file.
        EXPECT_TRUE(playback_test::WriteDvAvi(path, 2, frames, true));
        return path;
    }
    // Null when the slot is empty or holds something other than a scene, such as a transition. The
    // tests dereference the result directly, so they settle the layout first.
    Scene* SceneAt(INT slot) const { return dynamic_cast<Scene*>(document->GetItem(slot)); }

    // The process id keeps test programs running at the same time out of each other's folder,
    // which TearDown deletes whole.
    fs::path m_dir = fs::temp_directory_path() / ("kestrelon-handovers-" + std::to_string(GetCurrentProcessId()));
    // Declared before the screen, which is constructed with a reference to it; members are
    // initialised in the order of declaration.
    Log log;
    RecordingScreen screen{log};
    RecordingShell shell;
    CSBViewShell* previousShell = nullptr;
    std::unique_ptr<CSBDoc> document;
    std::unique_ptr<CEditingModes> modes;
    std::unique_ptr<CViewHandOvers> handOvers;
};

TEST_F(HandOvers, SplitsThePreviewedSceneOnlyInsideItsFrames)
{
    // Sixty frames are numbered 0 to 59, so 59 is the last usable out frame and a cut at 70 lies
    // beyond the clip too.
    const std::string clip = Clip("split.avi", 60);
    struct Case {
        const char* name;
        INT in;
        INT cut;
        // True only when the cut lies strictly between the in and out frames. With 10 to 59, a cut
        // at 10 would leave an empty first half, so the scene must stay as it was.
        bool split;
    } const cases[] = {
        {"inside", 0, 20, true},  {"at frame 0", 0, 0, false},   {"at the in frame", 10, 10, false},
        {"before the in frame", 10, 5, false}, {"at the out frame", 0, 59, false}, {"past the out", 0, 70, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document->ClearStoryboard();
        auto* stored = new Scene(clip.c_str());
        ASSERT_TRUE(stored->IsValid());
        stored->SetInFrame(c.in);
        stored->SetOutFrame(59);
        document->SetItemAt(stored, 0);
        const INT out = stored->GetOutFrame();
        // Makes sure that the out frame was stored as given; otherwise the boundary cases below
        // would test other frames than their names say.
        ASSERT_EQ(out, 59);
        screen.Preview().PreviewItem(stored, 1);
        // Ties the preview to the stored scene in slot 0. The next test uses -1 for a preview that
        // has no slot.
        screen.previewedSlot = 0;
        screen.frame = c.cut;
        log.clear();
        // The result is 0 for a refused split as well, so the layout and the frames must show what
        // happened.
        EXPECT_EQ(handOvers->SplitPreviewedScene(), 0);
        if (!c.split) {
            EXPECT_EQ(Layout(*document), "S");
            EXPECT_EQ(SceneAt(0)->GetInFrame(), c.in);
            EXPECT_EQ(SceneAt(0)->GetOutFrame(), out);
            EXPECT_NE(screen.previewed, nullptr) << "the scene stays previewed";
            continue;
        }
        // Scenes sit in even slots and transitions in odd ones, so the second half lands in slot 2
        // with slot 1 left empty.
        ASSERT_EQ(Layout(*document), "S.S");
        EXPECT_EQ(SceneAt(0)->GetInFrame(), c.in);
        // Both halves carry the cut frame: a cut at 20 in 0 to 59 gives 0 to 20 and 20 to 59.
        EXPECT_EQ(SceneAt(0)->GetOutFrame(), c.cut);
        EXPECT_EQ(SceneAt(2)->GetInFrame(), c.cut);
        EXPECT_EQ(SceneAt(2)->GetOutFrame(), out);
        EXPECT_STREQ(SceneAt(2)->GetMediaPath(), clip.c_str());
        EXPECT_TRUE(Saw("Preview:DetachScene 1 0"));
        EXPECT_TRUE(Saw("Strip:Select 0"));
    }
}

TEST_F(HandOvers, ASplitOfAPreviewOutsideTheStoryboardGoesToTheStripsSlot)
{
    const std::string clip = Clip("loose.avi", 60);
    Fill(*document, "STS");
    Scene loose(clip.c_str());
    screen.Preview().PreviewItem(&loose, 0);
    screen.previewedSlot = -1;
    // The three items fill slots 0 to 2, so slot 3 is an empty transition slot. The halves are
    // expected in 4 and 6.
    screen.current = 3;
    screen.frame = 30;
    handOvers->SplitPreviewedScene();
    // The transition slot moves up to the next scene slot; the second half
    // follows two slots further.
    ASSERT_EQ(Layout(*document), "STS.S.S");
    EXPECT_EQ(SceneAt(4)->GetOutFrame(), 30);
    EXPECT_EQ(SceneAt(6)->GetInFrame(), 30);
}

TEST_F(HandOvers, SavesThePreviewedClipFromItsInToItsOutFrame)
{
    const std::string clip = Clip("Holiday.avi", 90);
    Scene scene(clip.c_str());
    scene.SetInFrame(30);
    scene.SetOutFrame(60);
    screen.Preview().PreviewItem(&scene, 0);
    shell.folder = (m_dir / "media/").string().c_str();
    fs::create_directories(m_dir / "media");
    const std::string target = Path("media/Holiday_001.avi");
    shell.clipTarget = target.c_str();
    log.clear();
    handOvers->SaveClipAs();

    EXPECT_EQ(shell.offered, (m_dir / "media/Holiday_001.avi").string()) << "in the media folder, not the clip's";
    media_fixtures::ReadBackFile copied;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(target, copied));
    EXPECT_EQ(copied.videoCodec, "dvvideo");
    // Counts stored packets, one to a DV frame. The tolerance of one allows for the out frame
    // being counted or not.
    EXPECT_NEAR(static_cast<double>(copied.videoPackets.size()), 30.0, 1.0) << "frames 30 to 60";
    media_fixtures::ReadBackFile original;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(clip, original));
    // Fatal, because the search below reads the first packet.
    ASSERT_FALSE(copied.videoPackets.empty());
    // Looks for the copy's first packet, byte for byte, in the source, so its index is the source
    // frame the copy starts at. It also shows that the video was copied and not encoded again. If
    // nothing matches, the index is the packet count, about 90, and the check fails.
    const auto first = std::find(original.videoPackets.begin(), original.videoPackets.end(), copied.videoPackets[0]);
    EXPECT_NEAR(static_cast<double>(first - original.videoPackets.begin()), 30.0, 1.0) << "the copy starts at the in frame";
    EXPECT_TRUE(Saw("Preview:BeginProgress Saving the clip..."));
    EXPECT_TRUE(Saw("Preview:EndProgress (null)"));
    EXPECT_TRUE(Saw("Preview:ProgressCaption " + clip));
    EXPECT_TRUE(Saw("Library:add " + target + " 0 0"));
    EXPECT_TRUE(Saw("Document:refresh " + target));

    // The folder chosen is remembered.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QOR\\Kestrelon\\Directories", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // Zeroed because the registry call need not store a terminating null; the string then still
    // ends properly for a path shorter than the buffer.
    char value[MAX_PATH] = {};
    DWORD size = sizeof value, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Last Media Path", nullptr, &type, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::string(value), (m_dir / "media/").string());
}

TEST_F(HandOvers, RefusesTheSourceAsTargetAndLeavesNoFileWhenTheCopyFails)
{
    const std::string clip = Clip("source.avi", 30);
    // Taken before any save, since opening the source for writing would truncate it and show up as
    // a changed size.
    const auto before = fs::file_size(clip);
    Scene scene(clip.c_str());
    screen.Preview().PreviewItem(&scene, 0);
    fs::create_directories(m_dir / "sub");
    // Names the same file with different text, so comparing the two strings alone would miss it.
    const std::string sameFile = Path("sub/../source.avi");
    struct Case {
        const char* name;
        const char* target;  // null: the dialog is cancelled
        const char* message; // the message shown, or null
    } const cases[] = {
        {"the source by another path", sameFile.c_str(), "Message 61480 "},
        {"cancelled", nullptr, nullptr},
        {"an empty path", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.clipTarget = c.target;
        log.clear();
        handOvers->SaveClipAs();
        EXPECT_EQ(fs::file_size(clip), before) << "the source is whole";
        if (c.message) {
            EXPECT_TRUE(Saw(c.message + std::string(c.target)));
        }
        // Tests the start of the entry, so that an addition to the library counts whatever its
        // path or flags.
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("Library:add", 0) == 0; }),
                  0);
    }

    // A copy that fails (the source file vanished) leaves no file and adds
    // nothing.
    Scene gone(Clip("gone.avi", 30).c_str());
    // Removed only after the scene was built from it, so the scene is a normal one and the failure
    // comes during the copy.
    fs::remove(Path("gone.avi"));
    screen.Preview().PreviewItem(&gone, 0);
    const std::string target = Path("never.avi");
    shell.clipTarget = target.c_str();
    log.clear();
    handOvers->SaveClipAs();
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(Saw("Library:add " + target + " 0 0"));
    EXPECT_TRUE(Saw("Preview:EndProgress (null)"));

    // Nothing previewed: no dialog.
    screen.previewed.reset();
    // The earlier saves may have left an offered name here; cleared, it stays empty unless a new
    // dialog is asked for.
    shell.offered.clear();
    handOvers->SaveClipAs();
    EXPECT_TRUE(shell.offered.empty());
}

TEST_F(HandOvers, ForgetsAPreviewedVideoOrAnAudioFileOnATrack)
{
    const std::string clip = Clip("shown.avi", 30);
    playback_test::Clip sound;
    sound.container = "wav";
    sound.audio = "pcm_s16le";
    const std::string wave = Path("voice.wav");
    ASSERT_TRUE(playback_test::WriteClip(wave, sound));

    Fill(*document, "S");
    // Selects the scene in slot 0, which the text mode needs before it opens.
    screen.first = screen.last = 0;
    modes->SetMode(EditingMode::Text);
    ASSERT_EQ(modes->GetMode(), EditingMode::Text);

    // Another file: nothing happens.
    Scene video(clip.c_str());
    screen.Preview().PreviewItem(&video, 0);
    handOvers->ForgetPreviewedFile(Path("other.avi").c_str());
    EXPECT_NE(screen.previewed, nullptr);
    EXPECT_EQ(modes->GetMode(), EditingMode::Text);

    // The scene's own file, in another letter case where the name allows.
    std::string upper = clip;
    // The path ends in "shown.avi", nine characters, so replacing five from there changes the name
    // alone and leaves the folder's letters as they are.
    upper.replace(upper.size() - 9, 5, "SHOWN");
    handOvers->ForgetPreviewedFile(upper.c_str());
    EXPECT_EQ(screen.previewed, nullptr);
    EXPECT_EQ(modes->GetMode(), EditingMode::None) << "0x409 closed the mode";

    // An audio file on a track.
    Scene withSound(clip.c_str());
    AudioClipList track;
    INT length = 0, position = 0;
    ASSERT_NE(track.AddFile(wave.c_str(), &length, &position), nullptr);
    withSound.GetAudio()->SetTrack(2, &track);
    screen.Preview().PreviewItem(&withSound, 0);
    handOvers->ForgetPreviewedFile(Path("another.wav").c_str());
    EXPECT_NE(screen.previewed, nullptr);
    handOvers->ForgetPreviewedFile(wave.c_str());
    EXPECT_EQ(screen.previewed, nullptr);
}

TEST_F(HandOvers, RecoloursTheGeneratedSceneAtTheCurrentSlot)
{
    Fill(*document, "STS");
    // A time other than zero, so that the reset to 0.0 after the recolouring can be seen.
    SceneAt(2)->SetThumbnailTime(1.5);
    document->GetStoryboard()->SetModified(FALSE);
    screen.current = 2;
    const COLORREF colour = RGB(10, 200, 30);
    handOvers->ApplyToCurrentMaterial(&colour);
    EXPECT_EQ(SceneAt(2)->GetMaterial()->GetColor(), colour);
    EXPECT_EQ(SceneAt(2)->GetThumbnailTime().GetSeconds(), 0.0);
    EXPECT_NE(SceneAt(0)->GetMaterial()->GetColor(), colour) << "only the current scene";
    // Compares the whole log: one repaint of the changed cell and nothing else.
    EXPECT_EQ(log, Log{"Strip:repaint cell 2"});
    EXPECT_TRUE(document->IsStoryboardModified());

    handOvers->SetCurrentThumbnailTime(2.5);
    EXPECT_EQ(SceneAt(2)->GetThumbnailTime().GetSeconds(), 2.5);
    EXPECT_EQ(SceneAt(2)->GetMaterial()->GetColor(), colour);
}

TEST_F(HandOvers, TheCuttingRoomLeavesASlotWithoutASceneAlone)
{
    Fill(*document, "STS");
    // Indexed by slot number; the 0 in the middle only fills the place of the transition in slot
    // 1.
    const COLORREF before[] = {SceneAt(0)->GetMaterial()->GetColor(), 0, SceneAt(2)->GetMaterial()->GetColor()};
    Scene edited(RGB(1, 2, 3));
    // The colour and the effect differ from those of the stored scenes, so anything the trim
    // copied by mistake would show in the checks.
    edited.SetColorEffect(ColorEffect());
    const COLORREF colour = RGB(10, 200, 30);
    struct Case {
        const char* name;
        INT current;
    } const cases[] = {{"no current slot", -1}, {"a transition", 1}, {"after the last scene", 4}, {"past the end", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document->GetStoryboard()->SetModified(FALSE);
        screen.current = c.current;
        handOvers->ApplyToCurrentMaterial(&colour);
        handOvers->TrimCurrentScene(edited, 3.0);
        handOvers->SetCurrentThumbnailTime(3.0);
        // The log is not cleared between the cases, so an entry from any of them fails this one
        // and those after it.
        EXPECT_TRUE(log.empty());
        EXPECT_FALSE(document->IsStoryboardModified());
        for (INT slot : {0, 2}) {
            EXPECT_EQ(SceneAt(slot)->GetMaterial()->GetColor(), before[slot]);
            EXPECT_EQ(SceneAt(slot)->GetColorEffect(), nullptr);
            EXPECT_EQ(SceneAt(slot)->GetThumbnailTime().GetSeconds(), 0.0);
        }
    }
}

TEST_F(HandOvers, ATrimTakesTheInPointOfVideoScenesOnly)
{
    const std::string clip = Clip("trim.avi", 60);
    const std::string still = Path("trim.bmp");
    ASSERT_TRUE(media_fixtures::WriteStill(still, media_fixtures::StillKind::Bmp24, 32, 24));
    // The cutting room's scene: the clip from frame 10, with a colour effect.
    Scene edited(clip.c_str());
    edited.SetInFrame(10);
    edited.SetColorEffect(ColorEffect());
    struct Case {
        const char* name;
        // A function instead of a ready scene, so that each case hands the document a new object
        // of its own.
        Scene* (*make)(const std::string& clip, const std::string& still);
        INT kind;
        INT inFrame;
    } const cases[] = {
        {"video", [](const std::string& c, const std::string&) { return new Scene(c.c_str()); }, Scene::kMediaVideo,
         10},
        {"video ending before the in point",
         [](const std::string& c, const std::string&) {
             auto* scene = new Scene(c.c_str());
             // The edited in point, 10, lies past this out frame of 8. Taking it would turn the
             // scene's range around, so the in frame is expected to stay 0.
             scene->SetOutFrame(8);
             return scene;
         },
         Scene::kMediaVideo, 0},
        {"still", [](const std::string&, const std::string& s) { return new Scene(s.c_str()); }, Scene::kMediaStill,
         0},
        {"generated", [](const std::string&, const std::string&) { return new Scene(RGB(5, 5, 5)); },
         Scene::kMediaColor, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document->ClearStoryboard();
        document->SetItemAt(c.make(clip, still), 0);
        ASSERT_EQ(SceneAt(0)->GetMediaKind(), c.kind);
        document->GetStoryboard()->SetModified(FALSE);
        screen.current = 0;
        log.clear();
        handOvers->TrimCurrentScene(edited, 0.6);
        EXPECT_EQ(SceneAt(0)->GetInFrame(), c.inFrame);
        EXPECT_NE(SceneAt(0)->GetColorEffect(), nullptr) << "the effects follow";
        EXPECT_NEAR(SceneAt(0)->GetThumbnailTime().GetSeconds(), 0.6, 1e-6);
        EXPECT_EQ(log, Log{"Strip:repaint cell 0"});
        EXPECT_TRUE(document->IsStoryboardModified());
    }

    // The storyboard's own scene handed back keeps its effects.
    screen.current = 0;
    // Source and target are the same object here, so dropping the target's effects before copying
    // would lose them. The scene still has the effect that the last case gave it, so a loss would
    // be noticed.
    handOvers->TrimCurrentScene(*SceneAt(0), 1.0);
    EXPECT_NE(SceneAt(0)->GetColorEffect(), nullptr);
    EXPECT_NEAR(SceneAt(0)->GetThumbnailTime().GetSeconds(), 1.0, 1e-6);
}

} // namespace
} // namespace view_test
